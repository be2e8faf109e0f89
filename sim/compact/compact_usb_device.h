// The compact printer as a USB device of its interface class
// {B049BBE6-23FF-4510-947C-893A3AAFF13A} with the pipe "LUMO58": every transfer
// the host writes goes to the printer, its answers go back as one transfer, and
// the control codes it receives (abort pipes) are recorded.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "compact_printer.h"
#include "platform/usb.h"

namespace sim {

class CompactUsbDevice : public platform::UsbDeviceInterface::Handler {
 public:
  explicit CompactUsbDevice(CompactPrinter& printer) : printer_(printer) {}
  ~CompactUsbDevice() override { Stop(); }

  static const platform::Guid& InterfaceClass();
  // Appears as `name` under the class; false when it cannot.
  bool Start(const std::string& name);
  void Stop() { device_.stop(); }
  const std::string& DevicePath() const { return device_.device_path(); }
  std::vector<DWORD> ControlCodes() const;

  void on_message(const std::string& pipe, std::string_view message) override;
  DWORD on_control(const std::string& pipe, DWORD code, std::string_view input) override;

 private:
  CompactPrinter& printer_;
  platform::UsbDeviceInterface device_;
  mutable std::mutex lock_;
  std::vector<DWORD> controls_;
};

}  // namespace sim
