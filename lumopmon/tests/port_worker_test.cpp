// The port worker's end: a stop wakes a waiting worker at once, and a worker that
// does not end in time is left running with its port object kept.
#include <chrono>
#include <filesystem>

#include "tests/port_job_fixture.h"

using namespace lumopmon_test;

namespace {

TEST_F(PortTest, StopWakesAnIdleWorkerAndEndsItsLog) {
  // No clean-up time: the worker waits without limit until its call event.
  setting("PortLogLevel", "3");
  struct Row {
    const char* how;
    void (*end)(HANDLE);
  } rows[] = {
      {"ClosePort", [](HANDLE h) { EXPECT_TRUE(LumoPortMonitor::ClosePort(h)); }},
      {"module unload", [](HANDLE) { LumoPortMonitor::DeleteAllMonitors(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    HANDLE h = open(u"IDLE");
    std::string path = LumoPortMonitor::ConvertPortHandle(h)->portLog()->filePath();
    // The stop wakes the worker: it ends inside the stop's wait, which would
    // otherwise run out and say "did not stop" in the log.
    row.end(h);
    EXPECT_EQ(LumoPortMonitor::ConvertPortHandle(h), nullptr);
    // The port and its log are gone only after the worker and the log ended.
    std::string log = spooler_test::read_file(platform::to_native_path(path));
    EXPECT_NE(log.find("Worker thread starting ... no automatic clean-up"), std::string::npos) << log;
    std::size_t stopped = log.find("Worker thread stopped...");
    EXPECT_NE(stopped, std::string::npos) << log;
    EXPECT_NE(log.find("--- LogThread terminated...", stopped), std::string::npos) << log;
    EXPECT_EQ(log.find("did not stop"), std::string::npos) << log;
    std::filesystem::remove(platform::to_native_path(path));
  }
}

TEST_F(PortJob, WorkerThatDoesNotEndIsLeftWithItsPort) {
  holdWorkerInADialog();
  LumoPortMonitor* stuck = port();
  stuck->setStopWait(100);
  LumoPortMonitor::DeleteAllMonitors();
  EXPECT_EQ(LumoPortMonitor::ConvertPortHandle(port_), nullptr);  // out of the list
  // Still there: its log goes on and names the left worker.
  EXPECT_NE(logOnceItHolds(stuck->portLog(), "Worker thread did not stop within 100 ms - left running"), "");
  EXPECT_NE(logOnceItHolds(moduleLog(), "did not end - port object left"), "");

  // Once the dialog is answered the worker finishes its job and ends.
  EXPECT_FALSE(letGo());
  EXPECT_TRUE(stuck->stop());
  delete stuck;
}

}  // namespace
