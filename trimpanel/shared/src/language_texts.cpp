// The applet's and the port tool's language texts: component 2 of the shared
// language table.
#include "trimpanel_shared/language_texts.h"

#include "langtexts/language_table.h"

namespace {

constexpr int kComponent = langtexts::kPanelComponent;

// Built on first use and shared by all functions here, so releasing or resetting it affects every
// caller.
langtexts::LanguageTable& table() {
  static langtexts::LanguageTable t(kComponent);
  return t;
}

}  // namespace

const char* GetLanguageFilePath() {
  // Kept for the callers' life of the pointer: until the next reset.
  static std::string path;
  // Copied anew on each call, so a path changed by a reset is picked up; the assignment may also
  // invalidate the pointer answered before.
  path = table().path();
  return path.c_str();
}

char* GetLanguageText(PanelText text, char* buffer, std::size_t size) {
  if (!buffer) return nullptr;
  langtexts::copy_text(table().text(langtexts::number(text)), buffer, size);
  return buffer;
}

void FreeLanguageTexts() { table().release(); }

// The answer refers to the caller's own string and lives as long as that does.
const std::string& LoadLanguageString(PanelText text, std::string& out) {
  out = table().text(langtexts::number(text));
  return out;
}

std::string LanguageText(PanelText text) { return table().text(langtexts::number(text)); }

// One pass from left to right: "100%% of %s %d" with "P1" gives "100% of P1 %d". The argument goes
// straight to the output and is not scanned, so a "%" in a printer name stays as it is.
std::string FormatLanguageText(PanelText text, const std::string& argument) {
  const std::string pattern = LanguageText(text);
  std::string out;
  bool placed = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A "%" at the very end has no partner and is copied like any other character.
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      // Only the first "%s" is replaced; a second one stays in the text.
      if (pattern[i + 1] == 's' && !placed) {
        out += argument;
        placed = true;
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

void ResetLanguageTexts() { table().reset(); }
