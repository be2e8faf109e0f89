// The USB link's receiver: a thread that reads the device's receive pipe
// ("<device path>\PIPE0") and hands each transfer read to the device as one
// telegram, never split or joined. Before the thread starts it resets the pipe
// (Init) and reads the device's identification answer (ReceiveDeviceAddr).
//
// When it reads: with `usbMode` 0 all the time, one read after the other; with
// mode 1 after each telegram the sender wrote (the link's signal event); with any
// other mode the same, checking for a stop every 100 ms. A read blocks until a
// transfer comes and returns with it at once, so an answer is handed on as soon as
// the device sends it (never later than the fixed 10 ms pause before each read
// would give). A failed read pauses 10 ms before the next. A stop request wakes
// the thread and cancels a read in progress, so Stop always ends the thread and
// joins it.
//
// Threads: Init and ReceiveDeviceAddr run on the opening thread before Start; Run
// on the receiver's thread; Stop on the link's stopping thread.
#pragma once
#include <atomic>
#include <string>

#include "platform/source_position.h"

#include "platform/sync.h"
#include "platform/usb.h"
#include "platform/wintypes.h"
#include "tavo_thread.h"

class CTavoLinkUsb;

class CUsbReceiver : public CThread {
 public:
  // How long the identification answer is waited for: the device manager's lock is
  // held meanwhile, so a silent printer must not block other devices for long.
  static constexpr DWORD kIdentificationTimeoutMs = 3000;
  // The pause after a failed read.
  static constexpr DWORD kReadPauseMs = 10;

  CUsbReceiver(CTavoLinkUsb* link, const std::string& devicePath);
  ~CUsbReceiver() override;

  void TerminateRequestPoster() override;
  void CloseIo() override {}
  DWORD Run() override;

  // The link's signal event, handed over before Init.
  void SetSignalEvent(platform::Event* signal) { signal_ = signal; }
  // Opens the receive pipe and resets it: 0 or 300.
  WORD Init();
  // Reads the identification answer, waiting at most `timeoutMs`: 0 with the text,
  // or 300 (nothing read in time, or not an identification answer; *text unchanged).
  WORD ReceiveDeviceAddr(std::string* text, DWORD timeoutMs = kIdentificationTimeoutMs);
  // One read of the receive pipe; what was read goes to the device. False when
  // the read failed (or was cancelled).
  bool Receive();
  // Stops the thread (200 ms, then the read is cancelled and the thread joined) and
  // closes the receive pipe: 0.
  WORD Stop();
  // Closes the receive pipe: 0.
  WORD Exit();

  INT GetMode() const { return mode_; }
  // True while a thread that reads only after a telegram went out (modes other
  // than 0) waits for that; it reads nothing in this state.
  bool IsWaitingForTelegram() const { return waitingForTelegram_; }

 private:
  void LogReadError(const char* operation, platform::SourcePosition where = platform::SourcePosition::current());

  CTavoLinkUsb* link_;
  platform::UsbPipe pipe_;
  platform::Event wake_{true, false};
  platform::Event* signal_ = nullptr;  // the link's
  std::string buffer_;
  std::string pipePath_;
  INT mode_ = 0;
  std::atomic<bool> waitingForTelegram_{false};
  DWORD lastReadError_ = 0;  // a failure repeated read after read is logged once
};
