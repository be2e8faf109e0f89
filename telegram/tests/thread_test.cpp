// The thread base: exit codes and states, names, the debugger output and log
// entries, cooperative stop, and the crash log for an exception and a fatal signal.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "testkit/clock.h"
#include "testkit/wait.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/test_root.h"
#include "platform/text.h"
#include "tavo_error_log.h"
#include "tavo_tel_mgr.h"
#include "tavo_tel_queue.h"
#include "tavo_thread.h"
#include "text_match.h"

namespace {

// The result of the read is ignored, so a failed read shows only in the text the caller compares.
std::string ReadFile(const std::string& path) {
  std::string out;
  platform::read_whole_file(path, &out);
  return out;
}

// The log folder D:\logs holds the error log and the crash log.
class ThreadTest : public ::testing::Test {
 protected:
  // root_ is a member, so it exists before this body runs and outlives the destructor's body. The
  // registry value and the folder must be in place before a test opens a log, since the tests look
  // for the files in D:\logs.
  ThreadTest() {
    platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Tracedir", "LumoPrinterDriver", "D:\\logs");
    platform::create_directories("D:\\logs");
    TavoTelMgrInit();
  }
  ~ThreadTest() override { TavoTelMgrExit(); }

  platform::TestRoot root_;
};

class Returns : public CThread {
 public:
  explicit Returns(DWORD rc) : rc_(rc) {}
  DWORD Run() override { return rc_; }

 private:
  DWORD rc_;
};

TEST_F(ThreadTest, ExitCodeStatesAndName) {
  platform::ScopedDebugCapture debug;
  Returns thread(5);
  EXPECT_EQ(thread.GetState(), TAVO_THREAD_NOT_STARTED);
  ASSERT_NE(thread.Start("Recv"), nullptr);
  // The name includes the thread id, so it is complete only after Start.
  EXPECT_EQ(thread.GetName(), platform::format("Recv, ID=0x%X", thread.GetThreadId()));
  ASSERT_EQ(thread.WaitForEnd(10000), 0);
  EXPECT_EQ(thread.StopEvent().Wait(0), 0);
  EXPECT_EQ(thread.WaitForEnd(0), 0);  // not refreshed yet: the stop event answers
  // The stop event is signalled before the thread has fully ended, so the state is polled. Once
  // QueryState has seen the end, WaitForEnd answers -1 instead of 0.
  EXPECT_TRUE(testkit::WaitUntil([&] { return thread.QueryState() == TAVO_THREAD_ENDED; }));
  EXPECT_EQ(thread.WaitForEnd(0), -1);
  EXPECT_EQ(thread.GetExitCode(), 5u);
  EXPECT_NE(debug.text().find(thread.GetName() + ": Run() started\n"), std::string::npos);
  EXPECT_NE(debug.text().find(thread.GetName() + ": Run() finished, rc=0x5\n"), std::string::npos);
}

TEST_F(ThreadTest, StartedAndStoppedEntriesFollowTheThreshold) {
  struct Case {
    int level;
    bool inLog;
  };
  // Both rounds share one log file. NORMAL goes first, so its check for missing entries cannot
  // meet entries of the DEBUG round.
  for (Case c : {Case{TAVO_LOG_NORMAL, false}, Case{TAVO_LOG_DEBUG, true}}) {
    ASSERT_TRUE(TavoLogOpen("T", c.level, true, false, "LOG"));
    platform::ScopedDebugCapture debug;
    std::string name;
    {
      // The inner block destroys the thread before the log is read, so its stop entry is written
      // by then; the name is copied out for the same reason.
      Returns thread(0);
      ASSERT_NE(thread.Start("Alive"), nullptr);
      thread.WaitForEnd(10000);
      name = thread.GetName();
    }
    std::string log = ReadFile("D:\\logs\\T.log");
    EXPECT_EQ(log.find("Thread started: " + name + ";") != std::string::npos, c.inLog) << c.level;
    EXPECT_EQ(log.find("Thread stopped: " + name + ";") != std::string::npos, c.inLog) << c.level;
    EXPECT_EQ(debug.text().find("Thread started: " + name) != std::string::npos, c.inLog) << c.level;
    // Unlike the start message, the stop message reaches the debugger output at both levels.
    EXPECT_NE(debug.text().find("Thread stopped: " + name), std::string::npos) << c.level;
  }
}

// Reads a telegram queue until asked to stop.
class QueueReader : public CThread {
 public:
  QueueReader() : queue_("AliveQueue(PRN1)") {}
  // Run blocks in Get without a time limit, so a stop request must also put something in the queue
  // to wake it.
  void TerminateRequestPoster() override {
    ++posts;
    queue_.PutMarker();
  }
  DWORD Run() override {
    for (;;) {
      CTavoTel* tel = queue_.Get(INFINITE);
      if (!tel) return 1;
      // A marker ends the loop only once termination is requested, so the request must be set
      // before the marker is posted; otherwise the reader would take the marker and block again.
      // Markers are not freed here, other telegrams are.
      if (queue_.IsMarkerTel(tel) && IsTerminationRequested()) return 0;
      if (!queue_.IsMarkerTel(tel)) FreeTel(tel);
    }
  }
  std::atomic<int> posts{0};

 private:
  // Run uses this member, which is destroyed before the CThread base, so the thread must have
  // ended before the reader goes out of scope.
  CTavoTelQueue queue_;
};

TEST_F(ThreadTest, StopWakesAQueueReaderAndKillJoinsIt) {
  QueueReader reader;
  ASSERT_NE(reader.Start("AliveThread(PRN1)"), nullptr);
  EXPECT_EQ(reader.WaitForEnd(20), 1);  // still waiting on its queue
  EXPECT_EQ(reader.Stop(10000), 0);
  EXPECT_EQ(reader.posts.load(), 1);
  EXPECT_TRUE(reader.IsTerminationRequested());
  // Exit code 0 shows that Run left through the marker; a null telegram would have given 1.
  EXPECT_EQ(reader.GetExitCode(), 0u);

  QueueReader second;
  ASSERT_NE(second.Start("AliveThread(PRN2)"), nullptr);
  second.Kill();  // asks it to stop and joins: the thread has ended afterwards
  EXPECT_EQ(second.QueryState(), TAVO_THREAD_ENDED);
  EXPECT_EQ(second.GetExitCode(), 0u);
}

// Throws out of Run.
class Thrower : public CThread {
 public:
  explicit Thrower(bool capture) : CThread(capture) {}
  DWORD Run() override { throw std::runtime_error("broken"); }
  void CloseIo() override { ++closeIoCalls; }
  std::atomic<int> closeIoCalls{0};
};

TEST_F(ThreadTest, AnExceptionOutOfRunIsLoggedAndTheProcessGoesOn) {
  // The fixed clock makes the whole log line predictable: the 42 milliseconds appear as "::042".
  testkit::TestClock clock(testkit::Time(2024, 3, 5, 14, 7, 9, 42));

  Thrower thread(true);
  ASSERT_NE(thread.Start("Recv"), nullptr);
  ASSERT_EQ(thread.WaitForEnd(10000), 0);
  thread.Kill();  // joins; the thread has ended
  EXPECT_EQ(thread.GetExitCode(), TAVO_THREAD_CRASH_EXIT_CODE);
  EXPECT_EQ(thread.closeIoCalls.load(), 1);
  // Comparing the whole file also proves that one crash writes exactly one line.
  EXPECT_EQ(ReadFile("D:\\logs\\pelktavoerrexcept.log"),
            "05.03.2024  14:07:09::042 Fatal Error in (" + thread.GetName() +
                ")Code = e06d7363, Address = 00000000\r\n");

  // Without crash capture the thread still ends in order, and nothing is logged.
  Thrower quiet(false);
  ASSERT_NE(quiet.Start("Usb"), nullptr);
  ASSERT_EQ(quiet.WaitForEnd(10000), 0);
  quiet.Kill();
  EXPECT_EQ(quiet.GetExitCode(), TAVO_THREAD_CRASH_EXIT_CODE);
  EXPECT_EQ(quiet.closeIoCalls.load(), 1);
  // The file still holds the first thread's line, so the check looks for the second thread's name.
  EXPECT_EQ(ReadFile("D:\\logs\\pelktavoerrexcept.log").find("Usb"), std::string::npos);
}

TEST(ThreadCrashText, ExceptionCodesAndAccess) {
  struct Case {
    TavoExceptionInfo info;
    const char* text;
  };
  // Addresses are padded to 8 digits but not cut, as the 12-digit one shows. For an access
  // violation the third field selects read (0) or write (1) and the fourth is the address tried. A
  // code without a known name ends after the address.
  const Case cases[] = {
      {{0xC0000005, 0x401A2B, 0, 0x10}, "Code = c0000005, Address = 00401A2B, EXCEPTION_ACCESS_VIOLATION: attempt to read data at address 10"},
      {{0xC0000005, 0x401A2B, 1, 0xdeadbeef}, "Code = c0000005, Address = 00401A2B, EXCEPTION_ACCESS_VIOLATION: attempt to write data at address deadbeef"},
      {{0xC0000094, 0x7FF612345678, 0, 0}, "Code = c0000094, Address = 7FF612345678, EXCEPTION_INT_DIVIDE_BY_ZERO"},
      {{0xC00000FD, 0x1, 0, 0}, "Code = c00000fd, Address = 00000001, EXCEPTION_STACK_OVERFLOW"},
      {{0x80000002, 0x1, 0, 0}, "Code = 80000002, Address = 00000001, EXCEPTION_DATATYPE_MISALIGNMENT"},
      {{0xE06D7363, 0, 0, 0}, "Code = e06d7363, Address = 00000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(CThread::DescribeException(c.info), c.text);
}

// Reads address 0x10.
// Runs until its gate opens.
class Gated : public CThread {
 public:
  DWORD Run() override {
    gate.wait(INFINITE);
    return 7;
  }
  platform::Event gate{true, false};
};

TEST_F(ThreadTest, AThreadStartedAgainIsWaitedForAnew) {
  Gated thread;
  thread.gate.set();
  ASSERT_NE(thread.Start("Recv"), nullptr);
  ASSERT_EQ(thread.WaitForEnd(10000), 0);
  thread.Kill();
  ASSERT_EQ(thread.QueryState(), TAVO_THREAD_ENDED);
  // Closes the gate so that the second run stays inside Run while its state is checked.
  thread.gate.reset();
  ASSERT_NE(thread.Start("Recv"), nullptr);
  EXPECT_EQ(thread.GetName(), platform::format("Recv, ID=0x%X", thread.GetThreadId()));
  // The stop event of the first run does not answer for the second.
  EXPECT_EQ(thread.WaitForEnd(0), 1);
  EXPECT_EQ(thread.GetExitCode(), STILL_ACTIVE);
  thread.gate.set();
  EXPECT_EQ(thread.WaitForEnd(10000), 0);
  EXPECT_EQ(thread.GetExitCode(), 7u);
  // Joins before the gate is destroyed, as Run waits on it.
  thread.Kill();
}

class BadReader : public CThread {
 public:
  DWORD Run() override {
    // The address comes through a volatile, so the compiler cannot see (and warn
    // about) the bad read it is meant to be.
    volatile std::uintptr_t address = 0x10;
    volatile int* p = reinterpret_cast<volatile int*>(address);
    return static_cast<DWORD>(*p);
  }
};

TEST_F(ThreadTest, AFatalSignalWritesTheCrashLineAndEndsTheProcess) {
  // The fast style forks without starting the test program anew, so the child works in this
  // fixture's root and the parent can read the crash log it leaves.
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string crashLog = "D:\\logs\\pelktavoerrexcept.log";
  // The empty pattern accepts any error output; the log line below is the real check. Reaching
  // _Exit(0) would fail the test, because an exit code of 0 does not count as a death.
  EXPECT_DEATH(
      {
        BadReader thread;
        thread.Start("Recv");
        thread.WaitForEnd(10000);
        std::_Exit(0);  // not reached: the process ends with the signal
      },
      "");
  std::string line = ReadFile(crashLog);
  EXPECT_TRUE(TextMatches(line,
                          "##.##.####  ##:##:##::### Fatal Error in (Recv, ID=0x*)Code = c0000005, Address = ????????*"
                          ", EXCEPTION_ACCESS_VIOLATION: attempt to read data at address 10\r\n"))
      << line;
}

}  // namespace
