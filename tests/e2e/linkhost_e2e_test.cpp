// The communication server end to end over each kind of line: a simulated device
// (lumosim) on a pseudo-terminal mapped as COM3, on its own loopback address, or
// as a USB printer; the linkhost program registered as a local server; and this
// test as the client that creates the class by its identity, so that the object
// layer starts the server. The request crosses the object layer, the server, the
// link's protocol and the line; the server ends with the client's last object.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client_process_support.h"
#include "e2e_support.h"
#include "settings/config_files.h"
#include "linkhost/tavo_driver_communication.h"
#include "linkhost/tavo_driver_results.h"
#include "platform/apartment.h"
#include "platform/com_runtime.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/test_root.h"
#include "tavo_tel.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"
#include "testkit/child_process.h"

namespace {

// The line's block size that level 1 of the device information gives (4 bytes,
// little-endian).
std::string BlockSizeOf(const std::string& kind) {
  if (kind == "tcp") return std::string("\xD0\x07\x00\x00", 4);
  if (kind == "usb") return std::string("\x00\x08\x00\x00", 4);
  return std::string("\xC2\x01\x00\x00", 4);
}

class LinkhostEndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(LinkhostEndToEnd, AClientReadsTheSimulatedDevicesVersionThroughTheServer) {
  platform::TestRoot root;
  testkit::Descendants descendants;  // the servers the object layer starts end with the test
  const e2e::LumosimLine line = e2e::LumosimLineOf(GetParam(), 78);
  e2e::WriteLumo1DeviceFile(line.section);

  // The device on its line.
  testkit::ScopedProcess device;
  e2e::StartLumosim(&device, line.lumosim, root.path());
  if (HasFatalFailure()) return;

  // The server, registered as a local server; nobody starts it but the object layer.
  e2e::RegisterLinkhost(root.path());
  if (HasFatalFailure()) return;

  TavoTelMgrInit();
  ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    platform::ComPtr<ITavoDriverCommunication> server;
    LONG handle = -1, state = -1, err = -1;
    ASSERT_NO_FATAL_FAILURE(e2e::OpenLumo1(&server, &handle));
    CTavoTel* tel = AskOnce(server.get(), handle, 0x970C, 10000);
    ASSERT_NE(tel, nullptr);
    WORD code = 0;
    std::string version;
    tel->StartRead();
    EXPECT_TRUE(tel->GetWord(&code));
    tel->GetTxt(version);
    EXPECT_EQ(code, 0x970C);
    EXPECT_EQ(version, "8.60");  // lumosim plays a current printer
    FreeTel(tel);

    BSTR info = nullptr;
    ASSERT_EQ(server->GetDeviceInformation(handle, 1, &info, &err), S_OK);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info), platform::SysStringByteLen(info)), BlockSizeOf(GetParam()));
    platform::SysFreeString(info);
    ASSERT_EQ(server->Close(handle, &state), S_OK);
    EXPECT_EQ(state, 0);
  }
  platform::CoUninitialize();
  TavoTelMgrExit();

  // The server the object layer started is handed to this process when its
  // starter lets go of it; it ends with its last object.
  EXPECT_EQ(NextDescendantExit(20000, device.pid()), std::optional<int>(0))
      << "the local server ends with its last object";

  ASSERT_TRUE(device.terminate());
  EXPECT_EQ(device.wait(5000), WAIT_OBJECT_0);
}

INSTANTIATE_TEST_SUITE_P(Lines, LinkhostEndToEnd, ::testing::Values("serial", "tcp", "usb"),
                         [](const auto& info) { return info.param; });

}  // namespace
