// The USB link's receiver (see usb_receiver.h).
#include "links/usb/usb_receiver.h"
#include "linkhost/tavo_driver_results.h"

#include "platform/clock.h"
#include "platform/text.h"
#include "device/tavo_device.h"
#include "tavo_error_log.h"
#include "links/usb/tavo_link_usb.h"
#include "device/tavo_log_device.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"
#include "links/usb/usb_telegram.h"

CUsbReceiver::CUsbReceiver(CTavoLinkUsb* link, const std::string& devicePath)
    : link_(link), buffer_(TAVO_USB_BLOCK_SIZE, '\0'), pipePath_(devicePath + "\\PIPE0") {
  if (link_ && link_->GetUsbSettings()) mode_ = link_->GetUsbSettings()->GetUsbMode();
}

CUsbReceiver::~CUsbReceiver() = default;  // the pipe closes itself

void CUsbReceiver::TerminateRequestPoster() {
  wake_.set();
  pipe_.cancel();
}

WORD CUsbReceiver::Init() {
  CTavoDevice* device = link_ ? link_->GetDevice() : nullptr;
  if (!pipe_.open(pipePath_)) {
    TavoLogAt("CUsbReceiver::Init(): CreateFile() failed", TAVO_LOG_DEBUG, true, device);
    return TAVO_RC_LINK_START;
  }
  const DWORD receivePipe = 1;
  if (!pipe_.control(TAVO_USB_RESET_PIPE, &receivePipe, sizeof receivePipe)) {
    TavoLogAt("CUsbReceiver::Init(): could not reset receive pipe", TAVO_LOG_DEBUG, true, device);
    return TAVO_RC_LINK_START;
  }
  return 0;
}

void CUsbReceiver::LogReadError(const char* operation, platform::SourcePosition where) {
  const DWORD error = platform::last_error();
  if (error == lastReadError_) return;
  lastReadError_ = error;
  TavoLogAt(platform::format("%s: error at ReadFile(), GetLastError()=%lu", operation, static_cast<unsigned long>(error)),
            TAVO_LOG_ERROR, true, link_ ? link_->GetDevice() : nullptr, where);
}

WORD CUsbReceiver::ReceiveDeviceAddr(std::string* text, DWORD timeoutMs) {
  std::fill(buffer_.begin(), buffer_.end(), '\0');
  DWORD count = 0;
  if (!pipe_.read(buffer_.data(), TAVO_USB_BLOCK_SIZE, &count, timeoutMs))
    LogReadError("CUsbReceiver::ReceiveDeviceAddr()");
  lastReadError_ = 0;
  if (count == 0) return TAVO_RC_LINK_START;
  std::string found;
  if (!UsbReadIdentification(reinterpret_cast<const BYTE*>(buffer_.data()), count, &found)) return TAVO_RC_LINK_START;
  *text = found;
  return 0;
}

bool CUsbReceiver::Receive() {
  DWORD count = 0;
  const bool ok = pipe_.read(buffer_.data(), TAVO_USB_BLOCK_SIZE, &count);
  if (ok) {
    lastReadError_ = 0;
  } else if (platform::last_error() != ERROR_OPERATION_ABORTED) {
    LogReadError("CUsbReceiver::Receive()");
  }
  if (count == 0) return ok;
  CTavoTel* tel = TavoCreateTel(1, static_cast<WORD>(count));
  if (!tel) return ok;
  tel->SetContent(buffer_.data(), count);
  tel->SetDataLength(static_cast<WORD>(count));
  link_->ForwardReceivedTel(tel);
  return ok;
}

DWORD CUsbReceiver::Run() {
  const DWORD wait = mode_ == 1 ? INFINITE : 100;
  while (!IsTerminationRequested()) {
    if (mode_ == 0) {
      // Reads back to back: a read waits until a transfer is there and returns
      // with it at once. Only a failed read pauses (10 ms, or until a stop), so a
      // broken pipe does not make the thread spin.
      if (!Receive()) wake_.wait(kReadPauseMs);
      continue;
    }
    DWORD r;
    waitingForTelegram_ = true;
    if (signal_) {
      r = platform::wait_any({&wake_, signal_}, wait);
    } else {
      r = wake_.wait(wait);
    }
    waitingForTelegram_ = false;
    if (IsTerminationRequested() || r == WAIT_OBJECT_0) continue;
    if (r == WAIT_OBJECT_0 + 1) {
      // A telegram went out: the read waits for its answer and returns as soon
      // as it is there.
      if (!Receive()) wake_.wait(kReadPauseMs);
    } else if (r != WAIT_TIMEOUT) {
      platform::sleep_ms(0);
    }
  }
  return 1;
}

WORD CUsbReceiver::Stop() {
  if (QueryState() == TAVO_THREAD_RUNNING) {
    // The stop request cancels a blocked read, so the thread always ends: after
    // 200 ms it is joined rather than ended by force.
    if (CThread::Stop(200) != 0) Kill();
  }
  return Exit();
}

WORD CUsbReceiver::Exit() {
  if (!pipe_.close())
    TavoLogAt("CUsbReceiver::Exit(): could not close USB or already closed", TAVO_LOG_DEBUG, true, link_ ? link_->GetDevice() : nullptr);
  return 0;
}
