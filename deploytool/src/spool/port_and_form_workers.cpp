// "-adddev" and "-addform".
#include <cctype>
#include <climits>
#include <cstdint>

#include "command/error_report.h"
#include "console/debug_trace.h"
#include "platform/errors.h"
#include "spool/spool_text.h"
#include "spool/spooler_workers.h"

namespace deploytool {

namespace {

using installtools::TraceLine;

// A decimal number as the C library's atoi reads it (leading blanks, a sign,
// digits up to the first other character; none give 0), kept in 64 bits so that
// a long digit run cannot overflow.
std::int64_t ReadDecimal(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  std::int64_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    value = value * 10 + (*text - '0');
    if (value > INT_MAX) value = std::int64_t{INT_MAX} + 1;  // beyond any millimetre value
  }
  return negative ? -value : value;
}

// Millimetres to thousandths; false when the result does not fit the form's
// 32-bit size.
bool ToThousandths(const char* mm, LONG* out) {
  const std::int64_t value = ReadDecimal(mm) * 1000;
  if (value > INT_MAX || value < INT_MIN) return false;
  *out = static_cast<LONG>(value);
  return true;
}

}  // namespace

void addDevice(InstallContext& ctx, const char* monitor) {
  TraceLine("entering addDevice()");
  if (!platform::AddPortW(nullptr, nullptr, Wide(monitor).c_str())) ReportError(ctx);
  TraceLine("leaving addDevice()");
}

void addForm(InstallContext& ctx, const char* printer, const char* form, const char* width, const char* height) {
  TraceLine("entering addForm()");
  // "%NULL%" is the print server itself. Adding a form needs an administering
  // handle on the spooler stand-in, so the handle asks for full access.
  const bool server = std::string_view(printer) == "%NULL%";
  const std::u16string printer_name = Wide(printer);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, server ? SERVER_ALL_ACCESS : PRINTER_ALL_ACCESS};
  PrinterHandle handle;
  if (!handle.Open(server ? nullptr : printer_name.c_str(), &defaults)) {
    ReportError(ctx);
  } else {
    std::u16string name = Wide(form);
    FORM_INFO_1W info{};
    info.Flags = FORM_PRINTER;
    info.pName = name.data();
    if (!ToThousandths(width, &info.Size.cx) || !ToThousandths(height, &info.Size.cy)) {
      platform::set_last_error(ERROR_INVALID_PARAMETER);
      ReportError(ctx);
    } else {
      info.ImageableArea = RECTL{0, 0, info.Size.cx, info.Size.cy};
      if (!platform::AddFormW(handle.get(), 1, reinterpret_cast<LPBYTE>(&info))) ReportError(ctx);
    }
  }
  TraceLine("leaving addForm()");
}

void extract(InstallContext&, const char*, const char*, const char*) {
  TraceLine("entering extract()");
  TraceLine("leaving extract()");
}

}  // namespace deploytool
