// LumoDevice against a server in another process, for both server classes: the
// interface descriptions carry names, telegram strings and replies across the
// object layer, and the server sees the commands' telegrams in order.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/com_registration.h"
#include "platform/process.h"
#include "tests/device_fixture.h"
#include "testkit/child_process.h"

using namespace lumopmon_test;

namespace {

class DeviceProcessTest : public MonitorRoot {
 protected:
  DeviceProcessTest() {
    platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }
  ~DeviceProcessTest() override {
    for (int i = 0; i < 500 && ::waitpid(-1, nullptr, WNOHANG) == 0; ++i) ::usleep(10000);
    platform::CoUninitialize();
  }
  // The detached server comes back to the test when it ends, and ends with it.
  testkit::Descendants descendants_;

  void registerServer(REFCLSID clsid, const char* option) {
    platform::ClassRegistration r;
    r.clsid = clsid;
    r.description = "fake device server";
    r.local_server = "\"" + platform::executable_dir() + "/fake_device_server\"" + option;
    ASSERT_EQ(ERROR_SUCCESS, platform::register_class(r));
  }
  std::vector<std::string> serverCalls() {
    std::ifstream in(platform::machine_root() + "/fake_server_calls.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

}  // namespace

TEST_F(DeviceProcessTest, CommandsReachEitherServerClass) {
  registerServer(CLSID_TavoDriverCommunication, "");
  registerServer(CLSID_SlimhostCommunication, " --compact");
  for (LONG category : {80160, 58}) {
    ::unlink((platform::machine_root() + "/fake_server_calls.txt").c_str());
    std::ofstream(platform::machine_root() + "/fake_server_replies.txt")
        << hexOf(valueL(0xA204, 0x1234).bytes) << "\n"
        << hexOf(valueL(0x3203, 5).bytes) << "\n";
    {
      LumoDevice d(category, nullptr);
      ASSERT_EQ(d.openDevice(u"Lumo Ü"), 0) << category;
      ASSERT_EQ(d.reserve(), 0);
      DWORD status = 0;
      ASSERT_EQ(d.queryStatus(&status), 0);
      EXPECT_EQ(status, 5u);
      EXPECT_EQ(d.getTelMaxSize(), 900);
    }
    EXPECT_EQ(serverCalls(), (std::vector<std::string>{
                                 "Open Lumo Ü spoolgate",
                                 "SendRequest C10A0 90 6C 00 00 A2 04 00 00 00 00",
                                 "ReceiveResponse",
                                 "SendRequest C10A0 90 6C 00 00 32 03 00 00 00 00",
                                 "ReceiveResponse",
                                 "GetDeviceInformation 1",
                                 "SendRequest C10A1 D0 6C 00 00 A2 05 00 00 12 34",
                                 "ReceiveResponse",
                                 "Close",
                             }))
        << category;
  }
}
