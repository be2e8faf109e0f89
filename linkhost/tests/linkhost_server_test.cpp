// The program frame inside one process: the command-line scan, the day numbers
// and the deletion of old traces, the firewall warning, the registry entries of a
// local-server registration and the bounded wait for a service that will not stop.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>

#include "config_test_support.h"
#include "linkhost/tavo_driver_communication.h"
#include "server/linkhost_server.h"
#include "platform/apartment.h"
#include "platform/clock.h"
#include "testkit/clock.h"
#include "platform/com_runtime.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "servicehost/service_module.h"
#include "server/tavo_driver_communication.h"
#include "testkit/wait.h"
#include "tavo_aedv_log.h"

namespace {

// A count of 0 has two meanings for a local server: a fresh module grants its first lock, but once
// the count has gone from 1 back to 0 the module refuses for good. In service mode the same
// sequence leaves it open for further locks.
TEST(ServiceModule, ALocalServerWhoseLastLockWentMakesNoNewObjectButAServiceDoes) {
  // The local server quits with its last lock; a client that reaches it in
  // between must not get an object of a server that is tearing down.
  CServiceModule local;
  ASSERT_TRUE(local.TryLock());
  EXPECT_EQ(local.Unlock(), 0);
  EXPECT_FALSE(local.TryLock());
  // The refused attempt must not leave a count behind.
  EXPECT_EQ(local.GetLockCount(), 0);
  // A service runs until it is stopped, whatever its count.
  CServiceModule service;
  service.SetServiceMode(true);
  ASSERT_TRUE(service.TryLock());
  EXPECT_EQ(service.Unlock(), 0);
  EXPECT_TRUE(service.TryLock());
}

// The scan tries the text after each dash or slash, up to the end of the line, against the option
// names without regard to case. In "linkhost -Service -RegServer" the first candidate is "Service
// -RegServer", which is no option, and the second is "RegServer", which is. The dash in "a-b" and
// the slashes of a path give candidates that match nothing, and one trailing blank is enough to
// turn an option into a plain run.
TEST(LinkhostOptions, TheRestOfTheLineMustBeTheOption) {
  const std::pair<const char*, LinkhostOption> table[] = {
      {"linkhost -RegServer", LinkhostOption::kRegServer},
      {"linkhost /service", LinkhostOption::kService},
      {"linkhost -UNREGSERVER", LinkhostOption::kUnregServer},
      {"/opt/orvanta/bin/linkhost /UnregServer", LinkhostOption::kUnregServer},
      {"linkhost -Service -RegServer", LinkhostOption::kRegServer},
      {"C:\\a-b\\linkhost.exe", LinkhostOption::kRun},
      {"linkhost -RegServer ", LinkhostOption::kRun},
      {"linkhost -Embedding", LinkhostOption::kRun},
      {"linkhost", LinkhostOption::kRun},
  };
  for (const auto& [line, option] : table) EXPECT_EQ(FindLinkhostOption(line), option) << line;
}

// Only the argument with a blank gets quotes; the option stays bare, since a closing quote after
// it would keep the rest of the line from matching.
TEST(LinkhostOptions, CommandLineFromArguments) {
  char a0[] = "/opt/my dir/linkhost", a1[] = "-RegServer";
  char* argv[] = {a0, a1};
  EXPECT_EQ(LinkhostCommandLine(2, argv), "\"/opt/my dir/linkhost\" -RegServer");
}

// The day numbers that judge old traces, as the server counts them (2000 counts
// as a common year, and 29 February and 1 March share a number).
TEST(LinkhostTraces, DaysSince2000) {
  // 1 January 2000 is day 1. Four years of 365 days make 31 December 2003 day 1460. 28 February
  // 2004 is 1460 + 59 = 1519, and the next day jumps to 1521, so 1520 is never given. 10 May 2024
  // is 24 * 365 = 8760, plus 5 for the leap years 2004 to 2020, plus 131 days of its own year,
  // which makes 8896.
  const struct {
    int y, m, d, n;
  } table[] = {{2000, 1, 1, 1},       {2000, 12, 31, 365},  {2001, 1, 1, 366},   {2003, 12, 31, 1460},
               {2004, 1, 1, 1461},    {2004, 2, 28, 1519},  {2004, 2, 29, 1521}, {2004, 3, 1, 1521},
               {2024, 5, 10, 8896}};
  for (const auto& t : table) EXPECT_EQ(DaysSince2000(t.y, t.m, t.d), t.n) << t.y << "-" << t.m << "-" << t.d;
}

// Noon keeps the date well away from either midnight.
platform::SystemTime Utc(int year, int month, int day) {
  platform::SystemTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = 12;
  return t;
}

class LinkhostFrameTest : public ConfigFileTest {
 protected:
  // A trace in the log folder, last written on that UTC date.
  std::string MakeTrace(const std::string& name, const platform::SystemTime& written) {
    // The checks here are EXPECT, not ASSERT, because a fatal check can only stand in a function
    // that returns void.
    std::string folder;
    EXPECT_TRUE(GetLogFolder(folder));
    platform::create_directories(folder);
    const std::string path = folder + "\\" + name;
    EXPECT_TRUE(platform::write_file_atomic(path, "x"));
    const std::int64_t ms = platform::ms_from_utc(written);
    timespec times[2];
    // The age of a trace is judged by its file time, so the time is set by hand after the write,
    // which would otherwise leave the present time. Milliseconds are cut to whole seconds.
    times[0].tv_sec = times[1].tv_sec = ms / 1000;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // The path is built with a backslash, so it has to be converted before the system call can
    // find the file.
    EXPECT_EQ(utimensat(AT_FDCWD, platform::to_native_path(path).c_str(), times, 0), 0);
    return path;
  }
};

// With today at day 8896, the trace of 3 May has number 8889 and an age of 7, which reaches the
// limit and goes; 4 May gives 8890 and an age of 6, which stays. A date before 2000 must count as
// old as well.
TEST_F(LinkhostFrameTest, OldTracesGoAfterDeleteLogAfterDayDays) {
  testkit::TestClock clock;
  clock.SetUtc(Utc(2024, 5, 10));
  const std::string sevenDays = MakeTrace("aedv(A)03-1.log", Utc(2024, 5, 3));
  const std::string sixDays = MakeTrace("aedv(A)04-1.log", Utc(2024, 5, 4));
  const std::string y1999 = MakeTrace("aedv(A)31-1.log", Utc(1999, 12, 31));
  const std::string other = MakeTrace("other.log", Utc(1999, 12, 31));

  // A missing file, a missing key and a value of 0 all switch the deletion off, so even the trace
  // of 1999 is still there afterwards.
  EXPECT_EQ(DeleteOldTraceFiles(), 0) << "no device file";
  WriteFile(kTavoDeviceFileName, "[DRIVER]\nownAddress=1\n");
  EXPECT_EQ(DeleteOldTraceFiles(), 0) << "key missing";
  WriteFile(kTavoDeviceFileName, "[DRIVER]\nDeleteLogAfterDay=0\n");
  EXPECT_EQ(DeleteOldTraceFiles(), 0);
  EXPECT_TRUE(platform::file_exists(y1999));

  WriteFile(kTavoDeviceFileName, "[DRIVER]\nDeleteLogAfterDay=7\n");
  // The result counts deleted files: the traces of 3 May and of 1999. other.log is just as old as
  // the latter, but its name keeps it out.
  EXPECT_EQ(DeleteOldTraceFiles(), 2);
  EXPECT_FALSE(platform::file_exists(sevenDays));
  EXPECT_TRUE(platform::file_exists(sixDays));
  EXPECT_FALSE(platform::file_exists(y1999));
  EXPECT_TRUE(platform::file_exists(other));
}

// The check runs three times on one log: without a value, with Start 3 (start on demand) and with
// Start 2 (automatic). Only the last may write, so exactly one caution between two bars is
// expected in total.
TEST_F(LinkhostFrameTest, AnAutomaticFirewallServiceIsWarnedAboutInThreeLines) {
  OpenLog();
  CheckFirewallActive();  // no value: nothing
  const char* key = "SYSTEM\\CurrentControlSet\\Services\\SharedAccess";
  ASSERT_EQ(platform::reg_set_dword(HKEY_LOCAL_MACHINE, key, "Start", 3), ERROR_SUCCESS);
  CheckFirewallActive();
  ASSERT_EQ(platform::reg_set_dword(HKEY_LOCAL_MACHINE, key, "Start", 2), ERROR_SUCCESS);
  CheckFirewallActive();
  const std::string log = ReadLog();
  const std::string bar(82, '!');
  size_t bars = 0;
  // Stepping on by the whole bar keeps a run of 82 marks from being counted more than once.
  for (size_t at = log.find(bar); at != std::string::npos; at = log.find(bar, at + bar.size())) ++bars;
  EXPECT_EQ(bars, 2u);
  // A longer run would still count as one bar above, so this pins the length to exactly 82.
  EXPECT_EQ(log.find(bar + "!"), std::string::npos);
  const std::string caution = "! CAUTION: Windows XP FireWall is active! You must configure the ports for TCP/IP!";
  const size_t at = log.find(caution);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(log.find(caution, at + 1), std::string::npos);
  EXPECT_LT(log.find(bar), at);
  EXPECT_GT(log.rfind(bar), at);
}

std::string Value(const std::string& key, const char* name = "") {
  return platform::reg_get_string(HKEY_CLASSES_ROOT, key, name).value_or("<missing>");
}

TEST_F(LinkhostFrameTest, ALocalServerRegistrationWritesClassAndAppId) {
  CServiceModule& module = TavoServiceModule();
  module.Init(LinkhostIdentity());
  platform::RegKey appId;
  ASSERT_EQ(appId.create(HKEY_CLASSES_ROOT, "AppID\\{5D5D517C-1A3E-4541-B5C8-DB0C8899BD4E}"), ERROR_SUCCESS);
  // Planted beforehand so that its removal by the registration can be seen below.
  ASSERT_EQ(appId.set_string("LocalService", "Linkhost"), ERROR_SUCCESS);
  appId.close();

  EXPECT_EQ(module.RegisterServer(true, false), 0);
  const std::string app = "AppID\\{5D5D517C-1A3E-4541-B5C8-DB0C8899BD4E}";
  const std::string cls = "CLSID\\{5C89FB69-7FEC-42BE-8CDC-E7EE28B4C6DD}";
  EXPECT_EQ(Value(app), "Linkhost");
  EXPECT_EQ(Value(app, "RunAs"), "Interactive User");
  EXPECT_EQ(Value(app, "LocalService"), "<missing>") << "every registration removes it";
  EXPECT_EQ(Value("AppID\\Linkhost.EXE", "AppID"), "{5D5D517C-1A3E-4541-B5C8-DB0C8899BD4E}");
  EXPECT_EQ(Value(cls), "TavoDriverCommunication Class");
  EXPECT_EQ(Value(cls, "AppID"), "{5D5D517C-1A3E-4541-B5C8-DB0C8899BD4E}");
  // The module registers the program it runs in, which here is the test program itself.
  EXPECT_EQ(Value(cls + "\\LocalServer32"), platform::executable_path());
  EXPECT_EQ(Value(cls + "\\ProgID"), "Linkhost.TavoDriverCommunication.1");
  EXPECT_EQ(Value(cls + "\\VersionIndependentProgID"), "Linkhost.TavoDriverCommunication");
  EXPECT_EQ(Value(cls + "\\TypeLib"), "{AF17A526-8B38-4AAD-B265-BBD90DED5ACD}");
  EXPECT_EQ(Value("Linkhost.TavoDriverCommunication\\CurVer"), "Linkhost.TavoDriverCommunication.1");
  EXPECT_EQ(Value("Linkhost.TavoDriverCommunication.1\\CLSID"), "{5C89FB69-7FEC-42BE-8CDC-E7EE28B4C6DD}");
  EXPECT_EQ(Value("TypeLib\\{AF17A526-8B38-4AAD-B265-BBD90DED5ACD}\\1.0"), "Linkhost 1.0 Type Library");

  EXPECT_EQ(module.UnregisterServer(), 0);
  platform::RegKey gone;
  EXPECT_EQ(gone.open(HKEY_CLASSES_ROOT, cls), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(gone.open(HKEY_CLASSES_ROOT, app), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(gone.open(HKEY_CLASSES_ROOT, "Linkhost.TavoDriverCommunication"), ERROR_FILE_NOT_FOUND);
  // Only the entries below the shared parent key are removed, since other programs keep theirs
  // there too.
  EXPECT_EQ(gone.open(HKEY_CLASSES_ROOT, "AppID"), ERROR_SUCCESS) << "AppID itself stays";
}

// Uninstall waits a bounded time for a service that takes the stop control and
// never stops, and reports the failure; the service is left installed.
TEST_F(LinkhostFrameTest, UninstallGivesUpOnAServiceThatDoesNotStop) {
  platform::ServiceConfig config;
  config.name = "Linkhost";
  config.display_name = "stubborn";
  config.image_path = "\"" + platform::executable_dir() + "/../bin/stubborn_service\"";
  ASSERT_EQ(platform::install_service(config), ERROR_SUCCESS);
  ASSERT_EQ(platform::start_service("Linkhost"), ERROR_SUCCESS);
  // Taken while the service runs, because the process has to be killed by this number later.
  const int pid = platform::service_process_id("Linkhost");
  ASSERT_GT(pid, 0);

  CServiceModule& module = TavoServiceModule();
  module.Init(LinkhostIdentity());
  // Shortens the wait so that the test need not sit through the default one.
  module.SetStopWait(1500);
  const std::uint64_t started = platform::tick_ms();
  EXPECT_FALSE(module.Uninstall());
  // Read straight after the failed call, before another call can replace the error.
  EXPECT_EQ(platform::last_error(), ERROR_SERVICE_REQUEST_TIMEOUT);
  EXPECT_GE(platform::tick_ms() - started, 1500u);
  EXPECT_TRUE(module.IsInstalled());
  // Unregistering includes the uninstall and passes its error on as the result.
  EXPECT_EQ(module.UnregisterServer(), static_cast<LONG>(ERROR_SERVICE_REQUEST_TIMEOUT));
  // The module is shared by the tests of this process, so the default wait is put back.
  module.SetStopWait(CServiceModule::kStopWaitMs);

  ::kill(pid, SIGKILL);
  EXPECT_TRUE(module.Uninstall()) << "a service that has gone counts as stopped";
  EXPECT_FALSE(module.IsInstalled());
}

// A service whose class cannot be registered (here: this process already holds
// the class) still reports running, keeps its loop until the stop control, and
// then ends.
TEST_F(LinkhostFrameTest, AServiceWhoseClassIsNotRegisteredRunsUntilItsStop) {
  platform::ServiceConfig config;
  config.name = "Linkhost";
  config.display_name = "frame";
  config.image_path = "\"" + platform::executable_dir() + "/../bin/stubborn_service\"";
  // The service is installed but not started; its frame runs in a thread of this process instead.
  ASSERT_EQ(platform::install_service(config), ERROR_SUCCESS);

  CServiceModule& module = TavoServiceModule();
  module.Init(LinkhostIdentity());
  ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  platform::ComPtr<IClassFactory> holder(new platform::ClassFactory<CTavoDriverCommunication>(&module));
  DWORD cookie = 0;
  // Registered before the frame starts, so that the frame's own registration of the same class is
  // the one that fails.
  ASSERT_EQ(platform::CoRegisterClassObject(CLSID_TavoDriverCommunication, holder.get(), CLSCTX_INPROC_SERVER,
                                            REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  // The mode has to be set before the thread enters Run: a local server would not stay in its loop
  // under the same conditions.
  module.SetServiceMode(true);
  std::atomic<bool> ended{false};
  std::thread frame([&] {
    module.Run();
    ended = true;
  });
  ASSERT_TRUE(testkit::WaitUntil([&] { return module.GetStatus().dwCurrentState == SERVICE_RUNNING; }));
  // Reaching the running state is not enough; the failed registration must not have ended the
  // loop.
  EXPECT_FALSE(ended) << "the frame left its loop without a stop";
  module.Handler(SERVICE_CONTROL_STOP);
  // The bounded wait reports a missed stop first, as the join below has no limit of its own.
  EXPECT_TRUE(testkit::WaitUntil([&] { return ended.load(); }));
  frame.join();
  // Put back for later tests that use the same module. The class is then revoked while the object
  // layer is still initialized.
  module.SetServiceMode(false);
  platform::CoRevokeClassObject(cookie);
  platform::CoUninitialize();
}

TEST(LinkhostServiceFrame, StopAndShutdownReportStopPendingOtherControlsNothing) {
  CServiceModule& module = TavoServiceModule();
  module.Init(LinkhostIdentity());
  EXPECT_EQ(module.GetStatus().dwWaitHint, 10000u);
  // 5 is stop (1) plus shutdown (4), the two controls this test expects to have an effect.
  EXPECT_EQ(module.GetStatus().dwControlsAccepted, 5u);
  // These three leave the state at stopped and the checkpoint at 0, so no progress is reported for
  // a control that is not acted on.
  for (DWORD control : {SERVICE_CONTROL_PAUSE, SERVICE_CONTROL_CONTINUE, SERVICE_CONTROL_INTERROGATE}) {
    module.Handler(control);
    EXPECT_EQ(module.GetStatus().dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(module.GetStatus().dwCheckPoint, 0u);
  }
  module.Handler(SERVICE_CONTROL_STOP);
  EXPECT_EQ(module.GetStatus().dwCurrentState, SERVICE_STOP_PENDING);
  EXPECT_EQ(module.GetStatus().dwCheckPoint, 1u);
  module.Handler(SERVICE_CONTROL_SHUTDOWN);
  // Each stop report raises the checkpoint, here from 1 to 2, which tells the service manager that
  // the stop is still making progress.
  EXPECT_EQ(module.GetStatus().dwCheckPoint, 2u);
}

}  // namespace
