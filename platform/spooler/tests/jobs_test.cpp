// Jobs through the test monitor: chunks in order, the monitor's calls back from
// inside WritePort (GetJobW, SetJobW, SetPrinterW PAUSE, RESTART), DELETE while
// writing, failures, and the queue kept across a restart of the spooler.
#include "in_process_fixture.h"

using namespace platform;
using namespace spooler_test;

namespace {

// Each test starts with the printer P1 on the test port TEST1 already added. The ASSERT in SetUp
// ends a test at once if that fails, since every test here opens P1.
class Jobs : public InProcessSpooler {
 protected:
  void SetUp() override {
    InProcessSpooler::SetUp();
    ASSERT_TRUE(add_printer(u"P1", u"TEST1"));
  }
  bool printer_paused(Printer& p) {
    // The buffer is read as a PRINTER_INFO_2W, which holds pointers, hence the alignment. A failed
    // GetPrinterW, also one for lack of room, counts as not paused, so a caller that polls just
    // tries again.
    alignas(8) BYTE buf[4096];
    DWORD needed = 0;
    return GetPrinterW(p.h, 2, buf, sizeof buf, &needed) &&
           (reinterpret_cast<const PRINTER_INFO_2W*>(buf)->Status & PRINTER_STATUS_PAUSED);
  }
};

TEST_F(Jobs, AllBytesReachThePortInOrderInChunks) {
  set_chunk(7);
  // The monitor takes 3 bytes of a 7-byte chunk, so the spooler has to offer the rest again
  // without losing or repeating a byte.
  monitor_.script("write_max=3\n");
  Printer p(u"P1");
  const std::string data = test_data(1000);
  DWORD id = p.submit(data, 333);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(p.outcome(id).result, JobOutcome::Result::kSent);
  EXPECT_EQ(monitor_.job_bytes(id), data);
  const std::string calls = monitor_.calls();
  EXPECT_NE(calls.find("StartDocPort TEST1 printer=P1 job=" + std::to_string(id) + " level=1 datatype=RAW"),
            std::string::npos);
  EXPECT_EQ(count(calls, "WritePort 8"), 0u);  // never more than a chunk
  // 1000 bytes hold 142 full chunks of 7 with 6 left over, so the bound of 100 holds even if the 4
  // bytes left of a short write are offered on their own.
  EXPECT_GT(count(calls, "WritePort 7 took 3"), 100u);
  EXPECT_EQ(count(calls, "EndDocPort TEST1 job=" + std::to_string(id)), 1u);
  EXPECT_EQ(count(calls, "OpenPort TEST1"), 1u);
  EXPECT_FALSE(p.status(id));  // gone from the queue
}

TEST_F(Jobs, MonitorPausesAndRestartsFromInsideWritePort) {
  // With once=1 the monitor pauses and restarts at the first write only. Otherwise the second run,
  // after the resume below, would end in the same pause.
  monitor_.script("on_write=pause_restart\nonce=1\n");
  std::vector<BYTE> dm = make_devmode(u"Orvanta Maximum");
  Printer p(u"P1", PRINTER_ACCESS_USE, as_devmode(dm));
  const std::string data = test_data(5000);
  DWORD id = p.submit(data);
  ASSERT_NE(id, 0u);

  // Paused by the monitor, the job back in the queue with the monitor's text.
  std::u16string text;
  // The pause is read before the job: a job seen queued before the monitor ran
  // would otherwise pass for one sent back by the restart.
  ASSERT_TRUE(wait_until([&] {
    if (!printer_paused(p)) return false;
    auto st = p.status(id, &text);
    return st && !(*st & JOB_STATUS_PRINTING);
  }));
  EXPECT_EQ(text, u"paper out");
  const std::string calls = monitor_.calls();
  // Error 122 is ERROR_INSUFFICIENT_BUFFER: the monitor first asks for the size without a buffer,
  // then calls again with one.
  EXPECT_NE(calls.find("GetJobW level 2 probe ok=0 error=122 needed>0=1"), std::string::npos);
  EXPECT_NE(calls.find("GetJobW level 2 ok=1 devmode=yes document=test document"), std::string::npos);
  EXPECT_NE(calls.find("SetJobW level 1 ok=1"), std::string::npos);
  EXPECT_NE(calls.find("SetPrinterW PAUSE ok=1"), std::string::npos);
  EXPECT_NE(calls.find("SetJobW RESTART ok=1"), std::string::npos);
  // While the printer is paused the job is not started again.
  EXPECT_EQ(count(calls, "StartDocPort"), 1u);

  // The handle p was opened with PRINTER_ACCESS_USE, and resuming a printer takes administer
  // access, so a second handle does it.
  Printer admin(u"P1", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(SetPrinterW(admin.h, 0, nullptr, PRINTER_CONTROL_RESUME));
  JobOutcome o = p.outcome(id);
  EXPECT_EQ(o.result, JobOutcome::Result::kSent);
  EXPECT_EQ(o.status_text, u"paper out");
  // One start before the pause and one after the resume.
  EXPECT_EQ(count(monitor_.calls(), "StartDocPort TEST1 printer=P1 job=" + std::to_string(id)), 2u);
  EXPECT_EQ(monitor_.job_bytes(id), data);  // printed again from its start
}

TEST_F(Jobs, DeleteWhileWritingIsSeenByTheMonitorAndRemovesTheJob) {
  monitor_.script("on_write=wait_delete\n");
  Printer p(u"P1");
  DWORD id = p.submit(test_data(100));
  // The delete has to arrive while WritePort is running. Sent earlier, it could remove a job that
  // is still queued, which is the case of the next test.
  ASSERT_TRUE(wait_until([&] { return monitor_.calls().find("waiting for delete") != std::string::npos; }));
  ASSERT_TRUE(SetJobW(p.h, id, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_EQ(p.outcome(id).result, JobOutcome::Result::kDeleted);
  EXPECT_NE(monitor_.calls().find("deleting seen"), std::string::npos);
  EXPECT_FALSE(p.status(id));
  DWORD needed = 0;
  // An existing job asked for without a buffer fails with ERROR_INSUFFICIENT_BUFFER; a removed one
  // fails with ERROR_INVALID_PARAMETER, so the two can be told apart.
  EXPECT_FALSE(GetJobW(p.h, id, 1, nullptr, 0, &needed));
  EXPECT_EQ(last_error(), ERROR_INVALID_PARAMETER);
}

TEST_F(Jobs, AQueuedJobDeletedNeverReachesThePort) {
  Printer admin(u"P1", PRINTER_ALL_ACCESS);
  // Paused before the submit, or the job could reach the port before the delete does.
  ASSERT_TRUE(SetPrinterW(admin.h, 0, nullptr, PRINTER_CONTROL_PAUSE));
  DWORD id = admin.submit("never printed");
  ASSERT_TRUE(SetJobW(admin.h, id, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_EQ(admin.outcome(id).result, JobOutcome::Result::kDeleted);
  EXPECT_EQ(monitor_.calls().find("StartDocPort"), std::string::npos);
}

TEST_F(Jobs, APortThatRefusesTheDataEndsTheJobWithAnError) {
  monitor_.script("on_write=fail\n");
  Printer p(u"P1");
  DWORD id = p.submit("refused");
  JobOutcome o = p.outcome(id);
  EXPECT_EQ(o.result, JobOutcome::Result::kError);
  EXPECT_NE(o.detail.find(u"refused"), std::u16string::npos);
  EXPECT_EQ(count(monitor_.calls(), "EndDocPort"), 1u);  // the port is closed for the job all the same
}

TEST_F(Jobs, GetJobNegotiatesTheSizeWithAndWithoutADeviceMode) {
  Printer admin(u"P1", PRINTER_ALL_ACCESS);
  // The pause keeps both jobs in the queue while their sizes and contents are compared.
  ASSERT_TRUE(SetPrinterW(admin.h, 0, nullptr, PRINTER_CONTROL_PAUSE));
  std::vector<BYTE> dm = make_devmode(u"Orvanta Maximum", 16);
  Printer with(u"P1", PRINTER_ACCESS_USE, as_devmode(dm));
  DWORD id_with = with.submit("with");
  DWORD id_without = admin.submit("without");

  DWORD needed = 0;
  EXPECT_FALSE(GetJobW(with.h, id_with, 2, nullptr, 0, &needed));
  EXPECT_EQ(last_error(), ERROR_INSUFFICIENT_BUFFER);
  // The strings of the job share the buffer with the structure and the device mode, so the size
  // exceeds the sum of those two.
  EXPECT_GT(needed, sizeof(JOB_INFO_2W) + dm.size());
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetJobW(with.h, id_with, 2, buf.data(), needed, &needed));
  const auto* job = reinterpret_cast<const JOB_INFO_2W*>(buf.data());
  ASSERT_NE(job->pDevMode, nullptr);
  // Strings of varying length share this buffer, so the device mode's place needs rounding up to
  // its alignment.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(job->pDevMode) % alignof(DEVMODEW), 0u);
  EXPECT_EQ(std::memcmp(job->pDevMode, dm.data(), dm.size()), 0);
  EXPECT_EQ(job->Size, 4u);
  EXPECT_EQ(job->Position, 1u);

  // This job was submitted through admin, opened without a device mode, but is asked for through a
  // handle that has one. The null pDevMode below shows that the answer comes from the job, not
  // from the asking handle.
  ASSERT_FALSE(GetJobW(with.h, id_without, 2, nullptr, 0, &needed));
  buf.assign(needed, 0);
  ASSERT_TRUE(GetJobW(with.h, id_without, 2, buf.data(), needed, &needed));
  EXPECT_EQ(reinterpret_cast<const JOB_INFO_2W*>(buf.data())->pDevMode, nullptr);

  EXPECT_FALSE(GetJobW(with.h, id_with, 3, buf.data(), needed, &needed));
  EXPECT_EQ(last_error(), ERROR_INVALID_LEVEL);
  EXPECT_FALSE(GetJobW(with.h, 99999, 1, buf.data(), needed, &needed));
  EXPECT_EQ(last_error(), ERROR_INVALID_PARAMETER);
}

TEST_F(Jobs, AcceptedJobsSurviveARestartAndPrintInOrder) {
  const std::string first = test_data(3000), second = "second job";
  DWORD a = 0, b = 0;
  {
    // The block ends the life of both handles before restart(); only the two job ids are carried
    // over.
    Printer admin(u"P1", PRINTER_ALL_ACCESS);
    ASSERT_TRUE(SetPrinterW(admin.h, 0, nullptr, PRINTER_CONTROL_PAUSE));
    std::vector<BYTE> dm = make_devmode(u"A5");
    Printer p(u"P1", PRINTER_ACCESS_USE, as_devmode(dm));
    a = p.submit(first);
    b = p.submit(second);
  }
  restart();
  Printer after(u"P1", PRINTER_ALL_ACCESS);
  DWORD needed = 0, count_jobs = 0;
  // This call only fetches the size, so its result is ignored; the second call must succeed.
  EnumJobsW(after.h, 0, 10, 2, nullptr, 0, &needed, &count_jobs);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumJobsW(after.h, 0, 10, 2, buf.data(), needed, &needed, &count_jobs));
  ASSERT_EQ(count_jobs, 2u);
  const auto* jobs = reinterpret_cast<const JOB_INFO_2W*>(buf.data());
  EXPECT_EQ(jobs[0].JobId, a);
  EXPECT_EQ(jobs[1].JobId, b);
  ASSERT_NE(jobs[0].pDevMode, nullptr);
  EXPECT_EQ(std::u16string(jobs[0].pDevMode->dmFormName), u"A5");

  // Resumed only after the listing, which needs both jobs still unprinted.
  ASSERT_TRUE(SetPrinterW(after.h, 0, nullptr, PRINTER_CONTROL_RESUME));
  EXPECT_EQ(after.outcome(a).result, JobOutcome::Result::kSent);
  EXPECT_EQ(after.outcome(b).result, JobOutcome::Result::kSent);
  EXPECT_EQ(monitor_.job_bytes(a), first);
  EXPECT_EQ(monitor_.job_bytes(b), second);
  const std::string calls = monitor_.calls();
  EXPECT_LT(calls.find("job=" + std::to_string(a)), calls.find("job=" + std::to_string(b)));
}

}  // namespace
