// "-listform": the label forms of one printer, or of every printer, as an ini file.
#include "command/error_report.h"
#include "console/debug_trace.h"
#include "lists/ini_text.h"
#include "lists/list_workers.h"
#include "platform/notifier.h"
#include "platform/text.h"
#include "spool/spool_text.h"

namespace deploytool {

namespace {

using installtools::TraceLine;

// The limits of the label forms.
constexpr long kMinWidth = 30, kMaxWidth = 168, kMinHeight = 20, kMaxHeight = 500;

// The whole value is compared, not single bits, so a combination of flags reads as "unknown".
const char* FormType(DWORD flags) {
  switch (flags) {
    case FORM_USER:
      return "user";
    case FORM_BUILTIN:
      return "builtin";
    case FORM_PRINTER:
      return "printer";
    default:
      return "unknown";
  }
}

// Both limits are inclusive and the size is written either way: a width of 168 gives "width =
// 168", 169 gives "width = 169 (out of range!)".
std::string SizeLine(const char* key, long mm, long low, long high) {
  std::string line = std::string(key) + " = " + std::to_string(mm);
  if (mm < low || mm > high) line += " (out of range!)";
  return line;
}

// Runs listForm once per printer, each call adding its own block to the same ini file. One
// printer's failure does not stop the others; the failures are gathered and marked on ctx once,
// after the loop.
void ListAll(InstallContext& ctx, const char* ini) {
  TraceLine("entering listForm(all)");
  std::vector<BYTE> buffer;
  DWORD count = 0;
  // Printer names come from level 4, the stand-in's short level.
  if (!EnumerateInto([](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) {
        return platform::EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, b, cb, need, n);
      },
                     &buffer, &count)) {
    // The error is fetched before anything else, since showing the box could change the last
    // error.
    const DWORD error = platform::last_error();
    platform::message_box("LumoInstall - ERROR", ErrorMessage(error), platform::MB_OK | platform::MB_ICONERROR);
    ctx.fail();
    TraceLine(ErrorMessage(error));
  } else {
    // The records and the names they point to both lie in buffer, so it must stay unchanged until
    // the loop ends.
    const auto* printers = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    bool failed = false;
    for (DWORD i = 0; i < count; ++i) {
      // Each printer works on a copy of the context with its result reset, so a failure seen
      // afterwards belongs to this printer and not to an earlier one.
      InstallContext one = ctx;
      one.result = kResultOk;
      // Append is off only for index 0, so that printer's listing replaces what the file held and
      // the later ones go behind it.
      listForm(one, Narrow(printers[i].pPrinterName).c_str(), ini, i > 0);
      failed = failed || one.result != kResultOk;
    }
    if (failed) ctx.fail();
  }
  TraceLine("leaving listForm(all)");
}

}  // namespace

// Taking one off first keeps exact millimetres from being rounded up: 100000 gives 99 + 1 = 100,
// while 100001 gives 100 + 1 = 101.
long FormMillimetres(long thousandths) { return (thousandths - 1) / 1000 + 1; }

void listForm(InstallContext& ctx, const char* printer, const char* ini, bool append) {
  // ListAll calls back into this function with real printer names, so the two take turns only one
  // level deep for ordinary names.
  if (std::string_view(printer) == "*") return ListAll(ctx, ini);
  TraceLine("entering listForm()");
  PrinterHandle handle;
  const std::u16string name = Wide(printer);
  std::vector<BYTE> buffer;
  DWORD count = 0;
  // If the printer cannot be opened or its forms cannot be read, the error is reported and the ini
  // file is left untouched.
  if (!handle.Open(name.c_str())) {
    ReportError(ctx);
  } else if (!EnumerateInto([&](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) {
               return platform::EnumFormsW(handle.get(), 1, b, cb, need, n);
             },
                            &buffer, &count)) {
    ReportError(ctx);
  } else {
    TraceLine("number of Forms:");
    TraceLine(std::to_string(count));
    const std::string separator = ";" + std::string(70, '-');
    IniText text;
    // Three empty lines set this printer's block apart from the one before it in the file.
    if (append) {
      for (int i = 0; i < 3; ++i) text.Line("");
    }
    text.Line(separator);
    text.Line("; " + std::string(printer));
    text.Line(separator);
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    for (DWORD k = 0; k < count; ++k) {
      text.Line("; form #" + std::to_string(k + 1));
      text.Line("[" + Narrow(forms[k].pName) + "]");
      // The range check sees the rounded millimetres, not the raw size: a width of 168001
      // thousandths becomes 169 and is marked.
      text.Line(SizeLine("width", FormMillimetres(forms[k].Size.cx), kMinWidth, kMaxWidth));
      text.Line(SizeLine("height", FormMillimetres(forms[k].Size.cy), kMinHeight, kMaxHeight));
      text.Line(std::string("type = ") + FormType(forms[k].Flags));
      text.Line("");
    }
    // The block is written in one go after the loop, so the file gets a printer's forms together.
    text.Write(ini, append);
  }
  TraceLine("leaving listForm()");
}

}  // namespace deploytool
