/*
 * Formats the module's version and stores it with the build date, build time and log path as text
 * values under one machine-wide registry key.
 */
#include "log/version_values.h"

#include <cstdio>

#include "platform/registry.h"

namespace {
constexpr const char* kDriverKey = "SOFTWARE\\Orvanta\\LumoPrinterDriver";

// REG_SZ sizes count bytes; withNul adds one for the terminator that c_str() supplies.
LONG setText(platform::RegKey& key, const char* name, const std::string& value, bool withNul) {
  return platform::reg_set_value(key.get(), name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + (withNul ? 1 : 0)));
}
}  // namespace

std::string versionText(const platform::ModuleVersion& v) {
  // Masking comes first, so a build of 256 counts as 0 and gets no BETA. 1, 2, 0 and 37 give "1.02
  // [1.02.0.0037] x32".
  unsigned major = v.major & 0xFF, minor = v.minor & 0xFF, build = v.build & 0xFF, revision = v.revision & 0xFF;
  char text[96];
  std::snprintf(text, sizeof text, "%u.%02u [%u.%02u.%u.%04u] x32", major, minor, major, minor, build, revision);
  std::string out = text;
  if (build != 0) out += " BETA";
  return out;
}

bool writeVersionValues(const std::string& moduleLogPath) {
  platform::ModuleVersion version = platform::module_version("spoolgate").value_or(platform::ModuleVersion{});
  platform::RegKey key;
  if (key.create(HKEY_LOCAL_MACHINE, kDriverKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS) return false;
  bool ok = setText(key, "MonitorVersion", versionText(version), false) == ERROR_SUCCESS;
  // The call stands before "&& ok", so a failed value does not keep the later ones from being
  // written.
  ok = setText(key, "MonitorBuildDate", __DATE__, true) == ERROR_SUCCESS && ok;
  ok = setText(key, "MonitorBuildTime", __TIME__, true) == ERROR_SUCCESS && ok;
  ok = setText(key, "MonitorLog", moduleLogPath, false) == ERROR_SUCCESS && ok;
  return ok;
}
