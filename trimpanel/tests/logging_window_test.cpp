// The logging dialog in a real window on a private X server: what the widgets
// show, that every control sits where its template puts it, and a capture kept
// as a build artifact.
#include <gtest/gtest.h>


#include "logging/logging_dlg.h"
#include "logging/logging_resources.h"
#include "logging/logging_settings.h"
#include "logging/logging_templates.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"
#include "platform/test_root.h"
#include "platform/ui/window_ui.h"
#include "trimpanel_shared/config_folders.h"
#include "langtexts/language_files.h"
#include "trimpanel_shared/language_texts.h"
#include "uitest/layout_checks.h"
#include "uitest/window_checks.h"
#include "uitest/window_suite.h"
#include "uitest/x_server.h"


namespace {

class LoggingWindowTest : public uitest::WindowSuite {
 protected:
  static void SetUpTestSuite() {
    if (!uitest::x_server().running) return;
    AddLoggingTemplates(*set_);
    open_ui(*set_);
  }
  void SetUp() override {
    WindowSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ResetCommonAppDataDir();
    ResetLanguageTexts();
    // The shipped language files, where the installer puts them; English.
    ASSERT_TRUE(langtexts::install_language_files(ORVANTA_LANGUAGE_FILES));
    setenv("LC_ALL", "en_GB.UTF-8", 1);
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
    unsetenv("LC_ALL");
    ResetLanguageTexts();
    ResetCommonAppDataDir();
    if (ui_) settle();
  }

  platform::TestRoot root_;
  static inline platform::ui::TemplateSet* set_ = new platform::ui::TemplateSet();
};

TEST_F(LoggingWindowTest, ShowsTheSettingsAndTheLogListAndIsCaptured) {
  ClumoLoggingDlg d(*ui_);
  ASSERT_TRUE(d.create());
  ui_->show(d);
  settle();
  ASSERT_TRUE(d.input_click(IDC_LOG_SERVER_ON));
  ASSERT_TRUE(d.input_select_many(IDC_LOG_FILES, {0}));
  settle();

  EXPECT_EQ(ui_->shown(d, IDC_LOG_SERVER_ON)->text, "Write server log");
  EXPECT_EQ(ui_->shown(d, IDC_LOG_SERVER_ON)->check, 1);
  EXPECT_TRUE(ui_->shown(d, IDC_LOG_SERVER_LEVEL)->enabled);
  EXPECT_EQ(ui_->shown(d, IDC_LOG_SERVER_LEVEL)->text, "NORMAL");
  EXPECT_FALSE(ui_->shown(d, IDC_LOG_SERVER58_LEVEL)->enabled);
  EXPECT_EQ(d.item_text(IDC_LOG_FILES, 0), "<log> aedv(Lumo1)17-1.log");
  EXPECT_TRUE(ui_->shown(d, IDC_LOG_ANALYZE)->visible) << "one trace of the log folder is selected";
  EXPECT_FALSE(ui_->shown(d, IDC_LOG_ORV_INFO)->visible);

  // Every control where its template puts it, and readable there.
  uitest::expect_template_rects(*ui_, d, uitest::Controls::Shown);
  EXPECT_EQ(uitest::layout_faults(*ui_, d), std::vector<std::string>{});

  uitest::save_capture(*ui_, d, std::string(TRIMPANEL_ARTIFACT_DIR) + "/logging_dialog.png");
  d.destroy();
}

// Up and Down pressed in the days field step its number and leave the focus
// there: the level list keeps its entry, and OK writes the new days and nothing
// else that the user did not touch.
TEST_F(LoggingWindowTest, ArrowKeysInTheDaysFieldStepItAndOkWritesJustThat) {
  const std::string config = GetCommonAppDataDir(kConfigSubFolder);
  const std::string server = config + kServerDevName, server58 = config + kServer58DevName;
  ASSERT_TRUE(platform::write_file_atomic(server, "[DRIVER]\r\nDeleteLogAfterDay=5\r\n[DEBUG]\r\nLogError=1\r\nDebugLevel=2\r\n"));
  ASSERT_TRUE(platform::write_file_atomic(server58, "[DRIVER]\r\nDeleteLogAfterDay=9\r\n[DEBUG]\r\nLogError=1\r\nDebugLevel=2\r\n"));
  ClumoLoggingDlg d(*ui_);
  ASSERT_TRUE(d.create());
  ui_->show(d);
  settle();
  ASSERT_EQ(d.text(IDC_LOG_SERVER_DAYS), "5");
  ASSERT_TRUE(ui_->shown(d, IDC_LOG_SERVER_LEVEL)->enabled);
  const auto days = ui_->screen_centre(d, IDC_LOG_SERVER_DAYS);
  ASSERT_TRUE(days.has_value());
  ASSERT_TRUE(ui_->click_at(days->first, days->second));
  ASSERT_TRUE(ui_->run_until([&] { return d.focus() == IDC_LOG_SERVER_DAYS; }, 10000)) << d.focus();
  constexpr int kUp = 0x26, kDown = 0x28;
  for (int key : {kUp, kUp, kUp, kDown}) ASSERT_TRUE(ui_->press_key(key));
  ASSERT_TRUE(ui_->run_until([&] { return d.text(IDC_LOG_SERVER_DAYS) == "7"; }, 10000)) << d.text(IDC_LOG_SERVER_DAYS);
  settle();
  EXPECT_EQ(d.text(IDC_LOG_SERVER_DAYS), "7");
  EXPECT_EQ(ui_->shown(d, IDC_LOG_SERVER_DAYS)->text, "7");
  EXPECT_EQ(d.focus(), IDC_LOG_SERVER_DAYS);
  EXPECT_EQ(ui_->shown(d, IDC_LOG_SERVER_LEVEL)->text, "NORMAL");
  const auto ok = ui_->screen_centre(d, platform::ui::IDOK_BUTTON);
  ASSERT_TRUE(ui_->click_at(ok->first, ok->second));
  ASSERT_TRUE(ui_->run_until([&] { return d.ended(); }, 10000));
  std::string written;
  ASSERT_TRUE(platform::read_whole_file(server, &written));
  EXPECT_EQ(written, "[DRIVER]\r\nDeleteLogAfterDay=7\r\n[DEBUG]\r\nLogError=1\r\nDebugLevel=2\r\n");
  ASSERT_TRUE(platform::read_whole_file(server58, &written));
  EXPECT_EQ(written, "[DRIVER]\r\nDeleteLogAfterDay=9\r\n[DEBUG]\r\nLogError=1\r\nDebugLevel=2\r\n");
  d.destroy();
}

// In each of the five languages the dialog is readable: no two controls
// overlap, every text fits, the window fits the screen, the toolkit warns about
// nothing; each language's screen is captured.
TEST_F(LoggingWindowTest, IsReadableInEveryLanguage) {
  for (const char* language : {"de_DE", "en_GB", "fr_FR", "es_ES", "it_IT"}) {
    SCOPED_TRACE(language);
    setenv("LC_ALL", (std::string(language) + ".UTF-8").c_str(), 1);
    ResetLanguageTexts();
    uitest::StderrCapture errors;
    ClumoLoggingDlg d(*ui_);
    ASSERT_TRUE(d.create());
    ui_->show(d);
    settle();
    EXPECT_EQ(uitest::layout_faults(*ui_, d), std::vector<std::string>{});
    uitest::save_capture(*ui_, d, std::string(TRIMPANEL_ARTIFACT_DIR) + "/logging_dialog_" + language + ".png");
    d.destroy();
    settle();
    EXPECT_EQ(errors.toolkit_lines(), std::vector<std::string>{});
  }
}

// In German every control shows its German text; the capture is the German screen.
TEST_F(LoggingWindowTest, ShowsTheGermanTexts) {
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  ResetLanguageTexts();
  ClumoLoggingDlg d(*ui_);
  ASSERT_TRUE(d.create());
  ui_->show(d);
  settle();
  EXPECT_EQ(d.caption(), "Protokolldateien");
  EXPECT_EQ(ui_->shown(d, IDC_LOG_SERVER_ON)->text, "Serverprotokoll schreiben");
  for (int id : d.control_ids()) {
    auto shown = ui_->shown(d, id);
    ASSERT_TRUE(shown.has_value()) << id;
    EXPECT_EQ(shown->text.find(kTextNotFound), std::string::npos) << id;
  }
  uitest::save_capture(*ui_, d, std::string(TRIMPANEL_ARTIFACT_DIR) + "/logging_dialog_de.png");
  d.destroy();
}

}  // namespace
