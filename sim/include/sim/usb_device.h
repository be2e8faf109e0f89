// The USB side of a simulated device: it appears as a device interface of a USB
// class under the machine root while it runs (platform/usb.h), with two pipes,
// PIPE1 on which the server writes and PIPE0 on which it reads. It answers the
// identification request (0x7781 with the text "X") with 0x7781 holding its
// identification text, hands every other request to the device core and writes
// each reply as one transfer, and sends the telegrams the core has to send on its
// own, with the bus address and the server's address the identification request
// carried. Control codes are accepted (or the one told refused) and recorded with the
// pipe they came on and their 32-bit input, so a test can read the order back.
//
// A silent core answers nothing, the identification included. Telegrams of its own
// go out only after the device has answered an identification, so they never come
// before that answer. The compact printer uses the same transport under its own
// class and pipe (one pipe both ways).
//
// Threads: Start, Stop and the accessors may be called from any thread; requests
// are handled on the interface's thread.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sysinfo.h"
#include "platform/usb.h"
#include "sim/device_core.h"

namespace sim {

// The device-interface class of the label printers' USB interface.
const platform::Guid& PrinterUsbClass();
// The compact printer's class.
const platform::Guid& CompactPrinterUsbClass();

inline constexpr std::uint16_t kCodeIdentification = 0x7781;

// One control code as the device received it.
struct UsbControl {
  std::string pipe;
  std::uint32_t code = 0;
  std::optional<std::uint32_t> value;  // the 32-bit input, when there was one
  bool operator==(const UsbControl&) const = default;
};

struct UsbOptions {
  platform::Guid interfaceClass = PrinterUsbClass();
  std::string sendPipe = "PIPE1";     // the server writes here
  std::string receivePipe = "PIPE0";  // and reads here
  std::uint32_t maxTransfer = 0;      // the largest write taken at once; 0 any
};

class UsbDevice : private platform::UsbDeviceInterface::Handler {
 public:
  UsbDevice(DeviceCore& core, std::string identification, UsbOptions options = {});
  ~UsbDevice() override;
  UsbDevice(const UsbDevice&) = delete;
  UsbDevice& operator=(const UsbDevice&) = delete;

  // Appears under the class as `name`. False (with a reason in *error) when the
  // interface cannot be made.
  bool Start(const std::string& name, std::string* error);
  // Disappears; the server's open pipes fail from then on.
  void Stop();
  // The device path the server finds ("\\?\usb#<name>#{class}").
  std::string DevicePath() const { return interface_.device_path(); }

  void SetIdentification(const std::string& text);
  // This control code is answered with a failure (0: none).
  void RefuseControl(std::uint32_t code) { refused_ = code; }

  std::vector<UsbControl> GetControls() const;
  // Every transfer the server wrote, in order.
  std::vector<Bytes> GetTransfers() const;
  // Waits up to `ms` until `count` transfers came.
  bool WaitTransfers(size_t count, std::uint32_t ms) const;

 private:
  void on_message(const std::string& pipe, std::string_view message) override;
  DWORD on_control(const std::string& pipe, DWORD code, std::string_view input) override;
  void SendSpontaneous();

  DeviceCore& core_;
  UsbOptions options_;
  platform::UsbDeviceInterface interface_;
  std::atomic<std::uint32_t> refused_{0};
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::string identification_;
  std::vector<UsbControl> controls_;
  std::vector<Bytes> transfers_;
  bool stopping_ = false;
  bool identified_ = false;  // an identification was answered since Start
  std::thread spontaneous_;
};

}  // namespace sim
