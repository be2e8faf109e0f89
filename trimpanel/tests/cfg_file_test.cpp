/*
 * Checks the applet's per-printer configuration files from the printer's name to the bytes on
 * disk. The path helpers turn a printer name into a file below PrintersFolder(),
 * CheckPrinterCfgFile and ClumoRegistry fill and change that file, and the tests compare its raw
 * content afterwards. ClumoRegistry is used in the order Open, edits, Close: the file stays held
 * in between, and the changes reach it at Close. The port monitor's own path and line functions
 * run on the same files, so the two sides cannot drift apart unnoticed. The last tests add a
 * spooler with real printers, because deleting files depends on which printers exist.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "applet_fixture.h"
#include "config/clumo_registry.h"
#include "config/printer_cfg_path.h"
#include "device/printer_definition_file.h"
#include "platform/files.h"
#include "platform/test_root.h"
#include "platform/text.h"
#include "settings/monitor_paths.h"
#include "trimpanel_shared/config_folders.h"

namespace {

constexpr const char* kId = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";

// Gives just the file part of the path. The folder is cut off by its length and not compared, so
// the path has to lie directly below PrintersFolder(), which ends in a separator.
std::string fileName(const char* printer) {
  char path[kCfgPathSize];
  if (!GetPrinterCfgFile(printer, nullptr, path, sizeof path, false)) return "<none>";
  const std::string full = path;
  return full.substr(PrintersFolder().size());
}

std::string cfgPath(const char* printer) {
  char path[kCfgPathSize];
  GetPrinterCfgFile(printer, nullptr, path, sizeof path, false);
  return path;
}

std::string content(const char* printer) {
  std::string text;
  platform::read_whole_file(cfgPath(printer), &text);
  return text;
}

// Puts text into the file without going through ClumoRegistry, so odd line ends, hand-written
// comments and a missing header arrive exactly as given. The assertions here end only this helper,
// not the calling test.
void writeCfg(const char* printer, const std::string& text) {
  char path[kCfgPathSize];
  ASSERT_TRUE(GetPrinterCfgFile(printer, nullptr, path, sizeof path, true));
  ASSERT_TRUE(platform::write_file_atomic(path, text));
}

// The root is a member, so it exists before the constructor body runs and is torn down after the
// destructor body. Both resets of the common data folder therefore happen while the test root is
// in place.
struct CfgFixture : ::testing::Test {
  platform::TestRoot root;
  CfgFixture() { ResetCommonAppDataDir(); }
  ~CfgFixture() override { ResetCommonAppDataDir(); }
};

// Blanks, hyphens and slashes become underscores, while parentheses, dots, backslashes and the
// non-ASCII letter are dropped. "Halle 2 (Band-A/rechts)" thus gives Halle_2_Band_A_rechts. A name
// of dropped characters only still gives a path, ending in a bare ".cfg"; an empty or null name
// gives none. Different names can meet in one file, since "a b" and "a-b" have the same result.
TEST_F(CfgFixture, FileNamesFromPrinterNames) {
  struct Case {
    const char* printer;
    const char* file;
  } cases[] = {
      {"Halle 2 (Band-A/rechts)", "Halle_2_Band_A_rechts.cfg"},
      {"Linie-3/160 Test_1", "Linie_3_160_Test_1.cfg"},
      {"Drucker (B\xFCro)", "Drucker_Bro.cfg"},
      {"().\\", ".cfg"},
  };
  for (const Case& c : cases) EXPECT_EQ(fileName(c.printer), c.file) << c.printer;
  EXPECT_EQ(fileName(""), "<none>");
  char path[kCfgPathSize];
  EXPECT_FALSE(GetPrinterCfgFile(nullptr, nullptr, path, sizeof path, false));
}

// The buffer size includes the terminating null, so the longest path has kCfgPathSize - 1
// characters. The printer's name is shortened to reach that, and the extension is kept whole.
TEST_F(CfgFixture, LongNameIsCutSoThePathFits263) {
  const std::string name(300, 'x');
  const std::string path = cfgPath(name.c_str());
  EXPECT_EQ(path.size(), kCfgPathSize - 1);
  EXPECT_TRUE(path.ends_with("x.cfg"));
}

// The applet writes the file and the port monitor looks for it by its own function, so both must
// agree on replaced, dropped and cut characters. The string_view argument and the missing id
// parameter select the monitor's function.
TEST_F(CfgFixture, PortMonitorMakesTheSamePath) {
  for (const std::string& name : {std::string("Halle 2 (Band-A/rechts)"), std::string("Drucker (B\xFCro)"),
                                  std::string(300, 'y'), std::string("a.b c")}) {
    char ours[kCfgPathSize], monitors[kCfgPathSize];
    ASSERT_TRUE(GetPrinterCfgFile(name.c_str(), nullptr, ours, sizeof ours, false));
    ASSERT_TRUE(::GetPrinterCfgFile(std::string_view(name), monitors, sizeof monitors, false));
    EXPECT_STREQ(ours, monitors);
  }
}

// Model 1 gets 5 keys, model 0 gets 13, and model 2 gets 5 CONFIG_ keys in front of the same 13.
// Order, header and CR LF ends are part of the comparison, so a new default has to be added here
// at its exact place.
TEST_F(CfgFixture, NewFileOfEachModelGetsItsDefaultsByteForByte) {
  struct Case {
    DWORD model;
    std::vector<std::string> keys;
  } cases[] = {
      {1, {"GL2A_DRUCKBILD_OFFSET_VERT=0.0", "GLAE_DRUCKBILD_OFFSET_HORIZ=0.0", "GWA2_DRUCKAUSGABE=2",
           "GL69_ETIKET_LS_VKOFFSET=0.0", "GL70_ETIKET_LS_HKOFFSET=0.0"}},
      {0, {"GL2A_DRUCKBILD_OFFSET_VERT=0.0", "GL2D_ETIKET_VORSCHUB=0.0", "GLAE_DRUCKBILD_OFFSET_HORIZ=0.0",
           "GW6C_ABNAHME_LS=0", "GWA2_DRUCKAUSGABE=2", "GWA9_DRUCKTECHNIK=0", "GWE8_SCHNEIDVORR_ENA=0",
           "GL5F_DRUCK_GESCHW=150", "GL69_ETIKET_LS_VKOFFSET=0.0", "GL97_DRU_SATURATION_DT=0.0",
           "GL9A_DRU_SATURATION_TTF=0.0", "GW97_REVERSBETRIEB=1", "GW9B_180GRAD_ETIKET=1"}},
      {2, {"CONFIG_AUTOMATENABLAUF_ENABLED=1", "CONFIG_REMOTE_BETRIEBSART=0", "CONFIG_LAYOUT_NR=250",
           "CONFIG_LOGO_NR=99", "CONFIG_MIREXP_LABELLING_POS=0", "GL2A_DRUCKBILD_OFFSET_VERT=0.0",
           "GL2D_ETIKET_VORSCHUB=0.0", "GLAE_DRUCKBILD_OFFSET_HORIZ=0.0", "GW6C_ABNAHME_LS=0", "GWA2_DRUCKAUSGABE=2",
           "GWA9_DRUCKTECHNIK=0", "GWE8_SCHNEIDVORR_ENA=0", "GL5F_DRUCK_GESCHW=150", "GL69_ETIKET_LS_VKOFFSET=0.0",
           "GL97_DRU_SATURATION_DT=0.0", "GL9A_DRU_SATURATION_TTF=0.0", "GW97_REVERSBETRIEB=1",
           "GW9B_180GRAD_ETIKET=1"}},
      {7, {}},
  };
  for (const Case& c : cases) {
    const std::string printer = "Model " + std::to_string(c.model);
    EXPECT_EQ(CheckPrinterCfgFile(printer.c_str(), kId, c.model), ClumoRegistry::kReadWrite);
    std::string expected = "; Printer Name: " + printer + "\r\n; Printer ID:   " + kId + "\r\n";
    for (const std::string& k : c.keys) expected += k + "\r\n";
    if (c.keys.empty()) expected.clear();  // nothing changed: the new file stays empty
    EXPECT_EQ(content(printer.c_str()), expected) << "model " << c.model;
  }
}

// Comments do not count as content: with no other line in the file, the defaults of model 1 are
// written and the two hand-written comments give way to the standard header.
TEST_F(CfgFixture, FileOfCommentsOnlyIsTreatedAsNew) {
  writeCfg("P", "; written by hand\r\n;another\r\n");
  EXPECT_EQ(CheckPrinterCfgFile("P", kId, 1), ClumoRegistry::kReadWrite);
  EXPECT_EQ(content("P"), std::string("; Printer Name: P\r\n; Printer ID:   ") + kId +
                              "\r\nGL2A_DRUCKBILD_OFFSET_VERT=0.0\r\nGLAE_DRUCKBILD_OFFSET_HORIZ=0.0\r\n"
                              "GWA2_DRUCKAUSGABE=2\r\nGL69_ETIKET_LS_VKOFFSET=0.0\r\nGL70_ETIKET_LS_HKOFFSET=0.0\r\n");
}

// Reading accepts CR LF, LF and CR and drops empty lines. With GWA2_DRUCKAUSGABE given as 1 and
// then 3, reading yields 3, and setting it to 2 changes the last entry and leaves the first at 1.
// A line without an equals sign survives the rewriting. As the file already has content, opening
// it for model 0 adds none of that model's defaults.
TEST_F(CfgFixture, LastOfDuplicateKeysCounts) {
  writeCfg("P", "GWA2_DRUCKAUSGABE=1\r\nGL2A_DRUCKBILD_OFFSET_VERT=1.5\n\n\rGWA2_DRUCKAUSGABE=3\r\nno equals sign\r\n");
  ClumoRegistry reg;
  ASSERT_EQ(reg.Open("P", kId, 0), ClumoRegistry::kReadWrite);
  std::string value = "untouched";
  EXPECT_TRUE(reg.GetValue("GWA2_DRUCKAUSGABE", value));
  EXPECT_EQ(value, "3");
  value = "untouched";
  EXPECT_FALSE(reg.GetValue("GL2A", value));  // only the whole key with its "="
  EXPECT_FALSE(reg.GetValue("", value));
  EXPECT_EQ(value, "untouched");
  EXPECT_TRUE(reg.SetValue("GWA2_DRUCKAUSGABE", "2"));
  ASSERT_TRUE(reg.Close());
  EXPECT_EQ(content("P"), std::string("; Printer Name: P\r\n; Printer ID:   ") + kId +
                              "\r\nGWA2_DRUCKAUSGABE=1\r\nGL2A_DRUCKBILD_OFFSET_VERT=1.5\r\nGWA2_DRUCKAUSGABE=2\r\n"
                              "no equals sign\r\n");
  // One deletion removes both entries of the key, which is why the second call finds nothing. If
  // just the last were removed, the older value 1 would come back into force. A null value is
  // stored as the key with nothing after its equals sign, at the end of the file.
  ASSERT_EQ(reg.Open("P", kId, 0), ClumoRegistry::kReadWrite);
  EXPECT_TRUE(reg.DeleteValue("GWA2_DRUCKAUSGABE"));
  EXPECT_FALSE(reg.DeleteValue("GWA2_DRUCKAUSGABE"));
  EXPECT_TRUE(reg.SetValue("GL5F_DRUCK_GESCHW", nullptr));
  ASSERT_TRUE(reg.Close());
  EXPECT_EQ(content("P"), std::string("; Printer Name: P\r\n; Printer ID:   ") + kId +
                              "\r\nGL2A_DRUCKBILD_OFFSET_VERT=1.5\r\nno equals sign\r\nGL5F_DRUCK_GESCHW=\r\n");
}

// Reading alone leaves the file untouched at Close. Any SetValue counts as a change, even one that
// stores the value already there, and the file is then rebuilt from the standard header and its
// non-comment lines.
TEST_F(CfgFixture, UnchangedFileKeepsItsCommentsAChangedOneLosesThem) {
  const std::string hand = "; my note\r\nGWA2_DRUCKAUSGABE=1\r\n";
  writeCfg("P", hand);
  ClumoRegistry reg;
  ASSERT_EQ(reg.Open("P", kId, 0), ClumoRegistry::kReadWrite);
  std::string value;
  reg.GetValue("GWA2_DRUCKAUSGABE", value);
  ASSERT_TRUE(reg.Close());
  EXPECT_EQ(content("P"), hand);
  ASSERT_EQ(reg.Open("P", kId, 0), ClumoRegistry::kReadWrite);
  reg.SetValue("GWA2_DRUCKAUSGABE", "1");
  ASSERT_TRUE(reg.Close());
  EXPECT_EQ(content("P"), std::string("; Printer Name: P\r\n; Printer ID:   ") + kId + "\r\nGWA2_DRUCKAUSGABE=1\r\n");
}

// Without write permission Open still succeeds, but as kReadOnly. Close then drops the edit and
// returns true, so its result does not tell a caller that a change was saved; the mode returned by
// Open does.
TEST_F(CfgFixture, ReadOnlyFileIsReadButNeverWritten) {
  const std::string hand = "GWA2_DRUCKAUSGABE=1\r\n";
  writeCfg("P", hand);
  ASSERT_EQ(chmod(platform::to_native_path(cfgPath("P")).c_str(), 0444), 0);
  ClumoRegistry reg;
  ASSERT_EQ(reg.Open("P", kId, 0), ClumoRegistry::kReadOnly);
  reg.SetValue("GWA2_DRUCKAUSGABE", "2");
  EXPECT_TRUE(reg.Close());
  EXPECT_EQ(content("P"), hand);
}

// A writer holds the file from Open to Close, and a second ClumoRegistry gets kClosed instead of
// waiting. Closing the first is enough to let the second in.
TEST_F(CfgFixture, SecondOpenerIsRefusedWhileTheFileIsHeld) {
  ClumoRegistry first, second;
  ASSERT_EQ(first.Open("P", kId, 0), ClumoRegistry::kReadWrite);
  EXPECT_EQ(second.Open("P", kId, 0), ClumoRegistry::kClosed);
  // The port monitor's reading shares writing and is never refused.
  std::string text;
  EXPECT_TRUE(platform::read_whole_file(cfgPath("P"), &text));
  first.Close();
  EXPECT_EQ(second.Open("P", kId, 0), ClumoRegistry::kReadWrite);
}

// The first opener becomes a reader through the file mode. The mode is then set back to writable,
// so it is the open reader, not the permission, that brings the second opener down to kReadOnly.
TEST_F(CfgFixture, ReadersShareAWriterIsTurnedIntoAReader) {
  writeCfg("P", "GWA2_DRUCKAUSGABE=1\r\n");
  ASSERT_EQ(chmod(platform::to_native_path(cfgPath("P")).c_str(), 0444), 0);
  ClumoRegistry first, second;
  ASSERT_EQ(first.Open("P", kId, 0), ClumoRegistry::kReadOnly);
  ASSERT_EQ(chmod(platform::to_native_path(cfgPath("P")).c_str(), 0644), 0);
  // Writing is refused while a reader holds the file; reading is shared.
  EXPECT_EQ(second.Open("P", kId, 0), ClumoRegistry::kReadOnly);
}

// A failed Close must return false, set an error, keep the old content and release the file. The
// limit of 16 bytes is sure to be hit, as the first header line alone, "; Printer Name: P", has 17
// characters.
TEST_F(CfgFixture, FailedWriteIsReportedAndLeavesTheFileWhole) {
  writeCfg("P", "GWA2_DRUCKAUSGABE=1\r\n");
  const std::string before = content("P");
  ClumoRegistry reg;
  ASSERT_EQ(reg.Open("P", kId, 0), ClumoRegistry::kReadWrite);
  reg.SetValue("GWA2_DRUCKAUSGABE", "2");
  // The new content cannot be written: files are limited to 16 bytes for a moment.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Crossing the file size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored, the write fails with an error instead.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = old;
  // Only the soft limit is lowered; an unprivileged process could not raise the hard limit again.
  tiny.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const bool written = reg.Close();
  // The error is fetched before anything else runs that might replace it. Limit and handler are
  // restored before the expectations, so that a failure message going to a file is not cut by the
  // limit as well.
  const DWORD error = platform::last_error();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_NE(error, 0u);
  EXPECT_EQ(content("P"), before);
  // The file is free again: the next opener gets it.
  EXPECT_EQ(reg.Open("P", kId, 0), ClumoRegistry::kReadWrite);
  reg.Close();
}

// A round trip between the two programs: the applet writes, the monitor's functions find and split
// the lines, and both views are compared as maps. Model 2 starts with 18 keys; the two set values
// replace existing ones and CONFIG_LOGO_NR is deleted, which leaves 17.
TEST_F(CfgFixture, PortMonitorReadsWhatTheAppletWrote) {
  ClumoRegistry reg;
  ASSERT_EQ(reg.Open("Linie 7", kId, 2), ClumoRegistry::kReadWrite);
  reg.SetValue("GL5F_DRUCK_GESCHW", "200");
  reg.SetValue("GL2A_DRUCKBILD_OFFSET_VERT", "1.5");
  reg.DeleteValue("CONFIG_LOGO_NR");
  // The lines are copied while the registry is still open, and serve below as the list of keys to
  // ask for.
  std::vector<std::string> lines = reg.Lines();
  ASSERT_TRUE(reg.Close());

  char path[kCfgPathSize];
  ASSERT_TRUE(::GetPrinterCfgFile(std::string_view("Linie 7"), path, sizeof path, false));
  std::string text;
  ASSERT_TRUE(platform::read_whole_file(path, &text));
  auto read = definitionFileLines(text);
  ASSERT_TRUE(read.has_value());
  std::map<std::string, std::string> monitorSees;
  for (const std::u16string& line : *read) {
    std::u16string_view key, value;
    if (splitDefinitionLine(line, &key, &value))
      monitorSees[platform::utf16_to_cp1252(std::u16string(key))] = platform::utf16_to_cp1252(std::u16string(value));
  }
  std::map<std::string, std::string> appletHas;
  ClumoRegistry again;
  ASSERT_EQ(again.Open("Linie 7", kId, 2), ClumoRegistry::kReadWrite);
  for (const std::string& line : lines) {
    // Header lines carry no key, and the monitor's side has no entry for them either.
    if (line.starts_with(";")) continue;
    const std::string key = line.substr(0, line.find('='));
    ASSERT_TRUE(again.GetValue(key.c_str(), appletHas[key]));
  }
  again.Close();
  EXPECT_EQ(monitorSees, appletHas);
  EXPECT_EQ(monitorSees.at("GL5F_DRUCK_GESCHW"), "200");
  EXPECT_EQ(monitorSees.count("CONFIG_LOGO_NR"), 0u);
  EXPECT_EQ(monitorSees.size(), 17u);
}

using CfgSpooler = applet_test::AppletSpooler;

// A file is kept when a printer with its name exists, whatever driver that printer uses. "Gone C"
// has a file but no printer and loses it. The folder named like a configuration file must survive,
// as only files are to be deleted.
TEST_F(CfgSpooler, StaleFilesAreDeletedFilesOfLocalPrintersKept) {
  ResetCommonAppDataDir();
  addPrinter("Lumo A", "Lumo-80");
  addPrinter("Other B", "Some Driver");
  for (const char* p : {"Lumo A", "Other B", "Gone C"}) CheckPrinterCfgFile(p, kId, 0);
  platform::create_directories(PrintersFolder() + "folder.cfg");
  DeleteStaleConfigFiles();
  EXPECT_TRUE(platform::file_exists(cfgPath("Lumo A")));
  EXPECT_TRUE(platform::file_exists(cfgPath("Other B")));
  EXPECT_FALSE(platform::file_exists(cfgPath("Gone C")));
  EXPECT_TRUE(platform::directory_exists(PrintersFolder() + "folder.cfg"));
}

// True means that both the printer and its file are gone. For "Lumo B" the result is false with
// ERROR_FILE_NOT_FOUND although the printer was deleted, so false does not mean that the printer
// is still there; the failing OpenPrinterW shows it.
TEST_F(CfgSpooler, DeletingAPrinterDeletesItsFile) {
  ResetCommonAppDataDir();
  addPrinter("Lumo A", "Lumo-80");
  addPrinter("Lumo B", "Lumo-80");
  CheckPrinterCfgFile("Lumo A", kId, 0);
  EXPECT_TRUE(DeletePrinterAndConfig("Lumo A", kId));
  EXPECT_EQ(platform::last_error(), 0u);
  EXPECT_FALSE(platform::file_exists(cfgPath("Lumo A")));
  // A printer without a file is deleted, and the missing file is reported.
  EXPECT_FALSE(DeletePrinterAndConfig("Lumo B", kId));
  EXPECT_EQ(platform::last_error(), ERROR_FILE_NOT_FOUND);
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  EXPECT_FALSE(platform::OpenPrinterW(u"Lumo B", &h, &defaults));
  // No such printer: refused as not administrable.
  EXPECT_FALSE(DeletePrinterAndConfig("Nobody", kId));
  EXPECT_EQ(platform::last_error(), ERROR_ACCESS_DENIED);
}

}  // namespace
