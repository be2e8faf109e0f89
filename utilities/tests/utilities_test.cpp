/*
 * Checks the parts of CUtilities that deal with shared state: the single instance, the last system
 * error, child processes and the internal lock. The error tests plant an error number, by a failed
 * open or directly, and then follow it through the returned code, the message text and the log
 * line. The process test runs real shell commands and ties exit codes and log counts to how each
 * start or wait ended. The last test forces exceptions and asks from another thread whether the
 * lock was released.
 */
#include "kelv/core/utilities.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>

#include <unistd.h>

#include "kelv_test_support.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/test_root.h"
#include "testkit/wait.h"

using namespace nsKelvUtilities;

TEST(CUtilities, SharedInstance) {
  kelvtest::CapturedLog log;
  EXPECT_EQ(CUtilities::DestroySingleton(), 0);  // none yet
  CUtilities* first = CUtilities::GetInstance();
  EXPECT_EQ(CUtilities::GetInstance(), first);
  // After this call first dangles and must not be used. The new pointer is not compared with it,
  // because the allocator may hand out the same address again.
  EXPECT_EQ(CUtilities::DestroySingleton(), 0);
  CUtilities* second = CUtilities::GetInstance();
  EXPECT_NE(second, nullptr);
  // Leaves no instance behind for tests that run later in the same process.
  EXPECT_EQ(CUtilities::DestroySingleton(), 0);
}

TEST(CUtilities, LastErrorCodeAfterAFailedOpen) {
  kelvtest::CapturedLog log;
  platform::TestRoot root;
  CUtilities utilities;
  std::string data;
  // The failed open is what sets the last error, so no call that could change it may come between
  // here and GetLastErrorCode.
  ASSERT_FALSE(platform::read_whole_file("C:\\missing.txt", &data));
  DWORD code = 0;
  EXPECT_EQ(utilities.GetLastErrorCode(u"X", code), 0);
  EXPECT_EQ(code, 2u);
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string function = "nsKelvUtilities::CUtilities::FormatMessageW";
  // The first 24 characters are skipped. Then come the level in 8 columns and the function name
  // padded to 60: this name has 43 characters, so 17 blanks follow. A name longer than 60 would
  // make the unsigned subtraction wrap around. The line carries FormatMessageW's name although the
  // test called GetLastErrorCode.
  EXPECT_EQ(lines[0].substr(24), "Info    " + function + std::string(60 - function.size(), ' ') +
                                     "Calling function >X<: >The system cannot find the file specified.<, "
                                     "Errorcode: >2<\r");
}

TEST(CUtilities, LastErrorTextAndFormatMessage) {
  kelvtest::CapturedLog log;
  CUtilities utilities;
  std::u16string text;
  DWORD code = 0;

  platform::set_last_error(5);
  // With false as second argument the text and code are still delivered, but nothing is logged.
  EXPECT_EQ(utilities.GetLastErrorText(u"X", false, text, code), 0);
  EXPECT_EQ(code, 5u);
  EXPECT_EQ(text, u"Access is denied.");
  EXPECT_TRUE(log.lines().empty());

  // A null name reads nothing.
  code = 77;
  // The 77 must survive both calls, which shows that a null name is refused before the code is
  // written.
  EXPECT_EQ(utilities.GetLastErrorText(nullptr, true, text, code), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(utilities.GetLastErrorCode(nullptr, code), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(code, 77u);

  // A number without text leaves the text, logs nothing and succeeds.
  text = u"unchanged";
  EXPECT_EQ(utilities.FormatMessageW(987654, std::u16string(u"X"), true, text), 0);
  EXPECT_EQ(text, u"unchanged");
  EXPECT_TRUE(log.lines().empty());

  // With an empty name the line has no "Calling function" part; the narrow form logs the same.
  std::string narrow;
  EXPECT_EQ(utilities.FormatMessageW(87, std::string(), true, narrow), 0);
  EXPECT_EQ(narrow, "The parameter is incorrect.");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find(" >The parameter is incorrect.<, Errorcode: >87<\r"), std::string::npos);

  // Set again so that the result does not depend on what the calls above left as last error.
  platform::set_last_error(2);
  std::int32_t signedCode = 0;
  EXPECT_EQ(utilities.GetLastError("Y", true, narrow, signedCode), 0);
  EXPECT_EQ(signedCode, 2);
  EXPECT_EQ(log.lines_with("Calling function >Y<: >The system cannot find the file specified.<").size(), 1u);
  EXPECT_EQ(utilities.GetLastError(static_cast<const char*>(nullptr), true, narrow, signedCode),
            KELV_INVALID_ARGUMENT);
}

TEST(CUtilities, ExecuteProcess) {
  kelvtest::CapturedLog log;
  CUtilities utilities;
  DWORD exitCode = 0;

  EXPECT_EQ(utilities.ExecuteProcess(u"", true, false, 1000, exitCode), KELV_INVALID_ARGUMENT);
  // The refused call still writes the exit code, a negative number stored in an unsigned type.
  EXPECT_EQ(exitCode, DWORD(-10002));

  // The program left running by the time-out waits for this file, and removes it
  // as it ends.
  const std::string release = ::testing::TempDir() + "execute-process-release-" + std::to_string(getpid());
  // The shell loop ends when the release file appears. Its removal of that file tells the test
  // that it got that far, and the process id in the name keeps parallel runs apart.
  const std::string waiter = "/bin/sh -c \"while [ ! -e '" + release + "' ]; do sleep 0.01; done; rm '" + release + "'\"";
  // In a time-out the result is the wait code 258 and the exit code is 259, the Windows value for
  // a process still active. If the start fails, the result is -1 and the exit code holds the error
  // number, here 2 for a file not found.
  struct Case {
    std::u16string commandLine;
    DWORD timeout;
    std::int32_t result;
    DWORD exitCode;
  } cases[] = {
      {u"/bin/sh -c \"exit 3\"", 30000, 0, 3},
      {u"sh -c \"exit 4\"", 30000, 0, 4},  // a bare name is found on PATH
      {std::u16string(waiter.begin(), waiter.end()), 0, 258, 259},  // left running
      {u"/no/such/program", 1000, -1, 2},
      {u"./sh -c true", 1000, -1, 2},      // never from the current folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.commandLine.begin(), c.commandLine.end()));
    EXPECT_EQ(utilities.ExecuteProcess(c.commandLine, true, false, c.timeout, exitCode), c.result);
    EXPECT_EQ(exitCode, c.exitCode);
  }
  // Releases the waiting shell once the loop is done. The temporary stream closes at once, and the
  // wait below keeps the test from leaving a process behind.
  ASSERT_TRUE(std::ofstream(release).good());
  EXPECT_TRUE(testkit::WaitUntil([&] { return !std::filesystem::exists(release); }));
  // The failed start: the error text (30), the wait line (20), the failed wait (50).
  auto failed = log.lines_with("0x00000000<");
  // Two starts fail and each logs a wait line and a failed wait with a null handle, which makes
  // four. Their error texts are counted separately below.
  ASSERT_EQ(failed.size(), 4u);
  EXPECT_NE(failed[0].find("Debug   "), std::string::npos);
  EXPECT_NE(failed[1].find("Error   "), std::string::npos);
  EXPECT_EQ(log.lines_with("Calling function >nsKelvUtilities::CUtilities::ExecuteProcess<").size(), 2u);
  EXPECT_EQ(log.lines_with("WaitForSingleObject for process timed out").size(), 1u);

  // With both flags an exit code of 0 is replaced by the last error.
  platform::set_last_error(0);
  // The last error was cleared first, because with both flags set a number left by the failed
  // starts could show up as the exit code.
  EXPECT_EQ(utilities.ExecuteProcess(u"/bin/true", true, true, 30000, exitCode), 0);
  EXPECT_EQ(exitCode, 0u);
}

namespace {
// The utilities object with its lock in reach, to see whether another thread can take it.
class LockProbe : public CUtilities {
 public:
  // The attempt runs on another thread because a recursive lock would let its owner in again and
  // hide that it is still held. TryEnter returns at once if the lock is taken, so the test can't
  // hang here, and Leave runs on the thread that entered.
  bool FreeForOtherThreads() {
    return std::async(std::launch::async, [this] {
             if (!m_pCriticalSection->TryEnter()) return false;
             m_pCriticalSection->Leave();
             return true;
           }).get();
  }
};
}  // namespace

TEST(CUtilities, ExceptionLeavesTheLockFreeAndIsLoggedOnce) {
  kelvtest::CapturedLog log;
  LockProbe u;
  // Each call gets past the first argument checks and fails inside the operation, so the exception
  // has to unwind through the code that holds the lock.
  struct Case {
    const char* operation;
    std::function<void()> call;
  } cases[] = {
      {"GetField", [&] { u.GetField(u"|", -1, u"a|b"); }},
      {"ReplaceString", [&] {
         char* out = nullptr;
         u.ReplaceString("aaaa", "a", "b", 9, 12, &out);  // the range starts beyond the end
       }},
      {"Split", [&] {
         std::deque<char*> pieces;
         u.Split("   ", ',', pieces);
       }},
  };
  for (const auto& c : cases) {
    const std::string function = std::string("nsKelvUtilities::CUtilities::") + c.operation;
    c.call();
    // The log keeps the lines of earlier cases, so they are filtered by function name. The match
    // is on part of a line: a case whose name begins with that of another would be counted for
    // both.
    auto lines = log.lines_with(function);
    ASSERT_EQ(lines.size(), 1u) << c.operation;
    EXPECT_EQ(lines[0].substr(24), "Error   " + function + std::string(60 - function.size(), ' ') + "Exception\r");
    // Asked after each case, so that a lock left held is reported for the operation that caused
    // it.
    EXPECT_TRUE(u.FreeForOtherThreads()) << c.operation;
  }
}
