// The USB side of a simulated device (see sim/usb_device.h).
#include "sim/usb_device.h"

#include <chrono>

#include "platform/errors.h"
#include "sim/telegram_bytes.h"

namespace sim {

// Plays a device behind a simulated USB interface, which calls on_message and on_control as the
// server writes and sends controls. The pipes are named from the server's side: requests arrive on
// the send pipe and answers leave on the receive pipe. Identification is answered here, other
// requests by the core. A thread sends the core's spontaneous telegrams, but only after an
// identification was answered. `lock_` guards the recorded traffic, the identification text and
// the thread's flags.
const platform::Guid& PrinterUsbClass() {
  static const platform::Guid guid = *platform::guid_from_string("{EDB9A4F6-8262-4221-B88C-BC3D1ABABAEE}");
  return guid;
}

const platform::Guid& CompactPrinterUsbClass() {
  static const platform::Guid guid = *platform::guid_from_string("{B049BBE6-23FF-4510-947C-893A3AAFF13A}");
  return guid;
}

UsbDevice::UsbDevice(DeviceCore& core, std::string identification, UsbOptions options)
    : core_(core), options_(std::move(options)), identification_(std::move(identification)) {}

UsbDevice::~UsbDevice() { Stop(); }

bool UsbDevice::Start(const std::string& name, std::string* error) {
  // Ends an earlier run first, because assigning to a thread that is still joinable would
  // terminate the program.
  Stop();
  std::vector<std::string> pipes = {options_.receivePipe};
  if (options_.sendPipe != options_.receivePipe) pipes.push_back(options_.sendPipe);
  if (!interface_.start(options_.interfaceClass, name, pipes, this, options_.maxTransfer)) {
    if (error) *error = "cannot make USB device " + name + " (error " + std::to_string(platform::last_error()) + ")";
    return false;
  }
  {
    // Must precede the thread's start: `stopping_` is still true after a Stop and would end the
    // new thread at once.
    std::lock_guard guard(lock_);
    stopping_ = false;
    identified_ = false;
  }
  spontaneous_ = std::thread([this] { SendSpontaneous(); });
  return true;
}

void UsbDevice::Stop() {
  if (spontaneous_.joinable()) {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    // Joined without the lock, which the thread needs to see `stopping_`, and before the interface
    // it sends through is stopped.
    spontaneous_.join();
  }
  interface_.stop();
}

void UsbDevice::SetIdentification(const std::string& text) {
  std::lock_guard guard(lock_);
  identification_ = text;
}

std::vector<UsbControl> UsbDevice::GetControls() const {
  std::lock_guard guard(lock_);
  return controls_;
}

std::vector<Bytes> UsbDevice::GetTransfers() const {
  std::lock_guard guard(lock_);
  return transfers_;
}

bool UsbDevice::WaitTransfers(size_t count, std::uint32_t ms) const {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return transfers_.size() >= count; });
}

void UsbDevice::on_message(const std::string& pipe, std::string_view message) {
  const Bytes request(message.begin(), message.end());
  std::string identification;
  {
    std::lock_guard guard(lock_);
    transfers_.push_back(request);
    identification = identification_;
  }
  changed_.notify_all();
  // Transfers on another pipe are recorded but get no answer.
  if (pipe != options_.sendPipe) return;
  // A telegram under six bytes has no command and cannot match, so the address bytes read below
  // exist.
  if (CommandOf(request) == kCodeIdentification) {
    if (core_.GetBehaviour().silent) return;
    // A printer on USB learns its bus address and the server's from the request,
    // and sends its own telegrams with them.
    core_.SetAddresses(request[3], request[2]);
    // The answer goes back from the address the request was sent to.
    const Bytes answer = TelegramBuilder(kCodeIdentification, request[3], request[2]).Block(identification).Build();
    interface_.send(options_.receivePipe, std::string(answer.begin(), answer.end()));
    // Set after the send, so that no spontaneous telegram goes out ahead of the identification
    // answer.
    std::lock_guard guard(lock_);
    identified_ = true;
    return;
  }
  for (const Bytes& reply : core_.HandleRequest(request))
    interface_.send(options_.receivePipe, std::string(reply.begin(), reply.end()));
}

DWORD UsbDevice::on_control(const std::string& pipe, DWORD code, std::string_view input) {
  UsbControl control{pipe, code, std::nullopt};
  if (input.size() == 4) {
    std::uint32_t v = 0;
    // Reads the value low byte first: 01 02 00 00 gives 0x201.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(input[i]);
    control.value = v;
  }
  std::lock_guard guard(lock_);
  controls_.push_back(control);
  return code == refused_ ? ERROR_GEN_FAILURE : 0;
}

void UsbDevice::SendSpontaneous() {
  std::unique_lock guard(lock_);
  while (!stopping_) {
    // The timeout lets the loop notice telegrams queued in the core without a notification.
    changed_.wait_for(guard, std::chrono::milliseconds(20));
    if (stopping_ || !identified_ || !core_.HasSpontaneous()) continue;
    // Released so that incoming messages can be recorded while this thread sends.
    guard.unlock();
    // Kept in the core until the server has the pipe open to read it.
    if (interface_.is_open(options_.receivePipe)) {
      if (auto telegram = core_.TakeSpontaneous())
        interface_.send(options_.receivePipe, std::string(telegram->begin(), telegram->end()));
    }
    guard.lock();
  }
}

}  // namespace sim
