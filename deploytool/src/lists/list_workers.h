// The installer's workers that tell set-up scripts what they need to know: the
// driver directory, the next free INF name, the forms and the printers, mostly as
// small ini files; and the printer identity value the port monitor needs.
#pragma once
#include <cstdint>
#include <string>

#include "command/install_context.h"

namespace deploytool {

void driverPath(InstallContext& ctx, const char* ini);
void findMaxInfFile(InstallContext& ctx, const char* environment, const char* ini);
void showInfo(InstallContext& ctx);
void listForm(InstallContext& ctx, const char* printer, const char* ini, bool append);
void listPrinters(InstallContext& ctx, const char* ini);

// One printer of the installer's enumeration; the texts lie in the same buffer
// behind the records.
struct InstallPrinterRecord {
  char* name;
  char* driver;
  char* port;
  int pelk;   // IsPelkDevicePort of the port: 1, 0 or -1
  int local;  // 1 for a printer of this computer, 0 for a connection
};

// The Lumo printers (driver names beginning "Lumo-58", "Lumo-80" or "Lumo-160"),
// under the enumeration mutex; each gets an identity value when it has none. Too
// small a buffer gives false with *needed set.
bool EnumLumoPrinters(InstallContext& ctx, void* buffer, std::size_t size, std::size_t* needed, std::size_t* count);

bool GetPrinterOrvantaID(const char* printer, std::int64_t* id);
bool CreatePrinterOrvantaID(InstallContext& ctx, const char* printer, std::int64_t* id);
// The identity number for a printer name at a time: seconds since 1970 in the high
// 32 bits; the name's first four bytes (little-endian, zeros behind a shorter
// name) shifted left by 10, OR-ed with the milliseconds modulo 1024, in the low.
std::int64_t MakeOrvantaID(const char* printer, std::int64_t seconds, std::uint32_t ms);

// Size of a form in thousandths of a millimetre as whole millimetres, rounded up.
long FormMillimetres(long thousandths);

}  // namespace deploytool
