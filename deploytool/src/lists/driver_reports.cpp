// "-drvpath", "-findmaxinf" and "-info".
#include <cstdint>

#include "command/error_report.h"
#include "console/debug_trace.h"
#include "lists/ini_text.h"
#include "lists/list_workers.h"
#include "platform/files.h"
#include "platform/notifier.h"
#include "spool/spooler_workers.h"

namespace deploytool {

namespace {

using installtools::TraceLine;

// The environment argument must equal one of these words exactly, case included. With any other
// word findMaxInfFile writes no file and only traces.
constexpr const char* kEnvironmentWords[] = {"win9x", "winnt", "win2k",   "winxp", "win2003",
                                             "win2008", "vista", "win7", "winx64", "x64"};
constexpr std::size_t kPatternBytes = 261;
constexpr std::size_t kInfoBytes = 8192;

// The number of an "oem<digits>.inf" name: the digits after "oem" must run right
// up to the first dot (none at all read as 0), read as an unsigned 32-bit number
// (a longer run stops at its largest value).
bool InfNumber(const std::string& name, std::uint32_t* number) {
  // The three leading characters are skipped without being compared; the "oem*.inf" search pattern
  // in findMaxInfFile is what supplies them.
  if (name.size() < 3) return false;
  const std::string rest = name.substr(3);
  std::uint64_t value = 0;
  std::size_t i = 0;
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
    value = value * 10 + static_cast<unsigned>(rest[i] - '0');
    // Capping at every digit also keeps the 64-bit value small enough that the next multiplication
    // by ten cannot overflow, however long the run is.
    if (value > UINT32_MAX) value = UINT32_MAX;
  }
  // For "oem12.inf" both positions are 2 and the name counts; for "oem12a.inf" the digits stop at
  // 2 but the dot is at 3, so it is passed over. A name without a dot gives npos and never
  // matches.
  if (i != rest.find('.')) return false;
  *number = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

void driverPath(InstallContext& ctx, const char* ini) {
  TraceLine("entering driverPath()");
  std::string dir;
  if (!DriverDirectory(&dir, 1024)) {
    ReportError(ctx);
  } else {
    IniText text;
    text.Line("[driver path]");
    text.Line("path=" + dir);
    if (!text.Write(ini)) {
      TraceLine("Error in file.open()");
    } else {
      TraceLine("driverPath:");
      TraceLine(dir);
    }
  }
  TraceLine("leaving driverPath()");
}

void findMaxInfFile(InstallContext&, const char* environment, const char* ini) {
  TraceLine("entering findMaxInfFile()");
  bool known = false;
  for (const char* word : kEnvironmentWords) known = known || std::string_view(environment) == word;
  if (known) {
    std::string pattern = platform::expand_environment("%WINDIR%\\inf\\oem*.inf");
    // The limit includes the closing NUL, so a pattern of up to 260 characters is used.
    if (pattern.size() + 1 > kPatternBytes) pattern.clear();  // does not fit its buffer: no file found
    const auto files = pattern.empty() ? std::vector<platform::FindData>() : platform::find_files(pattern);
    std::uint32_t largest = 0;
    for (const auto& f : files) {
      std::uint32_t n = 0;
      if (InfNumber(f.name, &n) && n > largest) largest = n;
    }
    // One above the largest number, without filling gaps: oem3.inf and oem17.inf give oem18. No
    // files at all give oem0, while files that carry no readable number leave largest at 0 and
    // give oem1.
    const std::uint32_t next = files.empty() ? 0 : largest + 1;
    const std::string name = "oem" + std::to_string(next);
    IniText text;
    text.Line("[files]");
    text.Line("file=" + name + ".inf");
    // Every environment but win9x also gets the name of the .pnf file that goes with the INF.
    if (std::string_view(environment) != "win9x") text.Line("aux=" + name + ".pnf");
    if (!text.Write(ini)) {
      TraceLine("Error in file.open()");
    } else {
      TraceLine("maxFile:");
      TraceLine(name);
    }
  }
  TraceLine("leaving findMaxInfFile()");
}

void showInfo(InstallContext&) {
  std::string text = "Summary:\r\n========\r\n";
  std::string dir;
  // Without a driver directory the box still appears, with just its heading.
  if (DriverDirectory(&dir, 260)) text += " - Printer Driver Directory: '" + dir + "'\r\n";
  // Cut to 8191 bytes, which leaves one of the 8192 for a closing NUL.
  if (text.size() > kInfoBytes - 1) text.resize(kInfoBytes - 1);
  platform::message_box("LumoInstall - Information", text, platform::MB_OK | platform::MB_ICONINFORMATION);
}

}  // namespace deploytool
