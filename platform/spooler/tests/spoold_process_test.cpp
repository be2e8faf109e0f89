// The daemon as a service and spoolctl as its client, each a process of its own:
// a job from the command line through the test monitor, the status a monitor
// sets shown while waiting, the daemon killed while a job is queued and while
// one is written, bad input, and a client of another user.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/service.h"
#include "platform/winspool.h"
#include "platform/text.h"
#include "spooler_test_support.h"
#include "testkit/planted_file.h"

using namespace platform;
using namespace spooler_test;

namespace {

using Result = ProgramResult;

class Daemon : public ::testing::Test {
 protected:
  void SetUp() override {
    install_module("testmon.so", "testmon.so");
    ASSERT_EQ(run_program(bin("spoold"), {"-install"}).exit, 0);
    // The daemon inherits the client's environment when a client starts it.
    ::setenv("ORVANTA_SPOOL_CHUNK", "64", 1);
  }
  void TearDown() override {
    ::unsetenv("ORVANTA_SPOOL_CHUNK");
    stop_daemon();
  }

  static std::string bin(const std::string& name) { return program_path(name); }
  Result run_program(const std::string& program, const std::vector<std::string>& args) {
    return spooler_test::run_program(root_.path() + "/run" + std::to_string(++runs_), program, args);
  }
  Result ctl(const std::vector<std::string>& args) { return run_program(bin("spoolctl"), args); }
  void stop_daemon() { stop_spooler_daemon(); }

  void kill_daemon() {
    const int pid = service_process_id(kSpoolerServiceName);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(wait_until([&] { return ::kill(pid, 0) != 0; }));
  }

  void add_test_printer() {
    ASSERT_EQ(ctl({"monitor", "add", "Test Monitor", "testmon.so"}).exit, 0);
    ASSERT_EQ(ctl({"printer", "add", "P1", "TEST1", "Test Driver"}).exit, 0);
  }

  DWORD print(const std::string& path) {
    Result r = ctl({"print", "-P", "P1", path});
    EXPECT_EQ(r.exit, 0) << r.err;
    return r.out.rfind("job ", 0) == 0 ? static_cast<DWORD>(std::stoul(r.out.substr(4))) : 0;
  }

  std::string data_file(const std::string& name, const std::string& data) {
    const std::string path = root_.path() + "/" + name;
    write_file(path, data);
    return path;
  }

  platform::TestRoot root_;
  TestMonitorFiles monitor_{root_};
  int runs_ = 0;
};

TEST_F(Daemon, SpoolctlPrintsAFileThroughTheMonitorAndWaitsForIt) {
  add_test_printer();
  Result ports = ctl({"port", "list"});
  EXPECT_NE(ports.out.find("TEST1\tTest Monitor"), std::string::npos);
  EXPECT_NE(monitor_.calls().find("EnumPorts level=2 cb=0"), std::string::npos);
  EXPECT_EQ(ctl({"form", "add", "Orvanta Maximum", "104000", "999000"}).exit, 0);
  EXPECT_NE(ctl({"form", "list"}).out.find("Orvanta Maximum\t104000 x 999000\tuser"), std::string::npos);
  EXPECT_EQ(ctl({"printer", "set-data", "P1", "OrvantaID", "{01234567-89AB-CDEF-0123-456789ABCDEF}"}).exit, 0);

  const std::string data = test_data(10000);
  DWORD id = print(data_file("label.bin", data));
  ASSERT_NE(id, 0u);
  Result waited = ctl({"wait", "-P", "P1", std::to_string(id), "-t", "60"});
  EXPECT_EQ(waited.exit, 0);
  EXPECT_EQ(waited.out, "sent to printer\n");
  EXPECT_EQ(monitor_.job_bytes(id), data);
  const std::string calls = monitor_.calls();
  EXPECT_EQ(count(calls, "StartDocPort TEST1 printer=P1 job=" + std::to_string(id)), 1u);
  EXPECT_EQ(count(calls, "WritePort 64 took 64"), 10000u / 64);
  EXPECT_EQ(count(calls, "EndDocPort TEST1 job=" + std::to_string(id)), 1u);
}

// A link or a pipe put in place of the daemon's log or of the next job's spool file
// is neither written through nor waited on: that job is refused, the next prints,
// and the daemon stops within its usual wait.
TEST_F(Daemon, NothingPlantedInTheSpoolFolderIsWrittenThroughOrWaitedOn) {
  add_test_printer();
  const std::string spool = to_native_path("C:\\Windows\\System32\\spool");
  for (testkit::Planted kind : testkit::kPlantedKinds) {
    SCOPED_TRACE(testkit::PlantedName(kind));
    const DWORD before = print(data_file("first.bin", "first"));
    ASSERT_NE(before, 0u);
    ASSERT_EQ(ctl({"wait", "-P", "P1", std::to_string(before), "-t", "60"}).exit, 0);
    stop_daemon();
    ::unlink((spool + "/spoold.log").c_str());
    testkit::PlantedFile log(kind, spool + "/spoold.log", root_.path() + "/log-target");
    testkit::PlantedFile job(kind, spool + "/PRINTERS/" + format("%05u.SPL", before + 1), root_.path() + "/job-target");

    // The daemon starts with this client.
    EXPECT_NE(ctl({"print", "-P", "P1", data_file("refused.bin", "refused")}).exit, 0);
    const DWORD next = print(data_file("next.bin", "next"));
    EXPECT_EQ(next, before + 2);
    EXPECT_EQ(ctl({"wait", "-P", "P1", std::to_string(next), "-t", "60"}).exit, 0);
    EXPECT_EQ(monitor_.job_bytes(next), "next");

    const int pid = service_process_id(kSpoolerServiceName);
    ASSERT_GT(pid, 0);
    SERVICE_STATUS status{};
    EXPECT_EQ(control_service(kSpoolerServiceName, SERVICE_CONTROL_STOP, &status), DWORD{ERROR_SUCCESS});
    EXPECT_TRUE(wait_until([&] { return ::kill(pid, 0) != 0; }, 15000)) << "the daemon did not stop";
    stop_daemon();
    EXPECT_TRUE(log.Untouched());
    EXPECT_TRUE(job.Untouched());
  }
}

TEST_F(Daemon, WaitShowsTheStatusTheMonitorSetAndTheJobRestartsAfterResume) {
  add_test_printer();
  monitor_.script("on_write=pause_restart\nonce=1\n");
  const std::string data = test_data(500);
  DWORD id = print(data_file("label.bin", data));
  ASSERT_TRUE(wait_until([&] { return ctl({"printer", "list"}).out.find("\tpaused\t") != std::string::npos; }));
  Result jobs = ctl({"jobs", "-P", "P1"});
  EXPECT_NE(jobs.out.find("paper out"), std::string::npos) << jobs.out;
  EXPECT_EQ(count(monitor_.calls(), "StartDocPort"), 1u);
  EXPECT_EQ(ctl({"printer", "resume", "P1"}).exit, 0);
  Result waited = ctl({"wait", "-P", "P1", std::to_string(id), "-t", "60"});
  EXPECT_EQ(waited.exit, 0);
  EXPECT_EQ(waited.out, "status: paper out\nsent to printer\n");
  EXPECT_EQ(count(monitor_.calls(), "StartDocPort"), 2u);
  EXPECT_EQ(monitor_.job_bytes(id), data);
}

TEST_F(Daemon, KilledWhileAJobIsWrittenAndAnotherQueuedNothingIsLostOrPrintedTwice) {
  add_test_printer();
  monitor_.script("sent=1\n");
  const std::string done = test_data(300), written = test_data(2000), queued = "queued behind";
  DWORD first = print(data_file("done.bin", done));
  ASSERT_EQ(ctl({"wait", "-P", "P1", std::to_string(first), "-t", "60"}).exit, 0);

  monitor_.script("sent=1\non_write=block\nonce=1\n");
  DWORD second = print(data_file("written.bin", written));
  ASSERT_TRUE(wait_until([&] { return monitor_.calls().find("blocked") != std::string::npos; }));
  DWORD third = print(data_file("queued.bin", queued));
  kill_daemon();
  monitor_.release();

  // The next client starts the daemon again, and both jobs print.
  // The interrupted job says why it was printed again.
  EXPECT_EQ(ctl({"wait", "-P", "P1", std::to_string(second), "-t", "60"}).out,
            "status: printed again from its start: the spooler stopped while the job was being sent\n"
            "sent to printer\n");
  EXPECT_EQ(ctl({"wait", "-P", "P1", std::to_string(third), "-t", "60"}).out, "sent to printer\n");
  EXPECT_EQ(monitor_.job_bytes(second), written);  // printed again from its start
  EXPECT_EQ(monitor_.job_bytes(third), queued);
  const std::string calls = monitor_.calls();
  EXPECT_EQ(count(calls, "StartDocPort TEST1 printer=P1 job=" + std::to_string(first) + " "), 1u);
  EXPECT_EQ(count(calls, "StartDocPort TEST1 printer=P1 job=" + std::to_string(second) + " "), 2u);
  EXPECT_EQ(count(calls, "StartDocPort TEST1 printer=P1 job=" + std::to_string(third) + " "), 1u);
}

// A stop does not wait for the rest of a job: the despooler leaves it after the
// write in progress, and a monitor call that does not return holds the stop
// only briefly. Either way the job is left for the next start, which prints it
// again from its start, never recorded as sent.
TEST_F(Daemon, StoppedWhileAJobIsWrittenItStopsSoonAndPrintsTheJobAgain) {
  add_test_printer();
  const std::string data = test_data(4000);
  for (const bool release_at_once : {true, false}) {
    SCOPED_TRACE(release_at_once ? "the write in progress returns" : "the monitor does not return");
    ::unlink((root_.path() + "/testmon/release").c_str());
    ::unlink((root_.path() + "/testmon/fired-block").c_str());
    monitor_.script("on_write=block\nonce=1\n");
    const std::size_t blocked = count(monitor_.calls(), "blocked");
    DWORD id = print(data_file("job.bin", data));
    ASSERT_TRUE(wait_until([&] { return count(monitor_.calls(), "blocked") > blocked; }));
    const int pid = service_process_id(kSpoolerServiceName);
    SERVICE_STATUS st{};
    ASSERT_EQ(control_service(kSpoolerServiceName, SERVICE_CONTROL_STOP, &st), static_cast<DWORD>(ERROR_SUCCESS));
    if (release_at_once) monitor_.release();
    ASSERT_TRUE(wait_until([&] { return ::kill(pid, 0) != 0; })) << "the spooler did not stop";
    ASSERT_EQ(query_service_status(kSpoolerServiceName, &st), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(st.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    monitor_.release();
    monitor_.script("");
    EXPECT_EQ(ctl({"wait", "-P", "P1", std::to_string(id), "-t", "60"}).out,
              "status: printed again from its start: the spooler stopped while the job was being sent\n"
              "sent to printer\n");
    EXPECT_EQ(monitor_.job_bytes(id), data);
    EXPECT_EQ(count(monitor_.calls(), "StartDocPort TEST1 printer=P1 job=" + std::to_string(id) + " "), 2u);
  }
}

// Killed after the port took every byte of a job but before its end was reported:
// the monitor had the whole job, so it is not sent again, and says so.
TEST_F(Daemon, KilledAfterThePortTookTheWholeJobItIsNotSentAgain) {
  add_test_printer();
  monitor_.script("on_end=block\nonce=1\n");
  const std::string data = test_data(1000);
  DWORD id = print(data_file("whole.bin", data));
  ASSERT_TRUE(wait_until([&] { return monitor_.calls().find("blocked at end") != std::string::npos; }));
  kill_daemon();
  monitor_.release();
  EXPECT_EQ(ctl({"wait", "-P", "P1", std::to_string(id), "-t", "60"}).out,
            "status: not printed again: the port had taken the whole job when the spooler stopped\n"
            "sent to printer\n");
  EXPECT_EQ(monitor_.job_bytes(id), data);
  EXPECT_EQ(count(monitor_.calls(), "StartDocPort TEST1 printer=P1 job=" + std::to_string(id) + " "), 1u);

  // A job after it prints as usual.
  DWORD next = print(data_file("next.bin", "the next one"));
  EXPECT_EQ(ctl({"wait", "-P", "P1", std::to_string(next), "-t", "60"}).out, "sent to printer\n");
}

// The monitor asked for a restart and then reported the job sent; the spooler
// stopped before it queued the job again. Started again, it prints the job.
TEST_F(Daemon, ARestartAskedForBeforeTheSpoolerStoppedIsKept) {
  add_test_printer();
  monitor_.script("sent=1\non_write=pause_restart\nonce=1\n");
  const std::string data = test_data(500);
  // A daemon started with the hook ends itself once the port reported the end.
  stop_daemon();
  ::setenv("ORVANTA_SPOOL_TEST_EXIT_AFTER_END", "1", 1);
  DWORD id = print(data_file("restart.bin", data));
  ::unsetenv("ORVANTA_SPOOL_TEST_EXIT_AFTER_END");
  ASSERT_TRUE(wait_until(
      [] {
        const int pid = service_process_id(kSpoolerServiceName);
        return pid <= 0 || ::kill(pid, 0) != 0;
      },
      60000));
  ASSERT_NE(monitor_.calls().find("EndDocPort"), std::string::npos);
  // The next client starts the daemon again; the printer the monitor paused goes on.
  EXPECT_EQ(ctl({"printer", "resume", "P1"}).exit, 0);
  Result waited = ctl({"wait", "-P", "P1", std::to_string(id), "-t", "60"});
  EXPECT_EQ(waited.out, "status: paper out\nsent to printer\n");
  EXPECT_EQ(count(monitor_.calls(), "StartDocPort TEST1 printer=P1 job=" + std::to_string(id) + " "), 2u);
  EXPECT_EQ(monitor_.job_bytes(id), data);
}

TEST_F(Daemon, ANonRawFileGoesThroughTheDriversRenderProgram) {
  add_test_printer();
  std::filesystem::copy_file(executable_dir() + "/spooler_test_render", to_native_path("C:\\Windows\\System32\\testrender"));
  ASSERT_EQ(ctl({"driver", "add", "Test Driver", "%WINDIR%\\System32\\testrender"}).exit, 0);
  Result printed = ctl({"print", "-P", "P1", "-d", data_file("page.txt", "a small page")});
  ASSERT_EQ(printed.exit, 0) << printed.err;
  ASSERT_EQ(printed.out.rfind("job ", 0), 0u) << printed.out;
  const std::string id = printed.out.substr(4, printed.out.size() - 5);
  EXPECT_EQ(ctl({"wait", "-P", "P1", id}).out, "sent to printer\n");
  EXPECT_EQ(monitor_.job_bytes(static_cast<DWORD>(std::stoul(id))), "A SMALL PAGE");
}

TEST_F(Daemon, BadInputGetsAClearErrorAndTheDaemonGoesOn) {
  add_test_printer();
  write_file(to_native_path("C:\\Windows\\System32\\notes.so"), "plain text\n");
  install_module("noentry.so", "noentry.so");
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* message;
  };
  const Case cases[] = {
      {{"monitor", "add", "Bad", "missing.so"}, 2, "the module does not exist"},
      {{"monitor", "add", "Bad", "notes.so"}, 2, "not a shared object"},
      {{"monitor", "add", "Bad", "noentry.so"}, 2, "lacks InitializePrintMonitor2"},
      {{"monitor", "add", "Test Monitor", "testmon.so"}, 2, "installed already"},
      {{"print", "-P", "Nobody", root_.path() + "/registry.db"}, 2, "no such printer"},
      {{"print", "-P", "P1", root_.path() + "/missing.bin"}, 2, "No such file"},
      {{"printer", "add", "P2", "NOPORT", "drv"}, 2, "no monitor reports that port"},
      {{"form", "add", "Tiny", "0", "5"}, 1, "positive"},
      {{"wait", "-P", "P1", "777"}, 2, "unknown"},
      {{"print", "-P", "P1", "-d", root_.path() + "/registry.db"}, 2, "no render program"},
      {{"frobnicate"}, 1, "usage"},
  };
  for (const Case& c : cases) {
    Result r = ctl(c.args);
    EXPECT_EQ(r.exit, c.exit) << c.args[0] << " " << c.args.back();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  DWORD id = print(data_file("after.bin", "still serving"));
  EXPECT_EQ(ctl({"wait", "-P", "P1", std::to_string(id)}).out, "sent to printer\n");
}

// Runs spoolctl as user and group 65534 (nobody), with the root's files open to it
// so that only the daemon's own checks stand in the way; the registry's files keep
// the modes their owner gave them.
Result as_nobody(const platform::TestRoot& root, const std::vector<std::string>& args) {
  for (auto it = std::filesystem::recursive_directory_iterator(root.path());
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename();
    if (name.starts_with("registry.db") || name == "user-registry") {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    ::chmod(it->path().c_str(), it->is_directory() ? 0777 : 0666);
  }
  ::chmod(root.path().c_str(), 0777);
  // A copy the other user can reach wherever the build folder is.
  const std::string program = root.path() + "/spoolctl-nobody";
  if (!std::filesystem::exists(program)) std::filesystem::copy_file(program_path("spoolctl"), program);
  ::chmod(program.c_str(), 0755);
  const std::string out = root.path() + "/nobody.out", err = root.path() + "/nobody.err";
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 2);
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(100);
    ::execv(program.c_str(), argv.data());
    _exit(101);
  }
  int status = 0;
  Result r;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return r;
  r.exit = WEXITSTATUS(status);
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

TEST_F(Daemon, AClientOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  add_test_printer();
  const std::string file = data_file("other.bin", "from another user");
  ::chmod(file.c_str(), 0644);
  Result r = as_nobody(root_, {"print", "-P", "P1", file});
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("access denied (error 5)"), std::string::npos) << r.err;
  EXPECT_EQ(ctl({"jobs", "-P", "P1"}).out, "");  // nothing was queued
}

// A member of the access group prints and manages its own jobs, as an ordinary
// user does; it cannot make the daemon load a module or change its printers,
// forms and other users' jobs, whatever access it asks for.
TEST_F(Daemon, AnAccessGroupMemberPrintsButDoesNotAdminister) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ::setenv("ORVANTA_ACCESS_GROUP", "65534", 1);  // the daemon started below takes it
  add_test_printer();
  ::unsetenv("ORVANTA_ACCESS_GROUP");
  install_module("testmon.so", "other.so");
  ASSERT_EQ(ctl({"printer", "pause", "P1"}).exit, 0);  // the jobs stay queued
  const std::string file = data_file("mine.bin", "the member's label");
  ::chmod(file.c_str(), 0644);
  const DWORD roots = print(data_file("roots.bin", "root's label"));
  const auto render_program = platform::reg_get_string(
      HKEY_LOCAL_MACHINE, std::u16string(kPrinterDriversKey) + u"Test Driver", kRenderProgramValue);

  Result printed = as_nobody(root_, {"print", "-P", "P1", file});
  ASSERT_EQ(printed.exit, 0) << printed.err;
  const std::string mine = printed.out.substr(4, printed.out.size() - 5);
  EXPECT_NE(ctl({"jobs", "-P", "P1"}).out.find("nobody"), std::string::npos);

  const std::vector<std::string> refused[] = {
      {"monitor", "add", "Other", "other.so"},
      {"monitor", "delete", "Test Monitor"},
      {"port", "delete", "TEST1"},
      {"printer", "add", "P2", "TEST1", "Test Driver"},
      {"printer", "pause", "P1"},
      {"printer", "resume", "P1"},
      {"printer", "set-data", "P1", "OrvantaID", "x"},
      {"printer", "delete", "P1"},
      {"form", "add", "Other", "1000", "1000"},
      {"cancel", "-P", "P1", std::to_string(roots)},
      {"driver", "add", "Test Driver", "/tmp/members-script"},
  };
  for (const auto& args : refused) {
    Result r = as_nobody(root_, args);
    EXPECT_EQ(r.exit, 2) << args[0] << " " << args[1];
    EXPECT_NE(r.err.find("(error 5)"), std::string::npos) << args[0] << " " << args[1] << ": " << r.err;
  }
  EXPECT_EQ(ctl({"monitor", "list"}).out.find("Other"), std::string::npos);
  EXPECT_EQ(platform::reg_get_string(HKEY_LOCAL_MACHINE, std::u16string(kPrinterDriversKey) + u"Test Driver",
                                     kRenderProgramValue),
            render_program);
  EXPECT_NE(monitor_.calls().find("EnumPorts"), std::string::npos);

  // What a member sees: the printers, monitors, ports and forms.
  const struct {
    std::vector<std::string> args;
    const char* shown;
  } listed[] = {
      {{"printer", "list"}, "P1\tTEST1\tTest Driver"},
      {{"monitor", "list"}, "Test Monitor\t"},
      {{"port", "list"}, "TEST1\tTest Monitor"},
      {{"form", "list"}, "\tbuilt-in"},
  };
  for (const auto& c : listed) {
    Result r = as_nobody(root_, c.args);
    EXPECT_EQ(r.exit, 0) << c.args[0] << ": " << r.err;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.args[0] << ": " << r.out;
  }
  EXPECT_EQ(monitor_.calls().find("DeletePort"), std::string::npos);

  Result cancelled = as_nobody(root_, {"cancel", "-P", "P1", mine});
  EXPECT_EQ(cancelled.exit, 0) << cancelled.err;
  ASSERT_EQ(ctl({"printer", "resume", "P1"}).exit, 0);
  EXPECT_EQ(ctl({"wait", "-P", "P1", std::to_string(roots), "-t", "60"}).out, "sent to printer\n");
  EXPECT_EQ(ctl({"wait", "-P", "P1", mine, "-t", "60"}).out, "deleted\n");
}

}  // namespace
