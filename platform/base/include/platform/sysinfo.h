// What the system asks of the machine: the operating-system version, each
// deliverable's version number, and GUIDs.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace platform {

struct OsVersion {
  DWORD major = 6;
  DWORD minor = 1;
  DWORD build = 7601;
  DWORD platform_id = 2;  // VER_PLATFORM_WIN32_NT
  WORD service_pack_major = 1;
  WORD service_pack_minor = 0;
  BYTE product_type = 1;  // 1 workstation, 2 domain controller, 3 server
};

// The version the system reports: the Windows 7 family (6.1) unless configured by
// set_os_version() or the environment variable ORVANTA_OS_VERSION ("major.minor",
// optionally ".build"; a trailing "s" marks a server edition, e.g. "6.1s").
OsVersion os_version();
void set_os_version(std::optional<OsVersion> v);  // nullopt: back to the default

// A deliverable's four-part version number, from the build's table.
struct ModuleVersion {
  WORD major = 0, minor = 0, build = 0, revision = 0;
  std::string text() const;  // "major.minor.build.revision"
};
// Looks up `module` (the deliverable's name, without case) in the version table.
std::optional<ModuleVersion> module_version(std::string_view module);

// The primary language id (Windows numbering: de 7, en 9, es 10, fr 12, it 16,
// nl 19, pt 22, ...) of the user's interface language, taken from the locale in
// LC_ALL, LC_MESSAGES or LANG (the first that is set); 0 when none is set or the
// language is not in the table. The parsing on its own: a locale text such as
// "de_CH.UTF-8" gives 7.
WORD user_primary_ui_language();
WORD primary_language_of_locale(std::string_view locale);

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};
  friend bool operator==(const Guid&, const Guid&) = default;
  friend auto operator<=>(const Guid&, const Guid&) = default;
};

// A new random (version 4) GUID.
Guid create_guid();
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string guid_to_string(const Guid& g);
// Parses the braced form (braces optional, any letter case); nullopt when malformed.
std::optional<Guid> guid_from_string(std::string_view text);

}  // namespace platform
