/*
 * Finds a printer among the present device interfaces, opens its pipe and exchanges blocks with it
 * in place of the serial line. Init() must succeed before Write and Read can work, as it starts
 * the receive thread that does the actual reading. A request runs as Write, which first empties
 * the queue of late blocks, then Read, which triggers one transfer and waits for its block. Exit()
 * stops the thread before the pipe closes. Baud rate and handshake are values kept in memory,
 * without effect on the transfer.
 */
#include "ports/usb/lumo58_usb.h"

#include <cstring>

#include "common/slim_errors.h"
#include "common/slim_log.h"
#include "platform/errors.h"

CLumo58Usb::CLumo58Usb() { usb_ = true; }

CLumo58Usb::~CLumo58Usb() { Exit(); }

const platform::Guid& CLumo58Usb::InterfaceClass() {
  static const platform::Guid guid = *platform::guid_from_string("{B049BBE6-23FF-4510-947C-893A3AAFF13A}");
  return guid;
}

WORD CLumo58Usb::Init() {
  // No file is read for USB. Set 1 keeps its initial values, so its rate is 0.
  sets_[LUMO58_SET_EPSON] = {9600, 8, 0, 0, 1};
  sets_[LUMO58_SET_INDUSTRY] = {115200, 8, 1, 0, 1};
  Set(LUMO58_SET_EPSON, -1);
  const auto paths = platform::enumerate_device_interfaces(InterfaceClass());
  if (!paths) {
    SLIM_DEBUG("CLumo58Usb::Init(): Cannot enumerate device interfaces");
    return SLIM_ERR_PORT;
  }
  // The first free path that opens wins, so with two printers attached a second port object gets
  // the other one, provided inUse_ reports the first as held.
  for (const std::string& path : *paths) {
    const std::string full = path + kLumo58PipeSuffix;
    if (inUse_ && inUse_(full)) continue;
    if (OpenPath(full)) return SLIM_OK;
  }
  SLIM_DEBUG("CLumo58Usb::Init(): cannot open usb device");
  return SLIM_ERR_PORT;
}

bool CLumo58Usb::OpenPath(const std::string& fullPath) {
  if (!pipe_.open(fullPath)) {
    SLIM_DEBUG("CUsbSender::CreateFile(): CreateFile() failed");
    return false;
  }
  pipe_.reset_cancel();  // a stop of an earlier receive thread cancelled the pipe
  devicePath_ = fullPath;
  fileHandle_ = NextFileHandle();
  receiver_ = std::make_unique<CUsbReceiveThread>(&pipe_);
  if (!receiver_->Start("UsbReceiveThread")) {
    receiver_.reset();
    pipe_.close();
    devicePath_.clear();
    fileHandle_ = 0;
    return false;
  }
  return true;
}

DWORD CLumo58Usb::Write(const BYTE* bytes, DWORD count, DWORD, WORD* result) {
  *result = SLIM_OK;
  // A block that came after its reader gave up answers no request still open.
  if (receiver_)
    while (receiver_->WaitForBlock(0)) {
    }
  DWORD written = 0;
  if (!pipe_.is_open() || !pipe_.write(bytes, count, &written)) {
    SLIM_DEBUG("CLumo58Usb::Write(): error at WriteFile(), GetLastError()=%lu",
               static_cast<unsigned long>(platform::last_error()));
    *result = SLIM_ERR_IO;
    return 0;
  }
  return written;
}

// An exit without a block, a time-out included, answers SLIM_ERR_IO. Unlike on the serial port, a
// short block is a success: 6 bytes for a count of 10 give 6. Of a longer block only count bytes
// are copied and the rest is dropped.
DWORD CLumo58Usb::Read(BYTE* buffer, DWORD count, DWORD timeout, WORD* result) {
  *result = SLIM_ERR_IO;
  std::memset(buffer, 0, count);
  if (!receiver_) return 0;
  receiver_->SetStartReceiveEvent();
  if (auto tag = receiver_->WaitForBlock(timeout)) {
    const DWORD n = std::min(tag->received, count);
    std::memcpy(buffer, tag->buffer.get(), n);
    *result = SLIM_OK;
    return n;
  }
  // No answer: tell the driver to abort its pending transfers, on a second handle.
  platform::UsbPipe abort;
  // The first handle may still be tied up by the receive thread's blocking read.
  if (!abort.open(devicePath_) || !abort.control(LUMO58_IOCTL_ABORT_PIPES, nullptr, 0))
    SLIM_DEBUG("CLumo58Usb::Read(): could not abort pipes");
  return 0;
}

WORD CLumo58Usb::Exit() {
  if (receiver_) {
    receiver_->Kill();  // cancels its read and joins it
    receiver_.reset();
  }
  if (pipe_.is_open()) pipe_.close();
  // The path is given up with the handle, so a new search may find this printer again.
  devicePath_.clear();
  fileHandle_ = 0;
  return SLIM_OK;
}

WORD CLumo58Usb::Set(int set, LONG rate) {
  if (set < 0 || set > 2) return SLIM_ERR_PORT;
  recorded_ = sets_[static_cast<size_t>(set)];
  if (rate != -1) recorded_.rate = static_cast<DWORD>(rate);
  return SLIM_OK;
}

WORD CLumo58Usb::GetBaudRate(DWORD* rate) {
  *rate = recorded_.rate;
  return SLIM_OK;
}

WORD CLumo58Usb::EnableRtsCts(bool on) {
  recorded_.rtsCts = on ? 1 : 0;
  return SLIM_OK;
}
