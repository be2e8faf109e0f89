// The option table: each option word, its group and its worker.
#include "command/option_table.h"

#include <string>

#include "devices/pelk_devices.h"
#include "lists/list_workers.h"
#include "spool/spooler_workers.h"

namespace deploytool {

namespace {

// "-instdrv": environment, model, driver, data, configuration and help file, then
// the dependent files joined into one double-NUL-terminated list (none: no list).
void RunInstallDriver(InstallContext& ctx, char* const* g, int n) {
  std::string dependent;
  // The dispatcher calls this only with at least six words, the `words` value of the "-instdrv"
  // entry, so g[0] to g[5] exist; with exactly six the loop adds nothing.
  for (int i = 6; i < n; ++i) {
    dependent += g[i];
    // Appending g[i] stops before its NUL, so the separator has to be added by itself.
    dependent += '\0';
  }
  // The second NUL ends the list: "a.dll" and "b.dll" give 5+1+5+1+1 = 13 bytes.
  if (!dependent.empty()) dependent += '\0';
  // The list lives in this function's local string, so the pointer holds only for the duration of
  // the call.
  installDriver(ctx, g[0], g[1], g[2], g[3], g[4], g[5], dependent.empty() ? nullptr : dependent.data());
}

// For the fixed-size groups `words` must cover the highest g[] index the worker uses, since the
// dispatcher checks the line's length against nothing else; "-listform" alone may come one word
// short, and the dispatcher then supplies "forms.ini". A null `run` is never called: "-chkdrv" and
// "-v" are handled by their kind, and "-testparam" shows the parameters.
constexpr OptionEntry kOptions[] = {
    {"-adddev", GroupKind::kWords, 1, [](InstallContext& c, char* const* g, int) { addDevice(c, g[0]); }},
    {"-addform", GroupKind::kWords, 4,
     [](InstallContext& c, char* const* g, int) { addForm(c, g[0], g[1], g[2], g[3]); }},
    {"-chkdrv", GroupKind::kFileList, 0, nullptr},
    {"-deldrv", GroupKind::kWords, 1, [](InstallContext& c, char* const* g, int) { deleteDriver(c, g[0]); }},
    {"-delmon", GroupKind::kWords, 2, [](InstallContext& c, char* const* g, int) { deleteMonitor(c, g[0], g[1]); }},
    {"-drvpath", GroupKind::kWords, 1, [](InstallContext& c, char* const* g, int) { driverPath(c, g[0]); }},
    {"-extract", GroupKind::kWords, 3, [](InstallContext& c, char* const* g, int) { extract(c, g[0], g[1], g[2]); }},
    {"-findmaxinf", GroupKind::kWords, 2,
     [](InstallContext& c, char* const* g, int) { findMaxInfFile(c, g[0], g[1]); }},
    {"-info", GroupKind::kAtOnce, 0, [](InstallContext& c, char* const*, int) { showInfo(c); }},
    {"-instdrv", GroupKind::kRemaining, 6, RunInstallDriver},
    {"-instinf", GroupKind::kWords, 1, [](InstallContext& c, char* const* g, int) { installInf(c, g[0]); }},
    {"-instmon", GroupKind::kWords, 3,
     [](InstallContext& c, char* const* g, int) { installMonitor(c, g[0], g[1], g[2]); }},
    {"-instprt", GroupKind::kWords, 3,
     [](InstallContext& c, char* const* g, int) { installPrinter(c, g[0], g[1], g[2]); }},
    {"-listform", GroupKind::kWords, 2,
     [](InstallContext& c, char* const* g, int) { listForm(c, g[0], g[1], false); }},
    {"-listprt", GroupKind::kWords, 1, [](InstallContext& c, char* const* g, int) { listPrinters(c, g[0]); }},
    {"-removeall", GroupKind::kWords, 2, [](InstallContext& c, char* const* g, int) { removeAll(c, g[0], g[1]); }},
    {"-removemon", GroupKind::kAtOnce, 0, [](InstallContext& c, char* const*, int) { removeMonitors(c); }},
    {"-scandev", GroupKind::kWords, 1, [](InstallContext& c, char* const* g, int) { scanDevices(c, g[0]); }},
    {"-testparam", GroupKind::kAtOnce, 0, nullptr},
    {"-v", GroupKind::kFlag, 0, nullptr},
};

}  // namespace

// The result points into the static table, so the dispatcher can keep it as its pending option
// across words.
const OptionEntry* FindOption(std::string_view word) {
  for (const OptionEntry& e : kOptions)
    if (word == e.word) return &e;
  // The dispatcher answers null with the usage box and exit code 1.
  return nullptr;
}

}  // namespace deploytool
