// The compact printer's USB port: the printer's device interface of class
// {B049BBE6-23FF-4510-947C-893A3AAFF13A}, its pipe "<device path>\LUMO58", a
// receive thread that reads one transfer per Read, and the driver's abort-pipes
// control code when no answer came. Link sets are only book-kept, so the
// engine's rate logic works as on a serial line.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "common/slim_errors.h"
#include "platform/usb.h"
#include "ports/serial/lumo58_serial.h"
#include "ports/usb/usb_receive_thread.h"

inline constexpr DWORD LUMO58_IOCTL_ABORT_PIPES = 0x0022000C;
inline constexpr const char* kLumo58PipeSuffix = "\\LUMO58";

class CLumo58Usb : public CLumo58Serial {
 public:
  // Answers whether another open device holds the full path already.
  using PathInUse = std::function<bool(const std::string& fullPath)>;

  CLumo58Usb();
  ~CLumo58Usb() override;

  static const platform::Guid& InterfaceClass();
  void SetPathInUseCheck(PathInUse check) { inUse_ = std::move(check); }

  WORD Init() override;
  DWORD Write(const BYTE* bytes, DWORD count, DWORD timeout, WORD* result) override;
  DWORD Read(BYTE* buffer, DWORD count, DWORD timeout, WORD* result) override;
  WORD Purge() override { return SLIM_OK; }
  WORD Exit() override;
  WORD Set(int set, LONG rate) override;
  WORD GetBaudRate(DWORD* rate) override;
  DWORD GetBaudRate(int set) override { return CLumo58Serial::GetBaudRate(set); }
  WORD EnableRtsCts(bool on) override;

 private:
  bool OpenPath(const std::string& fullPath);

  Lumo58LinkSet recorded_{};
  PathInUse inUse_;
  platform::UsbPipe pipe_;
  std::unique_ptr<CUsbReceiveThread> receiver_;
};
