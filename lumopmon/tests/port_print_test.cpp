// Whole jobs through the port's entries, with the connection at the fake server
// and its printer model: a good label and what the port keeps for the next job,
// jobs given up at their start with their statistics and hold, and the idle
// clean-up of an open connection.
#include <algorithm>
#include <filesystem>
#include <atomic>
#include <thread>

#include "device/job_progress_store.h"
#include "platform/apartment.h"
#include "platform/clock.h"
#include "settings/monitor_paths.h"
#include "tests/port_job_fixture.h"
#include "tests/printer_model.h"

using namespace lumopmon_test;

namespace {

// One label of three lines, two copies, on 1212 x 909 master units.
std::string labelMarkup() {
  std::string markup = "<document masterunit=\"606\">\n<printhead res=\"80\" dpi=\"202\"/>\n<copies value=\"2\"/>\n"
                       "<paper width=\"1212\" length=\"909\"/>\n<page>\n";
  markup += blockLine(51) + "\n" + blockLine(51, "0f") + "\n<ymabs value=\"60\"/>" + blockLine(51, "a5") + "\n";
  return markup + "</page>\n</document>\n";
}

class PortPrint : public PortJob {
 protected:
  void SetUp() override {
    platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    PortJob::SetUp();
    setting("DeviceOpenDelay", "10");
    setting("DeviceOpenTimeout", "50");
    setting("WriteStatistics", "1");
    model_.serve(table_);
    server_ = std::make_unique<FakeServerRegistration<FakeMainServer>>(CLSID_TavoDriverCommunication, &table_);
  }
  void TearDown() override {
    LumoPortMonitor::DeleteAllMonitors();  // their connections close at the server
    server_.reset();
    table_.responder = nullptr;
    PortJob::TearDown();
    platform::CoUninitialize();
  }
  // Starts a job, writes the markup in pieces of `piece` bytes, ends the job;
  // false when a piece was refused.
  bool printJob(const std::string& markup, std::size_t piece) {
    EXPECT_TRUE(startDoc());
    bool accepted = true;
    for (std::size_t at = 0; at < markup.size() && accepted; at += piece) {
      DWORD written = 0;
      std::string chunk = markup.substr(at, piece);
      accepted = write(chunk, &written);
      if (accepted) {
        EXPECT_EQ(written, chunk.size()) << at;
      }
    }
    EXPECT_TRUE(LumoPortMonitor::EndDocPort(port_));
    return accepted;
  }
  long statistic(const char* key) {
    return platform::profile_get_int(GetLogFolder() + "\\LUMOTEST.txt", "PRINTJOBS", key, 0);
  }

  ServerTable table_;
  PrinterModel model_;
  std::unique_ptr<FakeServerRegistration<FakeMainServer>> server_;
};

TEST_F(PortPrint, GoodLabelReachesThePrinterAndThePortKeepsItsConnection) {
  setting("PortLogLevel", "3");
  ASSERT_TRUE(printJob(labelMarkup(), 4096));
  const std::vector<std::string> pages = {"GLC6=00 00 00 26", "EV18", "EV18", "EV18", "PL03?", "XL06",
                                          "PL03?", "XL06", "GLC6=00 00 00 3C", "XL05", "Close"};
  std::vector<std::string> first = {"Open", "PL03?", "XL04?", "WT0C?", "GLC6?", "GW9B?", "GW7F?", "EL10?", "GW9B?"};
  first.insert(first.end(), pages.begin(), pages.end());
  EXPECT_EQ(requestTrace(table_), first);

  // Neither held nor restarted; the statistics count one good job.
  auto status = printer_->status(jobId_);
  ASSERT_TRUE(status);
  EXPECT_FALSE(*status & (JOB_STATUS_ERROR | JOB_STATUS_RESTART | JOB_STATUS_DELETING));
  EXPECT_FALSE(printerPaused());
  EXPECT_EQ(port()->getLastPrintError(), 0u);
  EXPECT_NE(port()->device(), nullptr);
  EXPECT_EQ(statistic("countStart"), 1);
  EXPECT_EQ(statistic("countSuccess"), 1);
  EXPECT_EQ(statistic("countFinish"), 1);
  EXPECT_EQ(statistic("countFail"), 0);
  EXPECT_EQ(statistic("messageId"), 0);
  EXPECT_NE(spooler_test::read_file(platform::to_native_path(GetLogFolder() + "\\LUMOTEST.txt")).find("messageText= \r\n"),
            std::string::npos);

  // The next job, in pieces of 7 bytes, re-uses the connection: the version and
  // the printhead are known, and the page count goes on for the same printer, so
  // its first page clears the pixel memory.
  table_.calls.clear();
  ASSERT_TRUE(printJob(labelMarkup(), 7));
  std::vector<std::string> second = {"Open", "PL03?", "XL04?", "GLC6?", "GW9B?", "GW9B?", "XL07"};
  second.insert(second.end(), pages.begin(), pages.end());
  EXPECT_EQ(requestTrace(table_), second);
  EXPECT_EQ(statistic("countSuccess"), 2);
  EXPECT_NE(logOnceItHolds(port()->portLog(), "Re-use of connection object ..."), "");
}

// A job whose markup ends inside its document still holds the printer reserved
// at its end: the end says so and releases it.
TEST_F(PortPrint, JobEndingInsideItsDocumentReleasesThePrinter) {
  ASSERT_TRUE(printJob("<document masterunit=\"606\">\n<printhead res=\"80\" dpi=\"202\"/>\n", 4096));
  const std::vector<std::string> trace = requestTrace(table_);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "XL04?"), 1);
  EXPECT_EQ(trace.back(), "XL05");
  EXPECT_NE(logOnceItHolds(port()->portLog(), "printer not released - why?!"), "");
  EXPECT_EQ(port()->device()->lockHandle(), 0u);
}

TEST_F(PortPrint, JobGivenUpAtItsStart) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  struct Row {
    const char* what;
    unsigned request;
    ReplyAnswer answer;
    unsigned reason;
    bool paused;
    bool restarted;
    const char16_t* text;
    std::uint64_t waited;  // before the restart
  } rows[] = {
      // Kept for the printer's return: restarted once AutoRetryTime has passed,
      // once for the run although both the handler and the write hold it.
      {"status time-out", 0x3203, failure(104), 114, false, true, u"Printer busy", 10000},
      {"reserve refused", 0xA204, valueL(0xA204, 0), 115, true, true, u"Printer reserved", 0},
  };
  long started = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(platform::SetPrinterW(printer_->h, 0, nullptr, PRINTER_CONTROL_RESUME));
    model_.script[row.request] = {row.answer};
    const std::uint64_t before = clock.slept_ms();
    EXPECT_FALSE(printJob(labelMarkup(), 4096));
    EXPECT_EQ(clock.slept_ms() - before, row.waited);
    // The write's own cancel (120) after the handler's keeps the first reason.
    EXPECT_EQ(port()->getLastPrintError(), row.reason);
    EXPECT_EQ(statusText(), row.text);
    // Its own failure counted twice at the start: once started, once failed.
    started += 2;
    EXPECT_EQ(statistic("countStart"), started);
    EXPECT_EQ(statistic("countFail"), started / 2);
    EXPECT_EQ(statistic("countFinish"), started / 2);
    EXPECT_EQ(statistic("countSuccess"), 0);
    EXPECT_EQ(statistic("messageId"), static_cast<long>(row.reason));
    auto status = printer_->status(jobId_);
    ASSERT_TRUE(status);
    EXPECT_TRUE(*status & JOB_STATUS_ERROR);
    EXPECT_EQ((*status & JOB_STATUS_RESTART) != 0, row.restarted);
    EXPECT_EQ(printerPaused(), row.paused);
    // A job that held an error leaves neither connection nor handler behind.
    EXPECT_EQ(port()->device(), nullptr);
    EXPECT_EQ(requestTrace(table_).back(), "Close");
  }
}

// A job printed again after its last pass on the port did not end cleanly says
// whether a label of that pass may have printed: so once the pass's print request
// was about to go out, not before. The same holds after a kill, as the record is
// kept outside the process.
TEST_F(PortPrint, AJobPrintedAgainSaysWhetherItsLabelMayHavePrinted) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  struct Row {
    const char* what;
    unsigned request;
    ReplyAnswer answer;
    const char16_t* text;
  } rows[] = {
      {"refused before its print request", 0xA204, valueL(0xA204, 0),
       u"printed again from its start: its label had not yet printed"},
      {"failed at its print request", 0xA206, nack(5, 0xA206, 0),
       u"printed again from its start: its label may have printed already (its print request had gone out)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(platform::SetPrinterW(printer_->h, 0, nullptr, PRINTER_CONTROL_RESUME));
    model_.script[row.request] = {row.answer};
    EXPECT_FALSE(printJob(labelMarkup(), 4096));
    EXPECT_NE(statusText().rfind(u"printed again", 0), 0u);
    // The spooler's next pass of the job prints it, and its status tells.
    ASSERT_TRUE(platform::SetPrinterW(printer_->h, 0, nullptr, PRINTER_CONTROL_RESUME));
    ASSERT_TRUE(printJob(labelMarkup(), 4096));
    EXPECT_EQ(statusText(), row.text);
    // A pass that ended cleanly leaves nothing to tell the next start.
    EXPECT_EQ(recordedJobProgress(u"LUMOTEST", jobId_), JobProgress::kNone);
  }
}

TEST_F(PortPrint, IdleCleanUpClosesAnOpenConnectionUnlessSwitchedOff) {
  setting("PortLogLevel", "3");
  struct Row {
    const char* seconds;
    const char16_t* port;
    bool closes;
  } rows[] = {{"0", u"NEVER", false}, {"1", u"IDLE\u00C4\u20AC", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seconds);
    setting("CleanUpAfterSeconds", row.seconds);  // read when the worker starts
    HANDLE h = open(row.port);
    auto* idle = LumoPortMonitor::ConvertPortHandle(h);
    // A job that ends without its document end leaves the connection open.
    std::u16string printer = u"P1";
    std::string markup = "<document masterunit=\"606\">";
    DWORD written = 0;
    ASSERT_TRUE(LumoPortMonitor::StartDocPort(h, printer.data(), jobId_, 1, nullptr));
    ASSERT_TRUE(LumoPortMonitor::WritePort(h, reinterpret_cast<LPBYTE>(markup.data()),
                                           static_cast<DWORD>(markup.size()), &written));
    ASSERT_TRUE(LumoPortMonitor::EndDocPort(h));
    ASSERT_NE(idle->device(), nullptr);
    EXPECT_TRUE(idle->device()->isOpen());
    table_.calls.clear();
    idle->ageLastActivity(100);
    EXPECT_EQ(spooler_test::wait_until([&] { return idle->device() == nullptr; }, row.closes ? 20000 : 2500),
              row.closes);
    EXPECT_EQ(table_.callsOf("Close").size(), row.closes ? 1u : 0u);
    if (row.closes) {
      // The name converted to the log's code page like every other name.
      EXPECT_NE(logOnceItHolds(idle->portLog(), "Clean-up ... closing handler for 'IDLE\xC4\x80'"), "");
    }
  }
}

// A start that fails leaves the port out of a job: the spooler never ends it, so
// the connection kept from the last job is closed once the port has been idle for
// its clean-up time, and not before.
TEST_F(PortPrint, FailedStartLeavesThePortIdleCleanedOnSchedule) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  setting("CleanUpAfterSeconds", "2");
  HANDLE h = open(u"IDLE");
  auto* idle = LumoPortMonitor::ConvertPortHandle(h);
  std::u16string printer = u"P1", missing = u"NO PRINTER";
  std::string markup = "<document masterunit=\"606\">";
  DWORD written = 0;
  ASSERT_TRUE(LumoPortMonitor::StartDocPort(h, printer.data(), jobId_, 1, nullptr));
  ASSERT_TRUE(LumoPortMonitor::WritePort(h, reinterpret_cast<LPBYTE>(markup.data()), static_cast<DWORD>(markup.size()),
                                         &written));
  ASSERT_TRUE(LumoPortMonitor::EndDocPort(h));
  ASSERT_NE(idle->device(), nullptr);

  EXPECT_FALSE(LumoPortMonitor::StartDocPort(h, missing.data(), jobId_ + 1, 1, nullptr));
  EXPECT_FALSE(idle->inJob());
  // One second short of the clean-up time: the worker's checks leave it open.
  clock.advance_ms(1000);
  unsigned checks = idle->idleChecks();
  ASSERT_TRUE(spooler_test::wait_until([&] { return idle->idleChecks() >= checks + 2; }));
  EXPECT_NE(idle->device(), nullptr);
  clock.advance_ms(1000);
  EXPECT_TRUE(spooler_test::wait_until([&] { return idle->device() == nullptr; }));
}

// One port's server stops answering while that port closes its idle connection:
// another port's job still runs through every entry and prints while the first
// port waits for its server.
TEST_F(PortPrint, PortWhoseServerDoesNotAnswerLeavesAnotherPortPrinting) {
  setting("CleanUpAfterSeconds", "1");  // read when the worker starts
  HANDLE slow = open(u"SLOW");
  auto* stuck = LumoPortMonitor::ConvertPortHandle(slow);
  std::u16string printer = u"P1";
  std::string markup = "<document masterunit=\"606\">";
  DWORD written = 0;
  ASSERT_TRUE(LumoPortMonitor::StartDocPort(slow, printer.data(), jobId_, 1, nullptr));
  ASSERT_TRUE(LumoPortMonitor::WritePort(slow, reinterpret_cast<LPBYTE>(markup.data()),
                                         static_cast<DWORD>(markup.size()), &written));
  ASSERT_TRUE(LumoPortMonitor::EndDocPort(slow));
  ASSERT_NE(stuck->device(), nullptr);

  // The first Close (the slow port's clean-up) is held at the server.
  platform::Event held{true, false}, answer{true, false};
  std::atomic<bool> first{true};
  table_.closeGate = [&] {
    if (!first.exchange(false)) return;
    held.set();
    answer.wait(INFINITE);
  };
  stuck->ageLastActivity(100);
  ASSERT_EQ(held.wait(20000), WAIT_OBJECT_0);

  table_.calls.clear();
  std::atomic<bool> ended{false};
  bool printed = false;
  std::thread other([&] {
    printed = printJob(labelMarkup(), 4096);
    ended = true;
  });
  const bool endedFirst = spooler_test::wait_until([&] { return ended.load(); });
  answer.set();  // lets both end, whatever happened
  other.join();
  EXPECT_TRUE(endedFirst) << "the other port's job waited for the slow port's server";
  EXPECT_TRUE(printed);
  const auto trace = requestTrace(table_);
  EXPECT_NE(std::find(trace.begin(), trace.end(), "XL05"), trace.end());
  EXPECT_TRUE(spooler_test::wait_until([&] { return stuck->device() == nullptr; }));
}

// The thread column of the first port-log line that holds `text` ("" when none).
std::string threadOf(const std::string& log, const std::string& text) {
  std::size_t at = log.find(text);
  if (at == std::string::npos) return "";
  std::size_t start = log.rfind('\n', at) + 1;
  std::size_t first = log.find("; ", log.find("; ", start) + 2) + 2;
  return log.substr(first, log.find(';', first) - first);
}

// The connection joins the object layer on the port's worker and leaves it there:
// ClosePort and the module's unload end it on that thread, not the caller's.
TEST_F(PortPrint, ConnectionEndsOnTheWorkerThatMadeIt) {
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
    HANDLE h = open(u"WORKER");
    std::string path = LumoPortMonitor::ConvertPortHandle(h)->portLog()->filePath();
    std::u16string printer = u"P1";
    std::string markup = "<document masterunit=\"606\">";
    DWORD written = 0;
    ASSERT_TRUE(LumoPortMonitor::StartDocPort(h, printer.data(), jobId_, 1, nullptr));
    ASSERT_TRUE(LumoPortMonitor::WritePort(h, reinterpret_cast<LPBYTE>(markup.data()),
                                           static_cast<DWORD>(markup.size()), &written));
    ASSERT_TRUE(LumoPortMonitor::EndDocPort(h));
    row.end(h);
    std::string log = spooler_test::read_file(platform::to_native_path(path));
    const std::string made = threadOf(log, "LumoDevice::LumoDevice()");
    EXPECT_NE(made, "") << log;
    EXPECT_EQ(threadOf(log, "LumoDevice::~LumoDevice()"), made) << log;
    EXPECT_EQ(threadOf(log, "CoUninitialize()"), made) << log;
    std::filesystem::remove(platform::to_native_path(path));
  }
}

}  // namespace
