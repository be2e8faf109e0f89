// libspoolgate.so loaded by the spooler daemon: spoolctl adds the monitor, finds
// the port in the device files, adds a printer on it and prints job markup; a
// markup error holds the job with its status text and pauses the printer. The
// module's install and uninstall against the daemon.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "platform/notifier.h"
#include "platform/profile.h"
#include "platform/service.h"
#include "port/monitor_install.h"
#include "spooler_test_support.h"

using namespace platform;
using namespace spooler_test;

namespace {

class Spoolgate : public ::testing::Test {
 protected:
  void SetUp() override {
    install_module("libspoolgate.so", "libspoolgate.so");
    const std::string config = "C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\config";
    create_directories(config);
    profile_write_string(config + "\\CorvelDrvDev.ini", "LUMOTEST", "bereich", "2");
    profile_write_string(config + "\\CorvelDrvDev.ini", "LUMOTEST", "tavotyp", "19");
    profile_write_string(config + "\\lumopmon.ini", "General", "CleanUpAfterSeconds", "0");
    std::string languages = "C:\\Program Files\\Orvanta\\Lumo\\languages";
    create_directories(languages);
    write_file(to_native_path(languages + "\\language_GBR_826.txt"), "1;120=Markup error\n");
    ASSERT_EQ(run(bin("spoold"), {"-install"}).exit, 0);
    // The module carries its own copy of the platform layer; the daemon's copy of
    // each global takes its place when the module loads. The address sanitizer's
    // one-definition check reports that planned duplicate, so the daemon (which
    // inherits the client's environment) runs without it. The sanitizers' other
    // reports go to files in the root, so one from the daemon's end is not lost.
    const std::string reports = ":log_path=" + root_.path() + "/sanitizer";
    asan_.emplace("ASAN_OPTIONS", "detect_odr_violation=0" + reports);
    ubsan_.emplace("UBSAN_OPTIONS", reports.substr(1));
  }
  void TearDown() override {
    asan_.reset();
    ubsan_.reset();
    stop_spooler_daemon();
    for (const auto& entry : std::filesystem::directory_iterator(root_.path())) {
      if (entry.path().filename().string().rfind("sanitizer", 0) == 0) ADD_FAILURE() << read_file(entry.path().string());
    }
  }

  // Adds options to an environment variable for the programs the test starts.
  class MoreOptions {
   public:
    MoreOptions(const char* name, const std::string& options) : name_(name) {
      const char* old = std::getenv(name);
      if (old) saved_ = old;
      ::setenv(name, ((saved_ ? *saved_ + ":" : std::string()) + options).c_str(), 1);
    }
    ~MoreOptions() {
      if (saved_) {
        ::setenv(name_, saved_->c_str(), 1);
      } else {
        ::unsetenv(name_);
      }
    }
    MoreOptions(const MoreOptions&) = delete;
    MoreOptions& operator=(const MoreOptions&) = delete;

   private:
    const char* name_;
    std::optional<std::string> saved_;
  };

  using Result = ProgramResult;
  static std::string bin(const std::string& name) { return program_path(name); }
  Result run(const std::string& program, const std::vector<std::string>& args) {
    return run_program(root_.path() + "/run" + std::to_string(++runs_), program, args);
  }
  Result ctl(const std::vector<std::string>& args) { return run(bin("spoolctl"), args); }
  DWORD print(const std::string& markup) {
    const std::string path = root_.path() + "/job" + std::to_string(++runs_) + ".xml";
    write_file(path, markup);
    Result r = ctl({"print", "-P", "Lumo", path});
    EXPECT_EQ(r.exit, 0) << r.err;
    return r.out.rfind("job ", 0) == 0 ? static_cast<DWORD>(std::stoul(r.out.substr(4))) : 0;
  }
  std::string dump() {
    std::string out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path())) {
      out += entry.path().string() + "\n";
      if (entry.path().filename() == "spoolgate.log") out += read_file(entry.path().string());
    }
    return out;
  }
  bool logExists(const std::string& name) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path())) {
      if (entry.path().filename() == name) return true;
    }
    return false;
  }

  TestRoot root_;
  int runs_ = 0;
  std::optional<MoreOptions> asan_;
  std::optional<MoreOptions> ubsan_;
};

TEST_F(Spoolgate, DaemonPrintsJobMarkupThroughTheMonitor) {
  Result added = ctl({"monitor", "add", "ORVANTA LUMO-Port", "libspoolgate.so"});
  ASSERT_EQ(added.exit, 0) << added.err;
  Result ports = ctl({"port", "list"});
  ASSERT_EQ(ports.exit, 0) << ports.err;
  EXPECT_NE(ports.out.find("LUMOTEST"), std::string::npos) << ports.out << dump();
  ASSERT_EQ(ctl({"printer", "add", "Lumo", "LUMOTEST", "Lumo-80"}).exit, 0);

  DWORD good = print("<?XMLParser ignorewhitespace=\"TRUE\"?>\n<note>no device needed</note>\n");
  ASSERT_NE(good, 0u);
  Result waited = ctl({"wait", "-P", "Lumo", std::to_string(good), "-t", "30"});
  EXPECT_EQ(waited.exit, 0) << waited.out << waited.err;
  EXPECT_NE(waited.out.find("sent to printer"), std::string::npos) << waited.out;

  DWORD bad = print("<note a=b>");
  ASSERT_NE(bad, 0u);
  Result jobs;
  EXPECT_TRUE(wait_until([&] {
    jobs = ctl({"jobs", "-P", "Lumo"});
    return jobs.out.find("Markup error") != std::string::npos;
  }));
  Result printers = ctl({"printer", "list"});
  EXPECT_NE(printers.out.find("paused"), std::string::npos) << printers.out;
  EXPECT_TRUE(logExists("spoolgate.log"));
  EXPECT_TRUE(logExists("LUMOTEST.log"));
}

// A device file the monitor cannot read a port from (cut short, random bytes,
// empty, a folder in its place): the job waits, and its status says in words that
// its port cannot be opened.
TEST_F(Spoolgate, ADamagedDeviceFileIsShownOnTheWaitingJob) {
  ASSERT_EQ(ctl({"monitor", "add", "ORVANTA LUMO-Port", "libspoolgate.so"}).exit, 0);
  ASSERT_EQ(ctl({"printer", "add", "Lumo", "LUMOTEST", "Lumo-80"}).exit, 0);
  const std::string file = to_native_path("C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\config\\CorvelDrvDev.ini");
  const std::string good = read_file(file);
  std::string random;
  for (unsigned x = 12345; random.size() < 700; x = x * 1103515245u + 12345u) {
    const char c = static_cast<char>(x >> 16);
    if (c != '[') random += c;
  }
  const struct {
    const char* what;
    std::optional<std::string> content;  // none: a folder
  } cases[] = {
      {"cut short", good.substr(0, 4)},
      {"random bytes", random},
      {"empty", std::string()},
      {"a folder", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stop_spooler_daemon();
    std::filesystem::remove_all(file);
    if (c.content) {
      write_file(file, *c.content);
    } else {
      std::filesystem::create_directory(file);
    }
    const DWORD id = print("<note>waits for its port</note>");
    ASSERT_NE(id, 0u);
    Result jobs;
    EXPECT_TRUE(wait_until([&] {
      jobs = ctl({"jobs", "-P", "Lumo"});
      return jobs.out.find("port LUMOTEST cannot be opened") != std::string::npos;
    })) << jobs.out << jobs.err;
    EXPECT_EQ(ctl({"cancel", "-P", "Lumo", std::to_string(id)}).exit, 0);
  }
}

TEST_F(Spoolgate, InstallLoadsTheModuleInTheDaemonOnce) {
  platform::RecordingNotifier boxes;
  platform::ScopedNotifier useBoxes(boxes);
  ASSERT_EQ(installMonitor(), 0);
  Result monitors = ctl({"monitor", "list"});
  EXPECT_NE(monitors.out.find("ORVANTA LUMO-Port"), std::string::npos) << monitors.out << monitors.err;
  Result ports = ctl({"port", "list"});
  EXPECT_NE(ports.out.find("LUMOTEST"), std::string::npos) << ports.out << dump();
  EXPECT_EQ(installMonitor(), 0);  // present already: no second load, no box
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(uninstallMonitor(), 0);
  monitors = ctl({"monitor", "list"});
  EXPECT_EQ(monitors.out.find("ORVANTA LUMO-Port"), std::string::npos) << monitors.out;
}

}  // namespace
