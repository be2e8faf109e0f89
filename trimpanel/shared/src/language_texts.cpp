// The applet's and the port tool's language texts: component 2 of the shared
// language table.
#include "trimpanel_shared/language_texts.h"

#include "langtexts/language_table.h"

namespace {

constexpr int kComponent = langtexts::kPanelComponent;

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

char* GetLanguageText(PanelText text, char* buffer, std::size_t size) {
  if (!buffer) return nullptr;
  langtexts::copy_text(table().text(langtexts::number(text)), buffer, size);
  return buffer;
}

void FreeLanguageTexts() { table().release(); }

const std::string& LoadLanguageString(PanelText text, std::string& out) {
  out = table().text(langtexts::number(text));
  return out;
}

std::string LanguageText(PanelText text) { return table().text(langtexts::number(text)); }

void ResetLanguageTexts() { table().reset(); }
