// Copying a driver package's INF file into the INF folder.
#include "spool/oem_inf.h"

#include <filesystem>
#include <system_error>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace deploytool {

namespace {

// Stores an INF file in the INF folder under a numbered name, unless a numbered file with the same
// bytes is there. FullPathName makes the path that CopyOemInf reads from and records in the ".pnf"
// text.
constexpr const char* kInfFolder = "%WINDIR%\\inf";

// The number of an "oem<digits>.inf" name, or -1.
long long OemNumber(const std::string& name) {
  const std::string lower = platform::ascii_lower(name);
  if (lower.size() < 8 || lower.rfind("oem", 0) != 0 || !lower.ends_with(".inf")) return -1;
  const std::string digits = lower.substr(3, lower.size() - 7);
  // At most nine digits, so that std::stoll cannot overflow. "OEM12.inf" has 9 characters, 9 - 7
  // leaves the two digits "12", and the result is 12.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoll(digits);
}

}  // namespace

bool FullPathName(const std::string& name, std::size_t size, std::string* out) {
  std::string full = name;
  const bool absolute = (name.size() >= 2 && name[1] == ':') || name[0] == '\\' || name[0] == '/';
  if (!absolute) {
    std::error_code ec;
    auto native = std::filesystem::absolute(platform::to_native_path(name), ec);
    if (ec) {
      platform::set_last_error(platform::win32_from_errno(ec.value()));
      return false;
    }
    // Only a relative name is resolved and normalised; one with a drive colon or a leading slash
    // is kept as given.
    full = platform::to_windows_path(native.lexically_normal().string());
  }
  if (full.size() + 1 > size) {
    platform::set_last_error(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  *out = full;
  return true;
}

bool CopyOemInf(const std::string& path) {
  std::string bytes;
  if (!platform::read_whole_file(path, &bytes)) return false;
  const std::string folder = platform::expand_environment(kInfFolder);
  platform::create_directories(folder);
  long long largest = -1;
  for (const auto& entry : platform::find_files(folder + "\\oem*.inf")) {
    const long long n = OemNumber(entry.name);
    if (n < 0) continue;
    std::string existing;
    if (platform::read_whole_file(folder + "\\" + entry.name, &existing) && existing == bytes) return true;
    // Reached for an unreadable file too, so its number is not used again. Gaps are not filled:
    // oem3 and oem7 lead to oem8, and an empty folder to oem0.
    largest = std::max(largest, n);
  }
  const std::string stem = folder + "\\oem" + std::to_string(largest + 1);
  return platform::write_file_atomic(stem + ".inf", bytes) && platform::write_file_atomic(stem + ".pnf", path + "\r\n");
}

}  // namespace deploytool
