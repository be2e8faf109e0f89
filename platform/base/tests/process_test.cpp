#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/process.h"

using namespace platform;

TEST(Process, ExitCodeAndArgumentsPassedVerbatim) {
  char dir[] = "/tmp/proc_testXXXXXX";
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
  EXPECT_EQ(p.exit_code(), STILL_ACTIVE);
  EXPECT_EQ(p.wait(10000), WAIT_OBJECT_0);
  EXPECT_EQ(p.exit_code(), 0u);
}

TEST(Process, NonZeroExitEnvironmentAndMissingProgram) {
  Process p;
  ProcessOptions o;
  o.environment["ORVANTA_TEST_CODE"] = "7";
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
  EXPECT_EQ(p.exit_code(), 128u + 9u);
  EXPECT_GT(current_process_id(), 0);
  EXPECT_NE(executable_path().find("platform_base_tests"), std::string::npos);
}
