// Registering the stand-in server's classes, and serving them.
#pragma once
#include <string>

#include "platform/wintypes.h"

namespace outside_server {

// Enters the device-information class with `program` (a native path) as its local
// server, or removes it. Win32 numbers.
LONG RegisterServer(const std::string& program);
LONG UnregisterServer();

// Serves the classes until the last object is gone; the exit code.
int Serve();

}  // namespace outside_server
