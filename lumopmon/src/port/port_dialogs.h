// The port dialogs (MONITORUI): each starts the port tool with its options and
// waits for its end; the tool edits the device files.
#pragma once
#include "platform/winspool_types.h"
#include "setwright/port_tool.h"

// The module's own file name, as the spooler finds it in System32.
inline constexpr const char16_t* kModuleFileName = u"libspoolgate.so";
// The port tool, a Windows path expanded before the start.
inline constexpr const char* kPortToolPath = setwright::kPortToolPath;

BOOL AddPortUI(PCWSTR pszServer, HWND hWnd, PCWSTR pszMonitorName, PWSTR* ppszPortNameOut);
BOOL ConfigurePortUI(PCWSTR pszServer, HWND hWnd, PCWSTR pszPortName);
BOOL DeletePortUI(PCWSTR pszServer, HWND hWnd, PCWSTR pszPortName);
