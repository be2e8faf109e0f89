// The port monitor's logs: the module log "spoolgate.log" (one per loaded module,
// level DllLogLevel) and one port log "<port name>.log" per open port (level
// PortLogLevel), both in the log folder.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "log/log_thread.h"

// The path of `<log folder>\<name>.log`; "" when there is no log folder or `name`
// is not usable as one file name (empty, "..", or holding a separator), so a port
// name never leads out of the log folder.
std::string logFilePath(std::string_view name);

// The module log, or null before startModuleLog and after stopModuleLog.
LogThread* moduleLog();
// Creates and starts the module log at the level DllLogLevel; answers it (the one
// already running when called twice), or null when no log folder is known.
LogThread* startModuleLog();
// Stops the module log (its queued lines and the terminated marker are written).
void stopModuleLog();

// A started port log for `portName` at the level PortLogLevel; null when the name
// cannot name a file.
std::unique_ptr<LogThread> makePortLog(std::string_view portName);
