// The text of a data-block operand (GetTxt): the block's bytes with the pool's
// escape mode, where some bytes become "@" and two upper-case hex digits.
//   mode 1 (default): 0x00-0x1F, 0x40 "@", 0x7C "|", 0x7F
//   mode 2:           the same and 0x80-0xFF
//   any other:        none
// A zero pad byte after an odd-length block is dropped.
#include <cstring>

#include "tavo_tel.h"
#include "tavo_tel_mgr.h"
#include "tel_hex.h"
#include "tel_log.h"

namespace {

int CurrentEscapeMode() {
  const CTavoTelMgr* pool = TavoTelMgrGet();
  return pool ? pool->GetEscapeMode() : 1;
}

// Writes the text form of one byte to `out`; answers its length (1 or 3).
size_t EscapeByte(BYTE b, int mode, char* out) {
  const bool escape = (mode == 1 || mode == 2) &&
                      (b < 0x20 || b == 0x40 || b == 0x7C || b == 0x7F || (mode == 2 && b >= 0x80));
  if (!escape) {
    out[0] = char(b);
    return 1;
  }
  out[0] = '@';
  out[1] = kTavoHexDigits[b >> 4];
  out[2] = kTavoHexDigits[b & 0x0F];
  return 3;
}

}  // namespace

WORD CTavoTel::TakeTextBlock(size_t* start, size_t* count) {
  static constexpr const char* kName = "CTavoTel::GetTxt()";
  *start = read_;
  *count = 0;
  WORD length;
  if (!TakeWord(&length, kName)) return 0;
  const size_t available = ReadLimit() - read_;
  size_t n = (size_t(length) + 1) & ~size_t(1);
  if (n > available) n = length;  // the pad byte is not there
  if (n > available) {
    TAVO_TEL_ERROR("CTavoTel::GetTxt(): text of %u bytes reaches past the end of the telegram (%u bytes left)",
                   unsigned(length), unsigned(available));
    n = available;
  }
  *start = read_;
  *count = n;
  read_ += n;
  return length;
}

WORD CTavoTel::GetTxt(char* text, size_t capacity) {
  TAVO_TEL_DEBUG("CTavoTel::GetTxt()");
  if (!text) capacity = 0;
  size_t start, count;
  const WORD length = TakeTextBlock(&start, &count);
  const int mode = CurrentEscapeMode();
  size_t out = 0;
  for (size_t i = 0; i < count; ++i) {
    const BYTE b = buffer_.data[start + i];
    if (i >= length && b == 0) continue;  // the pad byte
    char piece[3];
    const size_t n = EscapeByte(b, mode, piece);
    if (out + n + 1 > capacity) {
      TAVO_TEL_ERROR("CTavoTel::GetTxt(): text of %u bytes cut to the %u bytes of the buffer", unsigned(length),
                     unsigned(capacity));
      break;
    }
    std::memcpy(text + out, piece, n);
    out += n;
  }
  if (capacity > 0) text[out] = '\0';
  return length;
}

WORD CTavoTel::GetTxt(std::string& text) {
  TAVO_TEL_DEBUG("CTavoTel::GetTxt()");
  text.clear();
  size_t start, count;
  const WORD length = TakeTextBlock(&start, &count);
  const int mode = CurrentEscapeMode();
  for (size_t i = 0; i < count; ++i) {
    const BYTE b = buffer_.data[start + i];
    if (i >= length && b == 0) continue;
    char piece[3];
    text.append(piece, EscapeByte(b, mode, piece));
  }
  return length;
}
