// The USB link's sender (see usb_sender.h).
#include "links/usb/usb_sender.h"
#include "linkhost/tavo_driver_results.h"

#include "settings/config_driver.h"
#include "platform/debug_output.h"
#include "platform/text.h"
#include "device/tavo_device.h"
#include "tavo_error_log.h"
#include "links/usb/tavo_link_usb.h"
#include "device/tavo_log_device.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"
#include "links/usb/usb_telegram.h"

CUsbSender::CUsbSender(CTavoLinkUsb* link, const std::string& devicePath, platform::Event* signal)
    : link_(link), pipePath_(devicePath + "\\PIPE1"), signal_(signal) {}

CUsbSender::~CUsbSender() = default;  // the pipe closes itself

void CUsbSender::Log(const char* text, int line, int level) {
  TavoLogDevice(text, __FILE__, line, true, link_ ? link_->GetDevice() : nullptr, level);
}

void CUsbSender::TerminateRequestPoster() {
  pipe_.cancel();
  if (link_) link_->WakeSender();
}

void CUsbSender::CloseIo() {
  transfer_.Complete(TAVO_RC_TRANSFER);
}

WORD CUsbSender::Init() {
  if (!pipe_.open(pipePath_)) {
    Log("CUsbSender::Init(): CreateFile() failed", __LINE__, TAVO_LOG_DEBUG);
    return 300;
  }
  if (!pipe_.control(TAVO_USB_ABORT_PIPES, nullptr, 0)) {
    Log("CUsbSender::Init(): could not abort device", __LINE__, TAVO_LOG_DEBUG);
    return 300;
  }
  if (!pipe_.control(TAVO_USB_RESET_DEVICE, nullptr, 0)) {
    Log("CUsbSender::Init(): could not reset device", __LINE__, TAVO_LOG_DEBUG);
    return 300;
  }
  const DWORD sendPipe = 0;
  if (!pipe_.control(TAVO_USB_RESET_PIPE, &sendPipe, sizeof sendPipe)) {
    Log("CUsbSender::Init(): could not reset send pipe", __LINE__, TAVO_LOG_DEBUG);
    return 300;
  }
  return 0;
}

WORD CUsbSender::RequestHardwareID(BYTE busAddress, BYTE /*category: byte 0 is 0x90 whatever it is*/) {
  const CTavoConfigDriver* driver = TavoConfigDriverGet();
  const BYTE own = static_cast<BYTE>(driver ? driver->GetOwnAddress() : 1);
  CTavoTel* tel = UsbCreateIdentificationRequest(own, busAddress);
  if (!tel) return 202;
  WORD rc = 0;
  DWORD written = 0;
  if (!pipe_.write(tel->Buffer(), tel->DataLength(), &written)) {
    TavoLogDevice(platform::format("CUsbSender::RequestHardwareID(): error at WriteFile(), GetLastError()=%lu",
                                   static_cast<unsigned long>(platform::last_error())),
                  __FILE__, __LINE__, true, link_ ? link_->GetDevice() : nullptr, TAVO_LOG_ERROR);
    rc = 300;
  } else if (written != tel->DataLength()) {
    Log("CUsbSender::RequestHardwareID(): could not write whole telegram", __LINE__, TAVO_LOG_ERROR);
    rc = 300;
  }
  TavoFreeTel(tel);
  return rc;
}

SHORT CUsbSender::WriteTel(CTavoTel* tel) {
  const WORD length = tel->DataLength();
  if (length > TAVO_USB_BLOCK_SIZE) return TAVO_RC_TRANSFER;
  const auto expected = UsbExpectedLength(tel->Buffer(), length);
  if (!expected || *expected != length) {
    Log("CUsbSender::Run(): internal telegram error", __LINE__, TAVO_LOG_ERROR);
    return TAVO_RC_TRANSFER;
  }
  DWORD written = 0;
  if (!pipe_.write(tel->Buffer(), length, &written)) {
    TavoLogDevice(platform::format("CUsbSender::Run(): error at WriteFile(), GetLastError()=%lu",
                                   static_cast<unsigned long>(platform::last_error())),
                  __FILE__, __LINE__, true, link_ ? link_->GetDevice() : nullptr, TAVO_LOG_ERROR);
    return TAVO_RC_TRANSFER;
  }
  platform::debug_output(platform::format("CUsbSender::Run(): WriteFile(): %lu bytes written",
                                          static_cast<unsigned long>(written)));
  // A telegram the device took only in part did not reach it.
  if (written != length) {
    Log("CUsbSender::Run(): could not write whole telegram", __LINE__, TAVO_LOG_ERROR);
    return TAVO_RC_TRANSFER;
  }
  if (signal_) signal_->set();
  return 0;
}

void CUsbSender::SendTel(CTavoTel* tel) {
  transfer_.Begin(tel);
  const SHORT result = WriteTel(tel);
  if (result != 0) Log("CUsbSender::Run(): send error", __LINE__, TAVO_LOG_DEBUG);
  transfer_.Complete(result);
}

DWORD CUsbSender::Run() {
  while (!IsTerminationRequested()) {
    CTavoTel* tel = link_->GetSendTel(INFINITE);
    if (!tel || link_->IsMarkerTel(tel)) continue;
    SendTel(tel);
  }
  return 1;
}

WORD CUsbSender::Exit() {
  if (QueryState() == TAVO_THREAD_RUNNING) Stop(INFINITE);
  if (!pipe_.close()) Log("CUsbSender::Exit(): could not close USB or already closed", __LINE__, TAVO_LOG_DEBUG);
  return 0;
}
