// A scripted printer on USB for the link tests: it appears under the printers'
// device-interface class while it lives, records the transfers and control codes
// it gets, answers the identification request with its text and every other
// request with one reply (0x970C with a version text, 0x0120 with the value 5,
// anything else 0x4100 with the request's code), unless told otherwise.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/usb.h"
#include "links/usb/tavo_link_usb.h"

class UsbTestPrinter : public platform::UsbDeviceInterface::Handler {
 public:
  struct Control {
    std::string pipe;
    DWORD code;
    std::string input;
    bool operator==(const Control&) const = default;
  };

  UsbTestPrinter(const std::string& name, std::string identification, DWORD maxTransfer = 0)
      : identification_(std::move(identification)) {
    ok_ = interface_.start(CTavoLinkUsb::InterfaceClass(), name, {"PIPE0", "PIPE1"}, this, maxTransfer);
  }
  ~UsbTestPrinter() override { interface_.stop(); }

  bool ok() const { return ok_; }
  const std::string& path() const { return interface_.device_path(); }

  // Script.
  std::atomic<WORD> identificationCode{0x7781};  // the code the identification is answered with
  std::atomic<bool> silentIdentification{false};
  std::atomic<bool> silent{false};               // requests other than the identification get no reply
  std::atomic<DWORD> refuseControl{0};           // this control code is refused

  void on_message(const std::string& pipe, std::string_view m) override {
    std::unique_lock guard(lock_);
    transfers_.emplace_back(m);
    changed_.notify_all();
    if (pipe != "PIPE1" || m.size() < 6) return;
    const BYTE dev = m[3], srv = m[2];
    const WORD code = WORD(BYTE(m[4]) << 8 | BYTE(m[5]));
    std::string reply;
    if (code == 0x7781) {
      if (silentIdentification) return;
      reply = Text(identificationCode, identification_, dev, srv);
    } else if (silent) {
      return;
    } else if (code == 0x970C) {
      reply = Text(0x970C, "7.40", dev, srv);
    } else if (code == 0x0120) {
      reply = Word(0x0120, 5, dev, srv);
    } else {
      reply = Word(0x4100, code, dev, srv);
    }
    guard.unlock();
    interface_.send("PIPE0", reply);
  }

  DWORD on_control(const std::string& pipe, DWORD code, std::string_view input) override {
    std::lock_guard guard(lock_);
    controls_.push_back({pipe, code, std::string(input)});
    return code == refuseControl ? ERROR_GEN_FAILURE : 0;
  }

  bool Send(const std::string& transfer) { return interface_.send("PIPE0", transfer); }
  std::vector<std::string> Transfers() {
    std::lock_guard guard(lock_);
    return transfers_;
  }
  std::vector<Control> Controls() {
    std::lock_guard guard(lock_);
    return controls_;
  }
  // Waits until `count` transfers came.
  bool WaitTransfers(size_t count) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(5), [&] { return transfers_.size() >= count; });
  }

  static std::string Word(WORD code, WORD value, BYTE from, BYTE to) {
    return {char(0x90), 'w', char(from), char(to), char(code >> 8), char(code), char(value >> 8), char(value)};
  }
  static std::string Text(WORD code, const std::string& text, BYTE from, BYTE to) {
    std::string t = {char(0x90), 'T', char(from), char(to), char(code >> 8), char(code), char(text.size() >> 8),
                     char(text.size())};
    t += text;
    if (text.size() % 2) t += '\0';
    return t;
  }

 private:
  std::string identification_;
  platform::UsbDeviceInterface interface_;
  bool ok_ = false;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> transfers_;
  std::vector<Control> controls_;
};
