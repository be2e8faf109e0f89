/*
 * Drives CThread through its life with a small worker whose loop the tests steer from outside by
 * atomic flags. The tests follow the status from Created through Running to Finished, and to
 * Invalid after a failed restart, and check which code each call answers in each state. A request
 * to stop is cooperative: Run has to notice it and return, so tests either wait in Stop or poll
 * the status before checking what a finished thread answers.
 */
#include "kelv/sync/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "kelv_test_support.h"

using namespace nsKelvUtilities;

namespace {

// Loops until asked to stop, unless `ignoreStop` keeps it running until released.
class Worker : public CThread {
 public:
  using CThread::CThread;
  // The flags are atomic because the test thread writes them while Run reads them.
  std::atomic<bool> ignoreStop{false};
  std::atomic<bool> release{false};
  std::atomic<bool> throwInRun{false};
  std::atomic<int> loops{0};
  // Not atomic, so it may be changed only before Start. A value other than 0 shows that the exit
  // code really comes from Run.
  DWORD exitCode = 7;

  DWORD Run() override {
    if (throwInRun) throw std::runtime_error("run failed");
    // The condition is evaluated again on each pass, so setting release ends a worker that ignores
    // stop requests.
    while (ignoreStop ? !release.load() : !IsStopRequested()) {
      ++loops;
      // Waiting on the stop event instead of sleeping lets a stop request cut the pause short.
      GetStopEvent().wait(5);
    }
    return exitCode;
  }
};

}  // namespace

TEST(CThread, StartStopAndExitCode) {
  kelvtest::CapturedLog log;
  Worker worker(u"device");
  EXPECT_EQ(worker.GetStatus(), CThread::Created);
  ASSERT_NE(worker.Start(), nullptr);
  EXPECT_EQ(worker.GetStatus(), CThread::Running);
  // Run tests its condition before the first pass, so a Stop sent too early could end it with
  // loops still at 0.
  EXPECT_TRUE(kelvtest::WaitUntil([&] { return worker.loops > 0; }));
  EXPECT_EQ(worker.Stop(INFINITE), 0);
  EXPECT_EQ(worker.GetStatus(), CThread::Finished);
  EXPECT_EQ(worker.GetExitCode(), 7u);
  // The handles are closed: the object is not started again.
  EXPECT_EQ(worker.Start(), nullptr);
  EXPECT_EQ(worker.GetStatus(), CThread::Invalid);
  // The failed restart was given no name and is logged under the placeholder, not under "device".
  EXPECT_EQ(log.lines_with("Could not create Thread >*** no name ***<, Error: >6<").size(), 1u);
  EXPECT_TRUE(worker.IsStopRequested());
  auto started = log.lines_with("Thread >device< with ID >0x");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_NE(started[0].find("< started"), std::string::npos);
  EXPECT_NE(started[0].find("Debug   nsKelvUtilities::CThread::Start"), std::string::npos);
}

TEST(CThread, UnnamedThreadGetsTheNoNameName) {
  kelvtest::CapturedLog log;
  Worker worker;
  ASSERT_NE(worker.Start(), nullptr);
  EXPECT_EQ(std::u16string(worker.GetName()), u"*** no name ***");
  EXPECT_EQ(log.lines_with("Thread >*** no name ***< with ID").size(), 1u);
  // The thread has to end before the worker leaves scope, because Run uses members of Worker that
  // are destroyed before the CThread base.
  worker.Stop(INFINITE);

  Worker named;
  named.Start(u"given");
  EXPECT_EQ(std::u16string(named.GetName()), u"given");
  named.Stop(INFINITE);
}

TEST(CThread, StopTimesOutOnAThreadThatDoesNotEnd) {
  kelvtest::CapturedLog log;
  Worker worker(u"slow");
  worker.ignoreStop = true;
  ASSERT_NE(worker.Start(), nullptr);
  // 258 is the Windows wait result for a time-out. The request stays set and the thread keeps
  // running, so a caller may wait again later.
  EXPECT_EQ(worker.Stop(20), 258);
  EXPECT_TRUE(worker.IsStopRequested());
  EXPECT_EQ(worker.GetStatus(), CThread::Running);
  // Without this the endless wait at the end of the test would never return.
  worker.release = true;
  // Finished is seen without WaitForExit once Run has returned.
  EXPECT_TRUE(kelvtest::WaitUntil([&] { return worker.GetStatus() == CThread::Finished; }));
  EXPECT_EQ(worker.WaitForExit(INFINITE), 0);
}

TEST(CThread, SuspendAndResumeAnswerByStatus) {
  kelvtest::CapturedLog log;
  Worker worker(u"w");
  // Each answer names the state that prevented the call: 1 and 2 before the start, 3 for resuming
  // a running thread, 4 and 5 after the end.
  EXPECT_EQ(worker.Suspend(), 1);
  EXPECT_EQ(worker.Resume(), 2);
  EXPECT_EQ(worker.SetPriority(CThread::kPriorityHighest), KELV_NULL_ARGUMENT);
  worker.Start();
  EXPECT_EQ(worker.Resume(), 3);
  EXPECT_EQ(worker.Suspend(), -1);  // not offered: a thread is never halted from outside
  EXPECT_GE(worker.SetPriority(CThread::kPriorityBelowNormal), 0);
  worker.RequestStop();
  // RequestStop does not wait. Until the status is Finished, Suspend could still give the answer
  // for a running thread.
  EXPECT_TRUE(kelvtest::WaitUntil([&] { return worker.GetStatus() == CThread::Finished; }));
  EXPECT_EQ(worker.Suspend(), 4);
  EXPECT_EQ(worker.Resume(), 5);
  EXPECT_EQ(worker.WaitForExit(INFINITE), 0);
}

TEST(CThread, ExceptionInRunStillFinishesTheThread) {
  kelvtest::CapturedLog log;
  Worker worker(u"thrower");
  worker.throwInRun = true;
  worker.Start();
  EXPECT_EQ(worker.Stop(INFINITE), 0);
  // An exception leaving a thread function would end the process, so CThread catches it, logs one
  // line and stores this code in place of Run's return value. Stop still reports success.
  EXPECT_EQ(worker.GetExitCode(), DWORD(KELV_EXCEPTION));
  EXPECT_EQ(log.lines_with("nsKelvUtilities::CThread::Execute").size(), 1u);
}

TEST(CThread, StopAndTerminateOfAThreadThatNeverRan) {
  kelvtest::CapturedLog log;
  Worker worker(u"idle");
  EXPECT_EQ(worker.Stop(INFINITE), KELV_NULL_ARGUMENT);  // returns, nothing to wait for
  worker.StopAndTerminate();
  EXPECT_TRUE(worker.IsStopRequested());
  // The exit code is -1 seen as an unsigned 32-bit number, set although no thread ever ran.
  EXPECT_EQ(worker.GetExitCode(), 0xFFFFFFFFu);
  EXPECT_EQ(std::u16string(CThread::GetStatusName(9)), u"not defined !");
}
