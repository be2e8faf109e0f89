#include "device_factory.h"

namespace nsSerimate {

std::unique_ptr<CTavoDevice> MakeDevice(int mode) {
  // Without the server back end's adapters, mode 0 has no server: an empty device list.
  return std::make_unique<CTavoDevice>(mode);
}

}  // namespace nsSerimate
