// Language texts: file choice by interface language, line rules, fallback text.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/files.h"
#include "platform/registry.h"
#include "texts/language_texts.h"
#include "tests/monitor_root.h"

namespace {

class LanguageTexts : public lumopmon_test::MonitorRoot {
 protected:
  LanguageTexts() {
    if (const char* lang = std::getenv("LANG")) oldLang_ = lang;
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    resetLanguageTexts();
  }
  ~LanguageTexts() override {
    resetLanguageTexts();
    if (oldLang_.empty()) {
      unsetenv("LANG");
    } else {
      setenv("LANG", oldLang_.c_str(), 1);
    }
  }
  std::string oldLang_;
};

}  // namespace

TEST_F(LanguageTexts, FileFollowsTheInterfaceLanguage) {
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"de_CH.UTF-8", "\\language_DEU_276.txt"}, {"es_ES", "\\language_ESP_724.txt"},
      {"fr_FR.UTF-8", "\\language_FRA_250.txt"}, {"it_IT", "\\language_ITA_380.txt"},
      {"pt_BR.UTF-8", "\\language_GBR_826.txt"}, {"C", "\\language_GBR_826.txt"}};
  for (const auto& [lang, file] : rows) {
    setenv("LANG", lang, 1);
    resetLanguageTexts();
    EXPECT_EQ(getLanguageFilePath(), std::string("C:\\Program Files\\Orvanta\\Lumo\\languages") + file) << lang;
  }
  platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", "InstallDir", "D:\\Lumo");
  resetLanguageTexts();
  EXPECT_EQ(getLanguageFilePath(), "D:\\Lumo\\languages\\language_GBR_826.txt");
}

TEST_F(LanguageTexts, LinesAndFallback) {
  setenv("LANG", "de_DE", 1);
  const std::string file = "C:\\Program Files\\Orvanta\\Lumo\\languages\\language_DEU_276.txt";
  EXPECT_EQ(getText(101), "Text not found!");  // no file yet: tried again next time
  platform::create_directories("C:\\Program Files\\Orvanta\\Lumo\\languages");
  std::string longText(300, 'y');
  platform::write_file_atomic(file,
                              "1;101=Weiter\r\n"
                              "2;102=Ignored\r\n"
                              "1=103;Mixed separators\n"
                              "1;104=\r\n"
                              "\r\n"
                              "1;600=Too high\r\n"
                              "1;abc=No number\r\n"
                              "1;105=" + longText + "\r\n"
                              "1;106=a=b;c\r\n");
  char buffer[8];
  EXPECT_STREQ(getText(101, buffer, sizeof buffer), "Weiter");
  const std::vector<std::pair<unsigned, std::string>> rows = {
      {101, "Weiter"}, {102, "Text not found!"}, {103, "Mixed separators"}, {104, "Text not found!"},
      {600, "Text not found!"}, {105, longText.substr(0, 255 - 6)}, {106, "a=b;c"}};
  for (const auto& [n, text] : rows) EXPECT_EQ(getText(n), text) << n;
  EXPECT_STREQ(getText(106, buffer, 4), "a=b");

  // 0 releases the texts; the file is read again at the next call.
  getText(0);
  platform::write_file_atomic(file, "1;101=Next\r\n");
  EXPECT_EQ(getText(101), "Next");
}
