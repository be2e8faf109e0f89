// Test helpers for devices: a fixture that starts the device manager in a fresh
// machine root with the error log on and puts the kit's scripted line, answering
// like a printer (or silent), in place of chosen link types.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config_test_support.h"
#include "device/tavo_device.h"
#include "device/tavo_device_mgr.h"
#include "links/tavo_link.h"
#include "links/tavo_link_factory.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"
#include "testkit/scripted_link.h"

class DeviceTest : public ConfigFileTest {
 protected:
  // `sections` is appended to the device file after its DRIVER and DEBUG sections.
  void Start(const std::string& sections, std::initializer_list<INT> scriptedTypes = {TAVO_LINK_SERIAL}) {
    WriteFile(kTavoDeviceFileName,
              "[DRIVER]\nownAddress=1\n[DEBUG]\nLogError=1\nDebugLevel=0\nErrorFile=DevTest\n" + sections);
    std::string logFolder;
    ASSERT_TRUE(GetLogFolder(logFolder));
    platform::create_directories(logFolder);
    TavoDeviceMgr().Init();
    scripted_ = std::make_unique<testkit::ScriptedLinkTypes>(script_, scriptedTypes);
  }
  void TearDown() override {
    scripted_.reset();
    if (TavoTelMgrGet()) {
      EXPECT_EQ(TavoTelMgrGet()->GetCount(), 0u) << "telegrams left in the pool";
    }
    TavoDeviceMgr().Destroy();
  }
  WORD Open(const char* name, CTavoDevice** device = nullptr, DWORD timeoutMs = 3000) {
    CTavoDevice* d = nullptr;
    const WORD rc = TavoDeviceMgr().OpenDevice(name, &d, timeoutMs);
    if (device) *device = d;
    return rc;
  }

  testkit::LineScript script_;
  std::unique_ptr<testkit::ScriptedLinkTypes> scripted_;
};
