// The compact printer's serial port, and the port interface the protocol engine
// uses: CLumo58Usb derives from it and replaces the virtual operations, so the
// engine does not care which port it has.
//
// The serial port opens "COM<n>" with link set 2 (industrial) and can switch
// between the three link sets. Reads and writes wait at most the caller's
// time-out: a time-out cancels the transfer and answers 104; a transfer the line
// refuses answers 300 (never success with no data).
//
// Threads: one thread uses a port at a time (the engine's caller); the device
// serialises its requests.
#pragma once
#include <string>

#include "platform/serial.h"
#include "platform/wintypes.h"
#include "ports/link_sets.h"

class CLumo58Serial {
 public:
  CLumo58Serial() = default;
  virtual ~CLumo58Serial();
  CLumo58Serial(const CLumo58Serial&) = delete;
  CLumo58Serial& operator=(const CLumo58Serial&) = delete;

  // Opens the port with link set 2; 0 or 300.
  virtual WORD Init();
  // Writes `count` bytes within `timeout` ms; answers the count written.
  virtual DWORD Write(const BYTE* bytes, DWORD count, DWORD timeout, WORD* result);
  // Reads up to `count` bytes within `timeout` ms; answers the count read.
  virtual DWORD Read(BYTE* buffer, DWORD count, DWORD timeout, WORD* result);
  virtual WORD Purge();
  virtual WORD Exit();
  // Applies link set `set`; `rate` -1 takes the set's configured rate.
  virtual WORD Set(int set, LONG rate);
  virtual WORD GetBaudRate(DWORD* rate);
  virtual DWORD GetBaudRate(int set);
  virtual WORD EnableRtsCts(bool on);

  void SetPortNumber(unsigned number) { portNumber_ = number; }
  unsigned GetPortNumber() const { return portNumber_; }
  const std::string& GetDevicePath() const { return devicePath_; }
  void SetDevicePath(const std::string& path) { devicePath_ = path; }
  bool IsUsb() const { return usb_; }
  // A stable non-zero value per open port (the lock handle); 0 while closed.
  DWORD GetFileHandle() const { return fileHandle_; }
  const Lumo58LinkSets& LinkSets() const { return sets_; }

 protected:
  // Hands out the next lock-handle value.
  static DWORD NextFileHandle();
  Lumo58LinkSets sets_{};
  unsigned portNumber_ = 0;
  std::string devicePath_;
  bool usb_ = false;
  DWORD fileHandle_ = 0;

 private:
  WORD InitComPort(int set);
  // After a failed transfer: a break the line reported is cleared, and whether
  // that worked is logged under `who` ("CLumo58Serial::Read()" or "...::Write()").
  void ClearBreak(DWORD errors, const char* who);
  platform::SerialPort port_;
};
