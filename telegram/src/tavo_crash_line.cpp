// The crash log line, without allocation, locks or library formatting, so that a
// signal handler may build it.
#include "tavo_crash_line.h"

namespace {

// Writes into a caller's buffer of `cap` bytes. Put counts each character in `n` but stores it
// only while a byte stays free for the terminator, so long text is cut. With cap 8 and ten
// characters, seven are stored, n is 10, and End sets the '\0' at index 7 and answers 7.
struct Out {
  char* p;
  std::size_t cap;
  std::size_t n = 0;
  void Put(char c) {
    if (n + 1 < cap) p[n] = c;
    ++n;
  }
  void Str(const char* s) {
    while (s && *s) Put(*s++);
  }
  // Decimal with at least `width` digits, zero-padded.
  void Dec(std::uint64_t v, int width) {
    // Digits come out lowest first and are put in reverse: Dec(7, 3) collects '7', '0', '0' and
    // writes "007". The do loop gives 0 one digit. The 24 places hold the 20 digits of the largest
    // 64-bit value; `width` must not exceed 24.
    char digits[24];
    int k = 0;
    do {
      digits[k++] = char('0' + v % 10);
      v /= 10;
    } while (v);
    while (k < width) digits[k++] = '0';
    while (k) Put(digits[--k]);
  }
  // Hexadecimal with at least `width` digits, zero-padded.
  void Hex(std::uint64_t v, int width, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];
    int k = 0;
    do {
      digits[k++] = set[v & 0xF];
      v >>= 4;
    } while (v);
    while (k < width) digits[k++] = '0';
    while (k) Put(digits[--k]);
  }
  std::size_t End() {
    if (cap) p[n < cap ? n : cap - 1] = '\0';
    return n < cap ? n : cap - 1;
  }
};

struct CodeName {
  DWORD code;
  const char* name;
};

constexpr CodeName kExceptionNames[] = {
    {0x80000001, "EXCEPTION_GUARD_PAGE"},
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0x80000003, "EXCEPTION_BREAKPOINT"},
    {0x80000004, "EXCEPTION_SINGLE_STEP"},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
};

void PutExceptionText(Out& o, const TavoExceptionInfo& info) {
  o.Str("Code = ");
  o.Hex(info.code, 1, false);
  // Addresses as the 32-bit system printed pointers: upper case, at least 8 digits.
  o.Str(", Address = ");
  o.Hex(info.address, 8, true);
  // Handled here with its own return, which is why the table above has no entry for it. Any
  // nonzero flag reads as a write.
  if (info.code == TAVO_EXCEPTION_ACCESS_VIOLATION) {
    o.Str(", EXCEPTION_ACCESS_VIOLATION: attempt to ");
    o.Str(info.accessFlag == 0 ? "read" : "write");
    o.Str(" data at address ");
    o.Hex(info.accessedAddress, 1, false);
    return;
  }
  // A code that is not in the table ends the text after the address.
  for (const CodeName& entry : kExceptionNames) {
    if (entry.code == info.code) {
      o.Str(", ");
      o.Str(entry.name);
      return;
    }
  }
}

}  // namespace

TavoCrashTime TavoCrashTimeFromMs(std::int64_t unixMs, std::int64_t utcOffsetMs) {
  std::int64_t ms = unixMs + utcOffsetMs;
  // Rounds down, so times before 1970 land on the right day: -1 ms gives day -1 and rest 86399999,
  // which is 23:59:59.999.
  std::int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
  std::int64_t rest = ms - days * 86400000;
  // Days since 1970-01-01 to a civil date.
  std::int64_t z = days + 719468;
  // Years run from 1 March here, which puts the leap day last, in eras of 400 years or 146097
  // days. Day 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10: 1 January 1970.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  TavoCrashTime t{};
  t.day = int(doy - (153 * mp + 2) / 5 + 1);
  t.month = int(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March year before, hence the added 1.
  t.year = int(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  t.hour = int(rest / 3600000);
  t.minute = int(rest / 60000 % 60);
  t.second = int(rest / 1000 % 60);
  t.millisecond = int(rest % 1000);
  return t;
}

std::size_t TavoFormatExceptionText(char* out, std::size_t capacity, const TavoExceptionInfo& info) {
  Out o{out, capacity};
  PutExceptionText(o, info);
  return o.End();
}

std::size_t TavoFormatCrashLine(char* out, std::size_t capacity, const TavoCrashTime& t, const char* text,
                                const TavoExceptionInfo& info) {
  Out o{out, capacity};
  o.Dec(t.day, 2);
  o.Put('.');
  o.Dec(t.month, 2);
  o.Put('.');
  o.Dec(t.year, 4);
  o.Str("  ");
  o.Dec(t.hour, 2);
  o.Put(':');
  o.Dec(t.minute, 2);
  o.Put(':');
  o.Dec(t.second, 2);
  o.Str("::");
  o.Dec(t.millisecond, 3);
  o.Put(' ');
  // No separator follows `text`, so it must bring its own; a null one adds nothing. A buffer that
  // is too small loses the end of the line, CR LF first.
  o.Str(text);
  PutExceptionText(o, info);
  o.Str("\r\n");
  return o.End();
}
