// The USB link's sender (see usb_sender.h).
#include "links/usb/usb_sender.h"

#include "device/tavo_device.h"
#include "device/tavo_log_device.h"
#include "linkhost/tavo_driver_results.h"
#include "links/usb/tavo_link_usb.h"
#include "links/usb/usb_telegram.h"
#include "platform/debug_output.h"
#include "platform/text.h"
#include "settings/config_driver.h"
#include "tavo_error_log.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"

// Writes telegrams to a USB device's send pipe, one write for each. Init opens the pipe and resets
// the device, and RequestHardwareID asks for the identification before the thread runs. Later
// telegrams arrive through SendToLine, on the sender thread or on the thread that puts them. A
// complete write there sets the link's signal event, which a receiver in a mode other than 0 waits
// for before it reads.
CUsbSender::CUsbSender(CTavoLinkUsb *link, const std::string &devicePath, platform::Event *signal)
    : CTavoLinkSender("CUsbSender::Run(): event couldn't be set", INFINITE),
      link_(link),
      pipePath_(devicePath + "\\PIPE1"),
      signal_(signal) {
  // Writing uses only the pipe, which any thread may write and the stop's cancel
  // ends on any thread, so the thread that puts a telegram may write it itself.
  AllowDirectSending();
}

CUsbSender::~CUsbSender() = default;  // the pipe closes itself

const CTavoLogSource *CUsbSender::LogSource() const { return link_ ? link_->GetDevice() : nullptr; }

// The thread may be blocked in a write or idle on the link's send queue. The cancel ends the first
// and the wake the second, so both are needed.
void CUsbSender::TerminateRequestPoster() {
  pipe_.cancel();
  if (link_) link_->WakeSender();
}

WORD CUsbSender::Init() {
  if (!pipe_.open(pipePath_)) {
    TavoLogAt("CUsbSender::Init(): CreateFile() failed", TAVO_LOG_DEBUG, true, LogSource());
    return TAVO_RC_LINK_START;
  }
  // Transfers are aborted before the device is reset, and the send pipe is reset last. The first
  // two act on the whole device, so this must run before the receiver prepares its pipe.
  if (!pipe_.control(TAVO_USB_ABORT_PIPES, nullptr, 0)) {
    TavoLogAt("CUsbSender::Init(): could not abort device", TAVO_LOG_DEBUG, true, LogSource());
    return TAVO_RC_LINK_START;
  }
  if (!pipe_.control(TAVO_USB_RESET_DEVICE, nullptr, 0)) {
    TavoLogAt("CUsbSender::Init(): could not reset device", TAVO_LOG_DEBUG, true, LogSource());
    return TAVO_RC_LINK_START;
  }
  // The driver takes the pipe as a 32-bit number: 0 here, 1 in the receiver's Init.
  const DWORD sendPipe = 0;
  if (!pipe_.control(TAVO_USB_RESET_PIPE, &sendPipe, sizeof sendPipe)) {
    TavoLogAt("CUsbSender::Init(): could not reset send pipe", TAVO_LOG_DEBUG, true, LogSource());
    return TAVO_RC_LINK_START;
  }
  return 0;
}

WORD CUsbSender::RequestHardwareID(BYTE busAddress, BYTE /*category: byte 0 is 0x90 whatever it is*/) {
  const CTavoConfigDriver *driver = TavoConfigDriverGet();
  // Without driver settings the own address is 1; the cast keeps only the low 8 bits.
  const BYTE own = static_cast<BYTE>(driver ? driver->GetOwnAddress() : 1);
  CTavoTel *tel = UsbCreateIdentificationRequest(own, busAddress);
  if (!tel) return TAVO_RC_NO_TELEGRAM;
  WORD rc = 0;
  DWORD written = 0;
  if (!pipe_.write(tel->Buffer(), tel->DataLength(), &written)) {
    TavoLogAt(platform::format("CUsbSender::RequestHardwareID(): error at "
                               "WriteFile(), GetLastError()=%lu",
                               static_cast<unsigned long>(platform::last_error())),
              TAVO_LOG_ERROR, true, LogSource());
    rc = TAVO_RC_LINK_START;
  } else if (written != tel->DataLength()) {
    TavoLogAt("CUsbSender::RequestHardwareID(): could not write whole telegram", TAVO_LOG_ERROR, true, LogSource());
    rc = TAVO_RC_LINK_START;
  }
  // Both write failures only set rc and come through here, so the telegram is freed once on each
  // path.
  TavoFreeTel(tel);
  return rc;
}

SHORT CUsbSender::WriteTel(CTavoTel *tel) {
  const WORD length = tel->DataLength();
  // Refused before the pipe is touched; SendToLine logs the failure.
  if (length > TAVO_USB_BLOCK_SIZE) return TAVO_RC_TRANSFER;
  const auto expected = UsbExpectedLength(tel->Buffer(), length);
  // The length worked out from the telegram's bytes must match its data length: if the bytes give
  // 20 and the data length is 22, nothing is written. No result at all is refused too.
  if (!expected || *expected != length) {
    TavoLogAt("CUsbSender::Run(): internal telegram error", TAVO_LOG_ERROR, true, LogSource());
    return TAVO_RC_TRANSFER;
  }
  DWORD written = 0;
  if (!pipe_.write(tel->Buffer(), length, &written)) {
    TavoLogAt(platform::format("CUsbSender::Run(): error at WriteFile(), GetLastError()=%lu",
                               static_cast<unsigned long>(platform::last_error())),
              TAVO_LOG_ERROR, true, LogSource());
    return TAVO_RC_TRANSFER;
  }
  platform::debug_output(
      platform::format("CUsbSender::Run(): WriteFile(): %lu bytes written", static_cast<unsigned long>(written)));
  // A telegram the device took only in part did not reach it.
  if (written != length) {
    TavoLogAt("CUsbSender::Run(): could not write whole telegram", TAVO_LOG_ERROR, true, LogSource());
    return TAVO_RC_TRANSFER;
  }
  // Reached only after a complete write, so a waiting receiver is not sent to read the answer to a
  // telegram that failed. RequestHardwareID does not set the event, because OpenPipes reads that
  // answer itself.
  if (signal_) signal_->set();
  return 0;
}

CTavoLink *CUsbSender::SenderLink() const { return link_; }

// Unlike the TCP sender, this makes one attempt and does not reopen the pipe after a failure.
SHORT CUsbSender::SendToLine(CTavoTel *tel) {
  const SHORT result = WriteTel(tel);
  if (result != 0) TavoLogAt("CUsbSender::Run(): send error", TAVO_LOG_DEBUG, true, LogSource());
  return result;
}

WORD CUsbSender::Exit() {
  // Waits without a limit, so the pipe is closed only once the thread no longer uses it. A sender
  // that was never started goes straight to the close.
  if (QueryState() == TAVO_THREAD_RUNNING) Stop(INFINITE);
  if (!pipe_.close())
    TavoLogAt("CUsbSender::Exit(): could not close USB or already closed", TAVO_LOG_DEBUG, true, LogSource());
  return 0;
}
