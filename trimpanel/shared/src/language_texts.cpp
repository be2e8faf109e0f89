// The applet's and the port tool's language texts: component 2 of the shared
// language table.
#include "trimpanel_shared/language_texts.h"

#include "langtexts/language_table.h"

namespace {

constexpr int kComponent = 2;

langtexts::LanguageTable& table() {
  static langtexts::LanguageTable t(kComponent);
  return t;
}

}  // namespace

const char* GetLanguageFilePath() {
  // Kept for the callers' life of the pointer: until the next reset.
  static std::string path;
  path = table().path();
  return path.c_str();
}

char* GetLanguageText(unsigned number, char* buffer, std::size_t size) {
  if (number == 0) {
    table().release();
    return buffer;
  }
  if (!buffer) return nullptr;
  langtexts::copy_text(table().text(number), buffer, size);
  return buffer;
}

const std::string& LoadLanguageString(unsigned number, std::string& out) {
  out = number == 0 ? std::string() : table().text(number);
  return out;
}

void ResetLanguageTexts() { table().reset(); }
