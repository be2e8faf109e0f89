#include "device_factory.h"

namespace nsSerimate {

std::unique_ptr<CTavoDevice> MakeDevice(int mode) {
  // TODO(server back end): the proxy device and configuration adapters.
  return std::make_unique<CTavoDevice>(mode);
}

}  // namespace nsSerimate
