// The lock handle a port holds at its printer, kept outside the process: a printer
// keeps a lock until it is released with its handle (or switched off), so a handle
// that the monitor lost with a broken connection to the server, or with a process
// that was killed, would keep the printer locked for ever. Each port's handle is
// recorded while it is held and forgotten once released; the next reserve
// releases a recorded handle first.
//
// One small file per port: `<Common AppData>\Orvanta\LumoPrinterDriver\state\<port>.lock`
// with the handle as 8 hex digits; written only by the process that runs the monitor.
#pragma once
#include <string>
#include <string_view>

#include "platform/wintypes.h"

// The port's file of this kind in the state folder, `<port><extension>` with every
// character but letters and digits written as _XXXX (its code), so two port names
// never share a file; "" when there is no such folder or no port name.
std::string portStateFile(std::u16string_view port, const char* extension);
// Creates the state folder (only the monitor's process writes there).
void createPortStateFolder();

// The handle recorded for the port, 0 when none.
DWORD recordedPrinterLock(std::u16string_view port);
// Records the handle the port now holds (0 forgets it).
void recordPrinterLock(std::u16string_view port, DWORD handle);
