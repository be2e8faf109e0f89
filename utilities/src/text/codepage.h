// Byte text in a Windows code page <-> UTF-16, in the two-call form of the system's
// MultiByteToWideChar / WideCharToMultiByte: a length of -1 reads up to and with the
// terminator, an output size of 0 asks for the size needed. Failures answer 0 and
// set the thread's last error: 87 for a code page that is not known (the library's
// own encoding values, 1200/1201 included), 1004 for flags not understood, 122 for
// an output that is too small (nothing is written past it), 1113 for invalid input
// with MB_ERR_INVALID_CHARS.
//
// Code page 0 (and 3) is Windows-1252, 1 is 850, 2 the Macintosh page. 1252 and
// 65001 are our own (platform/text.h); 28591 is the identity on 0-255. Every other
// single-byte page is read once, byte by byte, through iconv into a table; bytes
// the page leaves undefined map to the character of the same value (as 1252 does
// on Windows), so every byte survives a round trip. Multi-byte pages (932, 936,
// 949, 950, 20936, 54936, 65000) convert through iconv directly. A character that a
// page cannot hold becomes "?"; there is no best-fit mapping.
#pragma once
#include <cstdint>

#include "platform/wintypes.h"

namespace nsKelvUtilities {

inline constexpr DWORD KELV_MB_ERR_INVALID_CHARS = 0x00000008;

int KelvMultiByteToWideChar(std::int32_t codePage, DWORD flags, const char* input, int inputLength, char16_t* output,
                            int outputSize);
int KelvWideCharToMultiByte(std::int32_t codePage, DWORD flags, const char16_t* input, int inputLength, char* output,
                            int outputSize);

}  // namespace nsKelvUtilities
