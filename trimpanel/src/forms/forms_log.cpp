// forms.log: the forms of every local printer (or one) with their sizes, marking the
// forms outside the label limits, written anew to the driver's log folder (replaced
// whole, like every file the system rewrites) and opened.
#include <vector>

#include "forms/label_mgr.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/winspool.h"
#include "printers/printer_handle.h"

namespace {

// Builds the whole log as one string and writes it in a single step. WriteFormsLog takes the
// folder from the registry, lists the local printers and has writePrinter append a section for
// each chosen one. Both the printer and the form lists come through enumerateTwice, which leaves a
// count of 0 on failure, so the log then shows an empty list instead of stopping. The finished
// file goes to OpenDocument.
constexpr DWORD kFirstBuffer = 8192;
constexpr std::size_t kLogFolderBytes = 260;
constexpr unsigned kPaperLast = 118;  // the last built-in paper size number
constexpr unsigned kPaperUser = 256;

// While this is null, OpenDocument starts xdg-open; a function set here is called instead.
void (*g_opener)(const std::string&) = nullptr;

// A spooler enumeration at the first size, then once more at the size asked for.
template <class Call>
bool enumerateTwice(Call call, std::vector<std::max_align_t>* storage, DWORD* count) {
  DWORD size = kFirstBuffer;
  for (int attempt = 0; attempt < 2; ++attempt) {
    storage->assign((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t), {});
    DWORD needed = 0;
    *count = 0;
    if (call(reinterpret_cast<LPBYTE>(storage->data()), size, &needed, count)) return true;
    // A failure that asks for no space is not about the buffer size, so a second try would not
    // help.
    if (needed == 0) break;
    size = needed;
  }
  *count = 0;
  return false;
}

const char* kindText(DWORD kind) {
  switch (kind) {
    case FORM_BUILTIN: return "[buildin]";
    case FORM_PRINTER: return "[printer]";
    case FORM_USER: return "[user]";
    default: return "[???]";
  }
}

// Rounded up to whole millimetres.
unsigned wholeMm(LONG thousandths) {
  // Subtracting 1 first keeps exact values: 30000 gives 29999 / 1000 + 1 = 30, while 30001 gives
  // 31.
  return thousandths <= 0 ? 0u : static_cast<unsigned>((thousandths - 1) / 1000 + 1);
}

void writePrinter(std::string& f, const std::u16string& printer) {
  f += platform::format("\n[%s]\n", platform::utf16_to_cp1252(printer).c_str());
  std::vector<std::max_align_t> storage;
  DWORD count = 0;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  // If the printer cannot be opened, count stays 0 and the section reads "# 0 forms found".
  if (platform::OpenPrinterW(printer.c_str(), &h, &defaults)) {
    enumerateTwice([h](LPBYTE b, DWORD cb, DWORD* needed, DWORD* n) { return platform::EnumFormsW(h, 1, b, cb, needed, n); },
                   &storage, &count);
    platform::ClosePrinter(h);
  }
  f += platform::format("# %u forms found\n", static_cast<unsigned>(count));
  const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(storage.data());
  for (DWORD i = 0; i < count; ++i) {
    // The number is the form's position in the spooler's list, counted from 1; those above 118 are
    // marked with "*".
    const unsigned n = i + 1;
    const std::string name = forms[i].pName ? platform::utf16_to_cp1252(forms[i].pName) : std::string();
    const unsigned width = wholeMm(forms[i].Size.cx), height = wholeMm(forms[i].Size.cy);
    f += platform::format("%c%5u=%-30s %-12s %5u mm x %5u mm", n <= kPaperLast ? ' ' : '*', n, name.c_str(),
                 kindText(forms[i].Flags), width, height);
    // The limits apply to the rounded values, so a width of 29.001 mm counts as 30 and passes,
    // while 168.001 mm counts as 169 and is marked.
    if (width < 30 || width > 168 || height < 20 || height > 500) f += " - out of range!";
    f += "\n";
  }
}

}  // namespace

void WriteFormsLog(const char* printer) {
  auto folder = platform::reg_get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Tracedir", "LumoPrinterDriver");
  // Without the registry value no log is written and nothing is opened.
  if (!folder) return;
  const std::string path = folder->substr(0, kLogFolderBytes - 1) + "\\forms.log";
  std::string f;
  std::vector<std::max_align_t> storage;
  DWORD count = 0;
  enumerateTwice([](LPBYTE b, DWORD cb, DWORD* needed, DWORD* n) {
    return platform::EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, b, cb, needed, n);
  }, &storage, &count);
  f += platform::format("# %u printers found\n", static_cast<unsigned>(count));
  f += platform::format("# ID for DMPAPER_LAST = %u\n", kPaperLast);
  f += platform::format("# ID for DMPAPER_USER = %u\n", kPaperUser);
  const auto* list = reinterpret_cast<const PRINTER_INFO_4W*>(storage.data());
  const std::string wanted = printer ? printer : "";
  // Runs from the last printer to the first; testing before the decrement ends the loop correctly
  // for the unsigned index and for a count of 0.
  for (DWORD i = count; i-- > 0;) {
    if (!list[i].pPrinterName) continue;
    // A null `printer` selects all; otherwise the name is compared without regard to case.
    if (printer && !platform::equals_nocase(platform::utf16_to_cp1252(list[i].pPrinterName), wanted)) continue;
    writePrinter(f, list[i].pPrinterName);
  }
  // A file that cannot be written is skipped without a word, as is its opening.
  if (!platform::write_file_atomic(path, f)) return;
  OpenDocument(path);
}

void OpenDocument(const std::string& path) {
  const std::string native = platform::to_native_path(path);
  if (g_opener) {
    g_opener(native);
    return;
  }
  platform::Process opener;
  platform::ProcessOptions options;
  // The viewer runs detached because `opener` is destroyed as soon as this function returns.
  options.detached = true;
  opener.start("/usr/bin/xdg-open", {native}, options);
}

void SetDocumentOpener(void (*opener)(const std::string& native_path)) { g_opener = opener; }
