// The private-profile functions: settings in 8-bit ini files with CR LF lines,
// "[section]" lines followed by "key=value" lines, read and written with the
// Windows rules the programs count on.
//
// - Section and key names compare ASCII letters without regard to case and every
//   other byte exactly ("Parit\xE4t" is not "PARIT\xC4T"); blanks around names and
//   values are ignored, in the file and in the names callers give (" DEBUG " reads
//   and writes "[DEBUG]"). The first of several equal sections or keys counts.
// - Lines end in CR LF (as written), LF or CR alone (as Windows reads them).
// - Every call reads the file as it is now (nothing is cached), so a change by
//   another program is seen by the next call.
// - A missing file, section or key gives the caller's default.
// - Every write is atomic and serialised: under a lock shared by all processes of
//   the machine root, the file is read, changed, written to a temporary file and
//   renamed into place. Two processes never lose each other's writes, and a reader
//   sees the file before or after a write, never half of it.
// - Writing creates the file (not its folder) and the section; a new section is
//   appended at the end of the file, a new key at the end of its section, an
//   existing key is replaced where it stands; all other lines stay byte for byte.
//   A null value deletes the key, a null key deletes the section.
// - A value (or name) holding CR, LF or NUL would break the file's lines: the write
//   is refused (FALSE, ERROR_INVALID_PARAMETER) and nothing is written. So is a
//   section name holding "]" or a key name holding "=" or starting with "[" or ";".
//
// 8-bit (A) calls take and give Windows-1252 bytes. Wide (W) calls take and give
// UTF-16 and convert to and from Windows-1252 (characters without a Windows-1252
// byte become "?"), because the files stay 8-bit. File names are Windows paths (or
// native paths) as platform/files.h maps them; a name without a folder refers to
// the Windows folder, as on Windows.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/wintypes.h"

namespace platform {

// ---------------------------------------------------------------------------------
// The Windows forms

// The integer of `key` in `section`: leading blanks skipped, an optional sign, then
// the decimal digits up to the first other character ("12abc" -> 12, " 7" -> 7,
// "-5" -> -5). A missing file, section or key, or an empty (or blank) value, gives
// `default_value`; a value that does not start with a digit (after the sign) gives 0
// ("abc" -> 0, "0x10" -> 0). The answer is the
// 32-bit pattern (read it as INT for negative numbers); out-of-range digits wrap.
UINT GetPrivateProfileIntA(const char* section, const char* key, INT default_value, const char* file);
UINT GetPrivateProfileIntW(const char16_t* section, const char16_t* key, INT default_value,
                           const char16_t* file);

// Copies the value (or `default_value` without its trailing blanks, null meaning "",
// when the file, section or key is missing) into `buffer`, cut to `size` - 1
// characters, always NUL-terminated when `size` > 0, and answers the characters
// copied without the NUL. A value in
// matching single or double quotes loses the quotes. With a null `key` it lists the
// key names of the section, and with a null `section` the section names, as
// GetPrivateProfileSectionNames does (NUL after each name, a second NUL at the end;
// when the list does not fit: as many whole or cut names as fit, the answer `size` - 2).
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* default_value,
                               char* buffer, DWORD size, const char* file);
DWORD GetPrivateProfileStringW(const char16_t* section, const char16_t* key,
                               const char16_t* default_value, char16_t* buffer, DWORD size,
                               const char16_t* file);

// The section names in file order, each followed by a NUL, the list ended by a
// second NUL. Answers the characters written without the final NUL. When the list
// does not fit into `size` characters the buffer holds what fits (the last name cut),
// ended by two NULs, and the answer is `size` - 2: a caller that gets `size` - 2 reads
// again with a bigger buffer. A missing file gives an empty list (answer 0).
DWORD GetPrivateProfileSectionNamesA(char* buffer, DWORD size, const char* file);
DWORD GetPrivateProfileSectionNamesW(char16_t* buffer, DWORD size, const char16_t* file);

// Writes `value` as `key` in `section` (see the rules at the top). Null `value`:
// deletes the key; null `key`: deletes the section with all its lines. TRUE when the
// file now holds what was asked (deleting what is not there is TRUE); FALSE with the
// last error set otherwise (ERROR_INVALID_PARAMETER for a null section or file or a
// refused text; ERROR_PATH_NOT_FOUND when the folder is missing; ...).
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file);
BOOL WritePrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* value,
                                const char16_t* file);

// ---------------------------------------------------------------------------------
// Convenient forms (8-bit; the same rules, no buffer sizes; a default comes back
// exactly as given)

INT profile_get_int(const PathArg& file, std::string_view section, std::string_view key, INT default_value);
std::string profile_get_string(const PathArg& file, std::string_view section, std::string_view key,
                               std::string_view default_value = {});
// nullopt when the file, section or key is missing.
std::optional<std::string> profile_find_string(const PathArg& file, std::string_view section,
                                               std::string_view key);
std::vector<std::string> profile_section_names(const PathArg& file);
std::vector<std::string> profile_key_names(const PathArg& file, std::string_view section);
bool profile_write_string(const PathArg& file, std::string_view section, std::string_view key,
                          std::string_view value);
bool profile_write_int(const PathArg& file, std::string_view section, std::string_view key, INT value);
bool profile_delete_key(const PathArg& file, std::string_view section, std::string_view key);
bool profile_delete_section(const PathArg& file, std::string_view section);

}  // namespace platform
