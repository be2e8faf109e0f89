/*
 * Runs small system programs through Process to check arguments, output redirection, waiting, exit
 * codes, environment and termination, and then changes the priority of the test process itself. A
 * child is started, waited on and then asked for its exit code; one test also asks while the child
 * still runs.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process.h"

using namespace platform;

TEST(Process, ExitCodeAndArgumentsPassedVerbatim) {
  char dir[] = "/tmp/proc_testXXXXXX";
  // mkdtemp replaces the X characters in place, so the array must be writable, and it holds the
  // real name from here on.
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string out = std::string(dir) + "/out.txt";
  Process p;
  ProcessOptions o;
  o.stdout_path = out;
  // Text that a shell would interpret reaches the program unchanged.
  ASSERT_TRUE(p.start("/bin/echo", {"a b;", "$(id)", "*"}, o));
  EXPECT_EQ(p.wait(10000), WAIT_OBJECT_0);
  EXPECT_EQ(p.exit_code(), 0u);
  std::ifstream f(out);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(ss.str(), "a b; $(id) *\n");
  std::remove(out.c_str());
  rmdir(dir);
}

TEST(Process, WaitTimesOutThenSeesTheEnd) {
  Process p;
  ASSERT_TRUE(p.start("/bin/sleep", {"0.3"}));
  EXPECT_EQ(p.wait(10), WAIT_TIMEOUT);
  // A wait that timed out leaves the child running and the object usable: the code reads
  // STILL_ACTIVE until the second wait sees the end.
  EXPECT_EQ(p.exit_code(), STILL_ACTIVE);
  EXPECT_EQ(p.wait(10000), WAIT_OBJECT_0);
  EXPECT_EQ(p.exit_code(), 0u);
}

TEST(Process, NonZeroExitEnvironmentAndMissingProgram) {
  Process p;
  ProcessOptions o;
  o.environment["ORVANTA_TEST_CODE"] = "7";
  // The child shell expands the variable itself, so exit code 7 proves that the added entry
  // reached its environment.
  ASSERT_TRUE(p.start("/bin/sh", {"-c", "exit $ORVANTA_TEST_CODE"}, o));
  p.wait(INFINITE);
  EXPECT_EQ(p.exit_code(), 7u);

  Process missing;
  EXPECT_FALSE(missing.start("/no/such/program", {}));
  EXPECT_EQ(last_error(), ERROR_FILE_NOT_FOUND);
}

TEST(Process, TerminateAndOwnIdentity) {
  Process p;
  ASSERT_TRUE(p.start("/bin/sleep", {"30"}));
  EXPECT_TRUE(p.terminate(true));
  EXPECT_EQ(p.wait(10000), WAIT_OBJECT_0);
  // A child ended by a signal reports 128 plus the signal number; the forced end is SIGKILL, 9,
  // which gives 137.
  EXPECT_EQ(p.exit_code(), 128u + 9u);
  EXPECT_GT(current_process_id(), 0);
  EXPECT_NE(executable_path().find("platform_base_tests"), std::string::npos);
}

// Runs in a process of its own (one test a process): lowering the priority
// cannot be undone without the privilege.
TEST(Process, PriorityClassesBecomeNiceValuesThatLaterThreadsTakeOver) {
  // Cleared so that the check below cannot pass on a number left by an earlier failure.
  set_last_error(0);
  EXPECT_FALSE(set_priority_class(0x1234));
  EXPECT_EQ(last_error(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(set_priority_class(IDLE_PRIORITY_CLASS));
  EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), 19);
  // A raise needs the privilege: granted, the class is taken; refused, it says so.
  int want = 19;
  if (set_priority_class(HIGH_PRIORITY_CLASS))
    want = -10;
  else
    EXPECT_EQ(last_error(), ERROR_ACCESS_DENIED);
  int seen = 0;
  // On Linux a new thread inherits the nice value of the thread that creates it, so a fresh thread
  // shows what later ones get.
  std::thread([&] { seen = ::getpriority(PRIO_PROCESS, 0); }).join();
  EXPECT_EQ(seen, want);
}
