// The COM telegram string: "C<data length>A<address word>", its NUL, then exactly
// data-length raw telegram bytes. The string comes from another process, so the
// C value is checked against the bytes really behind the NUL before any copy.
#include <cstdio>
#include <cstring>

#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"
#include "tel_log.h"

namespace {

// Room the writer adds for the "C%uA%u" text and its NUL.
constexpr UINT kTextRoom = 100;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

WORD TavoTelToBstr(const CTavoTel* tel, BSTR* str) {
  if (!str) return TAVO_ERR_INVALID_STRING;
  *str = nullptr;
  if (!tel) return TAVO_ERR_INVALID_STRING;
  const WORD length = tel->DataLength();
  BSTR s = platform::SysAllocStringByteLen(nullptr, UINT(length) + kTextRoom);
  if (!s) return TAVO_ERR_NO_MEMORY;
  char* bytes = reinterpret_cast<char*>(s);
  const int text = std::snprintf(bytes, kTextRoom, "C%uA%u", unsigned(length), unsigned(tel->addressWord));
  if (length > 0) std::memcpy(bytes + text + 1, tel->Buffer(), length);
  *str = s;
  return 0;
}

WORD BstrToTavoTel(BSTR bstr, CTavoTel** tel) {
  if (!tel) return TAVO_ERR_INVALID_STRING;
  *tel = nullptr;
  const char* str = reinterpret_cast<const char*>(bstr);
  const UINT total = platform::SysStringByteLen(bstr);
  if (!str || total == 0 || str[0] == '\0') return TAVO_ERR_INVALID_STRING;

  // The text runs to its NUL, which must lie inside the string.
  const size_t textLength = strnlen(str, total);
  if (textLength == total) {
    TAVO_TEL_ERROR("BstrToTavoTel(): string of %u bytes without the end of its text", unsigned(total));
    return TAVO_ERR_INVALID_STRING;
  }

  // Each character is followed by a decimal number (0 when there are no digits);
  // A sets the address word, C the count, any other character drops it.
  WORD address = 0xFFFF;
  WORD count = 0;
  for (size_t i = 0; i < textLength;) {
    const char letter = str[i++];
    unsigned value = 0;
    while (i < textLength && IsDigit(str[i])) value = (value * 10 + unsigned(str[i++] - '0')) & 0xFFFF;
    if (letter == 'A') address = WORD(value);
    else if (letter == 'C') count = WORD(value);
  }
  if (count == 0) {
    TAVO_TEL_ERROR("BstrToTavoTel(): string without a telegram count");
    return TAVO_ERR_INVALID_STRING;
  }

  const size_t behind = total - (textLength + 1);
  if (count > behind || count > TAVO_TEL_MAX_DATA_SIZE) {
    TAVO_TEL_ERROR("BstrToTavoTel(): count %u but %u bytes behind the text", unsigned(count), unsigned(behind));
    return TAVO_ERR_INVALID_STRING;
  }
  CTavoTel* t = TavoCreateTel(address, count);
  if (!t) return TAVO_ERR_NO_MEMORY;
  t->SetContent(str + textLength + 1, count);
  *tel = t;
  return 0;
}
