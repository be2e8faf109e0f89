// The linkhost program as a process: its options against the registry and the
// service host, the run without registration, and a client that creates the
// class by its identity, so that the object layer starts the server, runs one
// request through a device and lets the server end with its last object.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "client_process_support.h"
#include "config_test_support.h"
#include "linkhost/tavo_driver_communication.h"
#include "linkhost/tavo_driver_results.h"
#include "platform/apartment.h"
#include "platform/com_runtime.h"
#include "platform/event_log.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "tavo_tel.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"
#include "testkit/child_process.h"

namespace {

const std::string kAppIdKey = "AppID\\{5D5D517C-1A3E-4541-B5C8-DB0C8899BD4E}";
const std::string kClassKey = "CLSID\\{5C89FB69-7FEC-42BE-8CDC-E7EE28B4C6DD}";

using testkit::WaitExit;

std::string Value(const std::string& key, const char* name = "") {
  return platform::reg_get_string(HKEY_CLASSES_ROOT, key, name).value_or("<missing>");
}

class LinkhostProcessTest : public ConfigFileTest {
 protected:
  // What the object layer started for the test ends with it, whatever the outcome.
  testkit::Descendants descendants_;

  // Runs the program to its end; its exit code. Standard output goes to a file.
  int Run(const std::string& program, const std::vector<std::string>& args) {
    platform::ProcessOptions options;
    options.stdout_path = root_.path() + "/stdout.txt";
    return testkit::RunToEnd(program, args, options);
  }
  std::string EventLog() {
    std::string text;
    platform::read_whole_file(platform::event_log_path("Linkhost"), &text);
    return text;
  }
};

TEST_F(LinkhostProcessTest, ServiceRegistrationThenLocalServerThenRemoval) {
  const std::string linkhost = Program("linkhost");
  ASSERT_EQ(Run(linkhost, {"/service"}), 0);
  EXPECT_EQ(Value(kAppIdKey, "LocalService"), "Linkhost");
  EXPECT_EQ(Value(kAppIdKey, "ServiceParameters"), "-Service");
  auto config = platform::query_service_config("Linkhost");
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->display_name, "Orvanta Corvel-Server Lumo-80/160, Mirex-x");
  EXPECT_EQ(config->type, 0x110u);
  EXPECT_EQ(config->start_type, 2u);
  EXPECT_EQ(config->dependencies, std::vector<std::string>{"RPCSS"});
  EXPECT_EQ(config->image_path, "\"" + linkhost + "\"");
  SERVICE_STATUS status;
  ASSERT_TRUE(WaitUntil([&] {
    return platform::query_service_status("Linkhost", &status) == ERROR_SUCCESS &&
           status.dwCurrentState == SERVICE_RUNNING;
  }));
  EXPECT_EQ(status.dwWaitHint, 10000u);
  const int servicePid = platform::service_process_id("Linkhost");
  ASSERT_GT(servicePid, 0);
  EXPECT_EQ(Value(kClassKey + "\\LocalServer32"), linkhost);

  // Registering as a local server stops and deletes the installed service.
  ASSERT_EQ(Run(linkhost, {"-RegServer"}), 0);
  EXPECT_FALSE(platform::query_service_config("Linkhost").has_value());
  EXPECT_EQ(WaitExit(servicePid, 20000), std::optional<int>(0));
  EXPECT_EQ(Value(kAppIdKey, "LocalService"), "<missing>");
  EXPECT_EQ(Value(kAppIdKey), "Linkhost");
  EXPECT_EQ(Value(kClassKey), "TavoDriverCommunication Class");
  const std::string events = EventLog();
  // The installer's lines and the service's own, which run at the same time.
  for (const char* line : {"service installed", "service started", "Service started", "Service stopped"}) {
    EXPECT_NE(events.find(std::string(": ") + line + "\n"), std::string::npos) << line << " in\n" << events;
  }
  EXPECT_LT(events.find(": Service started"), events.find(": Service stopped"));

  ASSERT_EQ(Run(linkhost, {"-UNREGSERVER"}), 0);
  platform::RegKey gone;
  EXPECT_EQ(gone.open(HKEY_CLASSES_ROOT, kClassKey), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(gone.open(HKEY_CLASSES_ROOT, kAppIdKey), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(gone.open(HKEY_CLASSES_ROOT, "AppID\\Linkhost.EXE"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(gone.open(HKEY_CLASSES_ROOT, "Linkhost.TavoDriverCommunication.1"), ERROR_FILE_NOT_FOUND);
}

TEST_F(LinkhostProcessTest, RunWithoutTheAppIdEndsWithTheRegistryErrorBeforeAnyDeviceWork) {
  WriteFile(kTavoDeviceFileName, "[DEBUG]\nLogError=1\nDebugLevel=0\nErrorFile=Linkhost\n");
  EXPECT_EQ(Run(Program("linkhost"), {}), static_cast<int>(ERROR_FILE_NOT_FOUND));
  std::string folder;
  ASSERT_TRUE(GetLogFolder(folder));
  EXPECT_TRUE(platform::find_files(folder + "\\*").empty()) << "no error log: the device layer never started";
}

TEST_F(LinkhostProcessTest, ADamagedRegistryStoreIsNamedOnStandardError) {
  const std::string store = root_.path() + "/registry.db";
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(store + suffix);
  ASSERT_TRUE(platform::write_file_atomic(store, std::string(4096, '\x17') + "no database"));
  platform::ProcessOptions options;
  options.stderr_path = root_.path() + "/stderr.txt";
  // The exit status keeps the low byte of 1015.
  EXPECT_EQ(testkit::RunToEnd(Program("linkhost"), {}, options), static_cast<int>(ERROR_REGISTRY_CORRUPT & 0xFF));
  std::string text;
  platform::read_whole_file(options.stderr_path, &text);
  EXPECT_NE(text.find("the registry store " + store + " is damaged (file is not a database)"), std::string::npos)
      << text;
}

TEST_F(LinkhostProcessTest, AClientStartsTheServerRunsARequestAndTheServerEndsWithIt) {
  WriteFile(kTavoDeviceFileName,
            "[DRIVER]\nownAddress=1\n[DEBUG]\nLogError=1\nDebugLevel=0\nErrorFile=Linkhost\n"
            "[Lumo1]\nnummer=1\nid=4\n");
  ASSERT_EQ(Run(Program("linkhost_scripted"), {"-RegServer"}), 0);
  TavoTelMgrInit();
  ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    platform::ComPtr<ITavoDriverCommunication> server;
    ASSERT_EQ(platform::create_instance(CLSID_TavoDriverCommunication, CLSCTX_LOCAL_SERVER, &server), S_OK);
    LONG handle = -1, state = -1, err = -1;
    ASSERT_EQ(server->Open(platform::Bstr(u"Lumo1").get(), platform::Bstr(u"spoolgate").get(), &handle, &state),
              S_OK);
    ASSERT_EQ(state, 0);
    CTavoTel* tel = AskOnce(server.get(), handle, 0x0120, 5000);
    ASSERT_NE(tel, nullptr);
    WORD code = 0, value = 0;
    tel->StartRead();
    EXPECT_TRUE(tel->GetWord(&code));
    EXPECT_TRUE(tel->GetWord(&value));
    EXPECT_EQ(code, 0x0120);
    EXPECT_EQ(value, 5);
    FreeTel(tel);

    // The checks of the arguments cross the process as they are.
    LONG receive2 = -7;
    platform::Bstr bad = platform::Bstr::from_bytes(std::string("C9A0\0\x01", 6));
    ASSERT_EQ(server->SendRequest(handle, &receive2, bad.get(), 5000, &err), S_OK);
    EXPECT_EQ(err, TAVO_RC_BAD_TEL_STRING);
    EXPECT_EQ(receive2, -7);
    LONG queue = 9;
    EXPECT_EQ(server->CreateReceiveQueue(handle, bad.get(), 0, bad.get(), &queue, &err), 155);
    EXPECT_EQ(queue, 9);
    BSTR info = nullptr;
    ASSERT_EQ(server->GetDeviceInformation(handle, 1, &info, &err), S_OK);
    EXPECT_EQ(err, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info), platform::SysStringByteLen(info)),
              std::string("\xC2\x01\x00\x00", 4));
    platform::SysFreeString(info);
    ASSERT_EQ(server->Close(handle, &state), S_OK);
    EXPECT_EQ(state, 0);
  }
  platform::CoUninitialize();
  TavoTelMgrExit();
  // The server was started by the object layer, not by this test: it is handed
  // to this process when its starter lets go of it.
  EXPECT_EQ(NextDescendantExit(20000), std::optional<int>(0)) << "the local server ends with its last object";
}

// The program as built, with the link kinds it has: a serial device whose port
// does not exist answers 300 through the whole round trip of the calls.
TEST_F(LinkhostProcessTest, TheProgramAnswersAFailedOpenWithItsNumber) {
  WriteFile(kTavoDeviceFileName,
            "[DRIVER]\nownAddress=1\n[DEBUG]\nLogError=1\nDebugLevel=0\nErrorFile=Linkhost\n"
            "[Lumo1]\nnummer=7\nid=4\n[Bad]\ntyp=0\n");
  ASSERT_EQ(Run(Program("linkhost"), {"-RegServer"}), 0);
  ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    platform::ComPtr<ITavoDriverCommunication> server;
    ASSERT_EQ(platform::create_instance(CLSID_TavoDriverCommunication, CLSCTX_LOCAL_SERVER, &server), S_OK);
    LONG handle = -5, state = -1;
    platform::Bstr client(u"spoolgate");
    ASSERT_EQ(server->Open(platform::Bstr(u"Lumo1").get(), client.get(), &handle, &state), S_OK);
    EXPECT_EQ(state, 300);
    EXPECT_EQ(handle, -5) << "no handle for a failed open";
    ASSERT_EQ(server->Open(platform::Bstr(u"Bad").get(), client.get(), &handle, &state), S_OK);
    EXPECT_EQ(state, TAVO_RC_INVALID_DEVICE);
    BSTR info = nullptr;
    LONG err = -1;
    ASSERT_EQ(server->GetDeviceInformation(0, -1, &info, &err), S_OK);
    EXPECT_EQ(err, TAVO_RC_BAD_INFO);
    EXPECT_EQ(info, nullptr);
    ASSERT_EQ(server->Close(0, &state), S_OK);
    EXPECT_EQ(state, TAVO_RC_BAD_HANDLE);
  }
  platform::CoUninitialize();
  EXPECT_EQ(NextDescendantExit(20000), std::optional<int>(0));
}

// A client that ends without closing or releasing anything: its connection's
// end releases its object, which closes the device handle with the request still
// pending, and the local server ends as with a released object.
TEST_F(LinkhostProcessTest, AClientThatDiesLeavesNothingOpen) {
  WriteFile(kTavoDeviceFileName,
            "[DRIVER]\nownAddress=1\n[DEBUG]\nLogError=1\nDebugLevel=1\nErrorFile=Linkhost\n"
            "[Lumo1]\nnummer=1\nid=4\n");
  ASSERT_EQ(Run(Program("linkhost_scripted"), {"-RegServer"}), 0);
  std::string folder, log;
  ASSERT_TRUE(GetLogFolder(folder));
  platform::create_directories(folder);
  ASSERT_EQ(Run(Program("abandoning_client"), {"Lumo1"}), 0);
  EXPECT_EQ(NextDescendantExit(20000), std::optional<int>(0));
  ASSERT_TRUE(platform::read_whole_file(folder + "\\Linkhost.log", &log));
  EXPECT_NE(log.find("CTavoDriverCommunication::SendRequest"), std::string::npos);
  // The device's threads end only when its last open is closed.
  EXPECT_NE(log.find("Thread stopped: ReceiveThread(Lumo1)"), std::string::npos) << log;
  EXPECT_NE(log.find("Thread stopped: AliveThread(Lumo1)"), std::string::npos) << log;
}

}  // namespace

namespace {

// A client killed while it waits without limit for a response its device never
// sends: its connection's end cancels the wait in the server, its object closes
// its handle and gives the channel up, so another client's request on the same
// device and channel gets its channel within a second (the request's own limit)
// and its answer; and no server call is left holding the object: the server ends
// with the other client's object.
TEST_F(LinkhostProcessTest, AClientKilledWhileWaitingFreesItsChannelAtOnce) {
  WriteFile(kTavoDeviceFileName,
            "[DRIVER]\nownAddress=1\n[DEBUG]\nLogError=1\nDebugLevel=1\nErrorFile=Linkhost\n"
            "[Lumo1]\nnummer=1\nid=4\n");
  ASSERT_EQ(Run(Program("linkhost_scripted"), {"-RegServer"}), 0);
  std::string folder;
  ASSERT_TRUE(GetLogFolder(folder));
  platform::create_directories(folder);
  testkit::ScopedProcess waiting;
  ASSERT_TRUE(waiting.start(Program("abandoning_client"), {"Lumo1", "wait"}, {}));
  auto logged = [&](const char* text) {
    std::string log;
    return platform::read_whole_file(folder + "\\Linkhost.log", &log) && log.find(text) != std::string::npos;
  };
  ASSERT_TRUE(WaitUntil([&] { return logged("CTavoClientReceiveProxy::ReceiveResponse"); }));
  ASSERT_TRUE(waiting.terminate(true));
  ASSERT_EQ(waiting.wait(20000), WAIT_OBJECT_0);

  TavoTelMgrInit();
  ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    platform::ComPtr<ITavoDriverCommunication> server;
    ASSERT_EQ(platform::create_instance(CLSID_TavoDriverCommunication, CLSCTX_LOCAL_SERVER, &server), S_OK);
    LONG handle = -1, state = -1;
    ASSERT_EQ(server->Open(platform::Bstr(u"Lumo1").get(), platform::Bstr(u"spoolgate").get(), &handle, &state),
              S_OK);
    ASSERT_EQ(state, 0);
    CTavoTel* tel = AskOnce(server.get(), handle, 0x0120, 1000);
    ASSERT_NE(tel, nullptr);
    WORD code = 0;
    tel->StartRead();
    EXPECT_TRUE(tel->GetWord(&code));
    EXPECT_EQ(code, 0x0120);
    FreeTel(tel);
    ASSERT_EQ(server->Close(handle, &state), S_OK);
  }
  platform::CoUninitialize();
  TavoTelMgrExit();
  EXPECT_EQ(NextDescendantExit(20000, waiting.pid()), std::optional<int>(0))
      << "the server ends with its last object";
}

}  // namespace
