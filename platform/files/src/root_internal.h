// Helpers shared by the files library's sources (not part of the public interface).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace platform {

// to_native_path of a path already in UTF-8.
std::string native_from_utf8(const std::string& utf8_path);
// The folder of a native path: "." for a bare name, "/" for an entry of the top.
std::string parent_of(const std::string& native);
// mkdir -p on a native path; true when the folder exists afterwards.
bool make_directories_native(const std::string& path);
// <root>/.platform/<sub>, laid out with the root.
std::string platform_state_dir(const char* sub);
// Sets the last error from errno; ENOENT becomes ERROR_PATH_NOT_FOUND when the
// parent folder of `native` is missing, as Windows tells the two apart.
DWORD set_error_for_path(int err, const std::string& native);
// A file time (seconds and nanoseconds since 1970) as a FILETIME.
std::uint64_t filetime_from_timespec(std::int64_t sec, long nsec);
// 64-bit FNV-1a of `text`, as 16 hex digits.
std::string hash_hex(std::string_view text);

}  // namespace platform
