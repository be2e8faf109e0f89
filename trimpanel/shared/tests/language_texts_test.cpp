/*
 * Checks how numbered texts are read from the language file, how the file is picked and how a
 * printer's name is put into a text. A test writes lines of the form "component;number=text" into
 * the fixture's root and asks for texts by number; lines of component 2 count. The file is loaded
 * at the first successful request and kept in process-wide state, so a test that rewrites it or
 * changes the locale has to free or reset that state first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/test_root.h"
#include "trimpanel_shared/language_texts.h"

namespace {

constexpr const char* kDriverKey = "SOFTWARE\\Orvanta\\LumoPrinterDriver";

// A machine root with the driver installed in C:\Lumo and an interface language
// taken from LC_ALL.
struct LanguageFixture : ::testing::Test {
  platform::TestRoot root;
  std::optional<std::string> oldLcAll;

  // LC_ALL is saved before it is overwritten, and the reset follows the change, so nothing found
  // under an earlier locale is kept.
  LanguageFixture() {
    if (const char* v = std::getenv("LC_ALL")) oldLcAll = v;
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    ResetLanguageTexts();
    platform::reg_set_string(HKEY_LOCAL_MACHINE, kDriverKey, "InstallDir", "C:\\Lumo");
    platform::create_directories("C:\\Lumo\\languages");
  }
  ~LanguageFixture() override {
    ResetLanguageTexts();
    // A variable that was not set is removed again rather than left empty.
    if (oldLcAll) setenv("LC_ALL", oldLcAll->c_str(), 1); else unsetenv("LC_ALL");
  }
  static void writeFile(const std::string& name, const std::string& content) {
    ASSERT_TRUE(platform::write_file_atomic("C:\\Lumo\\languages\\" + name, content));
  }
  static std::string text(unsigned number) {
    char buffer[300];
    // Numbers outside the applet's table too: the reader takes any line's number.
    return GetLanguageText(static_cast<PanelText>(number), buffer, sizeof buffer);
  }
};

TEST_F(LanguageFixture, LinesOfTheAppletsComponentGiveTheirTexts) {
  // Number 18 belongs to component 1 and 512 is past the highest number taken, so neither is
  // found. Of two lines for 102 the later wins, the text of 17 keeps its own ';' and '=', and a
  // bare line feed ends a line as well as CR LF.
  writeFile("language_GBR_826.txt",
            "2;17=Drucker;Port=1\r\n"
            "1;18=monitor text\r\n"
            "2;0=zero\r\n"
            "2;512=too high\r\n"
            "2;101=Orvanta Lumo\r\n"
            "2;102=first\n"
            "2;102=second\r\n"
            "2;511=last\r\n"
            "2;" + std::string(300, 'x') + "\r\n");
  struct Case {
    unsigned number;
    const char* expected;
  } cases[] = {
      {17, "Drucker;Port=1"}, {18, kTextNotFound}, {101, "Orvanta Lumo"}, {102, "second"},
      {511, "last"},          {512, kTextNotFound}, {600, kTextNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.number), c.expected) << c.number;
}

TEST_F(LanguageFixture, LongLinesAreReadInPiecesOf255) {
  // The tail of a long line is read as a line of its own.
  std::string head = "2;5=" + std::string(251, 'a');  // exactly 255 characters
  writeFile("language_GBR_826.txt", head + "2;6=tail\r\n");
  EXPECT_EQ(text(5), std::string(251, 'a'));
  EXPECT_EQ(text(6), "tail");
}

TEST_F(LanguageFixture, TextIsCutToTheBuffer) {
  writeFile("language_GBR_826.txt", "2;7=abcdef\r\n");
  char small[4];
  EXPECT_STREQ(GetLanguageText(static_cast<PanelText>(7), small, sizeof small), "abc");
  // A null buffer gives null whatever size is passed; the std::string variant below has no buffer
  // to cut to.
  EXPECT_EQ(GetLanguageText(static_cast<PanelText>(7), nullptr, 10), nullptr);
  std::string out;
  EXPECT_EQ(LoadLanguageString(static_cast<PanelText>(7), out), "abcdef");
}

TEST_F(LanguageFixture, FileIsChosenByInterfaceLanguage) {
  struct Case {
    const char* locale;
    const char* file;
  } cases[] = {
      {"de_DE.UTF-8", "\\language_DEU_276.txt"}, {"es_ES", "\\language_ESP_724.txt"},
      {"fr_FR.UTF-8", "\\language_FRA_250.txt"}, {"it_IT", "\\language_ITA_380.txt"},
      {"nl_NL.UTF-8", "\\language_GBR_826.txt"}, {"C", "\\language_GBR_826.txt"},
  };
  for (const Case& c : cases) {
    setenv("LC_ALL", c.locale, 1);
    ResetLanguageTexts();
    // The path is answered although the file does not exist yet. Locales without a file of their
    // own, nl_NL and C here, get the GBR one.
    const char* path = GetLanguageFilePath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), std::string("C:\\Lumo\\languages") + c.file) << c.locale;
  }
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  ResetLanguageTexts();
  writeFile("language_FRA_250.txt", "2;3=Imprimante\r\n");
  EXPECT_EQ(text(3), "Imprimante");
}

TEST_F(LanguageFixture, WithoutInstallDirTheProgramFilesFolderIsUsed) {
  platform::RegKey key;
  ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, kDriverKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
  ASSERT_EQ(key.delete_value("InstallDir"), ERROR_SUCCESS);
  EXPECT_EQ(std::string(GetLanguageFilePath()),
            platform::expand_environment("%ProgramFiles%\\Orvanta\\Lumo\\languages") + "\\language_GBR_826.txt");
}

TEST_F(LanguageFixture, MissingFileIsRetriedAndFreeingReloads) {
  EXPECT_EQ(text(1), kTextNotFound);
  writeFile("language_GBR_826.txt", "2;1=one\r\n");
  EXPECT_EQ(text(1), "one");  // the failed load was not remembered
  writeFile("language_GBR_826.txt", "2;1=uno\r\n");
  EXPECT_EQ(text(1), "one");  // loaded once
  FreeLanguageTexts();
  EXPECT_EQ(text(1), "uno");
}

// The question naming a printer takes the name for its "%s"; anything else a
// language file puts after a "%" is shown as it stands, never read as a format.
TEST_F(LanguageFixture, TextWithThePrintersNameIsNoFormat) {
  const std::string number = std::to_string(langtexts::number(PanelText::LeaveQuestion));
  // In the second case "%%" becomes one "%" and the first "%s" takes the name; the second "%s",
  // the "%n" and the last "%" stay. The "%d" inside the name is copied as it is.
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Save the changes of %s?", "Save the changes of Halle %d?"},
      {"100%% of %s %s %n %", "100% of Halle %d %s %n %"},
      {"No name here", "No name here"},
  };
  for (const Case& c : cases) {
    writeFile("language_GBR_826.txt", "2;" + number + "=" + c.text + "\r\n");
    FreeLanguageTexts();
    EXPECT_EQ(FormatLanguageText(PanelText::LeaveQuestion, "Halle %d"), c.shown) << c.text;
  }
}

}  // namespace
