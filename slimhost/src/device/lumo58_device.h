// CLumo58Device: one opened compact printer. It reads its section of
// CorvelDrvDev58.ini, keeps its communication trace (aedv58 form) and its
// protocol engine, which owns the port, and carries the requests of the client
// that opened it to the engine, writing each request and each reply it hands
// over to the trace.
//
// Threads: the calls come on the client's threads; the engine serialises them.
// The user count is the device manager's, changed under its lock.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/lumo58_mon.h"
#include "platform/wintypes.h"
#include "tavo_aedv_log.h"
#include "tavo_tel.h"

class CLumo58Device {
 public:
  // The value of GetDeviceInformation level 1.
  static constexpr DWORD kMaxTelegram = 2048;

  // `name` is held by the name registry. `usbPathInUse` answers whether another
  // open device's USB port uses a path (the device manager's test).
  CLumo58Device(const char* name, std::function<bool(const std::string&)> usbPathInUse);
  ~CLumo58Device();
  CLumo58Device(const CLumo58Device&) = delete;
  CLumo58Device& operator=(const CLumo58Device&) = delete;

  // Reads the section, starts the trace and has the factory make the engine with
  // its port; on failure an ERROR entry, Exit, and the failure.
  WORD Init();
  // Destroys the engine (closing the port) and the trace; 0.
  WORD Exit();
  WORD SendRequest(DWORD* receiveHandle, CTavoTel* request, LONG timeout);
  WORD ReceiveResponse(DWORD receiveHandle, CTavoTel** reply, bool* more, LONG timeout);
  WORD Abort(DWORD receiveHandle);

  const char* GetName() const { return name_; }
  unsigned GetPortNumber() const { return portNumber_; }
  int GetTyp() const { return typ_; }
  DWORD GetMaxTelegram() const { return maxTelegram_; }
  int GetUserCount() const { return userCount_; }
  void SetUserCount(int count) { userCount_ = count; }
  // The USB device path the port holds; empty for a serial port or while closed.
  std::string GetUsbPath() const;
  CLumo58Mon* Engine() const { return engine_.get(); }
  const CTavoAedvLog* Trace() const { return trace_.get(); }

 private:
  unsigned portNumber_ = 1;
  std::unique_ptr<CLumo58Mon> engine_;
  std::unique_ptr<CTavoAedvLog> trace_;
  const char* name_;
  int userCount_ = 0;
  DWORD maxTelegram_ = kMaxTelegram;
  int typ_ = 1;
  std::function<bool(const std::string&)> usbPathInUse_;
};
