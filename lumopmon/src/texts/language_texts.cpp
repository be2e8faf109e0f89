// The port monitor's language texts: component 1 of the shared language table.
#include "texts/language_texts.h"

#include "langtexts/language_table.h"
#include "langtexts/text_numbers.h"

namespace {

constexpr int kComponent = langtexts::kMonitorComponent;

// The table is built at the first call, which C++ makes thread-safe, and so does not depend on the
// order in which static objects start.
langtexts::LanguageTable& table() {
  static langtexts::LanguageTable t(kComponent);
  return t;
}

}  // namespace

std::string getLanguageFilePath() { return table().path(); }

std::string getText(unsigned number) {
  if (number == 0) {
    table().release();
    return {};
  }
  return table().text(number);
}

char* getText(unsigned number, char* buffer, std::size_t size) {
  // Going through the string version means number 0 releases the texts here too and an empty text
  // is copied.
  std::string text = getText(number);
  langtexts::copy_text(text, buffer, size);
  return buffer;
}

void resetLanguageTexts() { table().reset(); }
