// The shipped language files against the text tables of the components: every file
// carries exactly the numbers each component asks for, in the line format and the
// 8-bit code page the readers expect, and an installation reads them in the user's
// interface language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "langtexts/language_files.h"
#include "langtexts/language_table.h"
#include "langtexts/text_numbers.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/test_root.h"

namespace {

using langtexts::kLanguageFileNames;

std::string ReadShipped(const std::string& name) {
  std::string content;
  EXPECT_TRUE(platform::read_whole_file(std::string(ORVANTA_LANGUAGE_FILES) + "/" + name, &content)) << name;
  return content;
}

// Bytes a text may hold: printable Windows-1252, without the five bytes the code
// page leaves undefined.
bool IsTextByte(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return false;
  return c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D;
}

// A lead byte followed by a continuation byte: what a file saved as UTF-8 holds
// for every accented letter, and German, French, Spanish or Italian words do not.
bool LooksLikeUtf8(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]), next = static_cast<unsigned char>(text[i + 1]);
    if (lead >= 0xC2 && lead <= 0xF4 && next >= 0x80 && next <= 0xBF) return true;
  }
  return false;
}

struct ParsedFile {
  std::map<int, std::map<unsigned, std::string>> texts;  // component -> number -> text
  std::vector<std::string> faults;
};

// Splits a file into its lines and checks each against the format the readers
// take: "<component>;<number>=<text>" ending in CR LF, at most 255 bytes with the
// line end (the readers take a line in pieces of 255), component 1 or 2, number
// 1 to 511 given once, a text of text bytes without blanks at its ends.
ParsedFile Parse(const std::string& content) {
  ParsedFile file;
  std::size_t pos = 0;
  for (int lineNo = 1; pos < content.size(); ++lineNo) {
    const std::size_t lf = content.find('\n', pos);
    const std::string where = "line " + std::to_string(lineNo) + ": ";
    if (lf == std::string::npos) {
      file.faults.push_back(where + "no line end");
      break;
    }
    std::string line = content.substr(pos, lf - pos);
    pos = lf + 1;
    if (line.size() + 1 > 255) file.faults.push_back(where + "longer than 255 bytes");
    if (line.empty() || line.back() != '\r') {
      file.faults.push_back(where + "does not end in CR LF");
    } else {
      line.pop_back();
    }
    const std::size_t semicolon = line.find(';'), equals = line.find('=');
    const auto digits = [&](std::size_t from, std::size_t to) {
      return from < to && line.find_first_not_of("0123456789", from) == to;
    };
    if (semicolon == std::string::npos || equals == std::string::npos || !digits(0, semicolon) ||
        !digits(semicolon + 1, equals) || equals + 1 == line.size()) {
      file.faults.push_back(where + "not <component>;<number>=<text>: " + line);
      continue;
    }
    const int component = std::atoi(line.substr(0, semicolon).c_str());
    const long number = std::atol(line.substr(semicolon + 1, equals - semicolon - 1).c_str());
    const std::string text = line.substr(equals + 1);
    if (component != langtexts::kMonitorComponent && component != langtexts::kPanelComponent)
      file.faults.push_back(where + "component " + std::to_string(component));
    if (number < 1 || number > 511) file.faults.push_back(where + "number " + std::to_string(number));
    for (unsigned char c : text)
      if (!IsTextByte(c)) file.faults.push_back(where + "byte " + std::to_string(c) + " is no text byte");
    if (LooksLikeUtf8(text)) file.faults.push_back(where + "text in UTF-8, not Windows-1252: " + text);
    if (text.front() == ' ' || text.back() == ' ') file.faults.push_back(where + "blank at an end of the text");
    if (!file.texts[component].emplace(static_cast<unsigned>(number), text).second)
      file.faults.push_back(where + "number given twice");
  }
  return file;
}

template <std::size_t N>
std::set<unsigned> AsSet(const std::array<unsigned, N>& numbers) {
  return {numbers.begin(), numbers.end()};
}

std::set<unsigned> Keys(const std::map<unsigned, std::string>& texts) {
  std::set<unsigned> keys;
  for (const auto& [number, text] : texts) keys.insert(number);
  return keys;
}

std::vector<unsigned> Difference(const std::set<unsigned>& a, const std::set<unsigned>& b) {
  std::vector<unsigned> out;
  for (unsigned n : a)
    if (!b.count(n)) out.push_back(n);
  return out;
}

std::string Join(const std::vector<unsigned>& numbers) {
  std::string out;
  for (unsigned n : numbers) out += (out.empty() ? "" : " ") + std::to_string(n);
  return out;
}

TEST(ShippedLanguageFiles, CarryExactlyTheTextsEachComponentAsksFor) {
  const std::set<unsigned> monitor = AsSet(langtexts::kMonitorTextNumbers);
  const std::set<unsigned> panel = AsSet(langtexts::kPanelTextNumbers);
  ASSERT_EQ(monitor.size(), langtexts::kMonitorTextNumbers.size()) << "a monitor text number is named twice";
  ASSERT_EQ(panel.size(), langtexts::kPanelTextNumbers.size()) << "a panel text number is named twice";
  for (const char* name : kLanguageFileNames) {
    SCOPED_TRACE(name);
    const ParsedFile file = Parse(ReadShipped(name));
    for (const std::string& fault : file.faults) ADD_FAILURE() << fault;
    const std::map<unsigned, std::string> none;
    const auto& monitorTexts = file.texts.count(1) ? file.texts.at(1) : none;
    const auto& panelTexts = file.texts.count(2) ? file.texts.at(2) : none;
    EXPECT_EQ(Join(Difference(monitor, Keys(monitorTexts))), "") << "monitor texts missing";
    EXPECT_EQ(Join(Difference(Keys(monitorTexts), monitor)), "") << "monitor texts no code asks for";
    EXPECT_EQ(Join(Difference(panel, Keys(panelTexts))), "") << "panel texts missing";
    EXPECT_EQ(Join(Difference(Keys(panelTexts), panel)), "") << "panel texts no code asks for";

    // The question on leaving a changed printer is a format with the printer's name;
    // no other text is used as one, and none may hold a stray conversion.
    for (const auto& [component, texts] : file.texts) {
      for (const auto& [number, text] : texts) {
        const bool isFormat = component == 2 && number == langtexts::number(langtexts::PanelText::LeaveQuestion);
        const std::size_t percent = text.find('%');
        if (isFormat) {
          EXPECT_NE(percent, std::string::npos) << number;
          EXPECT_EQ(text.find("%s"), percent) << number;
          EXPECT_EQ(text.find('%', percent + 1), std::string::npos) << number;
        } else {
          EXPECT_EQ(percent, std::string::npos) << component << ";" << number << " holds a %";
        }
      }
    }
  }
}

TEST(ShippedLanguageFiles, GermanUsesTheProductsOwnWordsForThePromptsAndEveryLanguageItsOwn) {
  const ParsedFile german = Parse(ReadShipped("language_DEU_276.txt"));
  const auto& monitor = german.texts.at(1);
  EXPECT_EQ(monitor.at(101), "Wiederholen");
  EXPECT_EQ(monitor.at(103), "Abbrechen");
  EXPECT_EQ(monitor.at(104), "Aktuelle Betriebsart:");
  EXPECT_EQ(monitor.at(105), "mit Tr\xE4gerband");
  // Each language's Cancel button is its own word (no file is a copy of another).
  std::set<std::string> cancels;
  for (const char* name : kLanguageFileNames) cancels.insert(Parse(ReadShipped(name)).texts[1][103]);
  EXPECT_EQ(cancels.size(), kLanguageFileNames.size());
}

// The interface language as the user's settings give it.
struct Locale {
  explicit Locale(const char* value) {
    if (const char* old = std::getenv("LC_ALL")) old_ = old;
    setenv("LC_ALL", value, 1);
  }
  ~Locale() {
    if (old_) setenv("LC_ALL", old_->c_str(), 1); else unsetenv("LC_ALL");
  }
  std::optional<std::string> old_;
};

TEST(ShippedLanguageFiles, InstalledTheyGiveEveryTextInTheUsersLanguage) {
  struct Case {
    const char* locale;
    const char* installDir;  // none: the default folder under Program Files
    const char* file;
    const char* cancel;      // the monitor's text 103 as read
  } cases[] = {
      {"de_DE.UTF-8", nullptr, "language_DEU_276.txt", "Abbrechen"},
      {"de_CH.UTF-8", "D:\\Lumo", "language_DEU_276.txt", "Abbrechen"},
      {"en_US.UTF-8", nullptr, "language_GBR_826.txt", "Cancel"},
      {"fr_FR.UTF-8", "D:\\Lumo", "language_FRA_250.txt", "Annuler"},
      {"es_ES.UTF-8", nullptr, "language_ESP_724.txt", "Cancelar"},
      {"it_IT.UTF-8", nullptr, "language_ITA_380.txt", "Annulla"},
      {"pt_PT.UTF-8", nullptr, "language_GBR_826.txt", "Cancel"},  // no Portuguese file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    platform::TestRoot root;
    if (c.installDir)
      platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", "InstallDir", c.installDir);
    ASSERT_TRUE(langtexts::install_language_files(ORVANTA_LANGUAGE_FILES));
    Locale locale(c.locale);
    langtexts::LanguageTable monitor(langtexts::kMonitorComponent), panel(langtexts::kPanelComponent);
    EXPECT_TRUE(monitor.path().ends_with(std::string("\\") + c.file)) << monitor.path();
    EXPECT_EQ(monitor.text(103), c.cancel);
    for (unsigned n : langtexts::kMonitorTextNumbers) EXPECT_NE(monitor.text(n), langtexts::kTextNotFound) << "1;" << n;
    for (unsigned n : langtexts::kPanelTextNumbers) EXPECT_NE(panel.text(n), langtexts::kTextNotFound) << "2;" << n;
  }
}

}  // namespace
