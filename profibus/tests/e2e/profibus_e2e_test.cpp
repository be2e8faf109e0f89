// The whole chain in processes of their own: a client of the communication
// server opens a device on the Profibus link; the object layer starts the server,
// whose link creates the card service's class, so the object layer starts the card
// service; the card service drives the simulated card (pbcardsim) with a station
// on its bus. The card's trace, the station's reply, the card service's log and
// the ends of both servers are checked.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client_process_support.h"
#include "config_test_support.h"
#include "linkhost/tavo_driver_communication.h"
#include "platform/apartment.h"
#include "platform/com_runtime.h"
#include "platform/event_log.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "comdpr/com_dpr.h"
#include "profibus_vendor/card_shm.h"
#include "testkit/child_process.h"

namespace {

using testkit::WaitExit;

// The process of `program` whose parent is this process (a server the object layer
// started, handed to this process as its subreaper); 0 when there is none.
pid_t DescendantRunning(const std::string& program) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::filesystem::read_symlink(entry.path() / "exe", ec) != std::filesystem::path(program)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state;
    pid_t parent = 0;
    stat >> pid >> comm >> state >> parent;
    if (parent == ::getpid()) return static_cast<pid_t>(std::stol(name));
  }
  return 0;
}

constexpr char kConfigKey[] = "Software\\Orvanta\\Profibus-NT-Dienst";

class ProfibusChain : public ConfigFileTest {
 protected:
  void SetUp() override {
    trace_path_ = root_.path() + "/card-trace.txt";
    dump_path_ = root_.path() + "/card-dump.txt";
    StartCard();

    platform::reg_set_string(HKEY_LOCAL_MACHINE, kConfigKey, "VendorLibrary", PB_VENDOR_LIB);
    ASSERT_EQ(Run(Program("profibus"), {"-RegServer"}), 0);
    ASSERT_EQ(Run(Program("linkhost"), {"-RegServer"}), 0);
    // The log goes to a folder of the test's own; two cards, the second absent.
    log_folder_ = platform::to_native_path("C:\\pblog");
    std::filesystem::create_directories(log_folder_);
    std::filesystem::permissions(log_folder_, std::filesystem::perms::owner_all);
    platform::reg_set_string(HKEY_LOCAL_MACHINE, kConfigKey, "LogfilePath",
                             "C:\\pblog\\");
    platform::reg_set_dword(HKEY_LOCAL_MACHINE, kConfigKey, "LogLevel", 5);
    platform::reg_set_dword(HKEY_LOCAL_MACHINE, kConfigKey, "DprKartenAnzahl", 2);
    WriteFile(kTavoDeviceFileName,
              "[DRIVER]\nownAddress=2\n[DEBUG]\nLogError=1\nDebugLevel=0\nErrorFile=Linkhost\n"
              "[P5]\ntyp=2\nkarte=1\nid=5\nownAddress=2\n[P6]\ntyp=2\nkarte=1\nid=6\nownAddress=2\n");
    TavoTelMgrInit();
    ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  }
  void TearDown() override {
    platform::CoUninitialize();
    TavoTelMgrExit();
    // A service a failed test left running is stopped.
    SERVICE_STATUS status{};
    if (platform::query_service_status("Profibus", &status) == ERROR_SUCCESS &&
        status.dwCurrentState != SERVICE_STOPPED) {
      const int pid = platform::service_process_id("Profibus");
      platform::control_service("Profibus", SERVICE_CONTROL_STOP, &status);
      if (pid > 0) WaitExit(pid, 30000);
    }
    if (card_.running()) StopCard();
  }

  int Run(const std::string& program, const std::vector<std::string>& args, const std::string& folder = "") {
    platform::ProcessOptions options;
    options.stdout_path = root_.path() + "/stdout.txt";
    options.working_directory = folder;
    return testkit::RunToEnd(program, args, options);
  }
  // Starts the card process: card 0 with station 5.
  void StartCard() {
    platform::ProcessOptions options;
    options.stdout_path = root_.path() + "/pbcardsim.txt";
    std::filesystem::remove(options.stdout_path);
    ASSERT_TRUE(card_.start(PBCARDSIM, {"--station", "5", "--trace", trace_path_, "--dump", dump_path_, "0"}, options));
    // "ready" once its cards are there (a card file a killed process left counts for nothing).
    ASSERT_TRUE(WaitUntil([&] {
      std::string text;
      return platform::read_whole_file(options.stdout_path, &text) && text.find("ready") != std::string::npos;
    }, 20000));
  }
  // Ends the card process; its trace, one line each.
  std::vector<std::string> StopCard() {
    EXPECT_TRUE(card_.terminate());
    EXPECT_EQ(card_.wait(20000), WAIT_OBJECT_0);
    std::vector<std::string> lines;
    std::ifstream in(trace_path_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // What the stations received (the card process has stopped): per telegram its
  // station and bytes.
  std::vector<std::pair<int, std::vector<std::uint8_t>>> StationTelegrams() {
    std::vector<std::pair<int, std::vector<std::uint8_t>>> telegrams;
    std::ifstream in(dump_path_);
    int card = 0, station = 0;
    std::string hex;
    while (in >> card >> station >> hex) {
      std::vector<std::uint8_t> bytes;
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      telegrams.emplace_back(station, std::move(bytes));
    }
    return telegrams;
  }
  std::string ServiceLog() {
    std::string text;
    platform::read_whole_file(log_folder_ + "/profibus.log", &text);
    return text;
  }
  // Each of `wanted` (a line's beginning) appears after the one before it.
  static void ExpectInOrder(const std::vector<std::string>& trace, const std::vector<std::string>& wanted) {
    std::size_t at = 0;
    for (const std::string& w : wanted) {
      while (at < trace.size() && trace[at].rfind(w, 0) != 0) ++at;
      ASSERT_LT(at, trace.size()) << "missing in order: " << w;
      ++at;
    }
  }

  // Creates the communication server's object and opens `device` on it.
  static void OpenDevice(platform::ComPtr<ITavoDriverCommunication>& server, const char16_t* device, LONG* handle) {
    if (!server) {
      ASSERT_EQ(platform::create_instance(CLSID_TavoDriverCommunication, CLSCTX_LOCAL_SERVER, &server), S_OK);
    }
    LONG state = -1;
    ASSERT_EQ(server->Open(platform::Bstr(device).get(), platform::Bstr(u"e2e").get(), handle, &state), S_OK);
    ASSERT_EQ(state, 0);
  }
  // A read on the open `handle` is answered (by `station`, when one is named).
  static void ExpectAnswered(ITavoDriverCommunication* server, LONG handle, std::optional<int> station = {},
                             const char* why = "") {
    CTavoTel* reply = AskOnce(server, handle, 0x0120, 20000);
    ASSERT_NE(reply, nullptr);
    if (station) {
      EXPECT_EQ(reply->Buffer()[2], *station) << why;
    }
    FreeTel(reply);
  }
  // A read sent on the open `handle` fails with `error`.
  static void ExpectReadFails(ITavoDriverCommunication* server, LONG handle, LONG timeout_ms, LONG error,
                              const char* why = "") {
    LONG receive = -1, err = -1;
    platform::Bstr request = ReadRequest(0x0120);
    ASSERT_EQ(server->SendRequest(handle, &receive, request.get(), timeout_ms, &err), S_OK);
    EXPECT_EQ(err, error) << why;
  }
  // The card's trace as one text, for failure messages.
  static std::string TraceText(const std::vector<std::string>& trace) {
    std::ostringstream all;
    for (const auto& l : trace) all << l << "\n";
    return all.str();
  }

  // Whatever the test's outcome, the servers it made start (and the card) end with it.
  testkit::Descendants descendants_;
  testkit::ScopedProcess card_;
  std::string trace_path_;
  std::string dump_path_;
  std::string log_folder_;
};

TEST_F(ProfibusChain, AClientsRequestReachesTheStationAndBothServersEndInOrder) {
  {
    platform::ComPtr<ITavoDriverCommunication> server;
    LONG handle = -1, state = -1;
    ASSERT_NO_FATAL_FAILURE(OpenDevice(server, u"P5", &handle));
    ASSERT_NO_FATAL_FAILURE(ExpectAnswered(server.get(), handle, 5, "the reply comes from station 5"));
    ASSERT_EQ(server->Close(handle, &state), S_OK);
    EXPECT_EQ(state, 0);
  }
  // The communication server ends with its last object, the card service with
  // the server's object.
  EXPECT_TRUE(NextDescendantExit(30000).has_value());
  EXPECT_TRUE(NextDescendantExit(30000).has_value());
  const std::vector<std::string> trace = StopCard();
  const std::string all = TraceText(trace);
  ExpectInOrder(trace, {"0: sbus init device 2 region 255", "0: tel init verb 62", "0: tel init 2",
                        "0: sbus state wait", "0: tel tinstall 202 4", "0: tel connect 0/5", "0: tel send 2 conn 0301 to 5",
                        "0: tel fetch", "0: tel pc deaktiv 5", "0: tel disconnect 0301", "0: tel pc del verb addr 5"});
  if (HasFailure()) ADD_FAILURE() << all;
  const std::string log = ServiceLog();
  EXPECT_NE(log.find("[1]startfkt: NTMemInit failed: error"), std::string::npos) << log;
  EXPECT_NE(log.find("[0]startfkt: DprFindCard OK"), std::string::npos);
  EXPECT_NE(log.find("| STA |"), std::string::npos);
}

// The link tries a telegram twice, each time on a new connection, before it
// reports the transfer error (105); the card answers each send to the absent
// station with its error.
TEST_F(ProfibusChain, AStationThatIsNotOnTheBusGetsTwoTriesThenTheTransferError) {
  {
    platform::ComPtr<ITavoDriverCommunication> server;
    LONG handle = -1, state = -1;
    ASSERT_NO_FATAL_FAILURE(OpenDevice(server, u"P6", &handle));
    ASSERT_NO_FATAL_FAILURE(ExpectReadFails(server.get(), handle, 20000, 105));
    ASSERT_EQ(server->Close(handle, &state), S_OK);
  }
  EXPECT_TRUE(NextDescendantExit(30000).has_value());
  EXPECT_TRUE(NextDescendantExit(30000).has_value());
  const std::vector<std::string> trace = StopCard();
  std::vector<std::string> tries;
  for (const auto& l : trace)
    if (l.find("tel connect 0/6") != std::string::npos || l.find("tel send 2 conn") != std::string::npos)
      tries.push_back(l);
  // The client's request: the last two connects, each followed by its send.
  ASSERT_GE(tries.size(), 4u);
  const std::size_t n = tries.size();
  EXPECT_EQ(tries[n - 4].rfind("0: tel connect 0/6", 0), 0u);
  EXPECT_NE(tries[n - 3].find(" to 6 "), std::string::npos);
  EXPECT_EQ(tries[n - 2].rfind("0: tel connect 0/6", 0), 0u);
  EXPECT_NE(tries[n - 1].find(" to 6 "), std::string::npos);
}

// Registered as a service, the card service is started by the service runner at
// once; the communication server's link reaches its class, its client's request
// reaches the station, and the service outlives the communication server. Its stop
// resets the card before it reports stopped, and the log ends with the stop.
TEST_F(ProfibusChain, AsAServiceItServesTheLinkAndResetsItsCardAtItsStop) {
  // Registration writes the folder it runs in as the log folder.
  ASSERT_EQ(Run(Program("profibus"), {"-Service"}, log_folder_), 0);
  SERVICE_STATUS status{};
  ASSERT_TRUE(WaitUntil([&] {
    return platform::query_service_status("Profibus", &status) == ERROR_SUCCESS &&
           status.dwCurrentState == SERVICE_RUNNING;
  }, 30000));
  const int service = platform::service_process_id("Profibus");
  ASSERT_GT(service, 0);
  {
    platform::ComPtr<ITavoDriverCommunication> server;
    LONG handle = -1, state = -1;
    ASSERT_NO_FATAL_FAILURE(OpenDevice(server, u"P5", &handle));
    ASSERT_NO_FATAL_FAILURE(ExpectAnswered(server.get(), handle, 5));
    ASSERT_EQ(server->Close(handle, &state), S_OK);
  }
  EXPECT_TRUE(NextDescendantExit(30000, service).has_value()) << "the communication server ends";
  ASSERT_EQ(platform::query_service_status("Profibus", &status), ERROR_SUCCESS);
  EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING)) << "the service outlives its client";

  ASSERT_EQ(platform::control_service("Profibus", SERVICE_CONTROL_STOP, &status), ERROR_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] {
    return platform::query_service_status("Profibus", &status) == ERROR_SUCCESS &&
           status.dwCurrentState == SERVICE_STOPPED;
  }, 30000));
  // Reported stopped only once the cards are reset and the log is closed.
  const std::string log = ServiceLog();
  EXPECT_EQ(WaitExit(service, 30000), std::optional<int>(0));
  EXPECT_EQ(ServiceLog(), log) << "nothing is logged after the stopped report";
  const std::vector<std::string> trace = StopCard();
  const std::string all = TraceText(trace);
  // The client's traffic, then the card's reset at the stop, with no start after it.
  ExpectInOrder(trace, {"0: tel connect 0/5", "0: tel send 2 conn 0301 to 5", "0: tel pc del verb addr 5",
                        "0: reset asserted"});
  const auto last_start = std::find(trace.rbegin(), trace.rend(), "0: clock start");
  const auto last_reset = std::find(trace.rbegin(), trace.rend(), "0: reset asserted");
  EXPECT_TRUE(last_reset < last_start) << "the stop's reset comes last\n" << all;
  EXPECT_TRUE(std::find(trace.rbegin(), last_reset, "0: handshake") == last_reset) << all;
  const std::size_t started = log.find("         Service Started");
  const std::size_t control = log.find("SERVICE_CONTROL_STOP");
  const std::size_t stopped = log.find("         Service Stopped");
  EXPECT_NE(started, std::string::npos) << log;
  EXPECT_NE(stopped, std::string::npos) << log;
  EXPECT_LT(started, control);
  EXPECT_LT(control, stopped);
}

// Registered from a folder that has no Windows path (not under a drive of the
// machine root), the service logs into its installation folder under the root.
TEST_F(ProfibusChain, RegisteredFromOutsideTheDrivesTheServiceLogsIntoItsInstallationFolder) {
  const std::string outside = root_.path() + "/outside";
  std::filesystem::create_directories(outside);
  ASSERT_EQ(Run(Program("profibus"), {"-Service"}, outside), 0);
  EXPECT_EQ(platform::reg_get_string(HKEY_LOCAL_MACHINE, kConfigKey, "LogfilePath"),
            std::optional<std::string>("C:\\Programme\\Orvanta\\Profibus"));
  const std::string log = platform::to_native_path("C:\\Programme\\Orvanta\\Profibus\\profibus.log");
  EXPECT_TRUE(WaitUntil([&] {
    std::string text;
    return platform::read_whole_file(log, &text) && text.find("         Service Started") != std::string::npos;
  }, 30000)) << log;
  EXPECT_TRUE(std::filesystem::is_empty(outside));
}

// A log file that cannot be opened (a folder stands in its place) leaves the
// service running without a log, and says so once in the service's event log.
TEST_F(ProfibusChain, ALogThatCannotBeOpenedIsReportedOnceInTheEventLog) {
  const std::string folder = platform::to_native_path("C:\\badlog");
  std::filesystem::create_directories(folder + "/profibus.log");
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  ASSERT_EQ(Run(Program("profibus"), {"-Service"}, folder), 0);
  const std::string events = platform::event_log_path("Profibus");
  auto reports = [&] {
    std::string text;
    platform::read_whole_file(events, &text);
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find("profibus.log cannot be opened", at)) != std::string::npos; ++at) ++count;
    return count;
  };
  ASSERT_TRUE(WaitUntil([&] { return reports() > 0; }, 30000));
  SERVICE_STATUS status{};
  ASSERT_TRUE(WaitUntil([&] {
    return platform::query_service_status("Profibus", &status) == ERROR_SUCCESS &&
           status.dwCurrentState == SERVICE_RUNNING;
  }, 30000));
  ASSERT_EQ(platform::control_service("Profibus", SERVICE_CONTROL_STOP, &status), ERROR_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] {
    return platform::query_service_status("Profibus", &status) == ERROR_SUCCESS &&
           status.dwCurrentState == SERVICE_STOPPED;
  }, 30000));
  EXPECT_EQ(reports(), 1u);
}

// The card service dies under the communication server: the client's request
// fails (105). Reopened, the device makes the object layer start the card service
// again, which sets up the telegram manager from the saved parameters before any
// client comes (ResetBusWhenFree 0), and the link's own initialisation then only
// compares: the next request is answered.
TEST_F(ProfibusChain, ACardServiceKilledAndStartedAgainSetsUpItsSavedChannelAndServesAgain) {
  platform::reg_set_dword(HKEY_LOCAL_MACHINE, std::string(kConfigKey) + "\\Card0", "ResetBusWhenFree", 0);
  platform::ComPtr<ITavoDriverCommunication> server;
  LONG handle = -1, state = -1;
  ASSERT_NO_FATAL_FAILURE(OpenDevice(server, u"P5", &handle));
  ASSERT_NO_FATAL_FAILURE(ExpectAnswered(server.get(), handle));

  const pid_t first = DescendantRunning(Program("profibus"));
  ASSERT_GT(first, 0);
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  EXPECT_EQ(WaitExit(first, 20000), std::optional<int>(128 + SIGKILL));
  ASSERT_NO_FATAL_FAILURE(ExpectReadFails(server.get(), handle, 20000, 105, "the card service has gone"));
  ASSERT_EQ(server->Close(handle, &state), S_OK);

  ASSERT_NO_FATAL_FAILURE(OpenDevice(server, u"P5", &handle));
  ASSERT_NO_FATAL_FAILURE(ExpectAnswered(server.get(), handle, 5));
  EXPECT_NE(DescendantRunning(Program("profibus")), first);
  ASSERT_EQ(server->Close(handle, &state), S_OK);
  server = nullptr;
  EXPECT_TRUE(NextDescendantExit(30000).has_value());
  EXPECT_TRUE(NextDescendantExit(30000).has_value());

  const std::vector<std::string> trace = StopCard();
  const std::string all = TraceText(trace);
  // The second start: the card's start, the saved channel's set-up, then the
  // link's task and connection with no second set-up between them.
  const auto second_start = std::find(trace.rbegin(), trace.rend(), "0: clock start").base();
  const std::vector<std::string> after(second_start, trace.end());
  ExpectInOrder(after, {"0: sbus init device 2 region 255", "0: tel init verb 62", "0: tel init 2",
                        "0: sbus state wait", "0: tel tinstall 202 4", "0: tel connect 0/5",
                        "0: tel send 2 conn 0301 to 5"});
  const auto tinstall = std::find(after.begin(), after.end(), "0: tel tinstall 202 4");
  EXPECT_EQ(std::count_if(after.begin(), tinstall, [](const std::string& l) { return l.rfind("0: tel init 2", 0) == 0; }),
            1) << all;
  EXPECT_NE(ServiceLog().find("[0]Auto-Init Tel: OK"), std::string::npos) << ServiceLog();
}

// The card's firmware dies and comes back (a new card process) under the card
// service running as a service: the client's request fails (105) as the card no
// longer answers. Closing the device logs the communication server off, and its
// last client's log-off restarts the card (ResetBusWhenFree 1); the reopened
// device sets the telegram manager up again on the new card and is answered.
TEST_F(ProfibusChain, ACardThatComesBackIsStartedAgainAtTheLastLogOffAndServesTheReopenedDevice) {
  ASSERT_EQ(Run(Program("profibus"), {"-Service"}, log_folder_), 0);
  const int service = platform::service_process_id("Profibus");
  ASSERT_GT(service, 0);
  platform::ComPtr<ITavoDriverCommunication> server;
  LONG handle = -1, state = -1;
  ASSERT_NO_FATAL_FAILURE(OpenDevice(server, u"P5", &handle));
  ASSERT_NO_FATAL_FAILURE(ExpectAnswered(server.get(), handle));

  // The card process dies at once; a new one makes a new card.
  ASSERT_EQ(::kill(card_.pid(), SIGKILL), 0);
  ASSERT_EQ(card_.wait(20000), WAIT_OBJECT_0);
  StartCard();
  ASSERT_NO_FATAL_FAILURE(ExpectReadFails(server.get(), handle, 120000, 105, "the card does not answer"));
  ASSERT_EQ(server->Close(handle, &state), S_OK);

  ASSERT_NO_FATAL_FAILURE(OpenDevice(server, u"P5", &handle));
  ASSERT_NO_FATAL_FAILURE(ExpectAnswered(server.get(), handle, 5));
  ASSERT_EQ(server->Close(handle, &state), S_OK);
  server = nullptr;
  EXPECT_EQ(platform::service_process_id("Profibus"), service) << "the same service throughout";

  const std::vector<std::string> trace = StopCard();
  const std::string all = TraceText(trace);
  ExpectInOrder(trace, {"0: handshake", "0: tasmem 1", "0: clock start", "0: sbus init device 2 region 255",
                        "0: tel init 2", "0: tel tinstall 202 4", "0: tel connect 0/5",
                        "0: tel send 2 conn 0301 to 5"});
  if (HasFailure()) ADD_FAILURE() << all;
  const std::string log = ServiceLog();
  EXPECT_NE(log.find("thread still alive"), std::string::npos) << "the timed-out requests are reported";
}

// Started from a console while its application id names it a service, the
// program is not under the service runner: it serves its class as a local server
// and ends with its last client.
TEST_F(ProfibusChain, StartedFromAConsoleWithTheServiceRegisteredItServesAsALocalServer) {
  platform::reg_set_string(HKEY_CLASSES_ROOT, "AppID\\{6175E5F4-B4B0-11D4-9A75-0050040CFA55}", "LocalService",
                           "Profibus");
  testkit::ScopedProcess program;
  platform::ProcessOptions options;
  options.stdout_path = root_.path() + "/console.txt";
  ASSERT_TRUE(program.start(Program("profibus"), {}, options));
  ASSERT_TRUE(WaitUntil([&] { return ServiceLog().find("         Started As Server") != std::string::npos; }, 30000))
      << ServiceLog();
  {
    platform::ComPtr<IComDpr2> card;
    ASSERT_EQ(platform::create_instance<IComDpr2>(CLSID_ComDpr, CLSCTX_LOCAL_SERVER, &card), S_OK);
    BYTE major = 0, minor = 0;
    USHORT error = 1;
    ASSERT_EQ(card->ComDprGetVersion(&major, &minor, 0, &error), S_OK);
    EXPECT_EQ(error, 0);
    EXPECT_NE(major | minor, 0) << "the card's version";
    // The first interface serves its 15 methods as well, on the same object.
    platform::ComPtr<IComDpr> first;
    ASSERT_EQ(platform::create_instance<IComDpr>(CLSID_ComDpr, CLSCTX_LOCAL_SERVER, &first), S_OK);
    BYTE first_major = 0, first_minor = 0;
    error = 1;
    ASSERT_EQ(first->ComDprGetVersion(&first_major, &first_minor, 0, &error), S_OK);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(std::pair(first_major, first_minor), std::pair(major, minor));
    platform::ComPtr<IComDpr2> second;
    ASSERT_EQ(card.As(&first), S_OK);
    ASSERT_EQ(first.As(&second), S_OK);
    error = 1;
    ASSERT_EQ(second->ComProfibusExit(&error), S_OK);
    EXPECT_EQ(error, COMDPR_INVALID) << "nothing to log off";
  }
  ASSERT_EQ(program.wait(30000), WAIT_OBJECT_0) << "it ends with its last client";
  EXPECT_EQ(program.exit_code(), 0u);
  EXPECT_EQ(ServiceLog().find("Service Stopped"), std::string::npos) << "a local server leaves its cards as they are";
}

// The communication server dies with a connection open: the card service sees
// its client's connection end, logs it off (the card closes the connection) and,
// as a local server without clients, ends.
TEST_F(ProfibusChain, ACommunicationServerThatDiesIsLoggedOffAndItsConnectionClosed) {
  platform::ComPtr<ITavoDriverCommunication> server;
  LONG handle = -1;
  ASSERT_NO_FATAL_FAILURE(OpenDevice(server, u"P5", &handle));
  ASSERT_NO_FATAL_FAILURE(ExpectAnswered(server.get(), handle));
  const pid_t linkhost = DescendantRunning(Program("linkhost"));
  const pid_t card_service = DescendantRunning(Program("profibus"));
  ASSERT_GT(linkhost, 0);
  ASSERT_GT(card_service, 0);
  ASSERT_EQ(::kill(linkhost, SIGKILL), 0);
  EXPECT_EQ(WaitExit(linkhost, 20000), std::optional<int>(128 + SIGKILL));
  EXPECT_EQ(WaitExit(card_service, 30000), std::optional<int>(0));
  server.reset();
  const std::vector<std::string> trace = StopCard();
  const std::string all = TraceText(trace);
  ExpectInOrder(trace, {"0: tel connect 0/5", "0: tel send 2 conn 0301 to 5", "0: tel disconnect 0301"});
  if (HasFailure()) ADD_FAILURE() << all;
}

// The card process dies under the running service: the service's stop does not
// wait for the card, and resets what is left of it.
TEST_F(ProfibusChain, AServiceWhoseCardHasDiedStillStops) {
  ASSERT_EQ(Run(Program("profibus"), {"-Service"}, log_folder_), 0);
  SERVICE_STATUS status{};
  // A service still starting refuses its stop: it runs first.
  ASSERT_TRUE(WaitUntil([&] {
    return platform::query_service_status("Profibus", &status) == ERROR_SUCCESS &&
           status.dwCurrentState == SERVICE_RUNNING;
  }, 30000));
  const int service = platform::service_process_id("Profibus");
  ASSERT_GT(service, 0);
  ASSERT_EQ(::kill(card_.pid(), SIGKILL), 0);
  ASSERT_EQ(card_.wait(20000), WAIT_OBJECT_0);
  ASSERT_EQ(platform::control_service("Profibus", SERVICE_CONTROL_STOP, &status), ERROR_SUCCESS);
  EXPECT_EQ(WaitExit(service, 30000), std::optional<int>(0));
  EXPECT_NE(ServiceLog().find("         Service Stopped"), std::string::npos);
}

// A telegram of `total` bytes carrying one data block of code 0x0720 (a write
// when `write`); the block's bytes count up so that a shifted or lost part shows.
CTavoTel* BlockTelegram(WORD total, bool write) {
  const WORD block = static_cast<WORD>(total - TAVO_TEL_HEADER_SIZE - 4);
  std::vector<BYTE> data(block);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 % 251);
  // The telegram keeps a spare byte beyond what it holds.
  CTavoTel* tel = CreateTel(nullptr, nullptr, write ? 1 : 0, static_cast<WORD>(total - TAVO_TEL_HEADER_SIZE + 2));
  EXPECT_EQ(tel->PutTCom(0x0720, data.data(), block), 0);
  tel->PrepareToSend(0, 0);
  EXPECT_EQ(tel->DataLength(), total);
  return tel;
}

// Sends `tel` on `handle`: the send's result and, when it is 0, the one response.
LONG SendTelegram(ITavoDriverCommunication* server, LONG handle, CTavoTel* tel, CTavoTel** reply) {
  BSTR request = nullptr;
  EXPECT_EQ(TavoTelToBstr(tel, &request), 0);
  platform::Bstr owned = platform::Bstr::adopt(request);
  LONG receive = -1, more = -1, err = -1;
  EXPECT_EQ(server->SendRequest(handle, &receive, owned.get(), 60000, &err), S_OK);
  if (err != 0) return err;
  BSTR answer = nullptr;
  EXPECT_EQ(server->ReceiveResponse(handle, receive, &answer, &more, 60000, &err), S_OK);
  EXPECT_EQ(more, 0);
  if (err == 0) {
    EXPECT_EQ(BstrToTavoTel(answer, reply), 0);
  }
  platform::SysFreeString(answer);
  return err;
}

// The largest telegram the link sends (its send buffer, 32000 bytes) goes to the
// card in parts and reaches the station byte for byte; one byte pair more is
// refused before the card, so the station never sees a cut telegram. The largest
// answer the card service takes from the card (5120 bytes) comes back whole.
TEST_F(ProfibusChain, TheLargestTelegramAndTheLargestAnswerCrossTheChainWhole) {
  constexpr WORD kLargestSend = 32000;
  constexpr WORD kLargestAnswer = 5120;
  std::vector<BYTE> sent, asked;
  {
    platform::ComPtr<ITavoDriverCommunication> server;
    LONG handle = -1, state = -1;
    ASSERT_NO_FATAL_FAILURE(OpenDevice(server, u"P5", &handle));

    CTavoTel* tel = BlockTelegram(kLargestSend, true);
    CTavoTel* reply = nullptr;
    EXPECT_EQ(SendTelegram(server.get(), handle, tel, &reply), 0);
    sent.assign(tel->Buffer(), tel->Buffer() + tel->DataLength());
    FreeTel(tel);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->DataLength(), 8) << "the write's acknowledgement";
    FreeTel(reply);

    tel = BlockTelegram(kLargestSend + 2, true);
    EXPECT_EQ(SendTelegram(server.get(), handle, tel, &reply), 105);
    FreeTel(tel);

    tel = BlockTelegram(kLargestAnswer, false);
    reply = nullptr;
    EXPECT_EQ(SendTelegram(server.get(), handle, tel, &reply), 0);
    asked.assign(tel->Buffer(), tel->Buffer() + tel->DataLength());
    FreeTel(tel);
    ASSERT_NE(reply, nullptr);
    ASSERT_EQ(reply->DataLength(), kLargestAnswer);
    // The station echoes the block: everything after the addresses is the request's.
    EXPECT_EQ(reply->Buffer()[2], 5);
    EXPECT_TRUE(std::equal(asked.begin() + 4, asked.end(), reply->Buffer() + 4)) << "the answer arrived changed";
    FreeTel(reply);
    ASSERT_EQ(server->Close(handle, &state), S_OK);
  }
  EXPECT_TRUE(NextDescendantExit(30000).has_value());
  EXPECT_TRUE(NextDescendantExit(30000).has_value());
  const std::vector<std::string> trace = StopCard();
  EXPECT_TRUE(std::find(trace.begin(), trace.end(), "0: req 4600/2 len 32024") != trace.end());
  EXPECT_TRUE(std::find(trace.begin(), trace.end(), "0: bad request part") == trace.end());
  const auto telegrams = StationTelegrams();
  // The link's own telegrams of the open come first; the client's two are last.
  ASSERT_GE(telegrams.size(), 2u);
  for (const auto& [station, bytes] : telegrams) {
    EXPECT_EQ(station, 5);
    EXPECT_LE(bytes.size(), kLargestSend) << "a part of the refused telegram reached the station";
  }
  const auto& largest = telegrams[telegrams.size() - 2].second;
  const auto& read = telegrams.back().second;
  // The link writes the bus addresses into bytes 2 and 3; all else is the client's.
  sent[2] = 2;
  sent[3] = 5;
  asked[2] = 2;
  asked[3] = 5;
  EXPECT_TRUE(largest == sent) << "the largest telegram arrived changed (" << largest.size() << " bytes)";
  EXPECT_TRUE(read == asked);
}

// The program's options, without a card.
class ProfibusProgram : public ConfigFileTest {
 protected:
  int Run(const std::vector<std::string>& args) {
    platform::ProcessOptions options;
    options.stdout_path = root_.path() + "/stdout.txt";
    options.stderr_path = root_.path() + "/stderr.txt";
    return testkit::RunToEnd(Program("profibus"), args, options);
  }
  static bool KeyExists(HKEY root, const std::string& key) {
    platform::RegKey k;
    return k.open(root, key) == ERROR_SUCCESS;
  }
};

TEST_F(ProfibusProgram, OptionsRegisterAndRemoveEverythingAndAnUnboundLibraryTouchesNothing) {
  EXPECT_EQ(Run({"/version"}), 0);
  std::string text;
  platform::read_whole_file(root_.path() + "/stderr.txt", &text);
  EXPECT_NE(text.find("Orvanta Profibus-Dienst V2.07\nDatum: 12.12.2003 Build-ID 0038"), std::string::npos) << text;
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "AppID\\{6175E5F4-B4B0-11D4-9A75-0050040CFA55}"));

  // A library that is not there: exit 1, nothing registered.
  platform::reg_set_string(HKEY_LOCAL_MACHINE, kConfigKey, "VendorLibrary", root_.path() + "/none.so");
  EXPECT_EQ(Run({"-RegServer"}), 1);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\{6175E600-B4B0-11D4-9A75-0050040CFA55}"));

  platform::reg_set_string(HKEY_LOCAL_MACHINE, kConfigKey, "VendorLibrary", PB_VENDOR_LIB);
  ASSERT_EQ(Run({"-r"}), 0);
  EXPECT_EQ(platform::reg_get_string(HKEY_CLASSES_ROOT, "CLSID\\{6175E600-B4B0-11D4-9A75-0050040CFA55}\\LocalServer32", ""),
            std::optional<std::string>(Program("profibus")));
  EXPECT_EQ(platform::reg_get_string(HKEY_CLASSES_ROOT, "Profibus.ComDpr\\CurVer", ""),
            std::optional<std::string>("Profibus.ComDpr.1"));
  EXPECT_TRUE(platform::reg_get_dword(HKEY_LOCAL_MACHINE, kConfigKey, "DprKartenAnzahl").has_value());
  platform::reg_set_dword(HKEY_LOCAL_MACHINE, std::string(kConfigKey) + "\\Card0\\Channel0", "region", 255);

  ASSERT_EQ(Run({"-UnregServer"}), 0);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\{6175E600-B4B0-11D4-9A75-0050040CFA55}"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Profibus.ComDpr"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kConfigKey));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
}

}  // namespace
