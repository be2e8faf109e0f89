// The user's decimal separator, from an override, the environment or the locale.
#include "platform/locale_numbers.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "platform/sysinfo.h"

namespace platform {
namespace {

// Works out the decimal separator afresh on each call: a stored override wins, then the separator
// variable, then the first non-empty locale variable, and otherwise a point. The override is an
// int so that -1 can mean unset while 0 to 255 carry a character. Being atomic, it needs no lock
// between threads.
std::atomic<int> g_override{-1};

// Languages (Windows primary ids) that write a decimal comma.
bool writes_decimal_comma(unsigned primary) {
  switch (primary) {
    case 0x05: case 0x06: case 0x07: case 0x08: case 0x0A: case 0x0B: case 0x0C: case 0x0E:
    case 0x10: case 0x13: case 0x14: case 0x15: case 0x16: case 0x19: case 0x1D: case 0x1F:
      return true;
    default:
      return false;
  }
}

char separator_of_locale(const char* name) {
  if (locale_t loc = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0))) {
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    char c = (radix && *radix) ? *radix : '.';
    freelocale(loc);
    return c;
  }
  // Reached when newlocale fails, as for a locale that is not installed: "de_DE" still gives 0x07
  // and so a comma, an unknown name a point.
  return writes_decimal_comma(primary_language_of_locale(name)) ? ',' : '.';
}

}  // namespace

char user_decimal_separator() {
  if (int o = g_override.load(); o >= 0) return static_cast<char>(o);
  if (const char* v = std::getenv("ORVANTA_DECIMAL_SEPARATOR"); v && *v) return *v;
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return separator_of_locale(value);
  }
  return '.';
}

void set_user_decimal_separator(std::optional<char> separator) {
  // Without the unsigned cast a char above 0x7F could be stored as a negative number and read as
  // unset.
  g_override.store(separator ? static_cast<unsigned char>(*separator) : -1);
}

}  // namespace platform
