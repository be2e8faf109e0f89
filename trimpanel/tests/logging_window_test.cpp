// The logging dialog in a real window on a private X server: what the widgets
// show, that every control sits where its template puts it, and a capture kept
// as a build artifact.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "logging/logging_dlg.h"
#include "logging/logging_resources.h"
#include "logging/logging_templates.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"
#include "platform/test_root.h"
#include "platform/ui/window_ui.h"
#include "trimpanel_shared/config_folders.h"
#include "trimpanel_shared/language_texts.h"
#include "uitest/x_server.h"

using platform::ui::ControlKind;
using platform::ui::WindowUi;

namespace {

const char* kTexts =
    "2;169=OK\r\n2;170=Cancel\r\n2;189=Communication server (Lumo 80/160)\r\n2;190=Write a log file\r\n"
    "2;191=Delete logs after days:\r\n2;192=Communication server (Lumo 58)\r\n2;193=Write a log file\r\n"
    "2;194=Delete logs after days:\r\n2;195=Log files\r\n2;197=Copy all\r\n2;198=Copy selected\r\n"
    "2;199=Delete all\r\n2;200=Delete selected\r\n2;201=Print jobs\r\n2;202=Show no dialog on errors\r\n"
    "2;203=Statistics per port\r\n2;204=No paper-size warning\r\n2;216=Go on after errors\r\n"
    "2;231=Info\r\n2;232=Forms\r\n2;233=Extended logging\r\n";

class LoggingWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!uitest::x_server().running) return;
    AddLoggingTemplates(*set_);
    ui_ = new WindowUi(*set_);
  }
  static void TearDownTestSuite() {
    delete ui_;
    ui_ = nullptr;
  }
  void SetUp() override {
    UITEST_NEED_X_SERVER();
    ASSERT_TRUE(ui_ && ui_->ok());
    ResetCommonAppDataDir();
    ResetLanguageTexts();
    const std::string folder = "C:\\Program Files\\Orvanta\\Lumo\\languages";
    platform::create_directories(folder);
    for (const char* file : {"DEU_276", "ESP_724", "FRA_250", "ITA_380", "GBR_826"})
      ASSERT_TRUE(platform::write_file_atomic(folder + "\\language_" + file + ".txt", kTexts));
    platform::create_directories(GetCommonAppDataDir(kConfigSubFolder));
    platform::create_directories("C:\\Logs");
    for (const char* file : {"C:\\Logs\\aedv(Lumo1)17-1.log", "C:\\Logs\\aedv58(P1)17-1.log", "C:\\Logs\\CorvelDrvErr.log"})
      ASSERT_TRUE(platform::write_file_atomic(file, "x"));
    platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Tracedir", "LumoPrinterDriver", "C:\\Logs");
    platform::OsVersion xp;
    xp.major = 5;
    xp.minor = 1;
    platform::set_os_version(xp);
  }
  void TearDown() override {
    platform::set_os_version(std::nullopt);
    ResetLanguageTexts();
    ResetCommonAppDataDir();
    if (ui_) settle();
  }
  static void settle() { ui_->run_until([] { return false; }, 300); }

  platform::TestRoot root_;
  static inline platform::ui::TemplateSet* set_ = new platform::ui::TemplateSet();
  static inline WindowUi* ui_ = nullptr;
};

TEST_F(LoggingWindowTest, ShowsTheSettingsAndTheLogListAndIsCaptured) {
  ClumoLoggingDlg d(*ui_);
  ASSERT_TRUE(d.create());
  ui_->show(d);
  settle();
  ASSERT_TRUE(d.input_click(IDC_LOG_SERVER_ON));
  ASSERT_TRUE(d.input_select_many(IDC_LOG_FILES, {0}));
  settle();

  EXPECT_EQ(ui_->shown(d, IDC_LOG_SERVER_ON)->text, "Write a log file");
  EXPECT_EQ(ui_->shown(d, IDC_LOG_SERVER_ON)->check, 1);
  EXPECT_TRUE(ui_->shown(d, IDC_LOG_SERVER_LEVEL)->enabled);
  EXPECT_EQ(ui_->shown(d, IDC_LOG_SERVER_LEVEL)->text, "NORMAL");
  EXPECT_FALSE(ui_->shown(d, IDC_LOG_SERVER58_LEVEL)->enabled);
  EXPECT_EQ(d.item_text(IDC_LOG_FILES, 0), "<log> aedv(Lumo1)17-1.log");
  EXPECT_TRUE(ui_->shown(d, IDC_LOG_ANALYZE)->visible) << "one trace of the log folder is selected";
  EXPECT_FALSE(ui_->shown(d, IDC_LOG_ORV_INFO)->visible);

  // Every control where its template puts it.
  for (const auto& c : d.layout().controls) {
    SCOPED_TRACE(c.id);
    if (!d.visible(c.id)) continue;
    const auto got = ui_->pixel_rect(d, c.id);
    ASSERT_TRUE(got.has_value());
    const auto want = ui_->to_pixels(d, c.rect);
    EXPECT_EQ(got->x, want.x);
    EXPECT_EQ(got->y, want.y);
    EXPECT_EQ(got->cx, want.cx);
    if (c.kind != ControlKind::DropDownList) {
      EXPECT_EQ(got->cy, want.cy);
    }
  }

  const std::string dir = TRIMPANEL_ARTIFACT_DIR;
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/logging_dialog.png";
  std::filesystem::remove(path);
  ASSERT_TRUE(ui_->save_png(d, path));
  std::ifstream in(path, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  EXPECT_EQ(std::string(sig, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  d.destroy();
}

}  // namespace
