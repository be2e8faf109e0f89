#include "texts/language_texts.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"

namespace {

constexpr const char* kNotFound = "Text not found!";
constexpr unsigned kTextCount = 512;
constexpr std::size_t kPiece = 255;

struct TextTable {
  std::mutex mutex;
  std::optional<std::string> path;
  bool loaded = false;
  std::array<std::optional<std::string>, kTextCount> texts;
};

TextTable& table() {
  static TextTable t;
  return t;
}

const char* languageFileName(unsigned primary) {
  switch (primary) {
    case 7: return "\\language_DEU_276.txt";
    case 10: return "\\language_ESP_724.txt";
    case 12: return "\\language_FRA_250.txt";
    case 16: return "\\language_ITA_380.txt";
    default: return "\\language_GBR_826.txt";
  }
}

std::string computeLanguageFilePath() {
  std::string folder;
  if (auto dir = platform::reg_get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", "InstallDir");
      dir && !dir->empty()) {
    folder = *dir + "\\languages";
  } else {
    folder = platform::expand_environment("%ProgramFiles%\\Orvanta\\Lumo\\languages");
  }
  return folder + languageFileName(platform::user_primary_ui_language());
}

// One piece of a line: "1;<n>=<text>".
void takeLine(TextTable& t, std::string piece) {
  while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.pop_back();
  std::size_t first = piece.find_first_of(";=");
  if (first == std::string::npos || piece.substr(0, first) != "1") return;
  std::size_t second = piece.find_first_of(";=", first + 1);
  if (second == std::string::npos) return;
  std::string numberText = piece.substr(first + 1, second - first - 1);
  if (numberText.empty() || numberText.find_first_not_of("0123456789") != std::string::npos || numberText.size() > 4) return;
  unsigned number = static_cast<unsigned>(std::stoul(numberText));
  std::string text = piece.substr(second + 1);
  if (number < 1 || number >= kTextCount || text.empty()) return;
  t.texts[number] = std::move(text);
}

bool load(TextTable& t) {
  if (!t.path) t.path = computeLanguageFilePath();
  std::string content;
  if (!platform::read_whole_file(*t.path, &content)) return false;
  for (auto& text : t.texts) text.reset();
  // Pieces of at most 255 characters, each ending at a line feed or at its length.
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t lf = content.find('\n', pos);
    std::size_t end = lf == std::string::npos ? content.size() : lf + 1;
    if (end - pos > kPiece) end = pos + kPiece;
    takeLine(t, content.substr(pos, end - pos));
    pos = end;
  }
  t.loaded = true;
  return true;
}

}  // namespace

std::string getLanguageFilePath() {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  if (!t.path) t.path = computeLanguageFilePath();
  return *t.path;
}

std::string getText(unsigned number) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  if (number == 0) {
    for (auto& text : t.texts) text.reset();
    t.loaded = false;
    return {};
  }
  if (!t.loaded && !load(t)) return kNotFound;
  if (number >= kTextCount || !t.texts[number]) return kNotFound;
  return *t.texts[number];
}

char* getText(unsigned number, char* buffer, std::size_t size) {
  if (!buffer || size == 0) {
    if (number == 0) getText(0);
    return buffer;
  }
  std::string text = getText(number);
  std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return buffer;
}

void resetLanguageTexts() {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  for (auto& text : t.texts) text.reset();
  t.loaded = false;
  t.path.reset();
}
