// The program start: the paths formed from the program's location, the settings
// file's keys and defaults, the choice of back end, and the log set-up and
// banners by "Type" and "Level".
#include <gtest/gtest.h>

#include "app/program_log.h"
#include "app/settings_file.h"
#include "dialog_test_support.h"
#include "platform/debug_output.h"

namespace {

using namespace nsSerimate;
using smtest::kFolder;
using smtest::kIni;

// The folder is the text up to and including the last separator, backslash or slash, and the name
// is the rest without its extension. The dot in "C:\\a.b\\tool" belongs to the folder, so the name
// stays "tool". A module text without a separator gives an empty folder, and then the name and
// both file paths are empty too.
TEST(ProgramPathsTest, FolderAndNameComeFromTheModulePath) {
  struct Case {
    std::string module, folder, name;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Orvanta\\Serimate.exe", "C:\\Program Files\\Orvanta\\", "Serimate"},
      {"/opt/orvanta/bin/serimate", "/opt/orvanta/bin/", "serimate"},
      {"C:\\a.b\\tool", "C:\\a.b\\", "tool"},
      {"Serimate.exe", "", ""},
  };
  for (const auto& c : cases) {
    const ProgramPaths p = PathsOfModule(c.module);
    EXPECT_EQ(p.folder, c.folder) << c.module;
    EXPECT_EQ(p.programName, c.name) << c.module;
    // The file name is fixed and does not follow the program name: /opt/orvanta/bin/serimate still
    // gives /opt/orvanta/bin/Serimate.ini, with a capital S.
    EXPECT_EQ(p.settingsFile, c.folder.empty() ? "" : c.folder + "Serimate.ini") << c.module;
    EXPECT_EQ(p.portSettingsFile, c.folder.empty() ? "" : c.folder + "COMPortSettings.ini") << c.module;
  }
}

TEST(ProgramPathsTest, OnlyTheExactDriverTextSelectsTheServer) {
  EXPECT_EQ(DeviceModeOfDriver("PELK"), 0);
  // The comparison is exact: another case, a trailing blank or a longer word gives 1, just as an
  // empty text does.
  for (const char* other : {"Native", "", "pelk", "Pelk", "PELK ", "PELKX"}) EXPECT_EQ(DeviceModeOfDriver(other), 1) << other;
}

class SettingsFileTest : public smtest::DialogFixture {};

TEST_F(SettingsFileTest, MissingFileGivesTheDefaultsAndWritesCreateIt) {
  EXPECT_EQ(ReadLanguage(kIni), "english");
  EXPECT_EQ(ReadComPort(kIni), 0);
  EXPECT_EQ(ReadDriver(kIni), "Native");
  EXPECT_EQ(ReadLogLevel(kIni), 30);
  EXPECT_EQ(ReadLogType(kIni), 0);
  // Checked before the first write, since it shows that the five reads above left no file behind.
  EXPECT_FALSE(platform::file_exists(kIni));
  WriteComPort(kIni, -1);
  WriteLanguage(kIni, "englisch");
  std::string text;
  ASSERT_TRUE(platform::read_whole_file(kIni, &text));
  // The keys stand in the order of the writes under one section header, and -1 goes out as a plain
  // signed number.
  EXPECT_EQ(text, "[CONFIGURATION]\r\nComPort=-1\r\nLanguage=englisch\r\n");
}

TEST_F(SettingsFileTest, LanguageIsReadInLowerCaseAndBadNumbersReadZero) {
  Setting("CONFIGURATION", "Language", "GERMAN");
  Setting("CONFIGURATION", "ComPort", "abc");
  Setting("LOGGING", "Level", "x10");
  EXPECT_EQ(ReadLanguage(kIni), "german");
  EXPECT_EQ(ReadComPort(kIni), 0);
  // The default 30 stands in for a missing key; a key whose text is no number gives 0 instead.
  EXPECT_EQ(ReadLogLevel(kIni), 0);
}

class ProgramLogTest : public smtest::DialogFixture {
 protected:
  // The logger is a singleton shared by the whole process. Destroying it after each test keeps its
  // type and level from carrying over into the next one.
  ~ProgramLogTest() override { nsKelvUtilities::CDebugLogger::DestroySingleton(); }
  std::string LogFile() {
    std::string text;
    platform::read_whole_file(kFolder + "Serimate.log", &text);
    return text;
  }
  nsKelvUtilities::CDebugLogger& logger = *nsKelvUtilities::CDebugLogger::GetInstance();
};

TEST_F(ProgramLogTest, TypeZeroSwitchesEverythingOffWhateverTheLevel) {
  Setting("LOGGING", "Level", "10");
  StartProgramLog(logger, kIni, kFolder);
  EXPECT_EQ(logger.GetType(), 0);
  // Type is not in the file and reads 0, so the 10 set above is passed over and the level becomes
  // 50.
  EXPECT_EQ(logger.GetLogLevel(), 50);
}

TEST_F(ProgramLogTest, TypeOneWritesToTheDebuggerOnlyWithoutBanners) {
  // Must exist before StartProgramLog, or a start banner would go by unseen.
  platform::ScopedDebugCapture capture;
  Setting("LOGGING", "Type", "1");
  Setting("LOGGING", "Level", "20");
  StartProgramLog(logger, kIni, kFolder);
  EXPECT_EQ(logger.GetType(), 1);
  EXPECT_EQ(logger.GetLogLevel(), 20);
  WriteStopBanner(logger, kIni);
  EXPECT_EQ(capture.text().find("START"), std::string::npos);
  EXPECT_EQ(capture.text().find("STOP"), std::string::npos);
  EXPECT_FALSE(platform::file_exists(kFolder + "Serimate.log"));
}

TEST_F(ProgramLogTest, TypeTwoWritesTheLogFileWithStartAndStopBanners) {
  Setting("LOGGING", "Type", "2");
  StartProgramLog(logger, kIni, kFolder);
  EXPECT_EQ(logger.GetLogLevel(), 30);
  // No Level is set, so the threshold is the default 30 and a message of level 20 is dropped.
  logger.Print(20, u"f", u"below the threshold");
  WriteStopBanner(logger, kIni);
  const std::string log = LogFile();
  const std::string dashes(71, '-');
  const std::string date = __DATE__;
  EXPECT_NE(log.find("START Serimate V2.2 \tCreated: " + date + " "), std::string::npos) << log;
  EXPECT_NE(log.find("STOP Serimate"), std::string::npos) << log;
  // Each banner is framed by two lines of exactly 71 dashes.
  size_t lines = 0;
  // Each step skips the 71 characters just found, so matches do not overlap: two banners with two
  // lines each give 4. A line of 72 dashes would still count once, hence the separate check for a
  // longer one.
  for (size_t at = log.find(dashes); at != std::string::npos; at = log.find(dashes, at + dashes.size())) ++lines;
  EXPECT_EQ(lines, 4u) << log;
  EXPECT_EQ(log.find(dashes + "-"), std::string::npos) << log;
  EXPECT_EQ(log.find("below the threshold"), std::string::npos);
}

TEST_F(ProgramLogTest, StopBannerFollowsTheTypeInTheFileAtTheEnd) {
  Setting("LOGGING", "Type", "2");
  StartProgramLog(logger, kIni, kFolder);
  // The logger itself still has type 2 here. The stop banner is left out because the type is read
  // from the file again when the program ends.
  Setting("LOGGING", "Type", "1");
  WriteStopBanner(logger, kIni);
  EXPECT_EQ(LogFile().find("STOP"), std::string::npos);
}

TEST_F(ProgramLogTest, OtherTypesLeaveTheLoggerAsItWas) {
  for (const char* type : {"4", "8"}) {
    Setting("LOGGING", "Type", type);
    logger.SetType(1);
    // The file has no Level, which would read as 30, so a level still at 0 shows that nothing was
    // applied.
    logger.SetLogLevelValue(0);
    StartProgramLog(logger, kIni, kFolder);
    EXPECT_EQ(logger.GetType(), 1) << type;
    EXPECT_EQ(logger.GetLogLevel(), 0) << type;
  }
  EXPECT_FALSE(platform::file_exists(kFolder + "Serimate.log"));
}

}  // namespace
