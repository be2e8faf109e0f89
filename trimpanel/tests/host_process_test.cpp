// The host program loads the built applet module and sends it the panel's messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/cpl_install.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/test_root.h"

namespace {

// The test program sits one level below the build directory, so stepping up from its own folder
// gives the common parent of bin/ and lib/.
std::string buildDir() { return std::filesystem::path(platform::executable_dir()).parent_path().string(); }

// An exit of -1 means the host never started, which no expected exit code of these tests (0, 1 or
// 2) can be mistaken for.
struct HostRun {
  int exit = -1;
  std::string out;
};

// Runs the host to its end on the built module, with args after the module option. Its output goes
// to a file under the test root and is read back once the process is gone, so there is no pipe to
// drain while waiting.
HostRun runHost(const platform::TestRoot& root, const std::vector<std::string>& args) {
  const std::string host = buildDir() + "/bin/trimpanel-host";
  std::vector<std::string> argv{"--module", buildDir() + "/lib/libtrimpanel.so"};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::ProcessOptions options;
  options.environment["ORVANTA_UI"] = "headless";
  options.environment["LC_ALL"] = "C";
  options.stdout_path = root.path() + "/host.out";
  options.stderr_path = root.path() + "/host.err";
  platform::Process p;
  HostRun r;
  if (!p.start(host, argv, options)) return r;
  // A host still running after 60 seconds is ended by force, so a hang shows up as a wrong exit
  // code instead of blocking the test run.
  if (p.wait(60000) != WAIT_OBJECT_0) p.terminate(true);
  r.exit = static_cast<int>(p.exit_code());
  std::ifstream in(options.stdout_path);
  std::stringstream s;
  s << in.rdbuf();
  r.out = s.str();
  return r;
}

TEST(Host, LoadsTheAppletAndSendsThePanelMessages) {
  platform::TestRoot root;
  platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", "InstallDir", "C:\\Lumo");
  platform::create_directories("C:\\Lumo\\languages");
  platform::write_file_atomic("C:\\Lumo\\languages\\language_GBR_826.txt",
                              "2;101=Lumo printers\r\n2;102=Sets up the label printers\r\n");
  platform::RegKey key;
  // The key is made without the value, so the 2 read back after the first run was put there by the
  // host process.
  ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, kCategoryKey), ERROR_SUCCESS);

  HostRun listed = runHost(root, {"--list"});
  EXPECT_EQ(listed.exit, 0);
  EXPECT_EQ(listed.out, "applet 0: Lumo printers | Sets up the label printers\n");
  EXPECT_EQ(platform::reg_get_dword(HKEY_LOCAL_MACHINE, kCategoryKey, kAppletValueName), std::optional<DWORD>(2));

  HostRun opened = runHost(root, {"2"});
  EXPECT_EQ(opened.exit, 0);
  // An unknown option ends with 2, distinct from the 1 for a module that cannot be loaded.
  EXPECT_EQ(runHost(root, {"--bogus"}).exit, 2);
}

TEST(Host, ModuleThatCannotBeLoaded) {
  platform::TestRoot root;
  const std::string host = buildDir() + "/bin/trimpanel-host";
  platform::Process p;
  platform::ProcessOptions options;
  options.stderr_path = root.path() + "/host.err";
  ASSERT_TRUE(p.start(host, {"--module", root.path() + "/missing.so", "--list"}, options));
  ASSERT_EQ(p.wait(60000), WAIT_OBJECT_0);
  EXPECT_EQ(p.exit_code(), 1u);
}

}  // namespace
