// The set-up program's logic over the real server back end: the wrapper made by
// CreateTavoDevice talks through the proxy back end to the stand-in server
// process. The calls the server takes for each operation of the worker, what
// reaches the dialog, the password paths, the reboot on the worker's clock,
// failures of the device and of the server process, and the controller's exit
// while the worker is held in the middle of each operation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <future>

#include "device/tavo_device_factory.h"
#include "outside_server/outside_server.h"
#include "outside_server/simulated_device.h"
#include "platform/apartment.h"
#include "platform/process.h"
#include "platform/test_root.h"
#include "platform/text.h"
#include "scripted_device.h"
#include "serimate_test_support.h"
#include "testkit/wait.h"
#include "threads/controller.h"

namespace {

using outside_server::SimulatedDeviceScript;
using outside_server::SimulatedRequest;
using smtest::Answered;
using smtest::Command;
using smtest::Narrow;
using smtest::Wide;
using Calls = std::vector<std::string>;

constexpr char kRead[] = "Control_Button_ReadDeviceData";
constexpr char kWrite[] = "Control_Button_WriteDeviceData";
constexpr char kPassword[] = "Control_Button_GetPasswd";
constexpr char kReboot[] = "Control_Button_Reboot";

constexpr char kFirstList[] = "?LV01|GLA8|0|GLA9|0|GLAA|0|GLE0|0|GLE1|0|GW38|0|LX02";
constexpr char kPasswordRead[] = "?WVDD|WW0C|82|WT25||LX02";

// The server's calls of one open of the wrapper (version and system read at once).
const Calls kOpen = {"Open Serimate Mirex 0 1", "IsUnicodeDevice", "Send A?WT0C 0",
                     "Receive H",               "Send A?ST86 0",   "Receive H"};

Calls Join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A read of the scripted device and a write of the values SetWriteValues sends.
Calls ReadCalls() {
  return Join({kOpen,
               {std::string("SendOne ") + kFirstList, "ReceiveOne H", "ReceiveOne H", "SendOne ?SL80|0",
                "ReceiveOne H", "SendOne ?WT20|0", "ReceiveOne H", "SendOne ?SV21|LX02", "ReceiveOne H", "Close"}});
}

Calls WriteCalls() {
  return Join({kOpen,
               {"SendOne !LV01|GLE0|5|GLE1|6|GW38|1|LX02", "SendOne !SL80|7",
                "SendOne !SV21|ST20|ab|SW28|1|SL30|0|SL31|0|SV22|GLA8|-1062731775|GLA9|-256|GLAA|0|LX02", "Close"}});
}

// The program's own threads started since `from` in the log ("Thread >name< with
// ID >0x...< started"), by their system thread numbers. Names do not tell them:
// threads the object layer starts from them inherit their names.
std::vector<long> StartedThreads(const std::string& log, size_t from) {
  std::vector<long> ids;
  for (const char* name : {"TavoBControllerThread", "ProcessBarThread", "WorkingDeviceThread"}) {
    const std::string line = std::string("Thread >") + name + "< with ID >0x";
    for (size_t at = log.find(line, from); at != std::string::npos; at = log.find(line, at + 1))
      ids.push_back(std::strtol(log.c_str() + at + line.size(), nullptr, 16));
  }
  return ids;
}

int Alive(const std::vector<long>& ids) {
  int count = 0;
  for (long id : ids) count += access(("/proc/self/task/" + std::to_string(id)).c_str(), F_OK) == 0 ? 1 : 0;
  return count;
}

SimulatedRequest& Find(SimulatedDeviceScript& script, const std::string& request) {
  for (auto& r : script.requests)
    if (r.header == Wide(request)) return r;
  script.requests.push_back(Answered(request, {}));
  return script.requests.back();
}

class ServerBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(outside_server::RegisterServer(platform::executable_dir() + "/../bin/outside-commserver"), 0);
    ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    script = DeviceScript();
    ASSERT_TRUE(outside_server::SetSimulatedDevice(script));
    bench = std::make_unique<smtest::WorkerBench>(nsSerimate::CreateTavoDevice(nsSerimate::kModeServer));
    bench->Run("Control_DeviceName", "Mirex");
    Journal();
  }
  void TearDown() override {
    bench.reset();
    platform::CoUninitialize();
  }

  // A device "Mirex" with firmware 13.00 on Linux, known to the server's
  // configuration beside two devices the list leaves out.
  static SimulatedDeviceScript DeviceScript() {
    SimulatedDeviceScript s;
    s.config = u"SECT|A|SECT|B|SECT|C|";
    s.device_paras = {
        {u"A", u"PARA02|name|Mirex|PARA02|devcategory|7|PARA02|deviceState|0|PARA02|connparamsect|C1|"},
        {u"B", u"PARA02|name|Lumo|PARA02|devcategory|5|PARA02|deviceState|0|"},
        {u"C", u"PARA02|name|Idle|PARA02|devcategory|2|PARA02|deviceState|1|"}};
    s.conn_paras = {{u"C1", u"PARA02|Remotehostip|192.168.001.010|PARA02|Port|5000|"}};
    s.requests = {
        {u"A?WT0C", {{u"WT0C", u"13.00"}}, 0, 0, false, false, false},
        {u"A?ST86", {{u"ST86", u"LINUX"}}, 0, 0, false, false, false},
        {u"A?GW20", {{u"GW20", u"1"}}, 0, 0, false, false, false},
    };
    for (const auto& answer : smtest::kReadAnswers) s.requests.push_back(Answered(answer));
    return s;
  }
  void Script() { ASSERT_TRUE(outside_server::SetSimulatedDevice(script)); }

  // The calls the server took since the last look, handles shown as "H".
  static Calls Journal() {
    Calls calls;
    for (auto line : outside_server::ReadCallJournal()) {
      const size_t at = line.rfind(" H");
      if (at != std::string::npos && at + 2 < line.size() &&
          line.find_first_not_of("0123456789", at + 2) == std::string::npos)
        line.resize(at + 2);
      calls.push_back(line);
    }
    outside_server::ClearCallJournal();
    return calls;
  }
  // A stored password record, as the server's script and journal hold it (UTF-8).
  static std::string Record(const std::u16string& password, std::int32_t random) {
    nsKelvUtilities::CCrypt crypt;
    std::u16string record;
    EXPECT_EQ(crypt.CryptText(password, record, &random), 0);
    return platform::utf16_to_utf8(record);
  }

  platform::TestRoot root;
  smtest::CapturedLog log;
  SimulatedDeviceScript script;
  std::unique_ptr<smtest::WorkerBench> bench;
};

TEST_F(ServerBackendTest, DeviceListComesFromTheServersConfiguration) {
  const auto& list = bench->device->GetDeviceList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(Narrow(list[0]->name), "Mirex");
  EXPECT_EQ(Narrow(list[0]->remoteHostIp), "192.168.1.10");
}

TEST_F(ServerBackendTest, EachOperationMakesItsServerCalls) {
  const std::string stored = Record(u"old", 4321);
  Find(script, kPasswordRead).answers = {{platform::utf8_to_utf16("WVDD|WW0C|82|WT25|" + stored + "|LX02"), u""}};
  Script();
  struct Case {
    const char* command;
    const char* parameter;
    Calls calls;
    std::vector<std::string> modes;  // the "SwitchControls" posted, in order
    std::int32_t result;
  };
  const Case cases[] = {
      {kRead, "",
       ReadCalls(),
       {"2", "5"}, 0},
      {kWrite, "",
       WriteCalls(),
       {"2", "5"}, 0},
      {kPassword, "new",
       Join({kOpen, {std::string("SendOne ") + kPasswordRead, "ReceiveOne H", "Close"}, kOpen,
             {"SendOne !WVDD|WW0C|82|WT25|" + Record(u"new", 4321) + "|LX02", "Close"}}),
       {"2", "3"}, 0},
      // The device reboots on its own opening, then comes back at the first check.
      {kReboot, "",
       Join({{"Open Reboot-User Mirex 0 1", "IsUnicodeDevice", "Send A!XX0A ", "Close", "Open Serimate Mirex 0 1",
              "IsUnicodeDevice", "Send A?GW20 0", "Receive H", "Send A?WT0C 0", "Receive H", "Send A?ST86 0",
              "Receive H", "Close"}}),
       {"2", "0"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    if (c.command == std::string(kWrite)) bench->SetWriteValues("1");
    const auto posted = bench->Run(c.command, c.parameter);
    EXPECT_EQ(bench->result, c.result);
    EXPECT_EQ(Journal(), c.calls);
    // The progress marquee brackets the operation and the result comes last.
    ASSERT_GE(posted.size(), 3u);
    EXPECT_EQ(posted.front(), (Command{"ProcessBar_SetMarquee", "1"}));
    EXPECT_EQ(posted[posted.size() - 2], (Command{"ProcessBar_SetMarquee", "0"}));
    EXPECT_EQ(posted.back(), (Command{"ReturnCode", std::to_string(c.result)}));
    std::vector<std::string> modes;
    for (const auto& [command, value] : posted)
      if (command == "SwitchControls") modes.push_back(value);
    EXPECT_EQ(modes, c.modes);
    if (c.command == std::string(kRead)) {
      // After the cleared fields and "SwitchControls" "2": the values the device answered.
      const std::vector<Command> values(posted.begin() + 13, posted.end() - 3);
      EXPECT_EQ(values, smtest::kReadPosted);
    }
  }
}

TEST_F(ServerBackendTest, ReadWriteTestRepeatsUntilAWriteLacksItsValues) {
  bench->SetWriteValues("1");
  const auto posted = bench->Run("Control_Button_Test");
  EXPECT_EQ(bench->result, -10008);
  EXPECT_EQ(Journal(), Join({ReadCalls(), WriteCalls(), ReadCalls()}));
  for (const auto& [command, value] : posted) {
    EXPECT_NE(command, "ReturnCode");  // a test run reports no result
    EXPECT_NE(command, "ProcessBar_SetMarquee");
  }
  EXPECT_EQ(posted.back(), (Command{"SwitchControls", "0"}));
}

TEST_F(ServerBackendTest, PasswordPathsWriteOnlyARightRecord) {
  struct Case {
    const char* name;
    const char* firmware;
    std::string answer;  // the answer to the stored-record request
    std::int32_t result;
    bool written;
  };
  const Case cases[] = {
      {"right record", "13.00", "WVDD|WW0C|82|WT25|" + Record(u"old", 77) + "|LX02", 0, true},
      {"wrong record", "13.00", "WVDD|WW0C|82|WT25|garbage|LX02", -10008, false},
      {"no record", "13.00", "WVDD|WW0C|82|LX02", 0, false},
      {"record over 24 characters", "13.00", "WVDD|WW0C|82|WT25|" + std::string(30, 'A') + "|LX02", -10008, false},
      {"firmware too old", "10.99", "", -10010, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Find(script, "A?WT0C").answers = {{u"WT0C", Wide(c.firmware)}};
    Find(script, kPasswordRead).answers = {{platform::utf8_to_utf16(c.answer), u""}};
    Script();
    const auto posted = bench->Run(kPassword, "new");
    EXPECT_EQ(bench->result, c.result);
    const Calls calls = Journal();
    const auto write = std::find_if(calls.begin(), calls.end(),
                                    [](const std::string& call) { return call.starts_with("SendOne !"); });
    EXPECT_EQ(write != calls.end(), c.written);
    if (c.written) {
      EXPECT_EQ(*write, "SendOne !WVDD|WW0C|82|WT25|" + Record(u"new", 77) + "|LX02");
    }
    EXPECT_EQ(calls.back(), "Close");  // the device is never left open
    EXPECT_EQ(posted, (std::vector<Command>{{"ProcessBar_SetMarquee", "1"},
                                            {"SwitchControls", "2"},
                                            {"SwitchControls", "3"},
                                            {"ProcessBar_SetMarquee", "0"},
                                            {"ReturnCode", std::to_string(c.result)}}));
  }
  // Neither the stored record nor the new one reaches the log, at any level.
  EXPECT_FALSE(log.Has(Record(u"old", 77)));
  EXPECT_FALSE(log.Has(Record(u"new", 77)));
  // No new password: nothing reaches the server.
  const auto posted = bench->Run(kPassword, "");
  EXPECT_EQ(bench->result, -15301);
  EXPECT_TRUE(Journal().empty());
  EXPECT_EQ(posted[2], (Command{"SwitchControls", "0"}));
}

// After the reboot request the device stays silent: its physical check gets no
// answer until the worker's clock has played `silentWaits` waits.
TEST_F(ServerBackendTest, RebootReopensWithPhysicalCheckUntilTheDeviceIsBack) {
  struct Case {
    int silentWaits;
    std::int32_t result;
    int attempts;
    std::vector<std::uint32_t> waits;
  };
  const Case cases[] = {
      {3, 0, 3, {30000, 5000, 5000}},
      {99, -10012, 5, {30000, 5000, 5000, 5000, 5000, 5000}},  // never back: the last failure
  };
  const auto check = Find(script, "A?GW20").answers;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.silentWaits);
    bench = std::make_unique<smtest::WorkerBench>(nsSerimate::CreateTavoDevice(nsSerimate::kModeServer));
    bench->Run("Control_DeviceName", "Mirex");
    bench->Run(kRead);  // the proxy device learns the name it reboots
    Find(script, "A?GW20").answers.clear();
    Script();
    bench->clock.onWait = [&](int number) {
      if (number == c.silentWaits) {
        Find(script, "A?GW20").answers = check;
        Script();
      }
    };
    Journal();
    const auto posted = bench->Run(kReboot);
    EXPECT_EQ(bench->result, c.result);
    EXPECT_EQ(bench->clock.Waits(), c.waits);
    const Calls calls = Journal();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Send A!XX0A "), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Send A?GW20 0"), c.attempts);
    EXPECT_EQ(calls.back(), "Close");
    EXPECT_EQ(posted, (std::vector<Command>{{"ProcessBar_SetMarquee", "1"},
                                            {"SwitchControls", "2"},
                                            {"SwitchControls", "0"},
                                            {"ProcessBar_SetMarquee", "0"},
                                            {"ReturnCode", std::to_string(c.result)}}));
  }
}

TEST_F(ServerBackendTest, StopRequestEndsTheRebootWaitsWithoutReopening) {
  bench->Run(kRead);
  Journal();
  bench->clock.stopAfter = 0;
  bench->Run(kReboot);
  const Calls calls = Journal();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Send A!XX0A "), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Open Serimate Mirex 0 1"), 0);
}

// A read that fails at the server clears the dialog's fields, switches the
// controls off, reports the code and leaves the device closed.
TEST_F(ServerBackendTest, FailuresOfTheDeviceAndTheServerReachTheDialog) {
  struct Case {
    const char* name;
    std::function<void(SimulatedDeviceScript&)> fault;
    std::int32_t result;  // 1: any negative status of a failed call
    bool closes;          // the device was open and is closed again
  };
  const Case cases[] = {
      {"device refused", [](auto& s) { s.refused_devices = {u"Mirex"}; }, -12001, false},
      {"send refused", [](auto& s) { Find(s, "?SL80|0").send_result = 7; }, 7, true},
      {"no answer in time", [](auto& s) { Find(s, "?WT20|0").receive_result = 5; }, 5, true},
      {"server process ends", [](auto& s) { Find(s, "?SL80|0").end_server = true; }, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script = DeviceScript();
    c.fault(script);
    Script();
    const auto posted = bench->Run(kRead);
    if (c.result == 1) {
      EXPECT_LT(bench->result, 0);
    } else {
      EXPECT_EQ(bench->result, c.result);
    }
    EXPECT_EQ(posted.back(), (Command{"ReturnCode", std::to_string(bench->result)}));
    EXPECT_EQ(posted[posted.size() - 4], (Command{"SwitchControls", "0"}));
    EXPECT_EQ(posted[posted.size() - 5], (Command{"Control_SetSystemBus", "0"}));  // the fields cleared
    if (c.closes) {
      EXPECT_EQ(Journal().back(), "Close");
    }
    Journal();
  }
  // With the fault gone the next read works again, on a server started anew.
  script = DeviceScript();
  Script();
  bench->Run(kRead);
  EXPECT_EQ(bench->result, 0);
}

class RecordingWindow : public nsSerimate::IGuiWindow {
 public:
  bool IsWindow() override { return true; }
  bool PostGuiEvent(std::uint32_t, std::unique_ptr<nsSerimate::GuiEventData>& record) override {
    std::lock_guard lock(mutex_);
    posted_.emplace_back(Narrow(record->pParam1 ? record->pParam1.get() : u""),
                         record->pParam2 ? Narrow(record->pParam2.get()) : "");
    record.reset();
    return true;
  }
  bool Has(const Command& command) {
    std::lock_guard lock(mutex_);
    return std::find(posted_.begin(), posted_.end(), command) != posted_.end();
  }

 private:
  std::mutex mutex_;
  std::vector<Command> posted_;
};

// The controller exits while the server holds the worker in the middle of each
// operation: the exit waits only for the request in flight, the operation still
// closes the device, and no thread of the program is left.
TEST_F(ServerBackendTest, ControllerExitWhileTheWorkerIsInTheMiddleOfEachOperation) {
  struct Case {
    const char* command;
    const char* parameter;
    std::string held;  // the request the server holds; none: the reboot's 30 s wait
    std::string seen;  // the call that shows the worker in the middle
  };
  const Case cases[] = {
      {kRead, nullptr, "?SL80|0", "SendOne ?SL80|0"},
      {kWrite, nullptr, "!SL80|7", "SendOne !SL80|7"},
      {kPassword, "new", kPasswordRead, std::string("SendOne ") + kPasswordRead},
      {"Control_Button_Test", nullptr, "?WT20|0", "SendOne ?WT20|0"},
      {kReboot, nullptr, "", "Send A!XX0A "},
  };
  Find(script, kPasswordRead).answers = {
      {platform::utf8_to_utf16("WVDD|WW0C|82|WT25|" + Record(u"old", 9) + "|LX02"), u""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // A fresh wrapper, as the program has one for the controller's whole life.
    bench.reset();
    auto device = nsSerimate::CreateTavoDevice(nsSerimate::kModeServer);
    nsKelvUtilities::CUtilities utilities;
    nsKelvUtilities::CTavoNet tavonet;
    nsKelvUtilities::CCrypt crypt;
    nsSerimate::TransferData transfer;
    transfer.pUtilities = &utilities;
    transfer.pLogger = nsKelvUtilities::CDebugLogger::GetInstance();
    transfer.pTavoNet = &tavonet;
    transfer.pCrypt = &crypt;
    transfer.pDevice = device.get();
    RecordingWindow window;
    if (!c.held.empty()) Find(script, c.held).hold = true;
    Script();
    Journal();

    nsSerimate::CTavoBController controller;  // the system clock: a reboot waits 30 s
    const size_t logFrom = log.text().size();
    ASSERT_EQ(controller.Init(&window, &transfer), 0);
    const auto threads = StartedThreads(log.text(), logFrom);
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_EQ(Alive(threads), 3);
    const std::pair<const char16_t*, const char16_t*> values[] = {
        {u"Control_DeviceName", u"Mirex"},    {u"Control_SetTcpIpAddress", u"1"}, {u"Control_SetTcpIpSubnet", u"2"},
        {u"Control_SetTcpIpGateway", u"3"},   {u"Control_SetSystemBus", u"7"},    {u"Control_SetAddressBridge", u"0"},
        {u"Control_SetSystemId", u"1"},       {u"Control_SetSbusType", u"2"},     {u"Control_SetNetConf", u"0"},
        {u"Control_SetHostName", u"h"}};
    for (const auto& [command, value] : values) controller.SendControlEvent(command, value, 1);
    if (c.command == std::string(kReboot)) {  // the proxy device reboots the device it last opened
      controller.SendControlEvent(Wide(kRead).c_str(), nullptr, 1);
      ASSERT_TRUE(testkit::WaitUntil([&] { return window.Has({"ReturnCode", "0"}); }));
    }
    controller.SendControlEvent(Wide(c.command).c_str(), c.parameter ? Wide(c.parameter).c_str() : nullptr, 1);
    controller.SendControlEvent(u"Control_SetDns1", u"9", 1);  // waits behind the operation
    // Looked at without clearing: the server may be writing to its journal.
    ASSERT_TRUE(testkit::WaitUntil([&] {
      const Calls calls = outside_server::ReadCallJournal();
      return std::find(calls.begin(), calls.end(), c.seen) != calls.end();
    }));

    auto exit = std::async(std::launch::async, [&] { return controller.Exit(); });
    if (!c.held.empty()) {
      // Exit waits for the worker, which waits for the server.
      ASSERT_TRUE(testkit::WaitUntil(
          [&] { return log.text().find("Terminate thread >WorkingDeviceThread<", logFrom) != std::string::npos; }));
      EXPECT_NE(exit.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
      Find(script, c.held).hold = false;
      Script();
    }
    const bool prompt = exit.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!prompt) {
      Find(script, c.held).hold = false;
      Script();
      exit.wait();
    }
    EXPECT_TRUE(prompt);
    EXPECT_FALSE(controller.HasThread());
    EXPECT_EQ(Alive(threads), 0);
    const Calls calls = Journal();
    EXPECT_EQ(calls.back(), "Close");  // the operation ran to its end and closed the device
    if (c.command == std::string(kReboot)) {
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "Send A?GW20 0"), 0);  // no reopen after the exit
      // The wait ended on the stop request: the command behind it is dropped with its queue.
      EXPECT_NE(log.text().find("Deleting queue record: >Control_SetDns1<", logFrom), std::string::npos);
    }
  }
}

// Without a server the wrapper still comes up: an empty device list, and every
// operation fails with the object layer's answer instead of reaching a device.
TEST(ServerBackendAbsent, EmptyListAndFailingOperations) {
  platform::TestRoot root;  // no server registered in it
  smtest::CapturedLog log;
  ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    smtest::WorkerBench bench(nsSerimate::CreateTavoDevice(nsSerimate::kModeServer));
    EXPECT_TRUE(bench.device->GetDeviceList().empty());
    bench.Run("Control_DeviceName", "Mirex");
    const auto posted = bench.Run(kRead);
    EXPECT_NE(bench.result, 0);
    EXPECT_EQ(posted.back(), (Command{"ReturnCode", std::to_string(bench.result)}));
    EXPECT_EQ(posted[posted.size() - 4], (Command{"SwitchControls", "0"}));
  }
  platform::CoUninitialize();
}

}  // namespace
