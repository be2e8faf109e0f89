// Makes the program's one device wrapper for the mode the settings chose: mode 0
// over the outside communication server (the proxy device and the server's
// configuration object, the device list read at once), mode 1 over the serial
// port. In mode 0 the calling thread must have joined the object layer
// (platform::CoInitializeEx) and stay joined while the wrapper lives; a server
// that cannot be reached leaves the device list empty and every open failing.
#pragma once
#include <memory>

#include "device/tavo_device.h"

namespace nsSerimate {

std::unique_ptr<CTavoDevice> CreateTavoDevice(int mode);

}  // namespace nsSerimate
