// The driver store in the registry, the driver directory, the print processors and
// DocumentPropertiesW (see winspool_drivers.h). These run in the caller's process:
// the registry store is safe across processes, and a driver's files are plain
// files in the driver directory.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/winspool_drivers.h"

namespace platform {

namespace {

// Installs, lists and removes printer drivers, each held as one registry key whose values name its
// files in the driver directory. Adding places the files first and then writes the key; listing
// and removing read the keys back into DriverRecord. The enumeration calls build their answers
// through Packer, so a caller can ask without a buffer, learn the size and call again. Print
// processors and datatypes are fixed single names, and DocumentPropertiesW works from the
// printer's own settings instead of the driver's files.
constexpr const char16_t* kDriverDirectory = u"C:\\Windows\\System32\\spool\\drivers\\w32x86";
constexpr const char16_t* kConfigFileValue = u"Configuration File";
constexpr const char16_t* kHelpFileValue = u"Help File";
constexpr const char16_t* kDependentFilesValue = u"Dependent Files";

BOOL fail(DWORD error) {
  set_last_error(error);
  return FALSE;
}

// A null environment means the default one; a given one must match exactly.
bool environment_ok(LPCWSTR env) { return !env || std::u16string_view(env) == kSpoolerEnvironment; }

std::u16string text(LPCWSTR p) { return p ? std::u16string(p) : std::u16string(); }

// Splits a list of NUL-terminated strings that ends with an empty one: "a\0b\0\0" gives a and b.
// Null or an immediate NUL gives none. The closing empty string must be there, since nothing else
// stops the walk.
std::vector<std::u16string> multi_sz(LPCWSTR p) {
  std::vector<std::u16string> out;
  while (p && *p) {
    out.emplace_back(p);
    p += out.back().size() + 1;
  }
  return out;
}

// Packs records of `Rec` at the start of the buffer and their strings from its end
// downward; counts the bytes needed whether or not they fit.
template <class Rec>
class Packer {
 public:
  // The record array is reserved in full at the start, so records_end_ is the floor that strings
  // growing downward may not cross. Rounding cb down to an even number keeps each string at an
  // even offset for its 16-bit units.
  Packer(LPBYTE buf, DWORD cb, std::size_t count)
      : buf_(buf), records_end_(static_cast<DWORD>(sizeof(Rec) * count)), end_(cb & ~1u) {
    need_ = records_end_;
    fits_ = buf && records_end_ <= end_;
  }
  // Answers null as soon as anything has not fitted, so a fill function asks for its record after
  // placing that record's strings.
  Rec* record(std::size_t i) { return fits_ ? reinterpret_cast<Rec*>(buf_) + i : nullptr; }
  // Places `s` with its NUL and answers where, or null when it does not fit.
  LPWSTR str(const std::u16string& s) {
    const DWORD bytes = static_cast<DWORD>((s.size() + 1) * sizeof(WCHAR));
    need_ += bytes;
    // The subtraction cannot wrap: while fits_ holds, end_ is never below records_end_. After the
    // first miss no later string is placed, not even a shorter one, but each is still added to
    // need_. With one 8-byte record and "winprint" (9 units, 18 bytes) the need is 26; a buffer of
    // 26 puts the string at offset 8, one of 24 fails.
    if (!fits_ || bytes > end_ - records_end_) {
      fits_ = false;
      return nullptr;
    }
    end_ -= bytes;
    auto* p = reinterpret_cast<LPWSTR>(buf_ + end_);
    std::memcpy(p, s.data(), s.size() * sizeof(WCHAR));
    p[s.size()] = 0;
    return p;
  }
  DWORD needed() const { return need_; }
  bool fits() const { return fits_; }

 private:
  LPBYTE buf_;
  DWORD records_end_;
  DWORD end_;
  DWORD need_ = 0;
  bool fits_ = false;
};

// Runs `fill` for every record even when the buffer is missing or too small, because the strings
// it places are what make up the needed size. On failure the count returned is 0, though some
// records may already have been written to the buffer.
template <class Rec, class Fill>
BOOL pack(std::size_t count, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned, Fill fill) {
  Packer<Rec> packer(buf, cb, count);
  for (std::size_t i = 0; i < count; ++i) fill(packer, i);
  if (needed) *needed = packer.needed();
  if (returned) *returned = 0;
  if (!packer.fits()) return fail(ERROR_INSUFFICIENT_BUFFER);
  if (returned) *returned = static_cast<DWORD>(count);
  return TRUE;
}

std::u16string driver_key(const std::u16string& name) { return std::u16string(kPrinterDriversKey) + name; }

struct DriverRecord {
  std::u16string name, driver, data, config, help;
  std::vector<std::u16string> dependent;
  DWORD version = 3;
};

// Opening the key only tests that the driver exists; a value missing from an existing key becomes
// an empty string, and a missing version stays 3.
std::optional<DriverRecord> read_driver(const std::u16string& name) {
  HKEY key = nullptr;
  if (reg_open_key(HKEY_LOCAL_MACHINE, driver_key(name), KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  reg_close_key(key);
  DriverRecord r;
  r.name = name;
  const std::u16string k = driver_key(name);
  r.driver = reg_get_string(HKEY_LOCAL_MACHINE, k, kRenderProgramValue).value_or(u"");
  r.data = reg_get_string(HKEY_LOCAL_MACHINE, k, kDriverDataFileValue).value_or(u"");
  r.config = reg_get_string(HKEY_LOCAL_MACHINE, k, kConfigFileValue).value_or(u"");
  r.help = reg_get_string(HKEY_LOCAL_MACHINE, k, kHelpFileValue).value_or(u"");
  if (reg_open_key(HKEY_LOCAL_MACHINE, k, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD type = 0, size = 0;
    if (reg_query_value(key, std::u16string_view(kDependentFilesValue), &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_MULTI_SZ) {
      // The two extra zero units end the list for multi_sz even if the stored value lacks its own
      // terminators.
      std::vector<char16_t> data(size / sizeof(char16_t) + 2, 0);
      if (reg_query_value(key, std::u16string_view(kDependentFilesValue), &type,
                          reinterpret_cast<BYTE*>(data.data()), &size) == ERROR_SUCCESS)
        r.dependent = multi_sz(data.data());
    }
    reg_close_key(key);
  }
  if (auto v = reg_get_dword(HKEY_LOCAL_MACHINE, utf16_to_cp1252(k), "Version")) r.version = *v;
  return r;
}

std::vector<std::u16string> driver_names() {
  std::vector<std::u16string> names;
  HKEY key = nullptr;
  std::u16string root(kPrinterDriversKey);
  root.pop_back();  // the trailing backslash
  if (reg_open_key(HKEY_LOCAL_MACHINE, root, KEY_READ, &key) != ERROR_SUCCESS) return names;
  std::u16string name;
  // Enumeration goes by index until the first call that does not succeed; sorting afterwards makes
  // the order independent of the registry's.
  for (DWORD i = 0; reg_enum_key(key, i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
  reg_close_key(key);
  std::sort(names.begin(), names.end());
  return names;
}

// A key that vanishes between the listing and the read is left out.
std::vector<DriverRecord> all_drivers() {
  std::vector<DriverRecord> out;
  for (const auto& name : driver_names())
    if (auto r = read_driver(name)) out.push_back(std::move(*r));
  return out;
}

// Unset files are stored as empty strings and are dropped here, so callers see only real paths.
std::vector<std::u16string> files_of(const DriverRecord& r) {
  std::vector<std::u16string> files{r.driver, r.data, r.config, r.help};
  files.insert(files.end(), r.dependent.begin(), r.dependent.end());
  files.erase(std::remove(files.begin(), files.end(), u""), files.end());
  return files;
}

// The file's place in the driver directory; copies a file given by a full path
// elsewhere when `copy` is set. "" with the last error when it cannot be had.
std::u16string place_file(const std::u16string& file, bool copy) {
  if (file.empty()) return u"";
  std::u16string name = file;
  std::size_t cut = file.find_last_of(u"\\/");
  if (cut != std::u16string::npos) name = file.substr(cut + 1);
  std::u16string target = kDriverDirectory;
  if (!append_component(target, name)) return u"";
  // A bare name, or a path with `copy` unset, is not copied and must already be in the driver
  // directory. Comparing native paths keeps a file that is already in place from being copied onto
  // itself.
  if (cut != std::u16string::npos && copy && to_native_path(file) != to_native_path(target)) {
    std::error_code ec;
    std::filesystem::copy_file(to_native_path(file), to_native_path(target),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      set_last_error(win32_from_errno(ec.value()));
      return u"";
    }
  }
  if (!file_exists(target)) {
    set_last_error(ERROR_FILE_NOT_FOUND);
    return u"";
  }
  return target;
}

// Asks EnumPrintersW twice, first for the size and then for the data. No bytes needed is taken to
// mean that there are no printers.
bool printer_uses_driver(const std::u16string& name) {
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  if (needed == 0) return false;
  std::vector<BYTE> buf(needed);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), needed, &needed, &count)) return false;
  const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  for (DWORD i = 0; i < count; ++i)
    if (p[i].pDriverName && name == p[i].pDriverName) return true;
  return false;
}

BOOL single_name_list(const char16_t* name, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned) {
  return pack<PRINTPROCESSOR_INFO_1W>(1, buf, cb, needed, returned, [&](auto& packer, std::size_t) {
    LPWSTR s = packer.str(name);
    if (auto* r = packer.record(0)) r->pName = s;
  });
}

}  // namespace

BOOL GetPrinterDriverDirectoryW(LPCWSTR, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf,
                                LPDWORD pcbNeeded) {
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  if (!environment_ok(pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  // Created even for a size query, so that the directory is there for a caller about to put files
  // in it.
  create_directories(kDriverDirectory);
  const std::u16string dir = kDriverDirectory;
  // The size is in bytes and includes the NUL: 40 characters give 41 * 2 = 82. It is reported on
  // success as well as when the buffer is too small.
  const DWORD bytes = static_cast<DWORD>((dir.size() + 1) * sizeof(WCHAR));
  if (pcbNeeded) *pcbNeeded = bytes;
  if (!pDriverDirectory || cbBuf < bytes) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(pDriverDirectory, dir.c_str(), bytes);
  return TRUE;
}

BOOL AddPrinterDriverExW(LPCWSTR, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags) {
  if (Level != 2 && Level != 3) return fail(ERROR_INVALID_LEVEL);
  if (!pDriverInfo) return fail(ERROR_INVALID_PARAMETER);
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(pDriverInfo);
  if (!environment_ok(info->pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  const std::u16string name = text(info->pName);
  if (name.empty() || text(info->pDriverPath).empty()) return fail(ERROR_INVALID_PARAMETER);
  // The name becomes one component of a registry path, so a name with separators could reach
  // another key.
  if (!is_single_component(name)) return fail(ERROR_INVALID_NAME);
  create_directories(kDriverDirectory);
  const bool copy = (dwFileCopyFlags & (APD_COPY_NEW_FILES | APD_COPY_ALL_FILES)) != 0;
  DriverRecord r;
  r.name = name;
  r.version = info->cVersion;
  // A file that is not given counts as taken and leaves its field empty; only a given file that
  // cannot be placed stops the call, with the last error left by place_file.
  auto take = [&](LPCWSTR file, std::u16string* out) {
    if (text(file).empty()) return true;
    *out = place_file(text(file), copy);
    return !out->empty();
  };
  if (!take(info->pDriverPath, &r.driver) || !take(info->pDataFile, &r.data) || !take(info->pConfigFile, &r.config) ||
      !take(info->pHelpFile, &r.help))
    return FALSE;
  if (Level == 3) {
    for (const auto& f : multi_sz(info->pDependentFiles)) {
      std::u16string placed;
      if (!take(f.c_str(), &placed)) return FALSE;
      r.dependent.push_back(placed);
    }
  }
  // The registry is touched only after every file is in place, so a missing file leaves an earlier
  // registration of the same name as it was. Deleting the old key first keeps its values from
  // mixing with the new ones.
  const std::u16string k = driver_key(name);
  reg_delete_tree(HKEY_LOCAL_MACHINE, k);
  LONG rc = reg_set_string(HKEY_LOCAL_MACHINE, k, kRenderProgramValue, r.driver);
  if (rc == ERROR_SUCCESS) rc = reg_set_string(HKEY_LOCAL_MACHINE, k, kDriverDataFileValue, r.data);
  if (rc == ERROR_SUCCESS) rc = reg_set_string(HKEY_LOCAL_MACHINE, k, kConfigFileValue, r.config);
  if (rc == ERROR_SUCCESS) rc = reg_set_string(HKEY_LOCAL_MACHINE, k, kHelpFileValue, r.help);
  // The first dependent file is also stored on its own, as the plugin file; without dependents
  // that value is empty.
  if (rc == ERROR_SUCCESS)
    rc = reg_set_string(HKEY_LOCAL_MACHINE, k, kDriverPluginFileValue, r.dependent.empty() ? u"" : r.dependent[0]);
  if (rc == ERROR_SUCCESS) rc = reg_set_dword(HKEY_LOCAL_MACHINE, utf16_to_cp1252(k), "Version", r.version);
  if (rc == ERROR_SUCCESS) {
    // Each name carries its NUL and one more closes the list: files a and b give 5 units, 10
    // bytes. With no files the value is a single NUL, which reads back as an empty list.
    std::u16string list;
    for (const auto& f : r.dependent) list += f + u'\0';
    list += u'\0';
    HKEY key = nullptr;
    rc = reg_open_key(HKEY_LOCAL_MACHINE, k, KEY_ALL_ACCESS, &key);
    if (rc == ERROR_SUCCESS) {
      rc = reg_set_value(key, std::u16string_view(kDependentFilesValue), REG_MULTI_SZ,
                         reinterpret_cast<const BYTE*>(list.data()), static_cast<DWORD>(list.size() * sizeof(char16_t)));
      reg_close_key(key);
    }
  }
  // A write that fails part way removes the whole key, so that no half-described driver is listed.
  if (rc != ERROR_SUCCESS) {
    reg_delete_tree(HKEY_LOCAL_MACHINE, k);
    return fail(static_cast<DWORD>(rc));
  }
  return TRUE;
}

BOOL DeletePrinterDriverExW(LPCWSTR, LPCWSTR pEnvironment, LPCWSTR pDriverName, DWORD dwDeleteFlag, DWORD) {
  if (!environment_ok(pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  const std::u16string name = text(pDriverName);
  if (name.empty() || !is_single_component(name)) return fail(ERROR_INVALID_PARAMETER);
  // Read before the key goes, because its file names are needed for the clean-up below.
  auto record = read_driver(name);
  if (!record) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  if (printer_uses_driver(name)) return fail(ERROR_PRINTER_DRIVER_IN_USE);
  LONG rc = reg_delete_tree(HKEY_LOCAL_MACHINE, driver_key(name));
  if (rc != ERROR_SUCCESS) return fail(static_cast<DWORD>(rc));
  if (dwDeleteFlag & DPD_DELETE_UNUSED_FILES) {
    std::vector<std::u16string> kept;
    // The driver's own key is already deleted, so this gathers only the files of the remaining
    // drivers. A file shared with one of them is kept.
    for (const auto& other : all_drivers()) {
      auto files = files_of(other);
      kept.insert(kept.end(), files.begin(), files.end());
    }
    for (const auto& f : files_of(*record))
      if (std::find(kept.begin(), kept.end(), f) == kept.end()) delete_file(f);
  }
  return TRUE;
}

BOOL DeletePrinterDriverW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pDriverName) {
  return DeletePrinterDriverExW(pName, pEnvironment, pDriverName, 0, 0);
}

BOOL EnumPrinterDriversW(LPCWSTR, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                         LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (Level != 1 && Level != 3) return fail(ERROR_INVALID_LEVEL);
  if (!environment_ok(pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  const auto drivers = all_drivers();
  if (Level == 1) {
    return pack<DRIVER_INFO_1W>(drivers.size(), pDriverInfo, cbBuf, pcbNeeded, pcReturned,
                                [&](auto& packer, std::size_t i) {
                                  // The string is placed before the record is asked for, since a
                                  // string that does not fit turns record() null.
                                  LPWSTR s = packer.str(drivers[i].name);
                                  if (auto* r = packer.record(i)) r->pName = s;
                                });
  }
  return pack<DRIVER_INFO_3W>(drivers.size(), pDriverInfo, cbBuf, pcbNeeded, pcReturned,
                              [&](auto& packer, std::size_t i) {
                                const DriverRecord& d = drivers[i];
                                std::u16string deps;
                                for (const auto& f : d.dependent) deps += f + u'\0';
                                // Built aside and copied in one step, because the record may be
                                // written only if all its strings fitted.
                                DRIVER_INFO_3W rec{};
                                rec.cVersion = d.version;
                                rec.pName = packer.str(d.name);
                                rec.pEnvironment = packer.str(kSpoolerEnvironment);
                                rec.pDriverPath = packer.str(d.driver);
                                rec.pDataFile = packer.str(d.data);
                                rec.pConfigFile = packer.str(d.config);
                                rec.pHelpFile = packer.str(d.help);
                                // The embedded NULs survive because str() copies by length, and
                                // the NUL it appends is the one that closes the list. That is why
                                // `deps` adds no second NUL here, unlike the registry value.
                                rec.pDependentFiles = d.dependent.empty() ? nullptr : packer.str(deps);
                                if (auto* r = packer.record(i)) *r = rec;
                              });
}

BOOL EnumPrintProcessorsW(LPCWSTR, LPCWSTR pEnvironment, DWORD Level, LPBYTE pPrintProcessorInfo, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  if (!environment_ok(pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  return single_name_list(u"winprint", pPrintProcessorInfo, cbBuf, pcbNeeded, pcReturned);
}

BOOL EnumPrintProcessorDatatypesW(LPCWSTR, LPCWSTR pPrintProcessorName, DWORD Level, LPBYTE pDatatypes, DWORD cbBuf,
                                  LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  // Unlike a null environment, a null processor name is refused: it becomes an empty string, which
  // does not match.
  if (text(pPrintProcessorName) != u"winprint") return fail(ERROR_UNKNOWN_PRINTPROCESSOR);
  return single_name_list(u"RAW", pDatatypes, cbBuf, pcbNeeded, pcReturned);
}

LONG DocumentPropertiesW(HWND, HANDLE hPrinter, LPCWSTR, DEVMODEW* pDevModeOutput, const DEVMODEW* pDevModeInput,
                         DWORD fMode) {
  DWORD needed = 0;
  // This call is made for the size only, so its result is ignored and `needed` decides.
  GetPrinterW(hPrinter, 2, nullptr, 0, &needed);
  if (needed == 0) return -1;
  std::vector<BYTE> buf(needed);
  if (!GetPrinterW(hPrinter, 2, buf.data(), needed, &needed)) return -1;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  std::vector<BYTE> dm;
  if (info->pDevMode) {
    const auto* p = reinterpret_cast<const BYTE*>(info->pDevMode);
    // The private driver data behind the structure is copied too, so the size answered can exceed
    // sizeof(DEVMODEW).
    dm.assign(p, p + info->pDevMode->dmSize + info->pDevMode->dmDriverExtra);
  } else {
    dm.resize(sizeof(DEVMODEW));
    DEVMODEW d{};
    const std::u16string name = text(info->pPrinterName);
    // Stops one short of the array, so a long printer name is cut and the zeroed last unit still
    // ends it.
    for (std::size_t i = 0; i < name.size() && i + 1 < CCHDEVICENAME; ++i) d.dmDeviceName[i] = name[i];
    d.dmSpecVersion = DM_SPECVERSION;
    d.dmSize = sizeof(DEVMODEW);
    d.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_FORMNAME;
    d.dmOrientation = DMORIENT_PORTRAIT;
    d.dmPaperSize = DMPAPER_A4;
    d.dmCopies = 1;
    const std::u16string a4 = u"A4";
    std::copy(a4.begin(), a4.end(), d.dmFormName);
    std::memcpy(dm.data(), &d, sizeof d);
  }
  // Mode 0 is the size query. The output buffer comes without a length, so the caller must provide
  // at least this many bytes before asking for the settings.
  if (fMode == 0) return static_cast<LONG>(dm.size());
  if (!(fMode & DM_OUT_BUFFER) || !pDevModeOutput) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto* out = reinterpret_cast<DEVMODEW*>(dm.data());
  if ((fMode & DM_IN_BUFFER) && pDevModeInput) {
    // Only fields the caller flagged in dmFields replace the printer's values, and only these six;
    // the rest of the input is ignored. With DM_COPIES alone set, the copies change while
    // orientation and paper stay the printer's.
    const DWORD f = pDevModeInput->dmFields;
    if (f & DM_ORIENTATION) out->dmOrientation = pDevModeInput->dmOrientation;
    if (f & DM_PAPERSIZE) out->dmPaperSize = pDevModeInput->dmPaperSize;
    if (f & DM_PAPERLENGTH) out->dmPaperLength = pDevModeInput->dmPaperLength;
    if (f & DM_PAPERWIDTH) out->dmPaperWidth = pDevModeInput->dmPaperWidth;
    if (f & DM_COPIES) out->dmCopies = pDevModeInput->dmCopies;
    if (f & DM_FORMNAME) std::memcpy(out->dmFormName, pDevModeInput->dmFormName, sizeof out->dmFormName);
    out->dmFields |= f & (DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_FORMNAME);
  }
  std::memcpy(pDevModeOutput, dm.data(), dm.size());
  return DOCUMENT_PROPERTIES_OK;
}

}  // namespace platform
