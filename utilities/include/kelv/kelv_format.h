// printf-style formatting of the library's wide formats. The formats are written
// for a 32-bit `long`: "%ld", "%lu" and "%lX" take a 32-bit value (pass
// std::int32_t / std::uint32_t), "%s" a wide text (const char16_t*), "%S" a narrow
// one, "%c" a wide character. The rest is platform::vwformat.
#pragma once
#include <cstdarg>
#include <optional>
#include <string>

#include "kelv/kelv_codes.h"

namespace nsKelvUtilities {

std::u16string KelvVFormat(const TCHAR* format, va_list args);
std::u16string KelvFormat(const TCHAR* format, ...);

// Narrow text as wide text by the run-time library's multibyte conversion in the
// program's locale. In a single-byte locale a byte the conversion refuses (every
// byte above 127 in the "C" locale) is the character of its value. Empty when a
// multibyte locale refuses the text.
std::optional<std::u16string> KelvMultiByteToWide(const char* text);

// Left-aligns `text` in `width` characters (blanks after it); longer text is kept whole.
std::u16string KelvPadRight(std::u16string_view text, size_t width);

}  // namespace nsKelvUtilities
