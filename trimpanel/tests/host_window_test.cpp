// trimpanel-host on the desktop: the applet module opens the sheet in a real
// window for a Lumo 80 that the spooler daemon keeps, on the page the start
// parameter names, centred on the screen; each page is captured as a build
// artifact, and the window's close request ends the host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "applet_fixture.h"
#include "platform/ui/window_ui.h"
#include "spooler_test_support.h"
#include "testkit/child_process.h"
#include "uitest/x_server.h"
#include "uitest/x_windows.h"
#include "window_texts.h"

namespace {

using namespace spooler_test;

// The drivers and printers of the applet's tests, but with the spooler as the
// daemon (the base's in-process spooler is not started), so the host process
// sees the printer too.
class HostWindowTest : public applet_test::AppletSpooler {
 protected:
  void SetUp() override {
    UITEST_NEED_X_SERVER();
    descendants_.emplace();  // made once the X server runs, which it spares
    install_module("testmon.so", "testmon.so");
    ASSERT_EQ(run_program(root_.path() + "/spoold", program_path("spoold"), {"-install"}).exit, 0);
    ASSERT_TRUE(add_monitor(u"Test Monitor", u"testmon.so")) << platform::last_error();
    ASSERT_TRUE(applet_test::InstallSheetTexts());
    addDriver("Lumo-80", 203, 1040);
    addPrinter("Lumo 80", "Lumo-80", 203);
    write_file(root_.path() + "/lsan.supp", uitest::toolkit_leak_suppressions());
  }
  void TearDown() override {
    if (uitest::x_server().running) stop_spooler_daemon();
  }
  // The spooler daemon and the hosts end with the test, whatever its outcome.
  std::optional<testkit::Descendants> descendants_;
};

TEST_F(HostWindowTest, OpensTheSheetOnTheStartPageAndClosesOnRequest) {
  const std::string dir = TRIMPANEL_ARTIFACT_DIR;
  std::filesystem::create_directories(dir);
  // Every start page in English, and the first once more in German.
  const struct {
    int page;
    const char* name;
    const char* locale;
    const char* title;
  } runs[] = {{0, "general", "C", "Lumo printer settings - V"},
              {1, "advanced", "C", "Lumo printer settings - V"},
              {2, "automat", "C", "Lumo printer settings - V"},
              {3, "info", "C", "Lumo printer settings - V"},
              {0, "general_de", "de_DE.UTF-8", "Einstellungen der Lumo-Drucker - V"}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    const int page = run.page;
    platform::ProcessOptions options;
    options.environment["LC_ALL"] = run.locale;
    options.environment["LSAN_OPTIONS"] = "suppressions=" + root_.path() + "/lsan.supp";
    options.stdout_path = root_.path() + "/host.out";
    options.stderr_path = root_.path() + "/host.err";
    const std::string build = std::filesystem::path(platform::executable_dir()).parent_path().string();
    testkit::ScopedProcess host;
    ASSERT_TRUE(host.start(program_path("trimpanel-host"),
                           {"--module", build + "/lib/libtrimpanel.so", std::to_string(page)}, options));
    const unsigned long window = uitest::find_window(run.title, 60000);
    ASSERT_NE(window, 0u) << read_file(options.stderr_path);
    // The tree shows the printer with its image (the panel colour of the applet's
    // printer picture) once the window is painted.
    std::optional<platform::ui::RgbImage> shot;
    auto painted = [&] {
      shot = uitest::capture_window(window);
      if (!shot) return false;
      for (const auto& p : shot->pixels)
        if (p == platform::ui::Rgb{0, 90, 170}) return true;
      return false;
    };
    EXPECT_TRUE(wait_until(painted, 20000));
    ASSERT_TRUE(shot.has_value());
    // The sheet opens in the middle of the screen.
    const auto screen = uitest::screen_rect();
    const auto at = uitest::window_rect(window);
    ASSERT_TRUE(screen && at);
    EXPECT_NEAR(at->x + at->cx / 2, screen->cx / 2, 8) << at->x << " " << at->cx;
    EXPECT_NEAR(at->y + at->cy / 2, screen->cy / 2, 8) << at->y << " " << at->cy;
    EXPECT_TRUE(platform::ui::save_png(*shot, dir + "/host_" + run.name + ".png"));
    ASSERT_TRUE(uitest::close_window(window));
    ASSERT_EQ(host.wait(30000), WAIT_OBJECT_0) << "the host did not end on the close request";
    EXPECT_EQ(host.exit_code(), 0u) << read_file(options.stderr_path);
  }
}

}  // namespace
