// The language text table: loaded from the language file on the first request,
// freed by request number 0, and tried again on every request while the file
// cannot be read.
#include "trimpanel_shared/language_texts.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"

namespace {

constexpr unsigned kTextCount = 512;
constexpr std::size_t kPiece = 255;      // characters of one line read at a time
constexpr std::size_t kPathCache = 523;  // characters the path is kept in
constexpr int kComponent = 2;

struct TextTable {
  std::optional<std::string> path;  // set once a folder was found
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

std::optional<std::string> computePath() {
  std::string folder;
  if (auto dir = platform::reg_get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", "InstallDir")) {
    folder = dir->substr(0, kPathCache - 1) + "\\languages";
  } else {
    char expanded[kPathCache];
    DWORD n = platform::expand_environment_strings("%ProgramFiles%\\Orvanta\\Lumo\\languages", expanded, kPathCache);
    if (n == 0 || n > kPathCache) return std::nullopt;
    folder = expanded;
  }
  // The system's interface language is not known apart from the user's, so a user
  // without one gets the default file.
  std::string path = folder + languageFileName(platform::user_primary_ui_language());
  if (path.size() >= kPathCache) path.resize(kPathCache - 1);
  return path;
}

// The leading decimal number of a field (0 when there is none), as atoi reads it.
long fieldNumber(std::string_view field) {
  std::string text(field);
  return std::strtol(text.c_str(), nullptr, 10);
}

// One piece of a line: "<component>;<number>=<text>"; each of the first two fields
// ends at ";", "=", CR or LF, the text at CR or LF.
void takePiece(TextTable& t, std::string_view piece) {
  constexpr const char* kSeparators = ";=\r\n";
  std::size_t first = piece.find_first_of(kSeparators);
  if (first == std::string_view::npos || fieldNumber(piece.substr(0, first)) != kComponent) return;
  std::size_t second = piece.find_first_of(kSeparators, first + 1);
  if (second == std::string_view::npos) return;
  long number = fieldNumber(piece.substr(first + 1, second - first - 1));
  std::string_view text = piece.substr(second + 1);
  text = text.substr(0, text.find_first_of("\r\n"));
  if (number < 1 || number >= static_cast<long>(kTextCount) || text.empty()) return;
  t.texts[static_cast<std::size_t>(number)] = std::string(text);
}

bool load(TextTable& t) {
  const char* path = GetLanguageFilePath();
  std::string content;
  if (!path || !platform::read_whole_file(path, &content)) return false;
  for (auto& text : t.texts) text.reset();
  // Pieces as a line reader with a 256-byte buffer returns them: up to and with the
  // line feed, or 255 characters of a longer line.
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t lf = content.find('\n', pos);
    std::size_t end = lf == std::string::npos ? content.size() : lf + 1;
    end = std::min(end, pos + kPiece);
    takePiece(t, std::string_view(content).substr(pos, end - pos));
    pos = end;
  }
  t.loaded = true;
  return true;
}

void copyOut(const std::string& text, char* buffer, std::size_t size) {
  if (size == 0) return;
  std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

const char* GetLanguageFilePath() {
  TextTable& t = table();
  if (!t.path) t.path = computePath();
  return t.path ? t.path->c_str() : nullptr;
}

char* GetLanguageText(unsigned number, char* buffer, std::size_t size) {
  TextTable& t = table();
  if (!t.loaded) {
    if (!buffer) return nullptr;
    if (!load(t)) {
      copyOut(kTextNotFound, buffer, size);
      return buffer;
    }
  }
  if (number == 0) {
    for (auto& text : t.texts) text.reset();
    t.loaded = false;
    return buffer;
  }
  if (!buffer) return nullptr;
  if (number >= kTextCount || !t.texts[number]) {
    copyOut(kTextNotFound, buffer, size);
  } else {
    copyOut(*t.texts[number], buffer, size);
  }
  return buffer;
}

const std::string& LoadLanguageString(unsigned number, std::string& out) {
  char buffer[1024];
  out = GetLanguageText(number, buffer, sizeof buffer);
  return out;
}

void ResetLanguageTexts() {
  TextTable& t = table();
  for (auto& text : t.texts) text.reset();
  t.loaded = false;
  t.path.reset();
}
