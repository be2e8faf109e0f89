// The slimhost program as a process: its registration as a service and as a
// local server with the server's own names, and a client that creates the class
// through the object layer (which starts the server), opens the compact printer
// on a pseudo-terminal and over USB, gets answers from both and lets the server
// end with its last object.
#include <sys/wait.h>

#include <filesystem>
#include <optional>

#include "common/slim_errors.h"
#include "compact/compact_printer.h"
#include "compact/compact_serial_line.h"
#include "compact/compact_usb_device.h"
#include "platform/apartment.h"
#include "platform/com_runtime.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "server_support.h"
#include "testkit/wait.h"
#include "testkit/child_process.h"

namespace {

const std::string kAppIdKey = "AppID\\{ECEE42E9-DDE0-4665-8A67-9DD30D88C8B1}";
const std::string kClassKey = "CLSID\\{4AEE3D49-3958-4D28-92B5-279CDBFE6930}";

std::string Program(const char* name) {
  return (std::filesystem::path(platform::executable_dir()).parent_path() / "bin" / name).string();
}

std::string Value(const std::string& key, const char* name = "") {
  return platform::reg_get_string(HKEY_CLASSES_ROOT, key, name).value_or("<missing>");
}

// The exit code of the next descendant of this process that ends within `ms`.
std::optional<int> NextDescendantExit(int ms) {
  std::optional<int> code;
  testkit::WaitUntil(
      [&] {
        int status = 0;
        const pid_t r = ::waitpid(-1, &status, WNOHANG);
        if (r > 0) code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code.has_value() || r < 0;
      },
      ms);
  return code;
}

class SlimhostProcessTest : public SlimServerTest {
 protected:
  // What the object layer started for the test ends with it, whatever the outcome.
  testkit::Descendants descendants_;

  int Run(const std::vector<std::string>& args) {
    testkit::ScopedProcess p;
    platform::ProcessOptions options;
    options.stdout_path = root_.path() + "/stdout.txt";
    EXPECT_TRUE(p.start(Program("slimhost"), args, options));
    EXPECT_EQ(p.wait(60000), WAIT_OBJECT_0);
    return static_cast<int>(p.exit_code());
  }
};

TEST_F(SlimhostProcessTest, RegistrationAsServiceThenLocalServerThenRemoval) {
  WriteSettings("[DEBUG]\r\nDebugLevel=2\r\n");
  ASSERT_EQ(Run({"/service"}), 0);
  EXPECT_EQ(Value(kAppIdKey, "LocalService"), "Slimhost");
  auto config = platform::query_service_config("Slimhost");
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->display_name, "Orvanta Corvel-Server Lumo-58");
  SERVICE_STATUS status;
  ASSERT_TRUE(testkit::WaitUntil([&] {
    return platform::query_service_status("Slimhost", &status) == ERROR_SUCCESS &&
           status.dwCurrentState == SERVICE_RUNNING;
  }));

  ASSERT_EQ(Run({"-RegServer"}), 0);
  EXPECT_FALSE(platform::query_service_config("Slimhost").has_value());
  EXPECT_EQ(NextDescendantExit(20000), std::optional<int>(0)) << "the service stopped";
  const struct {
    std::string key;
    const char* name;
    std::string value;
  } entries[] = {
      {kAppIdKey, "", "Slimhost"},
      {kAppIdKey, "RunAs", "Interactive User"},
      {kAppIdKey, "LocalService", "<missing>"},
      {"AppID\\Slimhost.EXE", "AppID", "{ECEE42E9-DDE0-4665-8A67-9DD30D88C8B1}"},
      {kClassKey, "", "SlimhostCommunication Class"},
      {kClassKey, "AppID", "{ECEE42E9-DDE0-4665-8A67-9DD30D88C8B1}"},
      {kClassKey + "\\LocalServer32", "", Program("slimhost")},
      {kClassKey + "\\ProgID", "", "Slimhost.SlimhostCommunication.1"},
      {kClassKey + "\\VersionIndependentProgID", "", "Slimhost.SlimhostCommunication"},
      {kClassKey + "\\TypeLib", "", "{AC441DF1-4FB0-4AD1-A0DF-78E0F43E6505}"},
      {"Slimhost.SlimhostCommunication\\CurVer", "", "Slimhost.SlimhostCommunication.1"},
      {"Slimhost.SlimhostCommunication.1\\CLSID", "", "{4AEE3D49-3958-4D28-92B5-279CDBFE6930}"},
  };
  for (const auto& e : entries) EXPECT_EQ(Value(e.key, e.name), e.value) << e.key << " " << e.name;

  ASSERT_EQ(Run({"-UnregServer"}), 0);
  platform::RegKey gone;
  EXPECT_EQ(gone.open(HKEY_CLASSES_ROOT, kClassKey), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(gone.open(HKEY_CLASSES_ROOT, kAppIdKey), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Run({}), static_cast<int>(ERROR_FILE_NOT_FOUND)) << "no application id: nothing to run";
}

TEST_F(SlimhostProcessTest, AClientReachesThePrinterOnALineAndOverUsb) {
  WriteSettings("[DEBUG]\r\nDebugLevel=1\r\nLogError=1\r\n[P1]\r\ntyp=1\r\nnummer=1\r\n[U1]\r\ntyp=2\r\n");
  sim::CompactPrinter linePrinter;
  sim::CompactSerialLine line(linePrinter);
  std::string error;
  ASSERT_TRUE(line.Start(1, &error)) << error;
  sim::CompactOptions usbOptions;
  usbOptions.status = {0x01};  // paper out
  sim::CompactPrinter usbPrinter(usbOptions);
  sim::CompactUsbDevice usb(usbPrinter);
  ASSERT_TRUE(usb.Start("compact1"));
  ASSERT_EQ(Run({"-RegServer"}), 0);

  ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    platform::ComPtr<ISlimhostCommunication> server;
    ASSERT_EQ(platform::create_instance(CLSID_SlimhostCommunication, CLSCTX_LOCAL_SERVER, &server), S_OK);
    const struct {
      const char16_t* device;
      std::string state;  // 0x3203: port number in the high word, the state in the low
    } cases[] = {{u"P1", std::string("\x32\x03\x00\x01\x00\x00", 6)},
                 {u"U1", std::string("\x32\x03\x00\x01\x00\x02", 6)}};
    for (const auto& c : cases) {
      LONG handle = -1, receive = -1, sent = -1, received = -1, more = -1, state = -1;
      ASSERT_EQ(OpenDevice(server.get(), c.device, &handle), 0);
      platform::Bstr request = StringOf(ReadRequest(0x3203));
      ASSERT_EQ(server->SendRequest(handle, &receive, request.get(), 5000, &sent), S_OK);
      ASSERT_EQ(sent, 0);
      platform::Bstr reply;
      ASSERT_EQ(server->ReceiveResponse(handle, receive, reply.put(), &more, 0, &received), S_OK);
      EXPECT_EQ(received, 0);
      EXPECT_NE(BytesOf(reply.get()).find(c.state), std::string::npos);
      ASSERT_EQ(server->Close(handle, &state), S_OK);
      EXPECT_EQ(state, 0);
    }
    // Refused strings cross the process as they are.
    LONG handle = -1, receive = -7, err = -1;
    ASSERT_EQ(OpenDevice(server.get(), u"P1", &handle), 0);
    platform::Bstr bad = platform::Bstr::from_bytes(std::string("C9A0\0\x32\x03", 7));
    ASSERT_EQ(server->SendRequest(handle, &receive, bad.get(), 1000, &err), S_OK);
    EXPECT_EQ(err, SLIM_ERR_INVALID_DATA);
    EXPECT_EQ(receive, -7);
    // The handle stays open: the release closes it.
  }
  platform::CoUninitialize();
  EXPECT_EQ(NextDescendantExit(20000), std::optional<int>(0)) << "the local server ends with its last object";
}

// A client that ends with a device open (and a reply filed) releases it: the
// next client opens the device instead of getting 100.
TEST_F(SlimhostProcessTest, AClientThatEndsWithADeviceOpenReleasesIt) {
  WriteSettings("[DEBUG]\r\nDebugLevel=2\r\n[P1]\r\ntyp=1\r\nnummer=1\r\n");
  sim::CompactPrinter printer;
  sim::CompactSerialLine line(printer);
  std::string error;
  ASSERT_TRUE(line.Start(1, &error)) << error;
  ASSERT_EQ(Run({"-RegServer"}), 0);
  ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    platform::ComPtr<ISlimhostCommunication> server;  // keeps the server running
    ASSERT_EQ(platform::create_instance(CLSID_SlimhostCommunication, CLSCTX_LOCAL_SERVER, &server), S_OK);
    testkit::ScopedProcess client;
    ASSERT_TRUE(client.start(Program("slim_abandoning_client"), {"P1"}, {}));
    ASSERT_EQ(client.wait(30000), WAIT_OBJECT_0);
    ASSERT_EQ(client.exit_code(), 0u);
    LONG handle = -1, state = -1;
    EXPECT_TRUE(testkit::WaitUntil([&] { return OpenDevice(server.get(), u"P1", &handle) == 0; }, 10000))
        << "the device stays open for a client that is gone";
    ASSERT_EQ(server->Close(handle, &state), S_OK);
    EXPECT_EQ(state, 0);
  }
  platform::CoUninitialize();
  EXPECT_EQ(NextDescendantExit(20000), std::optional<int>(0));
}

}  // namespace
