/*
 * Passes each character of a USB message to the printer at rate 0, which both modes hear, and
 * sends back the joined answers, or nothing when there are none.
 */
#include "compact_usb_device.h"

namespace sim {

const platform::Guid& CompactUsbDevice::InterfaceClass() {
  static const platform::Guid guid = *platform::guid_from_string("{B049BBE6-23FF-4510-947C-893A3AAFF13A}");
  return guid;
}

bool CompactUsbDevice::Start(const std::string& name) {
  return device_.start(InterfaceClass(), name, {"LUMO58"}, this);
}

void CompactUsbDevice::on_message(const std::string& pipe, std::string_view message) {
  std::string answer;
  for (char c : message) answer += printer_.Feed(static_cast<std::uint8_t>(c), 0);
  if (!answer.empty()) device_.send(pipe, answer);
}

DWORD CompactUsbDevice::on_control(const std::string&, DWORD code, std::string_view) {
  // Guards the list because ControlCodes may copy it on another thread.
  std::lock_guard lock(lock_);
  controls_.push_back(code);
  return 0;
}

std::vector<DWORD> CompactUsbDevice::ControlCodes() const {
  std::lock_guard lock(lock_);
  return controls_;
}

}  // namespace sim
