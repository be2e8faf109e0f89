// Module version numbers and their text in the error log's start line.
#include <cstring>

#include "platform/process.h"
#include "platform/sysinfo.h"
#include "platform/text.h"
#include "tavo_error_log.h"
#include "tavo_log_file.h"

DWORD GetModuleVersion(const char* moduleFileName) {
  std::string path = (moduleFileName && *moduleFileName) ? moduleFileName : platform::executable_path();
  // The version table is keyed by the deliverable's name: the file name without
  // its folder and extension ("C:\...\linkhost.exe" -> "linkhost").
  std::string name = TavoFileNamePart(path);
  // A dot in first place is kept, since cutting there would leave an empty name.
  if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  auto v = platform::module_version(name);
  if (!v) return 0;
  return (DWORD(v->major & 0xFF) << 24) | (DWORD(v->minor & 0xFF) << 16) | (DWORD(v->build & 0xFF) << 8) |
         DWORD(v->revision & 0xFF);
}

std::string FormatModuleVersion(DWORD packed) {
  const unsigned major = packed >> 24, minor = (packed >> 16) & 0xFF, build = (packed >> 8) & 0xFF,
                 revision = packed & 0xFF;
  std::string text;
  if (packed == 0)
    text = "?.??";
  else if (revision != 0)
    text = platform::format("%u.%02u.%u.%04u", major, minor, build, revision);
  else if (build != 0)
    text = platform::format("%u.%02u.%u", major, minor, build);
  else
    text = platform::format("%u.%02u", major, minor);
  text += " x32";
  if (build != 0) text += " BETA";
  return text;
}

LONG GetModuleVersionString(const char* moduleFileName, char* buffer, DWORD size) {
  if (!buffer || size == 0) return -1;
  DWORD packed = GetModuleVersion(moduleFileName);
  std::string text = FormatModuleVersion(packed);
  // One byte is reserved for the NUL, so a longer text is cut; size 0 was refused above, which
  // keeps size - 1 from wrapping.
  size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<LONG>(packed);
}
