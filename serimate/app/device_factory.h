// The program's device wrapper in the mode the settings file chose: the serial
// back end, or the back end through the outside communication server.
#pragma once
#include <memory>

#include "device/tavo_device.h"

namespace nsSerimate {

std::unique_ptr<CTavoDevice> MakeDevice(int mode);

}  // namespace nsSerimate
