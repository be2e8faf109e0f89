// How the user writes numbers: the decimal separator of the user's locale (what
// Windows keeps as the locale's "decimal separator" setting).
#pragma once
#include <optional>

namespace platform {

// The first character of the user's decimal separator: the value set by
// set_user_decimal_separator(), else ORVANTA_DECIMAL_SEPARATOR (its first byte),
// else the separator of the locale named by LC_ALL, LC_NUMERIC or LANG (the first
// that is set). A locale that is not installed is judged by its language: ","
// for the languages that write a decimal comma (de, fr, es, it, nl, pt, ...), "."
// otherwise and when no locale is named.
char user_decimal_separator();
void set_user_decimal_separator(std::optional<char> separator);  // nullopt: back to the rules

}  // namespace platform
