// The language text table: loaded on the first request, kept for the process,
// freed by a request for number 0. Only component 2 (the configuration tools)
// and text numbers 1 to 511 are taken; a later line replaces an earlier one.
#include "shared/language_texts.h"

#include <array>
#include <cstring>
#include <optional>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"

namespace {

constexpr const char* kNotFound = "Text not found!";
constexpr int kComponent = 2;
// Slot 0 stays empty, because number 0 is the request that frees the table.
constexpr int kTexts = 512;
constexpr size_t kPiece = 255;  // a longer line is read on as a line of its own

struct Table {
  bool loaded = false;
  std::array<std::optional<std::string>, kTexts> texts;
};
Table& table() {
  static Table t;
  return t;
}

std::string FileOfLanguage(unsigned primary) {
  switch (primary) {
    case 7: return "\\language_DEU_276.txt";
    case 10: return "\\language_ESP_724.txt";
    case 12: return "\\language_FRA_250.txt";
    case 16: return "\\language_ITA_380.txt";
    default: return "\\language_GBR_826.txt";
  }
}

// Reads a decimal field up to one of ";", "=", CR or LF; false when it is none.
bool Field(const std::string& line, size_t& pos, int& value) {
  size_t start = pos;
  while (pos < line.size() && !std::strchr(";=\r\n", line[pos])) ++pos;
  std::string field = line.substr(start, pos - start);
  // Nine digits at most keep the value within int, so std::stoi cannot throw: 999999999 passes, a
  // ten-digit field is refused.
  if (field.empty() || field.size() > 9 || field.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoi(field);
  // Stepping over the delimiter leaves pos at the next field. For "2;17=Port" the first call
  // yields 2 with pos 2, the second 17 with pos 5, where the text begins.
  if (pos < line.size()) ++pos;
  return true;
}

bool Load() {
  const std::string path = GetLanguageFilePath();
  std::string bytes;
  if (path.empty() || !platform::read_whole_file(path, &bytes)) return false;
  Table& t = table();
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    // A 300-byte line is cut into 255 and 45 bytes. The rest is parsed afresh, so it is dropped
    // unless it happens to begin with two numeric fields of its own.
    end = std::min(end, pos + kPiece);
    std::string line = bytes.substr(pos, end - pos);
    pos = end;
    while (pos < bytes.size() && (bytes[pos] == '\r' || bytes[pos] == '\n')) ++pos;
    size_t at = 0;
    int component = 0, number = 0;
    if (!Field(line, at, component) || !Field(line, at, number)) continue;
    if (component != kComponent || number < 1 || number >= kTexts) continue;
    // Field never moves at past the end, so substr cannot throw. A line "2;5" stores an empty
    // text, which counts as found.
    t.texts[static_cast<size_t>(number)] = line.substr(at);
  }
  t.loaded = true;
  return true;
}

char* CopyOut(const std::string& text, char* buffer, size_t size) {
  // Without this test, size - 1 would wrap round to a huge count and the copy would overrun the
  // buffer.
  if (size == 0) return buffer;
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return buffer;
}

}  // namespace

std::string GetLanguageFilePath() {
  static std::string cached;
  // Only a path that was found is kept; after a failure the next call looks again.
  if (!cached.empty()) return cached;
  std::string folder;
  auto install = platform::reg_get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", "InstallDir");
  if (install) {
    folder = *install + "\\languages";
  } else {
    folder = platform::expand_environment("%ProgramFiles%\\Orvanta\\Lumo\\languages");
    // A variable that could not be expanded leaves its "%" at the front, which is taken as no
    // folder.
    if (folder.empty() || folder.front() == '%') return {};
  }
  cached = folder + FileOfLanguage(platform::user_primary_ui_language());
  return cached;
}

char* GetLanguageText(int number, char* buffer, size_t size) {
  Table& t = table();
  if (!t.loaded) {
    if (!buffer) return nullptr;
    t.texts = {};
    // A failed load leaves loaded false, so the next request with a buffer tries the file again.
    if (!Load()) return CopyOut(kNotFound, buffer, size);
  }
  // This comes after the load, so number 0 on an unloaded table reads the file and then drops it.
  // The buffer keeps its contents.
  if (number == 0) {
    t.texts = {};
    t.loaded = false;
    return buffer;
  }
  if (!buffer) return nullptr;
  if (number < 0 || number >= kTexts || !t.texts[static_cast<size_t>(number)]) return CopyOut(kNotFound, buffer, size);
  return CopyOut(*t.texts[static_cast<size_t>(number)], buffer, size);
}

std::string LoadLanguageString(int number) {
  // Load keeps at most 255 bytes of a line, so no text is cut here, and a non-null buffer rules
  // out a null result.
  char buffer[1024];
  return GetLanguageText(number, buffer, sizeof(buffer));
}
