// "-listprt": the Lumo printers with their driver, port, device-port flag and
// local flag; and the printer identity value in the installer's form.
#include <cstring>

#include "console/debug_trace.h"
#include "devices/pelk_devices.h"
#include "lists/ini_text.h"
#include "lists/list_workers.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "spool/spool_text.h"

namespace deploytool {

namespace {

using installtools::TraceLine;

// Lists the printers with a Lumo driver as INI sections. listPrinters calls EnumLumoPrinters with
// a 1024-byte buffer and, if that is too small, once more with a larger one. EnumLumoPrinters
// reads the spooler's list under a named mutex, gives a printer without an identity value a new
// one, and packs records and strings into the caller's buffer. The identity is a 64-bit number
// kept as decimal text in the printer's data.
constexpr const char* kEnumerationMutex = "ORVANTA_LUMOEnumPrinters";
constexpr const char16_t* kIdentityValue = u"OrvantaID";
constexpr const char* kLumoDrivers[] = {"Lumo-58", "Lumo-80", "Lumo-160"};
constexpr DWORD kIdentityBytes = 256;

// The enumeration mutex, held while it lives (a failed or abandoned wait holds
// nothing: the enumeration then lists no printers).
class EnumerationLock {
 public:
  explicit EnumerationLock(DWORD wait_ms) {
    if (!mutex_.create(kEnumerationMutex, false)) return;
    const DWORD rc = mutex_.wait(wait_ms);
    // An abandoned wait still hands over ownership, so the mutex is given back here at once. held_
    // then stays false, which keeps the destructor from releasing it a second time.
    if (rc == WAIT_ABANDONED_0) mutex_.release();
    held_ = rc == WAIT_OBJECT_0;
  }
  ~EnumerationLock() {
    if (held_) mutex_.release();
  }
  EnumerationLock(const EnumerationLock&) = delete;
  EnumerationLock& operator=(const EnumerationLock&) = delete;
  bool held() const { return held_; }

 private:
  platform::NamedMutex mutex_;
  bool held_ = false;
};

// A case-sensitive prefix test: "Lumo-80 Plus" passes, "lumo-80" and the shorter "Lumo" do not.
bool IsLumoDriver(const std::string& driver) {
  for (const char* prefix : kLumoDrivers)
    if (driver.compare(0, std::strlen(prefix), prefix) == 0) return true;
  return false;
}

// A signed decimal 64-bit number as _atoi64 reads it: another text reads as 0.
std::int64_t ReadInt64(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Unsigned, so that a digit run too long for 64 bits wraps here instead of overflowing a signed
  // type. The loop stops at the first other character: "-12x" gives -12.
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + unsigned(text[i] - '0');
  return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

struct Found {
  std::string name, driver, port;
  int pelk = -1;
  int local = 1;
};

}  // namespace

// The seconds go into the upper 32 bits, name bits and milliseconds into the lower 32. Printer "A"
// at 2 seconds and 1500 ms: head is 65, 65 << 10 is 66560, 1500 % 1024 is 476, low is 67036, and
// the result is 2 * 2^32 + 67036 = 8590001628.
std::int64_t MakeOrvantaID(const char* printer, std::int64_t seconds, std::uint32_t ms) {
  // The first four bytes of the name; a shorter name is padded with zeros rather
  // than read past its end.
  unsigned char bytes[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < 4 && printer[i]; ++i) bytes[i] = static_cast<unsigned char>(printer[i]);
  const std::uint32_t head = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                             std::uint32_t(bytes[3]) << 24;
  // The shift keeps the lower 22 bits of head and frees ten for the milliseconds. An unsigned low
  // widens with zeros, so it cannot disturb the seconds.
  const std::uint32_t low = (head << 10) | (ms % 1024);
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(seconds) << 32) | low);
}

bool GetPrinterOrvantaID(const char* printer, std::int64_t* id) {
  PrinterHandle handle;
  const std::u16string name = Wide(printer);
  if (!handle.Open(name.c_str())) return false;
  // 256 bytes of ANSI text: 256 UTF-16 units here, the NUL included.
  std::vector<BYTE> data(kIdentityBytes * sizeof(char16_t));
  DWORD type = 0, needed = 0;
  if (platform::GetPrinterDataW(handle.get(), kIdentityValue, &type, data.data(), static_cast<DWORD>(data.size()),
                                &needed) != ERROR_SUCCESS)
    return false;
  // needed counts bytes, so half of it is the UTF-16 length, and the minimum keeps the read inside
  // data. The cut at the first NUL drops the stored terminator.
  std::u16string text(reinterpret_cast<const char16_t*>(data.data()), std::min<DWORD>(needed, data.size()) / 2);
  text = text.substr(0, text.find(u'\0'));
  *id = ReadInt64(Narrow(text.c_str()));
  return true;
}

bool CreatePrinterOrvantaID(InstallContext& ctx, const char* printer, std::int64_t* id) {
  PrinterHandle handle;
  const std::u16string name = Wide(printer);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!handle.Open(name.c_str(), &defaults)) return false;
  const std::int64_t value = MakeOrvantaID(printer, ctx.now_seconds(), ctx.ms_since_start());
  const std::u16string text = platform::cp1252_to_utf16(std::to_string(value));
  if (platform::SetPrinterDataW(handle.get(), kIdentityValue, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))) != ERROR_SUCCESS)
    return false;
  *id = value;
  return true;
}

// False means only that the buffer is missing or too small; *needed then holds the bytes to come
// back with. A mutex not obtained or a failing spooler call gives true with *count 0.
bool EnumLumoPrinters(InstallContext& ctx, void* buffer, std::size_t size, std::size_t* needed, std::size_t* count) {
  *needed = 0;
  *count = 0;
  std::vector<Found> found;
  {
    // The lock spans reading and creating the identity values, so that two holders cannot both
    // find one absent and each write its own. It ends before the packing, which needs only the
    // copies in found.
    EnumerationLock lock(ctx.enumeration_wait_ms);
    if (!lock.held()) return true;
    std::vector<BYTE> list;
    DWORD n = 0;
    DWORD first = 1024;
    // The list may grow between the calls: ask again until it fits.
    while (!EnumerateInto([](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD k) {
             return platform::EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, b, cb, need, k);
           },
                          &list, &n, first)) {
      if (platform::last_error() != ERROR_INSUFFICIENT_BUFFER) return true;
      // list has the size tried last. If 3000 bytes were asked for and the list grew meanwhile,
      // the next round starts with 6000.
      first = static_cast<DWORD>(list.size()) * 2;
    }
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(list.data());
    for (DWORD i = 0; i < n; ++i) {
      Found f;
      f.driver = Narrow(printers[i].pDriverName);
      if (!IsLumoDriver(f.driver)) continue;
      f.name = Narrow(printers[i].pPrinterName);
      f.port = Narrow(printers[i].pPortName);
      f.local = printers[i].pServerName && printers[i].pServerName[0] ? 0 : 1;
      f.pelk = IsPelkDevicePort(f.port.c_str());
      std::int64_t id = 0;
      // Called for its effect on the printer: the id is not part of the record, and a printer
      // whose value cannot be written is listed all the same.
      if (!GetPrinterOrvantaID(f.name.c_str(), &id)) CreatePrinterOrvantaID(ctx, f.name.c_str(), &id);
      found.push_back(std::move(f));
    }
  }
  std::size_t bytes = found.size() * sizeof(InstallPrinterRecord);
  for (const Found& f : found) bytes += f.name.size() + f.driver.size() + f.port.size() + 3;
  *needed = bytes;
  if (!buffer || size < bytes) {
    *count = found.size();
    return false;
  }
  auto* records = static_cast<InstallPrinterRecord*>(buffer);
  char* text = static_cast<char*>(buffer) + found.size() * sizeof(InstallPrinterRecord);
  // Copies a string with its NUL behind the records and moves on. The records point into the
  // caller's buffer, so they are valid only while it stays where it is.
  auto place = [&](const std::string& s) {
    char* at = text;
    std::memcpy(at, s.c_str(), s.size() + 1);
    text += s.size() + 1;
    return at;
  };
  for (std::size_t i = 0; i < found.size(); ++i) {
    records[i].name = place(found[i].name);
    records[i].driver = place(found[i].driver);
    records[i].port = place(found[i].port);
    records[i].pelk = found[i].pelk;
    records[i].local = found[i].local;
  }
  *count = found.size();
  return true;
}

void listPrinters(InstallContext& ctx, const char* ini) {
  TraceLine("entering listPrinters()");
  std::vector<std::max_align_t> buffer(1024 / sizeof(std::max_align_t));
  std::size_t needed = 0, count = 0;
  bool ok = EnumLumoPrinters(ctx, buffer.data(), 1024, &needed, &count);
  if (!ok && needed > 1024) {
    // Rounds up to whole elements, whose type also aligns the records: with 16-byte elements, 1030
    // bytes needed become 65 elements, or 1040 bytes. The second call reads the printers anew, so
    // if still more room is needed, ok stays false and no section is written.
    buffer.assign(needed / sizeof(std::max_align_t) + 1, {});
    ok = EnumLumoPrinters(ctx, buffer.data(), buffer.size() * sizeof(std::max_align_t), &needed, &count);
  }
  IniText text;
  if (ok) {
    const auto* records = reinterpret_cast<const InstallPrinterRecord*>(buffer.data());
    for (std::size_t i = 0; i < count; ++i) {
      text.Line("[" + std::string(records[i].name) + "]");
      text.Line("model = " + std::string(records[i].driver));
      text.Line("port = " + std::string(records[i].port));
      text.Line("Pelk = " + std::to_string(records[i].pelk));
      text.Line("local = " + std::to_string(records[i].local));
    }
  }
  text.Write(ini);
  TraceLine("leaving listPrinters()");
}

}  // namespace deploytool
