// The registry: keys and values with Windows semantics, kept in one SQLite store,
// "registry.db" under the machine root, shared safely by every process of the
// installation (WAL journal, busy time-out, one short transaction per call).
//
// - Hives: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, and HKEY_CLASSES_ROOT, which is
//   HKEY_LOCAL_MACHINE\SOFTWARE\Classes (the same keys seen from two places).
// - Key and value names compare without regard to case (ASCII and the Latin-1
//   letters) and are kept as first written. Sub-key paths are separated by "\"; empty
//   components are skipped. The default value of a key has the name "" (or null).
// - Subkeys enumerate in Windows' order: names compared upper-cased, character by
//   character ("A", "B", "Z", "_", "\xC4"); values in the order they were first set.
// - Value types REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ (text), REG_DWORD, REG_BINARY
//   (and any other number, kept as bytes). Text is stored as UTF-16, as wide callers
//   write it; the 8-bit calls convert from and to Windows-1252 byte for byte. The
//   8-bit set call adds the terminating NUL when the caller's count leaves it out (as
//   Windows does); the wide call stores exactly what it is given.
// - Results are Win32 numbers (LONG): ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (2) for a
//   missing key or value, ERROR_ACCESS_DENIED (5) for a call the handle's access does
//   not allow or a key with subkeys given to reg_delete_key, ERROR_INVALID_HANDLE (6),
//   ERROR_INVALID_PARAMETER (87), ERROR_MORE_DATA (234) with the size needed,
//   ERROR_NO_MORE_ITEMS (259) past the last item, ERROR_KEY_DELETED (1018) for a
//   handle whose key was deleted, ERROR_REGISTRY_CORRUPT (1015) when the store fails.
//   The results are returned, never put into the last error (as Windows does).
// - Seeded on first use with what the programs read from Windows itself: the Shell
//   Folders value "Common AppData" = "C:\ProgramData", ProgramFilesDir, SystemRoot,
//   and the empty keys SOFTWARE\Classes (with AppID, CLSID, Interface, TypeLib),
//   SYSTEM\CurrentControlSet\Services and HKEY_CURRENT_USER\Software.
// - A handle belongs to the machine root in use when it was opened; handles may be
//   used from any thread. Close every handle you open (or use RegKey).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/wintypes.h"

struct RegKeyObject;
using HKEY = RegKeyObject*;
using REGSAM = DWORD;
using PHKEY = HKEY*;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002u});

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;  // accepted and ignored
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;  // accepted and ignored
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr REGSAM DELETE_ACCESS = 0x10000;  // Windows' DELETE right

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

namespace platform {

// ---------------------------------------------------------------------------------
// Keys. `subkey` may be empty (or null in the wide pointer forms): then the call
// opens a new handle to `parent` itself.

// RegOpenKeyEx: ERROR_FILE_NOT_FOUND when the key is missing.
LONG reg_open_key(HKEY parent, std::string_view subkey, REGSAM access, HKEY* out);
LONG reg_open_key(HKEY parent, std::u16string_view subkey, REGSAM access, HKEY* out);
// RegCreateKeyEx: opens the key, creating it and every missing key above it.
// `*disposition` (may be null): REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
// As on Windows, the rights `parent` was opened with do not matter (a handle opened
// with only KEY_NOTIFY creates too). ERROR_ACCESS_DENIED for a new key right below
// HKEY_LOCAL_MACHINE (those are the machine's hives, as on Windows) and for
// HKEY_LOCAL_MACHINE in a process set to non-administrator (below).
LONG reg_create_key(HKEY parent, std::string_view subkey, REGSAM access, HKEY* out,
                    DWORD* disposition = nullptr);
LONG reg_create_key(HKEY parent, std::u16string_view subkey, REGSAM access, HKEY* out,
                    DWORD* disposition = nullptr);
// RegCloseKey. Closing a hive handle does nothing; a null or unknown handle gives
// ERROR_INVALID_HANDLE.
LONG reg_close_key(HKEY key);
// RegDeleteKey: deletes a key without subkeys, with its values
// (ERROR_ACCESS_DENIED when it has subkeys). An empty `subkey` deletes the open key
// `parent` itself (its handle then answers ERROR_KEY_DELETED). A hive, and a key
// right below HKEY_LOCAL_MACHINE, cannot be deleted (ERROR_ACCESS_DENIED). The
// rights of `parent` do not matter.
LONG reg_delete_key(HKEY parent, std::string_view subkey);
LONG reg_delete_key(HKEY parent, std::u16string_view subkey);
// RegDeleteTree: deletes the key `subkey` below `parent` with all its subkeys and
// values (the same keys as reg_delete_key refuses stay); with an empty `subkey`, deletes everything below `parent` but keeps it,
// which needs DELETE, KEY_ENUMERATE_SUB_KEYS and KEY_QUERY_VALUE on the handle.
LONG reg_delete_tree(HKEY parent, std::string_view subkey);
LONG reg_delete_tree(HKEY parent, std::u16string_view subkey);

// RegEnumKeyEx: the name of subkey number `index` (name order).
// ERROR_NO_MORE_ITEMS past the last one.
LONG reg_enum_key(HKEY key, DWORD index, std::string* name);
LONG reg_enum_key(HKEY key, DWORD index, std::u16string* name);
// RegQueryInfoKey: numbers of subkeys and values (either pointer may be null).
// Needs KEY_QUERY_VALUE.
LONG reg_query_info_key(HKEY key, DWORD* subkeys, DWORD* values);

// ---------------------------------------------------------------------------------
// Values. `name` "" is the key's default value.

// RegQueryValueEx, 8-bit: text values come as Windows-1252 bytes (one byte per
// stored character). `type` and `data` may be null. `*size` (required when `data`
// is given) is the buffer size in, the bytes written out. When the buffer is too
// small: ERROR_MORE_DATA and `*size` = the bytes needed; with `data` null, ERROR_SUCCESS
// and the bytes needed. Needs KEY_QUERY_VALUE. `*size` is read before `*type` is
// written, so both may point at one DWORD (which ends holding the size). Text stored
// without its NUL (by an older store) gets one after the data when the buffer has
// room; `*size` does not count it.
LONG reg_query_value(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size);
// RegQueryValueExW: text values come as UTF-16 bytes, exactly as stored.
LONG reg_query_value(HKEY key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* size);
// RegSetValueEx, 8-bit: text types are given as Windows-1252 bytes (`size` bytes,
// normally with the NUL) and stored as UTF-16, with a NUL added when the last byte
// given is not one; 0 bytes are stored as 0 bytes. Needs KEY_SET_VALUE.
LONG reg_set_value(HKEY key, std::string_view name, DWORD type, const BYTE* data, DWORD size);
// RegSetValueExW: text types are given as UTF-16 bytes, stored with a NUL added
// when the last character given is not one (an odd last byte is completed with a
// zero byte first); 0 bytes are stored as 0 bytes.
LONG reg_set_value(HKEY key, std::u16string_view name, DWORD type, const BYTE* data, DWORD size);
// RegDeleteValue: ERROR_FILE_NOT_FOUND when the value is missing. Needs KEY_SET_VALUE.
LONG reg_delete_value(HKEY key, std::string_view name);
LONG reg_delete_value(HKEY key, std::u16string_view name);

// One value as reg_enum_value reports it: the name and the raw data in the form of
// the call (8-bit calls: text as Windows-1252 bytes; wide calls: UTF-16 bytes).
struct RegValue {
  std::string name;  // Windows-1252
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};
struct RegValueW {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};
// RegEnumValue: value number `index` (order of first setting).
LONG reg_enum_value(HKEY key, DWORD index, RegValue* value);
LONG reg_enum_value(HKEY key, DWORD index, RegValueW* value);

// ---------------------------------------------------------------------------------
// Conveniences on a path below a hive or an open key (each opens and closes).

// A REG_SZ or REG_EXPAND_SZ value as text without its trailing NULs (not expanded);
// nullopt when the key or the value is missing or has another type.
std::optional<std::string> reg_get_string(HKEY root, std::string_view subkey, std::string_view name);
std::optional<std::u16string> reg_get_string(HKEY root, std::u16string_view subkey, std::u16string_view name);
// A REG_DWORD value; nullopt when missing or of another type.
std::optional<DWORD> reg_get_dword(HKEY root, std::string_view subkey, std::string_view name);
// Creates the key when missing and sets a REG_SZ value (stored with its NUL).
LONG reg_set_string(HKEY root, std::string_view subkey, std::string_view name, std::string_view value);
LONG reg_set_string(HKEY root, std::u16string_view subkey, std::u16string_view name, std::u16string_view value);
// Creates the key when missing and sets a REG_DWORD value.
LONG reg_set_dword(HKEY root, std::string_view subkey, std::string_view name, DWORD value);

// An open key that closes itself. Methods answer Win32 numbers like the calls above.
class RegKey {
 public:
  RegKey() = default;
  explicit RegKey(HKEY adopted) : key_(adopted) {}
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  RegKey(RegKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
  RegKey& operator=(RegKey&& other) noexcept;
  ~RegKey() { close(); }

  LONG open(HKEY parent, std::string_view subkey, REGSAM access = KEY_READ);
  LONG create(HKEY parent, std::string_view subkey, REGSAM access = KEY_ALL_ACCESS,
              DWORD* disposition = nullptr);
  void close();
  HKEY get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }

  LONG get_string(std::string_view name, std::string* value) const;  // REG_SZ/REG_EXPAND_SZ
  LONG get_dword(std::string_view name, DWORD* value) const;
  LONG set_string(std::string_view name, std::string_view value);  // REG_SZ with its NUL
  LONG set_dword(std::string_view name, DWORD value);
  LONG delete_value(std::string_view name);

 private:
  HKEY key_ = nullptr;
};

// ---------------------------------------------------------------------------------
// Process settings

// Whether this process may change HKEY_LOCAL_MACHINE (and so HKEY_CLASSES_ROOT):
// only the owner of the machine store and root may (the store's file modes keep
// everybody else to reading it). set_registry_admin(false) gives the right up for
// the process: every creating, setting or deleting call there answers
// ERROR_ACCESS_DENIED, as for a program run without administrator rights.
void set_registry_admin(bool admin);
bool registry_admin();

}  // namespace platform
