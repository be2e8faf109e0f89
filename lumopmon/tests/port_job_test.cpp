// Jobs through the port's entries against the spooler in this process: the
// markup's verdicts, ending or holding the job, the first reason kept, pause and
// restart, the statistics file; the worker's idle clean-up.
#include <set>
#include <sstream>
#include <thread>

#include "platform/apartment.h"
#include "platform/errors.h"
#include "platform/winspool.h"
#include "dialogs/prompt_service.h"
#include "port/job_cancel.h"
#include "settings/monitor_paths.h"
#include "platform/clock.h"
#include "tests/port_job_fixture.h"

using namespace lumopmon_test;
using namespace spooler_test;
using namespace platform;

namespace {

TEST_F(PortJob, MarkupErrorHoldsTheJobWithItsText) {
  ASSERT_TRUE(startDoc());
  EXPECT_TRUE(port()->inJob());
  DWORD written = 99;
  EXPECT_FALSE(write("<unknown a=b>", &written));
  EXPECT_EQ(written, 0u);
  auto status = printer_->status(jobId_);
  ASSERT_TRUE(status);
  EXPECT_TRUE(*status & JOB_STATUS_ERROR);
  EXPECT_EQ(statusText(), u"Markup error");
  EXPECT_TRUE(printerPaused());
  EXPECT_EQ(port()->getLastPrintError(), 120u);
  EXPECT_NE(port()->device(), nullptr);
  EXPECT_TRUE(LumoPortMonitor::EndDocPort(port_));
  EXPECT_FALSE(port()->inJob());
  EXPECT_EQ(port()->device(), nullptr);  // a job with an error leaves nothing for the next
  const std::string held = "print job " + std::to_string(jobId_) + " paused on printer 'P1' - reason: Markup error [120]";
  const std::string log = logOnceItHolds(port()->portLog(), held);
  EXPECT_NE(log.find("Error parsing document: "), std::string::npos) << log;
}

TEST_F(PortJob, MarkupErrorWithDialogsDeletesTheJob) {
  setting("ShowDialogBox", "1");
  ASSERT_TRUE(startDoc());
  DWORD written = 0;
  EXPECT_FALSE(write("<a x=1>", &written));
  auto status = printer_->status(jobId_);
  EXPECT_TRUE(!status || (*status & JOB_STATUS_DELETING));
  EXPECT_FALSE(printerPaused());
  EXPECT_EQ(port()->getLastPrintError(), 0u);
  EXPECT_NE(logOnceItHolds(port()->portLog(), "print job " + std::to_string(jobId_) +
                                                  " deleted on printer 'P1' - reason: Markup error [120]"),
            "");
}

// The job's start, data and end when what they need is not there: each failure
// is logged with its own line, and the spooler gets FALSE and no byte written.
TEST_F(PortJob, StartDataAndEndWithoutWhatTheyNeed) {
  std::u16string name = u"NO SUCH PRINTER";
  EXPECT_FALSE(LumoPortMonitor::StartDocPort(port_, name.data(), jobId_, 1, nullptr));
  EXPECT_FALSE(port()->inJob());
  DWORD written = 9;
  EXPECT_FALSE(write("<document/>", &written));  // no parser: the start made none
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(LumoPortMonitor::EndDocPort(port_));
  const std::string log = logOnceItHolds(port()->portLog(), "printer handle invalid!");
  for (const char* line : {"Couldn't open printer!", "Job was canceled!", "pParser is NULL!"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

// A connection object that cannot join the object layer: the start fails and the
// job is held with text 120.
TEST_F(PortJob, ConnectionThatCannotStartHoldsTheJob) {
  platform::com::set_initialize_failure(E_FAIL);
  const BOOL started = startDoc();
  platform::com::set_initialize_failure(S_OK);
  EXPECT_FALSE(started);
  EXPECT_EQ(statusText(), u"Markup error");
  EXPECT_EQ(port()->getLastPrintError(), 120u);
  const std::string log = logOnceItHolds(port()->portLog(), "Job was canceled!");
  EXPECT_NE(log.find("Couldn't initialize LUMO!"), std::string::npos) << log;
}

// A job that its handler gives up (here: no communication server to reach) ends
// its data call with FALSE and no byte written, and is held with text 120.
TEST_F(PortJob, JobGivenUpByItsContentIsCanceled) {
  ASSERT_TRUE(startDoc());
  DWORD written = 9;
  EXPECT_FALSE(write("<document masterunit=\"606\">", &written));
  EXPECT_EQ(written, 0u);
  EXPECT_NE(logOnceItHolds(port()->portLog(), "Canceled parsing document..."), "");
  EXPECT_NE(port()->getLastPrintError(), 0u);
}

// Holding a job the spooler does not know: the failure is logged with the
// system's text of the error.
TEST_F(PortJob, HoldingAJobThatIsGoneIsLogged) {
  port()->cancelPrintJob(u"P1", jobId_ + 1000, 120);
  const std::string line = "LumoHandler::cancelPrintJob(" + std::to_string(jobId_ + 1000) + ") -> failed with error ";
  const std::string log = logOnceItHolds(port()->portLog(), line);
  ASSERT_NE(log, "");
  const std::size_t at = log.find(line);
  EXPECT_NE(log.find(": '", at), std::string::npos) << log;
}

TEST_F(PortJob, HoldingAJobByReason) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  setting("AutoRetryTime", "4000");
  struct Row {
    const char* dialogs;
    const char* resume;
    unsigned reason;
    bool paused;
    bool restarted;
    const char16_t* text;
    std::uint64_t waited;  // before the restart
  } rows[] = {
      // One job for every row, and a restart stays on it: the rows without a
      // restart come first.
      {"0", "0", 133, false, false, u"Paper out", 0},
      {"1", "0", 133, false, false, u"Paper out", 0},    // 133 is never deleted
      {"0", "0", 114, false, true, u"Printer busy", 4000},  // kept for the printer's return, paced
      {"0", "1", 120, false, true, u"Markup error", 0},  // not paused, still restarted
      {"0", "0", 120, true, true, u"Markup error", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reason);
    const std::uint64_t before = clock.slept_ms();
    setting("ShowDialogBox", row.dialogs);
    setting("ResumeOnErrors", row.resume);
    ASSERT_TRUE(SetPrinterW(printer_->h, 0, nullptr, PRINTER_CONTROL_RESUME));
    std::atomic<unsigned> last{0};
    EXPECT_TRUE(cancelSpoolerJob(u"P1", jobId_, row.reason, &last, nullptr));
    EXPECT_EQ(last, row.reason);
    EXPECT_EQ(printerPaused(), row.paused);
    auto status = printer_->status(jobId_);
    ASSERT_TRUE(status);
    EXPECT_TRUE(*status & JOB_STATUS_ERROR);
    EXPECT_FALSE(*status & JOB_STATUS_DELETING);
    EXPECT_EQ((*status & JOB_STATUS_RESTART) != 0, row.restarted);
    EXPECT_EQ(statusText(), row.text);
    EXPECT_EQ(clock.slept_ms() - before, row.waited);
  }
  std::atomic<unsigned> last{0};
  EXPECT_FALSE(cancelSpoolerJob(u"No such printer", jobId_, 120, &last, nullptr));
}

TEST_F(PortJob, TheFirstReasonIsKeptUntilTheNextStart) {
  ASSERT_TRUE(startDoc());
  port()->cancelPrintJob(u"P1", jobId_, 133);
  port()->cancelPrintJob(u"P1", jobId_, 120);
  EXPECT_EQ(port()->getLastPrintError(), 133u);
  EXPECT_EQ(statusText(), u"Paper out");
  EXPECT_FALSE(printerPaused());
  // The reason belongs to this port: another port's start does not clear it.
  HANDLE other = open(u"OTHER");
  std::u16string name = u"P1";
  EXPECT_TRUE(LumoPortMonitor::StartDocPort(other, name.data(), jobId_, 1, nullptr));
  EXPECT_EQ(port()->getLastPrintError(), 133u);
  EXPECT_TRUE(LumoPortMonitor::EndDocPort(other));
  EXPECT_TRUE(LumoPortMonitor::EndDocPort(port_));
  ASSERT_TRUE(startDoc());
  EXPECT_EQ(port()->getLastPrintError(), 0u);
}

// The handler gives the job up and the port cancels it again as its data call
// fails: one run is paused and restarted once, so a printer resumed in between
// stays resumed and the restarted job prints. The next run is held anew.
TEST_F(PortJob, ASecondGiveUpOfTheSameRunKeepsAResumeGivenInBetween) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(startDoc());
    port()->cancelPrintJob(u"P1", jobId_, 120);
    EXPECT_TRUE(printerPaused());
    ASSERT_TRUE(SetPrinterW(printer_->h, 0, nullptr, PRINTER_CONTROL_RESUME));
    port()->cancelPrintJob(u"P1", jobId_, 114);
    EXPECT_FALSE(printerPaused());
    auto status = printer_->status(jobId_);
    ASSERT_TRUE(status);
    EXPECT_TRUE(*status & JOB_STATUS_RESTART);
    EXPECT_EQ(port()->getLastPrintError(), 120u);
    EXPECT_TRUE(LumoPortMonitor::EndDocPort(port_));
  }
}

TEST_F(PortJob, JobGivenUpAtItsStartIsCountedAndHeld) {
  setting("WriteStatistics", "1");
  setting("DeviceOpenDelay", "10");
  setting("DeviceOpenTimeout", "20");
  ASSERT_TRUE(startDoc());
  DWORD written = 0;
  EXPECT_FALSE(write("<document masterunit=\"606\">", &written));  // no server to reach
  unsigned reason = port()->getLastPrintError();
  EXPECT_NE(reason, 0u);
  EXPECT_TRUE(LumoPortMonitor::EndDocPort(port_));
  std::string file = GetLogFolder() + "\\LUMOTEST.txt";
  EXPECT_EQ(platform::profile_get_int(file, "PRINTJOBS", "countStart", 0), 2);
  EXPECT_EQ(platform::profile_get_int(file, "PRINTJOBS", "countFail", 0), 1);
  EXPECT_EQ(platform::profile_get_int(file, "PRINTJOBS", "countFinish", 0), 1);
  EXPECT_EQ(platform::profile_get_int(file, "PRINTJOBS", "countSuccess", 0), 0);
  EXPECT_EQ(static_cast<unsigned>(platform::profile_get_int(file, "PRINTJOBS", "messageId", 0)), reason);
}

TEST_F(PortJob, StatisticsOfAGoodJob) {
  setting("WriteStatistics", "1");
  ASSERT_TRUE(startDoc());
  port()->writeStatistics(false, true, 0);   // document start
  port()->writeStatistics(false, false, 0);  // document end
  std::string file = GetLogFolder() + "\\LUMOTEST.txt";
  EXPECT_EQ(platform::profile_get_string(file, "PRINTJOBS", "messageId"), "0");
  std::string text = read_file(platform::to_native_path(file));
  EXPECT_NE(text.find("messageText= \r\n"), std::string::npos) << text;
  for (const char* key : {"countStart", "countSuccess", "countFinish"}) {
    EXPECT_EQ(platform::profile_get_int(file, "PRINTJOBS", key, 0), 1) << key;
  }
  EXPECT_EQ(platform::profile_get_int(file, "PRINTJOBS", "countFail", 0), 0);
  // The switch is read once per printer: switched off, the same printer still counts.
  setting("WriteStatistics", "0");
  EXPECT_TRUE(LumoPortMonitor::EndDocPort(port_));
  ASSERT_TRUE(startDoc());
  port()->writeStatistics(false, true, 0);
  EXPECT_EQ(platform::profile_get_int(file, "PRINTJOBS", "countStart", 0), 2);
}

// The statistics file is named after the port; a port name that is no single
// file name keeps none rather than write beside the log folder.
TEST_F(PortJob, StatisticsOfAPortNamedOutsideTheLogFolderAreNotKept) {
  setting("WriteStatistics", "1");
  HANDLE other = open(u"..\\ESCAPE");
  std::u16string name = u"P1";
  ASSERT_TRUE(LumoPortMonitor::StartDocPort(other, name.data(), jobId_, 1, nullptr));
  LumoPortMonitor::ConvertPortHandle(other)->writeStatistics(false, true, 0);
  EXPECT_TRUE(LumoPortMonitor::EndDocPort(other));
  EXPECT_FALSE(platform::file_exists(GetLogFolder() + "\\..\\ESCAPE.txt"));
}

TEST_F(PortJob, GoodMarkupInAnyPiecesIsAllWritten) {
  ASSERT_TRUE(startDoc());
  std::string markup = "<?XMLParser ignorewhitespace=\"TRUE\"?><?XMLParser handler=\"BASH\"?><note>text</note>";
  DWORD total = 0;
  for (std::size_t at = 0; at < markup.size(); at += 5) {
    DWORD written = 0;
    ASSERT_TRUE(write(markup.substr(at, 5), &written)) << at;
    total += written;
  }
  EXPECT_EQ(total, markup.size());
  EXPECT_TRUE(LumoPortMonitor::EndDocPort(port_));
  EXPECT_EQ(port()->getLastPrintError(), 0u);
}

// At DEBUG the module log shows the spooler's write and the port log the chunk's
// way through the parser.
TEST_F(PortJob, AWriteIsLoggedAtDebug) {
  setting("DllLogLevel", "3");
  setting("PortLogLevel", "3");
  ASSERT_TRUE(startDoc());
  DWORD written = 0;
  ASSERT_TRUE(write("<note/>", &written));
  const std::string portLog = logOnceItHolds(port()->portLog(), "nach parse");
  const std::size_t entry = portLog.find("vor LumoPortMonitor::_writePort:");
  const std::size_t before = portLog.find("vor parse");
  ASSERT_NE(entry, std::string::npos) << portLog;
  ASSERT_NE(before, std::string::npos) << portLog;
  EXPECT_LT(entry, before);
  EXPECT_LT(before, portLog.find("nach parse"));
  EXPECT_NE(logOnceItHolds(moduleLog(), "LumoPortMonitor::WritePort(0x"), "");
}

TEST_F(PortJob, IdleCleanUpClosesTheConnectionOutsideAJob) {
  setting("CleanUpAfterSeconds", "1");
  HANDLE h = open(u"IDLE");
  auto* idle = LumoPortMonitor::ConvertPortHandle(h);
  std::u16string name = u"P1";
  ASSERT_TRUE(LumoPortMonitor::StartDocPort(h, name.data(), jobId_, 1, nullptr));
  ASSERT_NE(idle->device(), nullptr);
  idle->ageLastActivity(100);
  // Inside the job the connection stays, however long the port waits.
  EXPECT_FALSE(wait_until([&] { return idle->device() == nullptr; }, 2500));
  EXPECT_TRUE(LumoPortMonitor::EndDocPort(h));
  idle->ageLastActivity(100);
  EXPECT_TRUE(wait_until([&] { return idle->device() == nullptr; }));
  EXPECT_TRUE(LumoPortMonitor::ClosePort(h));
}

}  // namespace

namespace {

// The THREAD column of the port log's lines that hold `text`.
std::set<std::string> threadsOf(const std::string& log, const std::string& text) {
  std::set<std::string> threads;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(text) == std::string::npos) continue;
    std::size_t a = line.find("; 0x");
    if (a != std::string::npos) threads.insert(line.substr(a + 2, 10));
  }
  return threads;
}

TEST_F(PortJob, EveryOperationRunsOnThePortsWorker) {
  setting("PortLogLevel", "4");
  HANDLE h = open(u"WORKER");
  std::u16string name = u"P1";
  ASSERT_TRUE(LumoPortMonitor::StartDocPort(h, name.data(), jobId_, 1, nullptr));
  std::string markup = "<note/>";
  DWORD written = 0, read = 0;
  ASSERT_TRUE(LumoPortMonitor::WritePort(h, reinterpret_cast<LPBYTE>(markup.data()), 7, &written));
  BYTE buffer[4];
  EXPECT_FALSE(LumoPortMonitor::ReadPort(h, buffer, 4, &read));
  ASSERT_TRUE(LumoPortMonitor::EndDocPort(h));
  std::string path = LumoPortMonitor::ConvertPortHandle(h)->portLog()->filePath();
  ASSERT_TRUE(LumoPortMonitor::ClosePort(h));  // stops the port log: every line is written
  std::string log = read_file(platform::to_native_path(path));
  std::set<std::string> worker;
  for (const char* text : {"Worker op-code: 1000", "Worker op-code: 1200", "Worker op-code: 1500", "Worker op-code: 1600",
                           "Worker op-code: 1300", "Worker op-code: 1100", "_startDocPort(", "_endDocPort()"}) {
    std::set<std::string> seen = threadsOf(log, text);
    EXPECT_EQ(seen.size(), 1u) << text;
    worker.insert(seen.begin(), seen.end());
  }
  EXPECT_EQ(worker.size(), 1u) << log;
  std::set<std::string> caller = threadsOf(log, "OpenPort(WORKER");
  ASSERT_EQ(caller.size(), 1u);
  EXPECT_NE(*caller.begin(), *worker.begin());
}

}  // namespace

namespace {

TEST_F(PortJob, ACallWhileThePortIsBusyGivesUpAfterFiveSeconds) {
  holdWorkerInADialog();
  DWORD read = 9;
  BYTE buffer[4];
  EXPECT_FALSE(LumoPortMonitor::ReadPort(port_, buffer, sizeof buffer, &read));
  EXPECT_EQ(read, 0u);
  EXPECT_FALSE(letGo());  // the running write is not disturbed: it ends as a bad write does
  EXPECT_NE(logOnceItHolds(port()->portLog(), "Couldn't aquire mutex for worker thread!"), "");
}

}  // namespace
