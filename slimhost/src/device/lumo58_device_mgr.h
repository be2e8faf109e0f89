// CLumo58DeviceMgr: the compact-printer server's devices by name. Its
// construction starts the process's telegram pool and error log from
// CorvelDrvDev58.ini; its destruction ends them. One name is one device, open
// for one client at a time.
//
// The process holds one default configuration and one device manager, built in
// that order by CSlimhostProcess before the program's entry routine runs and
// destroyed in reverse order at its end (DefaultConfiguration(),
// Lumo58DeviceMgr()).
//
// Threads: the manager's lock (re-entrant) is held across every open, close and
// USB path test; a USB port's start runs the path test under the open's lock.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "device/default_configuration.h"
#include "device/lumo58_device.h"
#include "platform/wintypes.h"
#include "tavo_sync.h"

class CLumo58DeviceMgr {
 public:
  CLumo58DeviceMgr();
  ~CLumo58DeviceMgr();
  CLumo58DeviceMgr(const CLumo58DeviceMgr&) = delete;
  CLumo58DeviceMgr& operator=(const CLumo58DeviceMgr&) = delete;

  // 0 and the new device; 100 when a device of that name is open (its user count
  // stays: the caller gets no handle, so nothing would ever lower it again); 102
  // for a null name; otherwise the result of the new device's Init. An empty
  // name is the default configuration's placeholder name.
  WORD OpenDevice(const char* name, CLumo58Device** device);
  // Lowers the user count; at 0 the device leaves the map, ends and is deleted
  // (the result is that of its end); otherwise 0.
  WORD CloseDevice(CLumo58Device* device);
  // True when an open device's USB port uses `path`.
  bool IsUsbPathInUse(const std::string& path);
  // The open device of that name, or null; for tests.
  CLumo58Device* Find(const std::string& name);
  size_t GetCount();

 private:
  CTavoCriticalSection lock_;
  std::map<std::string, std::unique_ptr<CLumo58Device>> devices_;
};

// Builds the default configuration and then the device manager; destroys them in
// reverse order. One at a time per process.
class CSlimhostProcess {
 public:
  CSlimhostProcess();
  ~CSlimhostProcess();
  CSlimhostProcess(const CSlimhostProcess&) = delete;
  CSlimhostProcess& operator=(const CSlimhostProcess&) = delete;
};

CDefaultConfiguration& DefaultConfiguration();
CLumo58DeviceMgr& Lumo58DeviceMgr();
