// The logging dialog, headless: the settings it shows and writes, the log list of
// the three folders with its buttons, and the analyser started from it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "applet_fixture.h"
#include "forms/label_mgr.h"
#include "logging/logging_dlg.h"
#include "logging/logging_resources.h"
#include "logging/logging_settings.h"
#include "logging/logging_templates.h"
#include "platform/notifier.h"
#include "platform/profile.h"
#include "platform/sysinfo.h"
#include "platform/ui/headless_ui.h"
#include "trimpanel_shared/config_folders.h"
#include "trimpanel_shared/language_texts.h"

namespace {

using platform::ui::HeadlessUi;

// A global, since the opener is a free function that has no fixture to write to. SetUp empties it,
// so each test sees its own paths alone.
std::vector<std::string> g_opened;
void RecordOpened(const std::string& native) { g_opened.push_back(native); }

// COM keeps the command line of a local server under such a key. The tests store program paths
// here, and the dialog takes the folder to search for logs from them.
constexpr const char* kServerKey = "CLSID\\{5C89FB69-7FEC-42BE-8CDC-E7EE28B4C6DD}\\LocalServer32";
constexpr const char* kServer58Key = "CLSID\\{4AEE3D49-3958-4D28-92B5-279CDBFE6930}\\LocalServer32";
constexpr const char* kLogFolder = "C:\\Logs\\Lumo";

// Builds the dialog on a headless UI inside a test root of its own. The texts, the data folder,
// the Windows version and the document opener are state of the whole process, so SetUp sets them
// and TearDown puts them back.
class LoggingDialogTest : public applet_test::AppletSpooler {
 protected:
  void SetUp() override {
    AppletSpooler::SetUp();
    // These resets come before the folder is asked for and the texts are used, so nothing worked
    // out in an earlier test carries over into this one.
    ResetCommonAppDataDir();
    ResetLanguageTexts();
    AddLoggingTemplates(templates_);
    // The templates must be in the set before the UI is built from it, which is why the UI is an
    // optional filled here.
    ui_.emplace(templates_);
    // Trouble reported by the UI, which might otherwise pass unnoticed, fails the running test.
    ui_->set_failure_hook([](const std::string& what) { ADD_FAILURE() << what; });
    config_ = GetCommonAppDataDir(kConfigSubFolder);
    ASSERT_EQ(platform::create_directories(config_), 0u);
    platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", "InstallDir", "C:\\Lumo");
    platform::create_directories("C:\\Lumo\\languages");
    // Just the texts the tests look at are supplied: 195 appears as the dialog's caption and the
    // title of the folder choice, 190 as the label of the server switch.
    ASSERT_TRUE(platform::write_file_atomic("C:\\Lumo\\languages\\language_GBR_826.txt",
                                            "2;195=Log files\r\n2;190=Log file on\r\n2;233=Extended logging\r\n"));
    // Version 5.1 is Windows XP, where the print-job dialog box can be changed by the user. A test
    // that needs another version sets it before creating its dialog.
    xp_.major = 5;
    xp_.minor = 1;
    platform::set_os_version(xp_);
    g_opened.clear();
    SetDocumentOpener(RecordOpened);
  }
  // The fixture undoes its own settings first and leaves the base for last, the reverse of SetUp.
  void TearDown() override {
    SetDocumentOpener(nullptr);
    platform::set_os_version(std::nullopt);
    ResetLanguageTexts();
    ResetCommonAppDataDir();
    AppletSpooler::TearDown();
  }

  // The two parts are joined without a separator, so one of them has to bring it.
  std::string Ini(const char* name) const { return config_ + name; }
  // Returns the raw file content, so a comparison also covers line ends and the order of keys. The
  // result of the read is not checked; a missing file shows as a failed comparison.
  std::string Bytes(const char* name) const {
    std::string text;
    platform::read_whole_file(Ini(name), &text);
    return text;
  }
  std::optional<std::string> Key(const char* name, const char* section, const char* key) const {
    return platform::profile_find_string(Ini(name), section, key);
  }
  static std::vector<std::string> Entries(const ClumoLoggingDlg& d) {
    std::vector<std::string> entries;
    for (int i = 0; i < d.count(IDC_LOG_FILES); ++i) entries.push_back(d.item_text(IDC_LOG_FILES, i));
    return entries;
  }
  // The two servers' programs and the log folder, each with log files.
  void MakeLogFolders() {
    // One command line is quoted and carries an argument, the other is a plain path. The folder
    // has to be found from both forms.
    platform::reg_set_string(HKEY_CLASSES_ROOT, kServerKey, "", "\"C:\\Srv\\Linkhost.exe\" -Service");
    platform::reg_set_string(HKEY_CLASSES_ROOT, kServer58Key, "", "C:\\Srv58\\Slimhost.exe");
    platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Tracedir", "LumoPrinterDriver", kLogFolder);
    // Eight of the nine files belong in the list; other.log fits none of the patterns. Some names
    // occur in two folders, so a test can tell whether the right one was copied or deleted.
    for (const char* file : {"C:\\Srv\\CorvelDrvErr.log", "C:\\Srv\\aedv(L1)15-1.log", "C:\\Srv\\other.log",
                             "C:\\Srv58\\CorvelDrvErr58.log", "C:\\Srv58\\aedv58(P1)15-1.log",
                             "C:\\Logs\\Lumo\\CorvelDrvErr.log", "C:\\Logs\\Lumo\\aedv58(P1)15-1.log",
                             "C:\\Logs\\Lumo\\aedv(L1)15-1.log", "C:\\Logs\\Lumo\\lumopmon.bak"}) {
      platform::create_directories(std::string(file).substr(0, std::string(file).rfind('\\')));
      // The content names the file's own path, which lets a test recognise the source of a copy.
      ASSERT_TRUE(platform::write_file_atomic(file, std::string("log of ") + file));
    }
  }
  // Fails the test when the entry is missing, and the -1 returned then is not a usable index.
  int IndexOf(const ClumoLoggingDlg& d, const std::string& entry) {
    for (int i = 0; i < d.count(IDC_LOG_FILES); ++i)
      if (d.item_text(IDC_LOG_FILES, i) == entry) return i;
    ADD_FAILURE() << "no entry " << entry;
    return -1;
  }

  // Declared before ui_, so the set is destroyed after the UI built from it.
  platform::ui::TemplateSet templates_;
  std::optional<HeadlessUi> ui_;
  std::string config_;
  platform::OsVersion xp_;
};

// A first start on empty settings writes the general defaults at once; OK writes
// every key from the controls, in the files' byte layout.
TEST_F(LoggingDialogTest, OkWritesEveryKeyFromTheControls) {
  ClumoLoggingDlg d(*ui_);
  ASSERT_TRUE(d.create());
  EXPECT_EQ(d.caption(), "Log files");
  EXPECT_EQ(d.text(IDC_LOG_SERVER_ON), "Log file on");
  // Read before any input, so these four keys come from creating the dialog, not from OK.
  EXPECT_EQ(Bytes(kMonitorIniName),
            "[General]\r\nShowDialogBox=0\r\nWriteStatistics=0\r\nShowLabelTooShortWarning=0\r\nResumeOnErrors=1\r\n");
  struct Shown {
    int id;
    int check;
    bool enabled;
  } shown[] = {{IDC_LOG_EXTENDED, 0, true},          {IDC_LOG_SERVER_ON, 0, true},
               {IDC_LOG_SERVER_LEVEL, 0, false},     {IDC_LOG_JOB_DIALOG, 1, true},
               {IDC_LOG_JOB_STATISTICS, 0, true},    {IDC_LOG_JOB_NO_SIZE_WARNING, 1, true},
               {IDC_LOG_JOB_RESUME, 1, true},        {IDC_LOG_ANALYZE, 0, false},
               {IDC_LOG_ORV_INFO, 0, false}};
  // The level boxes start disabled because their logging switch is off. Two job boxes are checked
  // although the file holds 0: they show the opposite of the stored key.
  for (const Shown& s : shown) {
    EXPECT_EQ(d.check(s.id), s.check) << s.id;
    EXPECT_EQ(d.enabled(s.id), s.enabled) << s.id;
  }
  EXPECT_EQ(d.item_text(IDC_LOG_SERVER_LEVEL, d.cur_sel(IDC_LOG_SERVER_LEVEL)), "NORMAL");
  EXPECT_EQ(d.text(IDC_LOG_SERVER_DAYS), "0");
  EXPECT_EQ(d.control(IDC_LOG_REFRESH)->image, OBM_CHECK);

  ASSERT_TRUE(d.input_click(IDC_LOG_EXTENDED));
  ASSERT_TRUE(d.input_click(IDC_LOG_SERVER_ON));
  EXPECT_TRUE(d.enabled(IDC_LOG_SERVER_LEVEL)) << "the level follows the switch";
  EXPECT_TRUE(d.enabled(IDC_LOG_SERVER_LEVEL_LABEL));
  ASSERT_TRUE(d.input_select(IDC_LOG_SERVER_LEVEL, 1));
  ASSERT_TRUE(d.input_text(IDC_LOG_SERVER_DAYS, "30"));
  // More days than a year are cut on writing: 999 entered here is stored as 365.
  ASSERT_TRUE(d.input_text(IDC_LOG_SERVER58_DAYS, "999"));
  // The box starts checked for a stored 0, so this click clears it and OK writes ShowDialogBox=1.
  ASSERT_TRUE(d.input_click(IDC_LOG_JOB_DIALOG));
  ASSERT_TRUE(d.input_click(IDC_LOG_JOB_STATISTICS));
  ASSERT_TRUE(d.input_click(IDC_LOG_JOB_RESUME));
  ASSERT_TRUE(d.input_click(platform::ui::IDOK_BUTTON));
  EXPECT_EQ(d.result(), platform::ui::IDOK_BUTTON);

  // The keys already in the file keep their place and the new ones follow. The one box for
  // extended logging sets both log levels to 4.
  EXPECT_EQ(Bytes(kMonitorIniName),
            "[General]\r\nShowDialogBox=1\r\nWriteStatistics=1\r\nShowLabelTooShortWarning=0\r\nResumeOnErrors=0\r\n"
            "DllLogLevel=4\r\nPortLogLevel=4\r\nIgnoreSmallPrintHead=1\r\n");
  // The level is stored as the position in the list, here the 1 selected above. The second
  // server's level was not touched, so its default, position 2, is written although its logging is
  // off.
  EXPECT_EQ(Bytes(kServerDevName), "[DRIVER]\r\nDeleteLogAfterDay=30\r\n[DEBUG]\r\nLogError=1\r\nDebugLevel=1\r\n");
  EXPECT_EQ(Bytes(kServer58DevName), "[DRIVER]\r\nDeleteLogAfterDay=365\r\n[DEBUG]\r\nLogError=0\r\nDebugLevel=2\r\n");
}

// Stored settings shown; a level outside the list selects TRACE; Cancel writes
// nothing but the missing general key the start wrote.
TEST_F(LoggingDialogTest, StoredSettingsAreShownAndCancelKeepsThem) {
  // ResumeOnErrors is left out on purpose: it is the key that creating the dialog adds, even when
  // Cancel follows.
  const std::string monitor = "[General]\r\nDllLogLevel=2\r\nPortLogLevel=4\r\nShowDialogBox=1\r\nWriteStatistics=1\r\n"
                              "ShowLabelTooShortWarning=1\r\n";
  ASSERT_TRUE(platform::write_file_atomic(Ini(kMonitorIniName), monitor));
  // Level 7 is beyond the list, and the days are missing. The dialog shows position 0 for the one
  // and "0" for the other.
  ASSERT_TRUE(platform::write_file_atomic(Ini(kServerDevName), "[DEBUG]\r\nLogError=1\r\nDebugLevel=7\r\n"));
  ASSERT_TRUE(platform::write_file_atomic(Ini(kServer58DevName),
                                          "[DRIVER]\r\nDeleteLogAfterDay=14\r\n[DEBUG]\r\nLogError=0\r\nDebugLevel=3\r\n"));
  {
    // The block ends the first dialog before the second is created on the same files.
    ClumoLoggingDlg d(*ui_);
    ASSERT_TRUE(d.create());
    EXPECT_EQ(d.check(IDC_LOG_EXTENDED), 1) << "PortLogLevel 4 counts when DllLogLevel is below 3";
    EXPECT_EQ(d.check(IDC_LOG_JOB_DIALOG), 0);
    EXPECT_EQ(d.check(IDC_LOG_JOB_STATISTICS), 1);
    EXPECT_EQ(d.check(IDC_LOG_JOB_NO_SIZE_WARNING), 0);
    EXPECT_EQ(d.check(IDC_LOG_JOB_RESUME), 1);
    EXPECT_EQ(d.check(IDC_LOG_SERVER_ON), 1);
    EXPECT_EQ(d.cur_sel(IDC_LOG_SERVER_LEVEL), 0);
    // The level box follows the stored switch: usable here with LogError=1, disabled for the other
    // server with LogError=0.
    EXPECT_TRUE(d.enabled(IDC_LOG_SERVER_LEVEL));
    EXPECT_EQ(d.text(IDC_LOG_SERVER_DAYS), "0");
    EXPECT_EQ(d.check(IDC_LOG_SERVER58_ON), 0);
    EXPECT_EQ(d.item_text(IDC_LOG_SERVER58_LEVEL, d.cur_sel(IDC_LOG_SERVER58_LEVEL)), "ERROR");
    EXPECT_FALSE(d.enabled(IDC_LOG_SERVER58_LEVEL));
    EXPECT_EQ(d.text(IDC_LOG_SERVER58_DAYS), "14");
    ASSERT_TRUE(d.input_click(platform::ui::IDCANCEL_BUTTON));
  }
  // The monitor file gains just the missing key at its end; the server file keeps its bytes,
  // including the level 7 that was shown as TRACE.
  EXPECT_EQ(Bytes(kMonitorIniName), monitor + "ResumeOnErrors=1\r\n");
  EXPECT_EQ(Bytes(kServerDevName), "[DEBUG]\r\nLogError=1\r\nDebugLevel=7\r\n");

  // The same settings confirmed unchanged: both log levels 4, the level TRACE.
  ClumoLoggingDlg d(*ui_);
  ASSERT_TRUE(d.create());
  // OK without a change is still not neutral. DllLogLevel goes from 2 to 4, since one box stands
  // for both levels, and the server's level from 7 to 0.
  ASSERT_TRUE(d.input_click(platform::ui::IDOK_BUTTON));
  EXPECT_EQ(Key(kMonitorIniName, "General", "DllLogLevel"), "4");
  EXPECT_EQ(Key(kMonitorIniName, "General", "PortLogLevel"), "4");
  EXPECT_EQ(Key(kServerDevName, "DEBUG", "DebugLevel"), "0");
  EXPECT_EQ(Key(kServerDevName, "DRIVER", "DeleteLogAfterDay"), "0");
}

// The print-job dialog box: a system that asks for elevation shows it checked and
// fixed and writes 0; on an older one the box writes the inverse of its check.
TEST_F(LoggingDialogTest, JobDialogBoxByWindowsVersion) {
  // seven keeps the default values of the structure. The server is 5.2, a number below Windows 7,
  // but its product type 3 marks a server edition, so the version number alone does not decide the
  // case.
  platform::OsVersion seven, server = xp_;
  server.minor = 2;
  server.product_type = 3;
  struct Case {
    const char* what;
    platform::OsVersion os;
    const char* stored;
    int shown;
    bool enabled;
    bool click;
    const char* written;
  } cases[] = {
      {"Windows 7", seven, "1", 1, false, false, "0"},
      {"server edition", server, "1", 1, false, false, "0"},
      {"XP, checked", xp_, "1", 0, true, true, "0"},
      {"XP, unchecked", xp_, "0", 1, true, true, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The version and the stored key must be in place before create, which derives the state of
    // the box from them.
    platform::set_os_version(c.os);
    ASSERT_TRUE(platform::profile_write_string(Ini(kMonitorIniName), "General", "ShowDialogBox", c.stored));
    ClumoLoggingDlg d(*ui_);
    ASSERT_TRUE(d.create());
    EXPECT_EQ(d.check(IDC_LOG_JOB_DIALOG), c.shown);
    EXPECT_EQ(d.enabled(IDC_LOG_JOB_DIALOG), c.enabled);
    // A stored 1 is shown unchecked on XP; the click checks it and OK writes 0. A stored 0 goes
    // the other way and ends as 1. Where the box is fixed there is no click, and OK turns the
    // stored 1 into 0.
    if (c.click) {
      ASSERT_TRUE(d.input_click(IDC_LOG_JOB_DIALOG));
    }
    ASSERT_TRUE(d.input_click(platform::ui::IDOK_BUTTON));
    EXPECT_EQ(Key(kMonitorIniName, "General", "ShowDialogBox"), c.written);
  }
}

// The list holds the three folders' logs by their patterns; the log folder's as
// "<log> " entries. Only one trace of the log folder offers the analyser.
TEST_F(LoggingDialogTest, LogListAndTheAnalyseButton) {
  MakeLogFolders();
  ClumoLoggingDlg d(*ui_);
  ASSERT_TRUE(d.create());
  // The order ignores case, so "aedv58" comes before "CorvelDrvErr". Otherwise it goes by
  // character code: "(" is below "5", and "5" is below the backslash, which puts the Srv58 folder
  // ahead of Srv.
  EXPECT_EQ(Entries(d), (std::vector<std::string>{"<log> aedv(L1)15-1.log", "<log> aedv58(P1)15-1.log",
                                                  "<log> CorvelDrvErr.log", "<log> lumopmon.bak",
                                                  "C:\\Srv58\\aedv58(P1)15-1.log", "C:\\Srv58\\CorvelDrvErr58.log",
                                                  "C:\\Srv\\aedv(L1)15-1.log", "C:\\Srv\\CorvelDrvErr.log"}));
  // The same name is offered for analysis from the log folder and refused from a program folder,
  // so the place counts as well as the pattern. With two entries selected there is no single log,
  // and the remembered path is empty.
  struct Case {
    const char* what;
    std::vector<std::string> selected;
    bool offered;
    bool compact;
    std::string selectedLog;
  } cases[] = {
      {"compact trace", {"<log> aedv58(P1)15-1.log"}, true, true, "C:\\Logs\\Lumo\\aedv58(P1)15-1.log"},
      {"server trace", {"<log> aedv(L1)15-1.log"}, true, false, "C:\\Logs\\Lumo\\aedv(L1)15-1.log"},
      {"error log", {"<log> CorvelDrvErr.log"}, false, false, "C:\\Logs\\Lumo\\CorvelDrvErr.log"},
      {"trace in the program folder", {"C:\\Srv\\aedv(L1)15-1.log"}, false, false, "C:\\Srv\\aedv(L1)15-1.log"},
      {"two traces", {"<log> aedv58(P1)15-1.log", "<log> aedv(L1)15-1.log"}, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> indices;
    for (const auto& entry : c.selected) indices.push_back(IndexOf(d, entry));
    ASSERT_TRUE(d.input_select_many(IDC_LOG_FILES, indices));
    EXPECT_EQ(d.visible(IDC_LOG_ANALYZE), c.offered);
    EXPECT_EQ(d.enabled(IDC_LOG_ANALYZE), c.offered);
    // The kind of trace matters only while the analyser is offered, so it is not checked in the
    // other cases.
    if (c.offered) {
      EXPECT_EQ(d.m_bCompactTrace, c.compact);
    }
    EXPECT_EQ(d.m_selectedLog, c.selectedLog);
  }
  std::string path;
  // The count is one past the last index, so this is the nearest position that has to be refused.
  EXPECT_FALSE(d.GetLogFilePath(d.count(IDC_LOG_FILES), path));

  // Double click opens every selected file.
  ASSERT_TRUE(d.input_double_click(IDC_LOG_FILES, IndexOf(d, "<log> aedv(L1)15-1.log")));
  EXPECT_EQ(g_opened, (std::vector<std::string>{platform::to_native_path("C:\\Logs\\Lumo\\aedv(L1)15-1.log"),
                                                platform::to_native_path("C:\\Logs\\Lumo\\aedv58(P1)15-1.log")}));
  // Refresh forgets the selection and the analyser.
  ASSERT_TRUE(d.input_select_many(IDC_LOG_FILES, {IndexOf(d, "<log> aedv(L1)15-1.log")}));
  ASSERT_TRUE(d.input_click(IDC_LOG_REFRESH));
  EXPECT_FALSE(d.visible(IDC_LOG_ANALYZE));
  EXPECT_EQ(d.m_selectedLog, "");
}

// The one value present is a bare program name and the other two are absent, so none of the three
// sources gives a folder to search.
TEST_F(LoggingDialogTest, MissingRegistryValuesContributeNothing) {
  platform::reg_set_string(HKEY_CLASSES_ROOT, kServerKey, "", "Linkhost.exe");  // no folder
  ClumoLoggingDlg d(*ui_);
  ASSERT_TRUE(d.create());
  EXPECT_EQ(d.count(IDC_LOG_FILES), 0);
}

// The analyser writes analyze.log into the log folder and opens it; when the file
// cannot be made it beeps.
TEST_F(LoggingDialogTest, AnalyseWritesAnalyzeLogOrBeeps) {
  MakeLogFolders();
  // Replaces the placeholder text from MakeLogFolders by a trace line the analyser can work on.
  ASSERT_TRUE(platform::write_file_atomic("C:\\Logs\\Lumo\\aedv58(P1)15-1.log",
                                          "15.03 10:22:01:123 9002010A61100001621000000010670000028242\r\n"));
  platform::RecordingNotifier notes;
  // Takes the beeps of the dialog until the end of the test, so they can be counted.
  platform::ScopedNotifier scoped(notes);
  ClumoLoggingDlg d(*ui_);
  ASSERT_TRUE(d.create());
  ASSERT_TRUE(d.input_select_many(IDC_LOG_FILES, {IndexOf(d, "<log> aedv58(P1)15-1.log")}));
  ASSERT_TRUE(d.input_click(IDC_LOG_ANALYZE));
  const std::string output = "C:\\Logs\\Lumo\\analyze.log";
  EXPECT_EQ(g_opened, std::vector<std::string>{platform::to_native_path(output)});
  std::string text;
  ASSERT_TRUE(platform::read_whole_file(output, &text));
  EXPECT_EQ(text, "15.03 10:22:01:123 ? EW10 <compression on> EL10 <16 pixels/line> ET00 <pixel data> "
                  "<2 compressed bytes>\r\n    >>>>    16 pixel per line = 2 bytes per line\r\n"
                  "    >>>>    black(2) - ok\r\n    >>>>    white(2) - ok\r\n\r\n")
      << "the compact printer's code table";
  EXPECT_EQ(notes.beeps(), 0);

  // The output of the first run has to go before a folder can take its name. The selection still
  // stands, so the next click analyses the same trace and fails at creating the file.
  ASSERT_TRUE(platform::delete_file(output));
  ASSERT_EQ(platform::create_directories(output), 0u);  // a folder in the file's place
  ASSERT_TRUE(d.input_click(IDC_LOG_ANALYZE));
  EXPECT_EQ(notes.beeps(), 1);
  // Still the one path of the first run: nothing is opened when the output could not be made.
  EXPECT_EQ(g_opened.size(), 1u);
}

// Copy asks for a folder (one without a drive letter is refused and the choice
// comes back), remembers it for the next copy, and counts what failed.
TEST_F(LoggingDialogTest, CopyToAChosenFolder) {
  MakeLogFolders();
  ClumoLoggingDlg d(*ui_);
  ASSERT_TRUE(d.create());
  // The two files come from different folders. Both land directly in the target under their bare
  // names.
  ASSERT_TRUE(d.input_select_many(IDC_LOG_FILES, {IndexOf(d, "<log> CorvelDrvErr.log"),
                                                  IndexOf(d, "C:\\Srv58\\aedv58(P1)15-1.log")}));
  // The answers are used in the order given. The network path has no drive letter and is refused,
  // which brings up the choice a second time for the next answer.
  ui_->answer_folder("\\\\server\\share");
  ui_->answer_folder("D:\\Backup");
  ASSERT_EQ(platform::create_directories("D:\\Backup"), 0u);
  ASSERT_TRUE(d.input_click(IDC_LOG_COPY_SELECTED));
  ASSERT_EQ(ui_->folders().size(), 2u);
  EXPECT_EQ(ui_->folders()[0].start, "C:\\");
  EXPECT_EQ(ui_->folders()[0].title, "Log files");
  EXPECT_EQ(ui_->folders()[1].start, "C:\\") << "the refused choice is offered again";
  for (const char* copied : {"D:\\Backup\\CorvelDrvErr.log", "D:\\Backup\\aedv58(P1)15-1.log"})
    EXPECT_TRUE(platform::file_exists(copied)) << copied;
  std::string text;
  // Two folders hold a CorvelDrvErr.log, so the content has to show that the one from the log
  // folder was copied.
  ASSERT_TRUE(platform::read_whole_file("D:\\Backup\\CorvelDrvErr.log", &text));
  EXPECT_EQ(text, "log of C:\\Logs\\Lumo\\CorvelDrvErr.log");
  EXPECT_TRUE(ui_->boxes().empty());

  // Copy all into a folder that is not there: every copy fails, one box says so.
  ui_->answer_folder("E:\\Missing");
  ui_->answer_box(platform::IDOK);
  ASSERT_TRUE(d.input_click(IDC_LOG_COPY_ALL));
  // The remembered folder comes back with a backslash at its end, unlike the way it was chosen.
  EXPECT_EQ(ui_->folders().back().start, "D:\\Backup\\");
  ASSERT_EQ(ui_->boxes().size(), 1u);
  EXPECT_EQ(ui_->boxes()[0].text, "Could not copy 8 files!");
  EXPECT_EQ(ui_->boxes()[0].style, platform::MB_OK);

  // Cancelled: nothing copied, no box.
  ui_->answer_folder(std::nullopt);
  ASSERT_TRUE(d.input_click(IDC_LOG_COPY_ALL));
  EXPECT_EQ(ui_->boxes().size(), 1u);
  // No prepared answer is left over, so the dialog asked exactly as often as the test expected.
  EXPECT_EQ(ui_->unused_answers(), 0u);
}

TEST_F(LoggingDialogTest, DeleteSelectedThenAll) {
  MakeLogFolders();
  ClumoLoggingDlg d(*ui_);
  ASSERT_TRUE(d.create());
  ASSERT_TRUE(d.input_select_many(IDC_LOG_FILES, {IndexOf(d, "<log> aedv58(P1)15-1.log")}));
  ASSERT_TRUE(d.input_click(IDC_LOG_DELETE_SELECTED));
  // The same name exists in the Srv58 folder. That copy must remain, so the deletion goes by the
  // full path and not by the name.
  EXPECT_FALSE(platform::file_exists("C:\\Logs\\Lumo\\aedv58(P1)15-1.log"));
  EXPECT_TRUE(platform::file_exists("C:\\Srv58\\aedv58(P1)15-1.log"));
  // One of the eight entries is gone. The list has been read anew, which also drops the selection
  // and hides the analyser.
  EXPECT_EQ(d.count(IDC_LOG_FILES), 7);
  EXPECT_FALSE(d.visible(IDC_LOG_ANALYZE));
  // No answer is prepared for a question, so both deletions are expected to run without asking.
  ASSERT_TRUE(d.input_click(IDC_LOG_DELETE_ALL));
  EXPECT_EQ(d.count(IDC_LOG_FILES), 0);
  EXPECT_TRUE(platform::file_exists("C:\\Srv\\other.log")) << "not a log of the list";
}

// The forms dump of all printers lands in the log folder and is opened; the
// entry function runs the dialog modally over its owner.
TEST_F(LoggingDialogTest, FormsDumpAndTheEntryFunction) {
  MakeLogFolders();
  addPrinter("Lumo A", "Lumo-80");
  platform::create_directories(kLogFolder);
  ClumoLoggingDlg owner(*ui_);
  ASSERT_TRUE(owner.create());
  // The steps have to be registered before ShowLoggingDialog, which does not return until the
  // dialog is closed. EXPECT rather than ASSERT lets the Cancel click still happen after a failed
  // first click, so the modal dialog ends.
  ui_->drive_modal(IDD_LOGGING, [](platform::ui::Dialog& d) {
    EXPECT_TRUE(d.input_click(IDC_LOG_LABEL_INFO));
    EXPECT_TRUE(d.input_click(platform::ui::IDCANCEL_BUTTON));
  });
  // The dialog opened here is a second one beside its owner. The forms log is written by the
  // button itself, so it is there although the dialog ends with Cancel.
  EXPECT_EQ(ShowLoggingDialog(owner), platform::ui::IDCANCEL_BUTTON);
  EXPECT_EQ(g_opened, std::vector<std::string>{platform::to_native_path("C:\\Logs\\Lumo\\forms.log")});
  std::string text;
  ASSERT_TRUE(platform::read_whole_file("C:\\Logs\\Lumo\\forms.log", &text));
  EXPECT_NE(text.find("[Lumo A]"), std::string::npos) << text;
}

}  // namespace
