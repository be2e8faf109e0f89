// Settings file, folders and paths of the port monitor.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/peer_check.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "settings/general_settings.h"
#include "tests/monitor_root.h"

using lumopmon_test::MonitorRoot;

namespace {
// Spelled out in full, so the first test can check getSettingsFilePath() against it instead of
// trusting that function.
constexpr const char* kIni = "C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\config\\lumopmon.ini";
}

using Settings = MonitorRoot;

TEST_F(Settings, MissingOrEmptyKeyIsWrittenBackWithItsDefault) {
  EXPECT_EQ(getSettingsFilePath(), kIni);
  // Asking for the path alone must create nothing; the first read of a setting below makes the
  // folder and the file.
  EXPECT_FALSE(platform::file_exists(kIni));
  EXPECT_EQ(getGeneralSetting(setting::kAutoRetryTime), 10000u);
  EXPECT_TRUE(platform::directory_exists("C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\config"));
  EXPECT_EQ(platform::profile_find_string(kIni, "General", "AutoRetryTime"), "10000");

  // An empty value counts as missing: the read returns the default 0 and replaces the blank in the
  // file with it.
  platform::profile_write_string(kIni, "General", "ShowDialogBox", "");
  EXPECT_EQ(getGeneralSetting(setting::kShowDialogBox), 0u);
  EXPECT_EQ(platform::profile_find_string(kIni, "General", "ShowDialogBox"), "0");

  // A value set by the applet is read again at every use, never cached.
  platform::profile_write_string(kIni, "General", "AutoRetryTime", "250");
  EXPECT_EQ(getGeneralSetting(setting::kAutoRetryTime), 250u);
  platform::profile_write_string(kIni, "General", "TAVODRVDeviceTimeout", "1200");
  EXPECT_EQ(getDeviceTimeout(), 1200u);

  // Each read writes back its key if that is missing, so one pass over the list fills the section.
  // Adding or removing a setting with a key of its own changes the 20.
  for (const auto& s : setting::kAll) getGeneralSetting(s);
  EXPECT_EQ(platform::profile_key_names(kIni, "General").size(), 20u);
}

TEST(LogFileMaxBytes, Rows) {
  // Up to 2048 the setting counts thousands of bytes, above that single bytes, so the limit drops
  // from 2048000 at 2048 to 2049 at 2049. Zero selects 2000000.
  const std::vector<std::pair<unsigned, unsigned>> rows = {{0, 2000000}, {1, 1000}, {100, 100000},
                                                           {2048, 2048000}, {2049, 2049}, {5000, 5000}};
  for (auto [setting, bytes] : rows) EXPECT_EQ(logFileMaxBytes(setting), bytes) << setting;
}

TEST_F(Settings, PrinterFileNameIsReduced) {
  const std::string folder = "C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\config\\printers\\";
  struct Row {
    std::u16string name;
    std::size_t size;
    bool ok;
    std::string path;
  };
  // In the first name blanks, the slash and the hyphen each become an underscore, while the
  // brackets and the u-umlaut vanish; in the second the dots and backslashes vanish, so the name
  // cannot lead out of the folder. The third buffer has room for the folder, 4 characters of
  // ".cfg", the NUL and 3 more, hence "ABC". The folder is 57 characters long, so the 300 letters
  // are cut to 262 - 4 - 57 = 201.
  const std::vector<Row> rows = {
      {u"Lumo 80 / Hall-2 (\u00FC)", 260, true, folder + "Lumo_80___Hall_2_.cfg"},
      {u"..\\..\\x", 260, true, folder + "x.cfg"},
      {u"ABCDEFGH", folder.size() + 4 + 1 + 3, true, folder + "ABC.cfg"},  // cut to the buffer
      {u"A", folder.size() + 4, false, ""},                                 // not even ".cfg" fits
      // However large the buffer, the path is cut where it fills 263 characters
      // with its NUL, where the applet cuts the same name.
      {std::u16string(300, u'L'), 1024, true, folder + std::string(262 - 4 - folder.size(), 'L') + ".cfg"},
      {u"", 260, false, ""},
  };
  for (const auto& row : rows) {
    // Filled with a non-zero character, so the comparison below matches only if the call ended the
    // path with its own NUL.
    std::vector<char> buffer(row.size, 'x');
    EXPECT_EQ(GetPrinterCfgFile(row.name, buffer.data(), buffer.size(), false), row.ok);
    if (row.ok) {
      EXPECT_EQ(std::string(buffer.data()), row.path);
    }
  }
  char buffer[260];
  EXPECT_FALSE(GetPrinterCfgFile(std::string_view("P1"), nullptr, 260, true));
  // With true as last argument the printers folder must exist afterwards, not just the path text.
  ASSERT_TRUE(GetPrinterCfgFile(std::string_view("P1"), buffer, sizeof buffer, true));
  EXPECT_TRUE(platform::directory_exists(folder));
}

TEST_F(Settings, CommonAppDataFallsBackUncachedWhenTheRegistryHasNone) {
  const char* key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  platform::RegKey k;
  ASSERT_EQ(k.open(HKEY_LOCAL_MACHINE, key, KEY_ALL_ACCESS), ERROR_SUCCESS);
  // The delete must succeed, so the test root has to supply this value beforehand.
  ASSERT_EQ(k.delete_value("Common AppData"), ERROR_SUCCESS);
  EXPECT_EQ(getCommonAppDataPath("\\x"), "C:\\ProgramData\\Anwendungsdaten\\x");
  // Had the fallback path been cached by the call above, this new value would go unseen.
  ASSERT_EQ(k.set_string("Common AppData", "D:\\Data"), ERROR_SUCCESS);
  EXPECT_EQ(getCommonAppDataPath("\\x"), "D:\\Data\\x");
  ASSERT_EQ(k.set_string("Common AppData", "E:\\Other"), ERROR_SUCCESS);
  EXPECT_EQ(getCommonAppDataPath(), "D:\\Data");  // once found, it is kept
}

TEST_F(Settings, LogFolderFromTracedirOrTheRecordedDefault) {
  const char* tracedir = "SOFTWARE\\Orvanta\\Tracedir";
  EXPECT_EQ(GetLogFolder(), "C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\log");
  EXPECT_TRUE(platform::directory_exists(GetLogFolder()));
  // With no folder registered, the default is also recorded under Tracedir.
  EXPECT_EQ(platform::reg_get_string(HKEY_LOCAL_MACHINE, tracedir, "LumoPrinterDriver"), GetLogFolder());

  // Drops the path found above, so that the next call has to look at Tracedir again.
  resetPathCaches();
  platform::create_directories("D:\\Logs");
  platform::reg_set_string(HKEY_LOCAL_MACHINE, tracedir, "LumoPrinterDriver", "D:\\Logs");
  EXPECT_EQ(GetLogFolder(), "D:\\Logs");
  EXPECT_EQ(platform::reg_get_string(HKEY_LOCAL_MACHINE, tracedir, "LumoPrinterDriver"), "D:\\Logs");
}

// New folders belong to the access group and are not writable by others; a folder
// that exists keeps its mode.
TEST_F(Settings, FoldersAreCreatedForTheAccessGroup) {
  // Root takes a group other than its own, so the ownership check means something; an ordinary
  // user may only hand files to a group he belongs to.
  const gid_t group = getgid() == 0 ? 65534 : getgid();
  platform::set_access_group(group);
  struct stat st {};
  ASSERT_TRUE(createFolderForEveryone("C:\\New\\Deep"));
  // The parent made on the way must get the same mode and group as the folder asked for. In 02775
  // the set-group-ID bit passes the group on to whatever is created inside.
  for (const char* folder : {"C:\\New", "C:\\New\\Deep"}) {
    ASSERT_EQ(::stat(platform::to_native_path(folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02775u) << folder;
    EXPECT_EQ(st.st_gid, group) << folder;
  }
  platform::create_directories("C:\\Old");
  ::chmod(platform::to_native_path("C:\\Old").c_str(), 0700);
  // False is also the answer for a folder that was there already, so it does not prove the folder
  // is missing.
  EXPECT_FALSE(createFolderForEveryone("C:\\Old"));
  ASSERT_EQ(::stat(platform::to_native_path("C:\\Old").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // Without an access group only the missing write permission for others is checked; the rest of
  // the mode is left open.
  platform::set_access_group(std::nullopt);
  ASSERT_TRUE(createFolderForEveryone("C:\\Plain"));
  ASSERT_EQ(::stat(platform::to_native_path("C:\\Plain").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0002, 0u);
}
