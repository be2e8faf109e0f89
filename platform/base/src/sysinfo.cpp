// The reported operating-system version, the deliverables' versions and GUIDs.
#include "platform/sysinfo.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

#include "module_versions_table.h"
#include "platform/text.h"

namespace platform {

namespace {
// Reports the system and module versions, maps locale names to Windows language ids, and makes,
// prints and parses GUIDs. The system version is an override guarded by g_mutex or, without one,
// read from the environment on each call. Module versions come from a table that ends at a null
// name. guid_from_string reads back what guid_to_string prints.
std::mutex g_mutex;
std::optional<OsVersion> g_os;

OsVersion from_environment() {
  OsVersion v;
  const char* env = std::getenv("ORVANTA_OS_VERSION");
  if (!env || !*env) return v;
  unsigned major = 0, minor = 0, build = 0;
  // sscanf stops at the first character that does not fit, so a trailing letter does no harm:
  // "10.0.17763s" gives all three numbers and, below, product type 3. With "6.1" the default build
  // stays, and with fewer than two numbers all the defaults do.
  int n = std::sscanf(env, "%u.%u.%u", &major, &minor, &build);
  if (n < 2) return v;
  v.major = major;
  v.minor = minor;
  if (n == 3) v.build = build;
  std::string_view s(env);
  if (!s.empty() && (s.back() == 's' || s.back() == 'S')) v.product_type = 3;
  return v;
}
}  // namespace

OsVersion os_version() {
  std::lock_guard lock(g_mutex);
  return g_os ? *g_os : from_environment();
}

void set_os_version(std::optional<OsVersion> v) {
  std::lock_guard lock(g_mutex);
  g_os = v;
}

std::string ModuleVersion::text() const { return format("%u.%u.%u.%u", major, minor, build, revision); }

WORD primary_language_of_locale(std::string_view locale) {
  // "pt_BR.UTF-8" is cut to "pt". Without a separator find_first_of gives npos and the whole name
  // is the code, so "C" matches no row and yields 0.
  std::string_view code = locale.substr(0, locale.find_first_of("_.@-"));
  struct Row {
    const char* code;
    WORD id;
  };
  static constexpr Row kRows[] = {{"ar", 0x01}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08},
                                  {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"hu", 0x0E},
                                  {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"no", 0x14},
                                  {"nb", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ru", 0x19}, {"sv", 0x1D},
                                  {"tr", 0x1F}, {"zh", 0x04}};
  for (const Row& row : kRows) {
    if (equals_nocase(row.code, code)) return row.id;
  }
  return 0;
}

WORD user_primary_ui_language() {
  // The first non-empty variable decides, even when its language is unknown and the answer is 0;
  // later ones are not tried.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return primary_language_of_locale(value);
  }
  return 0;
}

std::optional<ModuleVersion> module_version(std::string_view module) {
  for (const detail::ModuleVersionRow* row = detail::kModuleVersions; row->name; ++row) {
    if (equals_nocase(row->name, module)) {
      return ModuleVersion{row->parts[0], row->parts[1], row->parts[2], row->parts[3]};
    }
  }
  return std::nullopt;
}

Guid create_guid() {
  static std::mutex m;
  static std::random_device rd;
  // A random_device may not be called from several threads at once, so the lock covers all the
  // draws.
  std::lock_guard lock(m);
  Guid g;
  g.data1 = rd();
  std::uint32_t r = rd();
  g.data2 = static_cast<std::uint16_t>(r);
  // One draw fills two fields: the low half went to data2, and a high half of 0xABCD becomes
  // 0x4BCD here.
  g.data3 = static_cast<std::uint16_t>(((r >> 16) & 0x0FFF) | 0x4000);  // version 4
  std::uint32_t a = rd(), b = rd();
  for (int i = 0; i < 4; ++i) {
    g.data4[i] = static_cast<std::uint8_t>(a >> (8 * i));
    g.data4[4 + i] = static_cast<std::uint8_t>(b >> (8 * i));
  }
  // Keeps the low six bits and sets the top two to 10, so the byte prints with a first digit of 8,
  // 9, A or B.
  g.data4[0] = static_cast<std::uint8_t>((g.data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return g;
}

std::string guid_to_string(const Guid& g) {
  return format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3, g.data4[0],
                g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}

std::optional<Guid> guid_from_string(std::string_view text) {
  // Accepts the braced form of 38 characters or the bare one of 36; the positions below count from
  // the text without braces.
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return std::nullopt;
  // Reads a fixed run of digits in either case and fails on anything else, a misplaced dash
  // included. Eight digits at most are asked for, so `out` cannot overflow.
  auto hex = [&](size_t pos, size_t len, std::uint64_t& out) {
    out = 0;
    for (size_t i = pos; i < pos + len; ++i) {
      char c = text[i];
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      out = out * 16 + static_cast<unsigned>(d);
    }
    return true;
  };
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  Guid g;
  std::uint64_t v;
  if (!hex(0, 8, v)) return std::nullopt;
  g.data1 = static_cast<std::uint32_t>(v);
  if (!hex(9, 4, v)) return std::nullopt;
  g.data2 = static_cast<std::uint16_t>(v);
  if (!hex(14, 4, v)) return std::nullopt;
  g.data3 = static_cast<std::uint16_t>(v);
  // Starts of the byte pairs of data4; the step from 21 to 24 skips the dash at 23.
  static constexpr size_t kPos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    if (!hex(kPos[i], 2, v)) return std::nullopt;
    g.data4[i] = static_cast<std::uint8_t>(v);
  }
  return g;
}

}  // namespace platform
