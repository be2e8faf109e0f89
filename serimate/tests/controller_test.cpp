// The controller, its thread and the two worker threads together: routing of
// every command group, what reaches the dialog's window, start failures, and
// exit while the worker is in the middle of each operation (prompt, no thread left).
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <future>

#include "commands/command_routes.h"
#include "platform/apartment.h"
#include "platform/test_root.h"
#include "serimate_test_support.h"
#include "setup_model.h"
#include "setup_target.h"
#include "testkit/wait.h"
#include "threads/controller.h"
#include "threads/process_bar_thread.h"
#include "threads/working_device_thread.h"

namespace {

using nsSerimate::CTavoBController;
using smtest::Command;
using smtest::FakeProxyDevice;
using smtest::Narrow;

// Linux keeps one entry per running thread in this folder. The names "." and ".." are skipped, and
// a folder that cannot be opened gives 0.
int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

// Stands in for the dialog. The controller's thread posts while the test reads, so the list is
// kept under a mutex and alive is atomic.
class FakeWindow : public nsSerimate::IGuiWindow {
 public:
  bool IsWindow() override { return alive; }
  bool PostGuiEvent(std::uint32_t message, std::unique_ptr<nsSerimate::GuiEventData>& record) override {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(message, 0x0401u);
    // count must agree with the texts really present, because the receiver learns from it whether
    // there is a second one.
    EXPECT_EQ(record->count, (record->pParam1 ? 1 : 0) + (record->pParam2 ? 1 : 0));
    // The texts are copied before the record is freed below. A missing second text is kept as
    // "<null>", which tells it apart from an empty one.
    posted_.emplace_back(Narrow(record->pParam1 ? record->pParam1.get() : u""),
                         record->pParam2 ? Narrow(record->pParam2.get()) : "<null>");
    record.reset();  // the dialog frees what it was posted
    return true;
  }
  // Returns a copy made under the lock, so the test can walk through it while more records arrive.
  std::vector<Command> Posted() {
    std::lock_guard lock(mutex_);
    return posted_;
  }
  bool Has(const Command& command) {
    const auto posted = Posted();
    return std::find(posted.begin(), posted.end(), command) != posted.end();
  }
  std::atomic<bool> alive{true};

 private:
  std::mutex mutex_;
  std::vector<Command> posted_;
};

// Direction 1 leads a known command to its worker's queue and direction 0 to the dialog, as the
// two SwitchControls rows show. ReturnCode goes to the dialog even with direction 1. Case does not
// matter, and an unknown command is deleted.
TEST(CommandRoutes, GroupAndDirectionChooseTheDestination) {
  using nsSerimate::cmd::Route;
  struct Case {
    std::u16string command;
    std::uint8_t direction;
    Route route;
  };
  const Case cases[] = {
      {u"processbar_reset", 0, Route::Dialog},
      {u"ProcessBar_SetMarquee", 1, Route::ProcessBarQueue},
      {u"PROCESSBAR_STEPIT", 1, Route::ProcessBarQueue},
      {u"ReturnCode", 1, Route::Dialog},
      {u"CancelApplication", 0, Route::Dialog},
      {u"SwitchControls", 1, Route::WorkingDeviceQueue},
      {u"SwitchControls", 0, Route::Dialog},
      {u"Control_SetMacAddress", 0, Route::Dialog},
      {u"Control_Button_Test", 1, Route::WorkingDeviceQueue},
      {u"Control_", 1, Route::Delete},  // whole texts only
      {u"Foo", 1, Route::Delete},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nsSerimate::cmd::RouteOf(c.command, c.direction), c.route) << Narrow(c.command);
}

TEST(CommandRoutes, DialogRecordCountsTheTextsPresent) {
  smtest::CapturedLog log;
  // The thread is never started: SetMessage is called directly and only builds the record.
  nsSerimate::CTavoBControllerThread thread(u"TavoBControllerThread");
  nsSerimate::CCommandDataElement reset(u"ProcessBar_Reset", nullptr, 0);
  std::unique_ptr<nsSerimate::GuiEventData> record;
  ASSERT_EQ(thread.SetMessage(&reset, record), 0);
  EXPECT_EQ(record->count, 1);
  EXPECT_EQ(Narrow(record->pParam1.get()), "ProcessBar_Reset");
  EXPECT_EQ(record->pParam2, nullptr);
  nsSerimate::CCommandDataElement code(u"ReturnCode", u"-5", 0);
  // The same record pointer is used again, so the new record must replace the one with a single
  // text.
  ASSERT_EQ(thread.SetMessage(&code, record), 0);
  EXPECT_EQ(record->count, 2);
  EXPECT_EQ(thread.SetMessage(nullptr, record), -10003);
}

// A controller over the server stand-in (mode 0), as the dialog starts it.
class ControllerTest : public ::testing::Test {
 protected:
  // The device owns the fake proxy, while the test keeps a share of its state to script answers
  // and read calls. state is declared before device because members are built in that order and
  // device's initialiser uses it.
  ControllerTest()
      : state(std::make_shared<FakeProxyDevice::State>()),
        device(nsSerimate::kModeServer, std::make_unique<FakeProxyDevice>(state)) {
    transfer.pUtilities = &utilities;
    transfer.pLogger = nsKelvUtilities::CDebugLogger::GetInstance();
    transfer.pTavoNet = &tavonet;
    transfer.pCrypt = &crypt;
    transfer.pDevice = &device;
    // Counted before any controller exists, so each test can tell the controller's threads from
    // those already running.
    baseline = ThreadCount();
  }
  bool CallMade(const std::string& call) {
    // The worker thread adds to calls while the test searches it, so both need the state's mutex.
    std::lock_guard lock(state->mutex);
    return std::find(state->calls.begin(), state->calls.end(), call) != state->calls.end();
  }
  // Exit on another thread, so that a hang shows as a failure and not as a stuck test.
  bool ExitsWithin(CTavoBController& controller, int seconds) {
    auto exit = std::async(std::launch::async, [&] { return controller.Exit(); });
    // The verdict is taken once, at the time limit: an exit that finishes later still counts as
    // false.
    const bool done = exit.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
    if (!done) exit.wait();
    return done;
  }

  smtest::CapturedLog log;
  std::shared_ptr<FakeProxyDevice::State> state;
  nsKelvUtilities::CUtilities utilities;
  nsKelvUtilities::CTavoNet tavonet;
  nsKelvUtilities::CCrypt crypt;
  nsSerimate::CTavoDevice device;
  // Holds plain pointers to the members above, which must outlive the controller. Each test makes
  // its controller as a local variable, so it is gone before the fixture is.
  nsSerimate::TransferData transfer;
  FakeWindow window;
  int baseline = 0;
};

TEST_F(ControllerTest, CommandsTravelToTheirThreadsAndAnswersReachTheWindow) {
  // The worker's bus query gets this answer, and the 3 in it reaches the window as
  // Control_SetSystemBus.
  state->answers["?SL80|0"] = {"SL80|3"};
  CTavoBController controller;
  ASSERT_EQ(controller.Init(&window, &transfer), 0);
  // The controller's own thread, the progress bar's and the device worker's.
  EXPECT_EQ(ThreadCount(), baseline + 3);
  controller.SendControlEvent(u"ProcessBar_StepIt", nullptr, 1);      // back via the progress thread
  controller.SendControlEvent(u"ProcessBar_SetMarquee", u"1", 1);     // deleted by the progress thread
  controller.SendControlEvent(u"Foo", u"x", 1);                       // deleted by the controller thread
  controller.SendControlEvent(u"CancelApplication", nullptr, 1);     // to the dialog whatever the direction
  // The name must be queued before the read, because the worker opens the device under the name it
  // was last given. That gives "open Dev1 check=0" below.
  controller.SendControlEvent(u"Control_DeviceName", u"Dev1", 1);
  controller.SendControlEvent(u"Control_Button_ReadDeviceData", nullptr, 1);
  // The answers come on three threads, in no set order among them.
  const std::vector<Command> expected = {
      {"ReturnCode", "0"},
      {"ProcessBar_StepIt", "<null>"},
      {"CancelApplication", "<null>"},
      {"Control_SetSystemBus", "3"},
      {"ProcessBar_SetMarquee", "1"},  // the worker's own, direction 0
  };
  EXPECT_TRUE(testkit::WaitUntil([&] {
    return std::all_of(expected.begin(), expected.end(), [&](const Command& c) { return window.Has(c); });
  }));
  for (const Command& c : expected) EXPECT_TRUE(window.Has(c)) << c.first;
  // Foo was deleted on the way and Control_DeviceName was used up by the worker, so neither may
  // show up at the window.
  for (const auto& [command, value] : window.Posted()) {
    EXPECT_NE(command, "Foo");
    EXPECT_NE(command, "Control_DeviceName");
  }
  EXPECT_TRUE(CallMade("open Dev1 check=0"));
  EXPECT_TRUE(ExitsWithin(controller, 20));
  EXPECT_FALSE(controller.HasThread());
  // Polled and not read once, since a thread's entry can vanish a moment after Exit has returned.
  EXPECT_TRUE(testkit::WaitUntil([&] { return ThreadCount() == baseline; })) << ThreadCount();

  // After Exit a command is dropped with a log line but still returns 0. A controller whose Init
  // failed returns -10003 instead.
  EXPECT_EQ(controller.SendControlEvent(u"Control_Button_ReadDeviceData", nullptr, 1), 0);
  EXPECT_TRUE(log.Has("Application stopping, Message not send: ptcCommand: = >Control_Button_ReadDeviceData<"));
}

TEST_F(ControllerTest, AnswerForAWindowThatIsGoneIsFreed) {
  CTavoBController controller;
  ASSERT_EQ(controller.Init(&window, &transfer), 0);
  // Cleared only after Init, so the controller starts with a living window and finds it gone when
  // it has an answer to deliver.
  window.alive = false;
  controller.SendControlEvent(u"ReturnCode", u"0", 0);
  ASSERT_TRUE(testkit::WaitUntil([&] { return log.Has("Can't send message to GUI"); }));
  EXPECT_TRUE(window.Posted().empty());
}

TEST_F(ControllerTest, WorkerThatCannotStartTakesTheControllerThreadDown) {
  // Without a device the worker's start fails. Init must then also end what it had already
  // started, which the thread count at the end checks.
  transfer.pDevice = nullptr;
  CTavoBController controller;
  EXPECT_EQ(controller.Init(&window, &transfer), -10003);
  EXPECT_FALSE(controller.HasThread());
  // The failed Init left no controller thread, so the command is refused as a missing pointer and
  // not as a stopping application.
  EXPECT_EQ(controller.SendControlEvent(u"Control_Button_ReadDeviceData", nullptr, 1), -10003);
  EXPECT_TRUE(testkit::WaitUntil([&] { return ThreadCount() == baseline; })) << ThreadCount();
}

TEST_F(ControllerTest, AThreadThatCannotJoinTheObjectLayerStartsNothing) {
  platform::com::set_initialize_failure(E_UNEXPECTED);
  CTavoBController controller;
  // Init hands on the thread's own failure code. E_UNEXPECTED is 0x8000FFFF, which as a signed
  // 32-bit number is the -2147418113 in the log line.
  EXPECT_EQ(controller.Init(&window, &transfer), std::int32_t(E_UNEXPECTED));
  // Put back before the remaining checks. The line above is an EXPECT because a failing ASSERT
  // would leave the test here and keep the failure set for later tests.
  platform::com::set_initialize_failure(S_OK);
  EXPECT_TRUE(log.Has("CoInitializeEx failed: >-2147418113<"));
  EXPECT_FALSE(controller.HasThread());
  EXPECT_EQ(controller.SendControlEvent(u"Control_Button_ReadDeviceData", nullptr, 1), -10003);
  EXPECT_TRUE(testkit::WaitUntil([&] { return ThreadCount() == baseline; })) << ThreadCount();
}

TEST_F(ControllerTest, ExitWhileTheControllerThreadPostsDoesNotDeadlock) {
  CTavoBController controller;
  ASSERT_EQ(controller.Init(&window, &transfer), 0);
  // Enough commands to keep the controller thread posting for a while. Waiting for the first post
  // then lets Exit begin while others may still be queued.
  for (int i = 0; i < 300; ++i) controller.SendControlEvent(u"CancelApplication", nullptr, 0);
  ASSERT_TRUE(testkit::WaitUntil([&] { return !window.Posted().empty(); }));
  EXPECT_TRUE(ExitsWithin(controller, 20));
  EXPECT_TRUE(testkit::WaitUntil([&] { return ThreadCount() == baseline; })) << ThreadCount();
}

TEST_F(ControllerTest, ExitDuringARebootEndsItsWaits) {
  state->openResults = {-12001, -12001, -12001, -12001, -12001};
  CTavoBController controller;  // the system clock: a 30 s wait, then five 5 s waits
  ASSERT_EQ(controller.Init(&window, &transfer), 0);
  controller.SendControlEvent(u"Control_DeviceName", u"Dev1", 1);
  controller.SendControlEvent(u"Control_Button_Reboot", nullptr, 1);
  ASSERT_TRUE(testkit::WaitUntil([&] { return CallMade("reboot"); }));
  // The waits add up to 30 + 5 * 5 = 55 seconds, so an exit within 20 shows that they were cut
  // short.
  EXPECT_TRUE(ExitsWithin(controller, 20));
  // check=1 marks the open that follows a reboot. It must not happen, because Exit falls into the
  // long wait before the first attempt.
  EXPECT_FALSE(CallMade("open Dev1 check=1"));
  EXPECT_TRUE(testkit::WaitUntil([&] { return ThreadCount() == baseline; })) << ThreadCount();
}

// Over the serial line: exit while each operation is on the line.
class SerialControllerTest : public ::testing::Test {
 protected:
  SerialControllerTest() : target(model), device(nsSerimate::kModeSerial) {
    // Only stored here, because gtest's ASSERT macros cannot be used in a constructor; the test
    // asserts it first. The 3 is the port that the set-up commands name too.
    started = target.Start(3);
    transfer.pUtilities = &utilities;
    transfer.pLogger = nsKelvUtilities::CDebugLogger::GetInstance();
    transfer.pTavoNet = &tavonet;
    transfer.pCrypt = &crypt;
    transfer.pDevice = &device;
    // Taken after the target has started, so threads of its own belong to the baseline and are not
    // mistaken for leftovers.
    baseline = ThreadCount();
  }
  ~SerialControllerTest() override { target.Stop(); }

  // Declared first, so it is built before the target and device and destroyed after them.
  platform::TestRoot root;
  smtest::CapturedLog log;
  sim::SetupModel model;
  sim::SetupTarget target;
  nsKelvUtilities::CUtilities utilities;
  nsKelvUtilities::CTavoNet tavonet;
  nsKelvUtilities::CCrypt crypt;
  nsSerimate::CTavoDevice device;
  nsSerimate::TransferData transfer;
  FakeWindow window;
  bool started = false;
  int baseline = 0;
};

TEST_F(SerialControllerTest, ExitInTheMiddleOfEachOperationIsPromptAndLeavesNoThread) {
  ASSERT_TRUE(started);
  const std::pair<const char16_t*, const char16_t*> operations[] = {
      {u"Control_Button_ReadDeviceData", nullptr},
      {u"Control_Button_WriteDeviceData", nullptr},
      {u"Control_Button_GetPasswd", u"abc"},
      {u"Control_Button_Reboot", nullptr},
      {u"Control_Button_Test", nullptr},
  };
  for (const auto& [operation, parameter] : operations) {
    // Old requests must go, or the wait below would end at once on those of the previous round.
    target.ClearRecords();
    CTavoBController controller;
    ASSERT_EQ(controller.Init(&window, &transfer), 0);
    // Each round has a new controller and worker, so all settings are sent again. They go ahead of
    // the operation because the queue keeps its order.
    const std::pair<const char16_t*, const char16_t*> setup[] = {
        {u"Control_DeviceName", u"COM 3"},        {u"Control_DeviceComPort", u"3"},
        {u"Control_SetTcpIpAddress", u"1"},       {u"Control_SetTcpIpSubnet", u"2"},
        {u"Control_SetTcpIpGateway", u"3"},       {u"Control_SetSystemBus", u"1"},
        {u"Control_SetAddressBridge", u"0"},      {u"Control_SetSystemId", u"1"},
        {u"Control_SetSbusType", u"2"},           {u"Control_SetNetConf", u"0"},
        {u"Control_SetHostName", u"h"}};
    for (const auto& [command, value] : setup) controller.SendControlEvent(command, value, 1);
    // The reboot needs the port of a read before it.
    if (std::u16string(operation) == u"Control_Button_Reboot")
      controller.SendControlEvent(u"Control_Button_ReadDeviceData", nullptr, 1);
    controller.SendControlEvent(operation, parameter, 1);
    controller.SendControlEvent(u"Control_SetDns1", u"9", 1);  // waits behind the operation
    // A request at the target proves that the line is in use, so Exit does not come before the
    // work has begun.
    ASSERT_TRUE(testkit::WaitUntil([&] { return !target.Requests().empty(); })) << Narrow(operation);
    // The future from std::async is a temporary, and its destructor waits for the task at the end
    // of the statement. The checks below therefore run only after Exit has returned.
    EXPECT_TRUE(std::async(std::launch::async, [&] { return controller.Exit(); })
                    .wait_for(std::chrono::seconds(30)) == std::future_status::ready)
        << Narrow(operation);
    EXPECT_FALSE(controller.HasThread());
    EXPECT_TRUE(testkit::WaitUntil([&] { return ThreadCount() == baseline; })) << Narrow(operation);
  }
}

}  // namespace

namespace {

// The controller's and the progress bar's queues, as the progress-bar thread is given them.
struct BarQueues {
  // transfer points at this object's own queues, so a copy would still use the original's. The
  // tests bind by reference for that reason, and their bindings name the three members in order: a
  // new member would break them.
  nsKelvUtilities::CKelvPendQueue controllerQueue{u"ControllerQueue"};
  nsKelvUtilities::CKelvPendQueue barQueue{u"ProcessBarQueue"};
  nsSerimate::TransferData transfer = [this] {
    nsSerimate::TransferData t;
    t.pControllerQueue = &controllerQueue;
    t.pProcessBarQueue = &barQueue;
    return t;
  }();
};

TEST(ProcessBarThread, RelaysProgressCommandsToTheDialogAndDropsTheRest) {
  smtest::CapturedLog log;
  BarQueues queues;
  auto& [controllerQueue, barQueue, transfer] = queues;
  nsSerimate::CProcessBarThread thread(u"ProcessBarThread");
  EXPECT_EQ(thread.Init(nullptr), -10003);
  // A refused Init leaves the thread in its first state, so the same object can be started
  // properly next.
  EXPECT_EQ(thread.GetStatus(), nsKelvUtilities::CThread::Created);
  ASSERT_EQ(thread.Init(&transfer), 0);
  // Enqueue takes over the element: the thread deletes it or passes it on, and the test must not
  // touch it again.
  barQueue.Enqueue(new nsSerimate::CCommandDataElement(u"ProcessBar_SetMarquee", u"1", 1));
  barQueue.Enqueue(new nsSerimate::CCommandDataElement(u"processbar_stepit", nullptr, 1));
  barQueue.Enqueue(new nsSerimate::CCommandDataElement(u"ProcessBar_SetValue", u"5", 1));
  std::vector<Command> relayed;
  std::vector<int> directions;
  ASSERT_TRUE(testkit::WaitUntil([&] {
    // Dequeue gives null when the queue is empty, which ends the loop. What it returns belongs to
    // the test, hence the delete. The cast holds because only command elements are put on this
    // queue.
    while (auto* e = static_cast<nsSerimate::CCommandDataElement*>(controllerQueue.Dequeue())) {
      relayed.emplace_back(Narrow(e->GetParam1Ptr()), e->GetParam2Ptr() ? Narrow(e->GetParam2Ptr()) : "");
      directions.push_back(e->GetDirection());
      delete e;
    }
    return relayed.size() >= 2;
  }));
  // SetMarquee was queued first, so by the time two others have arrived it has already been
  // dropped. The command's spelling is passed on unchanged, and only the direction turns from 1 to
  // 0.
  EXPECT_EQ(relayed, (std::vector<Command>{{"processbar_stepit", ""}, {"ProcessBar_SetValue", "5"}}));
  EXPECT_EQ(directions, (std::vector<int>{0, 0}));
  EXPECT_EQ(thread.Stop(INFINITE), 0);
  const std::string text = log.text();
  EXPECT_NE(text.rfind(">ProcessBarThread< stopped"), std::string::npos);
}

// Each thread class and the controller refuse a missing queue, element or command
// with -10003 and log the pointers they had.
TEST(ThreadArguments, MissingQueuesElementsAndCommandsAreLoggedWithTheirPointers) {
  smtest::CapturedLog log;
  // Left without queues, so each call below meets a null queue.
  nsSerimate::TransferData transfer;
  nsSerimate::CCommandDataElement element(u"ProcessBar_Reset", nullptr, 1);

  nsSerimate::CProcessBarThread bar(u"ProcessBarThread");
  // The thread was never given its transfer data, so the check has to come before any use of it.
  // The log shows the missing queue as zero.
  EXPECT_EQ(bar.SelfSendCommand(u"ProcessBar_Reset"), -10003);
  EXPECT_TRUE(log.Has("Can't send delegate to controller, NULL-Pointer detected: "
                      "m_pTransferData->pProcessBarQueue = >0x00000000<, pCommand = >0x"));
  EXPECT_EQ(bar.SendGuiEvent(nullptr), -10003);
  EXPECT_TRUE(log.Has("Can't send delegate to controller, NULL-Pointer detected: "
                      "m_pTransferData->pControllerQueue = >0x00000000<, pElem = >0x00000000<"));

  nsSerimate::CWorkingDeviceThread worker(u"WorkingDeviceThread");
  EXPECT_EQ(worker.Init(nullptr), -10003);
  EXPECT_EQ(worker.SendGuiEvent(u"ReturnCode", u"0"), -10003);
  EXPECT_TRUE(log.Has("Can't delegate to controller, pointer status: m_pTransferData->pControllerQueue = "
                      ">0x00000000<, pParam1 = >0x"));

  nsSerimate::CTavoBControllerThread thread(u"TavoBControllerThread");
  EXPECT_EQ(thread.Init(nullptr, &transfer), -10003);
  EXPECT_EQ(thread.SendCommandToThread(&element, nullptr), -10003);
  // A real address differs from run to run, so the line is checked in two pieces around it.
  EXPECT_TRUE(log.Has("Can't send message, NULL-Pointer detected: pElem = >0x"));
  EXPECT_TRUE(log.Has("<, pQueue = >0x00000000<"));

  CTavoBController controller;
  EXPECT_EQ(controller.Init(nullptr, &transfer), -10003);
  EXPECT_EQ(controller.SendControlEvent(nullptr, nullptr, 1), -10003);
  EXPECT_EQ(controller.SendControlEvent(u"Control_Button_ReadDeviceData", nullptr, 1), -10003);
  EXPECT_TRUE(log.Has("Can't send message to controller, NULL-Pointer detected: m_pControlThread = >0x00000000<, "
                      "pParam1 = >0x"));
  EXPECT_TRUE(log.Has("<, m_pTransferData->pControllerQueue = >0x00000000<"));
}

// The progress-bar thread puts a command of its own on its queue with direction 0;
// it then relays it like any other progress command.
TEST(ProcessBarThread, SelfSentCommandIsRelayedToTheController) {
  smtest::CapturedLog log;
  BarQueues queues;
  auto& [controllerQueue, barQueue, transfer] = queues;
  nsSerimate::CProcessBarThread thread(u"ProcessBarThread");
  ASSERT_EQ(thread.Init(&transfer), 0);
  // Refused although the queue exists, and nothing is queued, so the first element relayed below
  // is the StepIt.
  EXPECT_EQ(thread.SelfSendCommand(nullptr), -10003);
  EXPECT_TRUE(log.Has("m_pTransferData->pProcessBarQueue = >0x"));
  EXPECT_TRUE(log.Has("<, pCommand = >0x00000000<"));
  ASSERT_EQ(thread.SelfSendCommand(u"ProcessBar_StepIt"), 0);
  EXPECT_TRUE(log.Has("Send telegram (Command >ProcessBar_StepIt<, Param: ><) to Thread 'ProcessBar': >0x"));
  nsSerimate::CCommandDataElement* relayed = nullptr;
  ASSERT_TRUE(testkit::WaitUntil([&] {
    // Keeps the last result outside the lambda: the wait ends at the first element, which the
    // unique_ptr below then owns.
    relayed = static_cast<nsSerimate::CCommandDataElement*>(controllerQueue.Dequeue());
    return relayed != nullptr;
  }));
  std::unique_ptr<nsSerimate::CCommandDataElement> owned(relayed);
  EXPECT_EQ(Narrow(owned->GetParam1Ptr()), "ProcessBar_StepIt");
  EXPECT_EQ(owned->GetParam2Ptr(), nullptr);
  EXPECT_EQ(owned->GetDirection(), 0);
  EXPECT_EQ(thread.Stop(INFINITE), 0);
  thread.Exit();
}

}  // namespace
