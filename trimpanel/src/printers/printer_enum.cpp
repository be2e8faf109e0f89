// Printer enumeration: the spooler's level-2 list filtered by the model table,
// packed into the caller's buffer as records followed by their texts.
#include "printers/printer_enum.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/device_capabilities.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"
#include "platform/text.h"
#include "platform/winspool.h"
#include "printers/printer_handle.h"

namespace {

// Lists the installed printers whose driver is in the model table and packs them into one block,
// with the records in front and their texts behind. EnumLumoPrinters does this under a named
// mutex: it reads the spooler's list, filters it, checks the size and only then writes.
// LoadPrinterRecords calls it with a first buffer and once more with a larger one if that was too
// small. The text pointers in the records point into the same block, so it must live as long as
// they do and cannot be moved by copying bytes.
constexpr DWORD kFirstListSize = 1024;
constexpr DWORD kFirstRecordBuffer = 4096;
constexpr int kMaxListAttempts = 8;  // the list may grow between the size query and the read

// Copies `text` with its terminator to `*cursor` and answers where it was put.
char* pack(char** cursor, const std::string& text) {
  // There is no bounds check here: EnumLumoPrinters has compared the total size before the first
  // call. The cursor moves on by the text and its terminator, so "ABC" takes 4 bytes.
  char* at = *cursor;
  std::memcpy(at, text.c_str(), text.size() + 1);
  *cursor += text.size() + 1;
  return at;
}

// The printable width: the driver's maximum paper width (tenths of a mm) in dots.
// A driver that cannot tell its maximum extent gives width 0.
DWORD printableWidth(const std::u16string& printer, LONG resolution) {
  if (resolution == 0) return 0;
  int extent = platform::DeviceCapabilitiesW(printer, DC_MAXEXTENT, nullptr);
  if (extent == -1) return 0;
  // The low word of DC_MAXEXTENT is the width, the high word the length.
  const DWORD maxWidth = static_cast<DWORD>(extent) & 0xFFFF;
  // The resolution is in dots per 10 mm, or 100 tenths: 80 * 1040 / 100 = 832 dots for a width of
  // 104 mm.
  return static_cast<DWORD>(resolution) * maxWidth / 100;
}

// Tries three sources in turn: the settings read from the opened printer, those in the spooler's
// list, and the first resolution the driver offers. If all fail the answer is 0, which also makes
// the printable width 0.
LONG resolutionOf(const PRINTER_INFO_2W& info, const std::string& name) {
  LONG dpi = GetPrinterResolution(name.c_str());
  // Turns dpi into whole dots per 10 mm, cutting the fraction: 203 gives 80 and 300 gives 118.
  if (dpi != -1) return dpi * 1000 / 2525;
  if (info.pDevMode && (info.pDevMode->dmFields & DM_YRESOLUTION)) return info.pDevMode->dmYResolution * 1000 / 2525;
  const std::u16string printer = info.pPrinterName;
  int n = platform::DeviceCapabilitiesW(printer, DC_ENUMRESOLUTIONS, nullptr);
  if (n <= 0) return 0;
  // The driver reports each resolution as a horizontal and a vertical value, hence two LONGs for
  // each of the n entries.
  std::vector<LONG> pairs(static_cast<std::size_t>(n) * 2);
  if (platform::DeviceCapabilitiesW(printer, DC_ENUMRESOLUTIONS, pairs.data()) <= 0) return 0;
  return pairs[0] * 1000 / 2525;
}

std::string narrow(const char16_t* text) { return text ? platform::utf16_to_cp1252(text) : std::string(); }

// The spooler's list at level 2, or empty when it lists nothing.
bool listPrinters(std::vector<std::max_align_t>* storage, DWORD* count) {
  DWORD size = kFirstListSize;
  for (int attempt = 0; attempt < kMaxListAttempts; ++attempt) {
    // Sized in max_align_t units, rounded up, because the bytes are later read as PRINTER_INFO_2W
    // structures and need their alignment.
    storage->assign((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t), {});
    DWORD needed = 0;
    *count = 0;
    BOOL ok = platform::EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2,
                                      reinterpret_cast<LPBYTE>(storage->data()), size, &needed, count);
    // An empty list needs no bytes and ends here as false, so EnumLumoPrinters answers FALSE with
    // a needed size of 0.
    if (needed == 0) return false;
    if (ok) return true;
    if (platform::last_error() != ERROR_INSUFFICIENT_BUFFER) return false;
    size = needed;
  }
  return false;
}

}  // namespace

int FindLumoModel(const char* driver) {
  if (!driver) return -1;
  for (std::size_t i = 0; i < std::size(kLumoModels); ++i) {
    // Compares only as many characters as the table name has, so a driver name may go on after it.
    // The first match wins: a longer model name must stand before a shorter one that it begins
    // with.
    if (std::strncmp(driver, kLumoModels[i].name, std::strlen(kLumoModels[i].name)) == 0) return static_cast<int>(i);
  }
  return -1;
}

// After false the mutex is already closed, so UnlockPrinterEnumeration belongs only to a call that
// answered true.
bool LockPrinterEnumeration(platform::NamedMutex& mutex) {
  if (!mutex.create(kEnumMutexName, false)) return false;
  const DWORD wait = mutex.wait(kEnumMutexWaitMs);
  // A holder that ended while holding leaves the mutex to us: it is ours as well.
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED_0) return true;
  mutex.close();
  return false;
}

void UnlockPrinterEnumeration(platform::NamedMutex& mutex) {
  mutex.release();
  mutex.close();
}

// FALSE with a non-zero `needed` means that the buffer is too small; with 0 it is another failure
// or an empty spooler list. TRUE with a count of 0 means that printers exist but none is in the
// model table.
BOOL EnumLumoPrinters(void* buffer, DWORD size, DWORD* needed, DWORD* count) {
  *needed = 0;
  *count = 0;
  platform::NamedMutex mutex;
  if (!LockPrinterEnumeration(mutex)) return FALSE;
  // Created only after the lock is held, so it releases the mutex on every later return but not
  // after a failed lock.
  struct Unlock {
    platform::NamedMutex& m;
    ~Unlock() { UnlockPrinterEnumeration(m); }
  } unlock{mutex};

  // The entries keep pointers into this storage, so it must outlive them and stay unchanged while
  // they are used.
  std::vector<std::max_align_t> storage;
  DWORD listed = 0;
  if (!listPrinters(&storage, &listed)) return FALSE;
  const auto* list = reinterpret_cast<const PRINTER_INFO_2W*>(storage.data());

  struct Entry {
    const PRINTER_INFO_2W* info;
    std::string name, driver, port;
    int model;
  };
  std::vector<Entry> entries;
  std::size_t sum = 0;
  for (DWORD i = 0; i < listed; ++i) {
    Entry e{&list[i], narrow(list[i].pPrinterName), narrow(list[i].pDriverName), narrow(list[i].pPortName), -1};
    e.model = FindLumoModel(e.driver.c_str());
    if (e.model < 0) continue;
    // The other terms count bare characters, so kRecordRoom has to cover the record, the identity
    // text and the terminators of all four texts.
    sum += kRecordRoom + e.name.size() + e.port.size() + e.driver.size();
    entries.push_back(std::move(e));
  }
  if (size < sum) {
    *needed = static_cast<DWORD>(sum);
    platform::set_last_error(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }

  auto* records = static_cast<LumoPrinterRecord*>(buffer);
  // The texts start right behind the last record, which is why the number of matches must be known
  // before anything is packed.
  char* text = static_cast<char*>(buffer) + entries.size() * sizeof(LumoPrinterRecord);
  for (const Entry& e : entries) {
    LumoPrinterRecord& r = records[*count];
    char id[kIdentityBuffer];
    // Stands in when the printer has no stored identity and none can be created, for example
    // without full access. It is cut to the length that a real identity can have.
    std::string identity = (kIdNotSetPrefix + e.name).substr(0, kIdentityBuffer - 1);
    if (GetPrinterOrvantaID(e.name.c_str(), id, sizeof id) || CreatePrinterOrvantaID(e.name.c_str(), id, sizeof id))
      identity = id;
    r.bLocal = (e.info->pServerName == nullptr || e.info->pServerName[0] == 0) ? 1 : 0;
    r.pszId = pack(&text, identity);
    r.pszDriverName = pack(&text, e.driver);
    r.pszPortName = pack(&text, e.port);
    r.pszPrinterName = pack(&text, e.name);
    r.dwReserved = 1;
    // Left at 0 here; LoadPrinterRecords sets it to 1 for its own records.
    r.bSelectable = 0;
    r.nResolution = resolutionOf(*e.info, e.name);
    r.nPrintableWidth = printableWidth(e.info->pPrinterName, r.nResolution);
    r.nModelType = kLumoModels[e.model].type;
    ++*count;
  }
  return TRUE;
}

PrinterRecords LoadPrinterRecords() {
  PrinterRecords out;
  DWORD size = kFirstRecordBuffer, needed = 0, count = 0;
  auto alloc = [](DWORD bytes) {
    return std::make_unique<std::max_align_t[]>((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
  };
  out.storage = alloc(size);
  BOOL ok = EnumLumoPrinters(out.storage.get(), size, &needed, &count);
  // One retry only: if the list outgrows the second buffer as well, the result has no records.
  if (!ok && needed > size) {
    out.storage = alloc(needed);
    // The size is passed by value, so it keeps its number although the callee first sets `needed`
    // to 0.
    ok = EnumLumoPrinters(out.storage.get(), needed, &needed, &count);
  }
  out.count = ok ? count : 0;
  for (DWORD i = 0; i < out.count; ++i) out.records()[i].bSelectable = 1;
  return out;
}

BOOL GetPrinterOrvantaID(const char* printer, char* buffer, std::size_t size) {
  PrinterHandle h;
  if (!h.open(printer, PRINTER_ACCESS_USE)) return FALSE;
  BYTE data[kIdentityBuffer];
  DWORD type = 0, got = 0;
  const std::u16string value = platform::cp1252_to_utf16(kOrvantaIdValue);
  if (platform::GetPrinterDataW(h.get(), value.c_str(), &type, data, sizeof data, &got) != ERROR_SUCCESS) return FALSE;
  // Without a buffer the call only answers whether an identity is stored.
  if (!buffer || size == 0) return TRUE;
  // Text values come as UTF-16; anything else is taken byte for byte.
  std::string text;
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // `got` counts bytes, two for each UTF-16 unit. The data may include its terminator, so the
    // text is cut at the first null.
    std::u16string wide(reinterpret_cast<const char16_t*>(data), got / 2);
    text = platform::utf16_to_cp1252(wide.substr(0, wide.find(u'\0')));
  } else {
    text.assign(reinterpret_cast<const char*>(data), got);
    text = text.substr(0, text.find('\0'));
  }
  // Keeps one byte for the terminator; a longer identity is cut, not refused.
  text = text.substr(0, size - 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return TRUE;
}

BOOL CreatePrinterOrvantaID(const char* printer, char* buffer, std::size_t size) {
  PrinterHandle h;
  // Storing a value needs more rights than reading one, so this can fail for a user for whom
  // GetPrinterOrvantaID works.
  if (!h.open(printer, PRINTER_ALL_ACCESS)) return FALSE;
  const std::string id = platform::guid_to_string(platform::create_guid());
  const std::u16string wide = platform::cp1252_to_utf16(id);
  const std::u16string value = platform::cp1252_to_utf16(kOrvantaIdValue);
  // The length is in bytes and includes the terminator: 36 characters would give 37 * 2 = 74.
  if (platform::SetPrinterDataW(h.get(), value.c_str(), REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                                static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t))) != ERROR_SUCCESS)
    return FALSE;
  if (buffer && size > 0) {
    const std::string text = id.substr(0, size - 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
  }
  return TRUE;
}

// Each failure gives -1, which resolutionOf takes as the sign to try its next source.
LONG GetPrinterResolution(const char* printer) {
  PrinterHandle h;
  if (!h.open(printer, PRINTER_ACCESS_USE)) return -1;
  DWORD needed = 0;
  platform::GetPrinterW(h.get(), 2, nullptr, 0, &needed);
  if (needed == 0) return -1;
  std::vector<std::max_align_t> buf((needed + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
  if (!platform::GetPrinterW(h.get(), 2, reinterpret_cast<LPBYTE>(buf.data()), needed, &needed)) return -1;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  // Settings without a vertical resolution tell nothing.
  if (!info->pDevMode || !(info->pDevMode->dmFields & DM_YRESOLUTION)) return -1;
  return info->pDevMode->dmYResolution;
}
