// Questions about the system the windows ask: whether a started program asks for
// elevation (Windows 6.0 or later, or a server edition of 5.0 or later), and the
// port monitor's version text.
#pragma once
#include <string>

bool IsVistaOrServer();

// `MonitorVersion` of HKLM "SOFTWARE\Orvanta\LumoPrinterDriver" as stored (an
// expandable value unexpanded); "???" when the key or the value is missing or the
// value is neither REG_SZ nor REG_EXPAND_SZ.
std::string GetMonitorVersion();
