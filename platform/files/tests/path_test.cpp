// The machine root's layout, Windows path mapping, the one-component check, known
// folders and environment expansion.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/test_root.h"

namespace platform {
namespace {

// Checks how Windows-style names become files below a test root, and back again. Most tests build
// a TestRoot first and compare against its path, since the mapping depends on the root in force
// and on which folders already exist there. Text goes in as Windows-1252 or UTF-16 and comes out
// as UTF-8 on disk, so several cases carry an umlaut to prove the conversion in each direction.
bool is_dir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(MachineRoot, IsLaidOutWithTheWindowsFolders) {
  TestRoot root;
  EXPECT_EQ(machine_root(), root.path());
  for (const char* sub : {"/C/ProgramData", "/C/Program Files", "/C/Windows/System32", "/dev"})
    EXPECT_TRUE(is_dir(root.path() + sub)) << sub;
  // The environment holds the same root, which is how a child process inheriting it can find the
  // same tree.
  EXPECT_EQ(std::getenv("ORVANTA_ROOT"), root.path());
}

TEST(PathMapping, MapsWindowsFormsOntoTheRoot) {
  TestRoot root;
  const std::string& r = root.path();
  // Expected paths are built from the root at run time, hence the std::string. In the "..\\.."
  // case both steps up are dropped at the drive, so "etc" lands below /C; in "C:\\a\\.\\b\\..\\c"
  // the "." vanishes and ".." takes "b" away, leaving a/c. Device names lose their colon and are
  // written in capitals.
  struct Case {
    const char* windows;
    std::string native;
  } cases[] = {
      {"C:\\ProgramData\\x.ini", r + "/C/ProgramData/x.ini"},
      {"c:\\programdata\\New\\X.ini", r + "/C/ProgramData/New/X.ini"},  // existing found, new kept
      {"\\Windows\\System32", r + "/C/Windows/System32"},
      {"C:/Program Files/a", r + "/C/Program Files/a"},
      {"d:\\logs\\", r + "/D/logs"},
      {"C:\\", r + "/C"},
      {"C:\\..\\..\\etc\\passwd", r + "/C/etc/passwd"},  // never above the drive
      {"C:\\a\\.\\b\\..\\c", r + "/C/a/c"},
      {"\\\\.\\COM3", r + "/dev/COM3"},
      {"com12", r + "/dev/COM12"},
      {"COM3:", r + "/dev/COM3"},
      {"\\\\?\\C:\\Windows", r + "/C/Windows"},
      {"C:\\Parit\xE4t.ini", r + "/C/Parit\xC3\xA4t.ini"},  // Windows-1252 name, UTF-8 on disk
      {"/tmp/native/Path", "/tmp/native/Path"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_native_path(c.windows), c.native) << c.windows;
  // The UTF-16 form must reach the same UTF-8 name: U+00C4 becomes the two bytes C3 84.
  EXPECT_EQ(to_native_path(u"C:\\Windows\\\u00C4"), r + "/C/Windows/\xC3\x84");
  EXPECT_EQ(device_path("com3"), r + "/dev/COM3");
}

TEST(PathMapping, OtherLetterCaseFindsTheExistingFile) {
  TestRoot root;
  ASSERT_EQ(create_directories("C:\\ProgramData\\Orvanta\\LumoPrinterDriver"), ERROR_SUCCESS);
  File f;
  ASSERT_TRUE(f.open("C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\Config.INI", GENERIC_WRITE,
                     Disposition::CreateNew));
  ASSERT_TRUE(f.write("[A]\r\n"));
  f.close();
  // Every component differs in case from what was created, so each level has to be matched against
  // the disk, and the result must carry the spelling found there.
  const char* other = "c:\\PROGRAMDATA\\orvanta\\lumoprinterdriver\\config.ini";
  EXPECT_EQ(to_native_path(other), root.path() + "/C/ProgramData/Orvanta/LumoPrinterDriver/Config.INI");
  std::string content;
  ASSERT_TRUE(read_whole_file(other, &content));
  EXPECT_EQ(content, "[A]\r\n");
  // Creating the folder in another case must find the existing one; a success here would mean two
  // folders that differ only in case.
  EXPECT_EQ(create_directories("c:\\programdata\\ORVANTA"), ERROR_ALREADY_EXISTS);
}

TEST(PathMapping, WindowsFormOfNativePaths) {
  TestRoot root;
  EXPECT_EQ(to_windows_path(root.path() + "/C/Windows/System32"), "C:\\Windows\\System32");
  EXPECT_EQ(to_windows_path(root.path() + "/C/Parit\xC3\xA4t"), "C:\\Parit\xE4t");
  EXPECT_EQ(to_windows_path(root.path() + "/dev/COM3"), "\\\\.\\COM3");
  // A path outside the root has no Windows form and comes back unchanged.
  EXPECT_EQ(to_windows_path("/elsewhere/x"), "/elsewhere/x");
  EXPECT_EQ(to_native_path(to_windows_path(root.path() + "/C/ProgramData")), root.path() + "/C/ProgramData");
}

TEST(SingleComponent, RefusesAnythingThatLeavesTheFolder) {
  struct Case {
    // A string_view with an explicit length keeps the zero byte in "x\0y"; as a plain C string it
    // would end at "x" and be accepted.
    std::string_view name;
    bool ok;
  } cases[] = {
      {"COM3", true},  {"Lumo 80 Hall-2", true}, {"a..b", true},     {"..", false}, {".", false},
      {"", false},     {"a/b", false},           {"a\\b", false},    {"..\\x", false},
      {"../x", false}, {std::string_view("x\0y", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_single_component(c.name), c.ok) << c.name;
  EXPECT_FALSE(is_single_component(u".."));
  EXPECT_FALSE(is_single_component(u"a\\b"));
  EXPECT_TRUE(is_single_component(u"Dr\u00FCcker"));

  std::string path = "C:\\logs";
  // Reset first, so the error read below must come from the refused append, which also has to
  // leave the path as it was.
  set_last_error(0);
  EXPECT_FALSE(append_component(path, "..\\..\\Windows"));
  EXPECT_EQ(last_error(), ERROR_INVALID_NAME);
  EXPECT_EQ(path, "C:\\logs");
  EXPECT_TRUE(append_component(path, "PRN1.log"));
  EXPECT_EQ(path, "C:\\logs\\PRN1.log");
  // A path already ending in a backslash gets no second one.
  std::u16string wpath = u"C:\\logs\\";
  EXPECT_TRUE(append_component(wpath, u"a"));
  EXPECT_EQ(wpath, u"C:\\logs\\a");
}

TEST(Environment, KnownFoldersAndExpansion) {
  TestRoot root;
  EXPECT_EQ(known_folder(KnownFolder::CommonAppData), "C:\\ProgramData");
  EXPECT_EQ(known_folder(KnownFolder::ProgramFiles), "C:\\Program Files");
  EXPECT_EQ(known_folder(KnownFolder::Windows), "C:\\Windows");
  EXPECT_EQ(known_folder_w(KnownFolder::System32), u"C:\\Windows\\System32");
  // This changes the whole process, so the variable is removed again at the end. The two bytes C3
  // A4 must come out as the single byte E4 in narrow text and as U+00E4 in wide text.
  setenv("ORVANTA_TEST_VAR", "v\xC3\xA4l", 1);  // UTF-8 in the process environment
  unsetenv("ORVANTA_UNSET_VAR");
  // A name that is not set stays in the text with its percent signs. In "100% %WINDIR%" the first
  // two signs enclose only a space, which is no variable, so the first stays as text and the
  // second must still be able to open %WINDIR%.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%ALLUSERSPROFILE%\\Anwendungsdaten", "C:\\ProgramData\\Anwendungsdaten"},
      {"%ProgramFiles%\\Orvanta\\Lumo\\languages", "C:\\Program Files\\Orvanta\\Lumo\\languages"},
      {"%windir%\\inf\\oem*.inf", "C:\\Windows\\inf\\oem*.inf"},
      {"%SystemRoot%", "C:\\Windows"},
      {"%ORVANTA_TEST_VAR%!", "v\xE4l!"},
      {"%ORVANTA_UNSET_VAR%\\a", "%ORVANTA_UNSET_VAR%\\a"},
      {"100% %WINDIR%", "100% C:\\Windows"},
      {"50%", "50%"},
      {"%%", "%%"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_environment(c.in), c.out) << c.in;
  EXPECT_EQ(expand_environment(u"%WINDIR%\\%ORVANTA_TEST_VAR%"), u"C:\\Windows\\v\u00E4l");

  char small[5];
  std::memset(small, 'x', sizeof small);
  // The count includes the closing zero: "C:\\Windows" is 10 characters, so 11 is answered both
  // when the buffer is too small and when it fits.
  EXPECT_EQ(expand_environment_strings("%WINDIR%", small, sizeof small), 11u);
  char buffer[64];
  EXPECT_EQ(expand_environment_strings("%WINDIR%", buffer, sizeof buffer), 11u);
  EXPECT_STREQ(buffer, "C:\\Windows");
  EXPECT_EQ(expand_environment_strings(static_cast<const char*>(nullptr), buffer, sizeof buffer), 0u);
  unsetenv("ORVANTA_TEST_VAR");
}

}  // namespace
}  // namespace platform
