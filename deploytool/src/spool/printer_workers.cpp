// "-instprt" and "-removeall": adding a printer, and removing every printer of a
// driver with the driver, the monitor and the monitor's version values.
#include <cstring>

#include "command/error_report.h"
#include "console/debug_trace.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/winspool_drivers.h"
#include "spool/spool_text.h"
#include "spool/spooler_workers.h"

namespace deploytool {

namespace {

using installtools::TraceLine;

// Adds a printer with A5 as its default paper, and removes a driver's printers together with the
// driver and monitor. installPrinter first asks the spooler for a print processor and one of its
// datatypes, since both go into the new printer's record. removeAll works from the dependent
// objects down: printers, then the driver, then the monitor, then the version values in the
// registry. It stops early if one of its enumerations fails, but only traces a single failed
// deletion.
constexpr const char* kDriverKey = "SOFTWARE\\Orvanta\\LumoPrinterDriver";
constexpr const char* kVersionValues[] = {"MonitorVersion", "MonitorBuildDate", "MonitorBuildTime"};

std::vector<std::string> Names(const std::vector<BYTE>& buffer, DWORD count) {
  std::vector<std::string> names;
  // Serves print processors and datatypes alike, as both level 1 records consist of one name
  // pointer. The names are copied, so the caller may reuse the buffer for its next enumeration.
  const auto* records = reinterpret_cast<const PRINTPROCESSOR_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) names.push_back(Narrow(records[i].pName));
  return names;
}

// The A5 page settings of a new printer. A failure here leaves the printer as the
// spooler made it and is traced only: the printer itself was added.
void SetA5Defaults(HANDLE printer, const std::u16string& name) {
  // A zero mode asks for the size only. It can exceed sizeof(DEVMODEW), because a driver may
  // append private data, so the buffers below take this size.
  LONG size = platform::DocumentPropertiesW(nullptr, printer, name.c_str(), nullptr, nullptr, 0);
  if (size < static_cast<LONG>(sizeof(DEVMODEW))) {
    TraceLastError();
    return;
  }
  std::vector<BYTE> devmode(static_cast<std::size_t>(size));
  auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
  if (platform::DocumentPropertiesW(nullptr, printer, name.c_str(), dm, nullptr, DM_OUT_BUFFER) < 0) {
    TraceLastError();
    return;
  }
  dm->dmPaperSize = DMPAPER_A5;
  // Clearing the whole field first leaves no rest of the old form name behind "A5" and supplies
  // its NUL.
  std::memset(dm->dmFormName, 0, sizeof dm->dmFormName);
  const std::u16string a5 = u"A5";
  std::copy(a5.begin(), a5.end(), dm->dmFormName);
  // The driver heeds only members whose bit is set in dmFields.
  dm->dmFields |= DM_PAPERSIZE | DM_FORMNAME;
  std::vector<BYTE> merged(devmode.size());
  // Passing the changed settings in and out lets the driver merge them with its own and adjust
  // what depends on the paper size.
  if (platform::DocumentPropertiesW(nullptr, printer, name.c_str(), reinterpret_cast<DEVMODEW*>(merged.data()), dm,
                                    DM_IN_BUFFER | DM_OUT_BUFFER) < 0) {
    TraceLastError();
    return;
  }
  std::vector<BYTE> info;
  DWORD count = 0;
  if (!EnumerateInto([&](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD) { return platform::GetPrinterW(printer, 2, b, cb, need); },
                     &info, &count)) {
    TraceLastError();
    return;
  }
  auto* p = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
  // Only the settings pointer is replaced; the other members go back as GetPrinterW gave them.
  // merged must therefore live until SetPrinterW returns.
  p->pDevMode = reinterpret_cast<DEVMODEW*>(merged.data());
  if (!platform::SetPrinterW(printer, 2, info.data(), 0)) TraceLastError();
}

void TraceFailure(const char* what, const std::string& name) {
  // The two trace lines could change the last error, so it is kept and put back for
  // TraceLastError.
  const DWORD error = platform::last_error();
  TraceLine(what);
  TraceLine(name);
  platform::set_last_error(error);
  TraceLastError();
}

}  // namespace

// Exact, case-sensitive match, else the first entry: for "RAW", {"TEXT", "RAW"} gives 1 and
// {"TEXT"} gives 0. An empty list gives -1, which must not be used as an index; installPrinter
// rules that out by testing count first.
int ChooseNamedOrFirst(const std::vector<std::string>& names, const char* wanted) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == wanted) return static_cast<int>(i);
  return names.empty() ? -1 : 0;
}

void installPrinter(InstallContext& ctx, const char* printer, const char* model, const char* port) {
  TraceLine("entering installPrinter()");
  std::vector<BYTE> buffer;
  DWORD count = 0;
  TraceLine("finding print processors");
  if (!EnumerateInto([](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) {
        return platform::EnumPrintProcessorsW(nullptr, nullptr, 1, b, cb, need, n);
      },
                     &buffer, &count)) {
    ReportError(ctx);
  } else if (count == 0) {
    TraceLine("no print processors found!");
  } else {
    const auto processors = Names(buffer, count);
    std::u16string processor = Wide(processors[ChooseNamedOrFirst(processors, "winprint")].c_str());
    TraceLine("find datatypes");
    // Datatypes belong to a print processor, so this has to follow the choice of processor. It
    // overwrites buffer, from which processors already holds copies.
    if (!EnumerateInto([&](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) {
          return platform::EnumPrintProcessorDatatypesW(nullptr, processor.c_str(), 1, b, cb, need, n);
        },
                       &buffer, &count)) {
      ReportError(ctx);
    } else if (count == 0) {
      TraceLine("no datatypes()");
    } else {
      const auto types = Names(buffer, count);
      std::u16string datatype = Wide(types[ChooseNamedOrFirst(types, "RAW")].c_str());
      // info points into these strings, so they must outlive the AddPrinterW call.
      std::u16string name = Wide(printer), driver = Wide(model), port_name = Wide(port), empty;
      PRINTER_INFO_2W info{};
      info.pPrinterName = name.data();
      info.pPortName = port_name.data();
      info.pDriverName = driver.data();
      info.pComment = empty.data();
      info.pLocation = empty.data();
      info.pPrintProcessor = processor.data();
      info.pDatatype = datatype.data();
      TraceLine("calling AddPrinter()");
      // The handle object takes over what AddPrinterW returns and closes it at the end of this
      // block, after the page settings are made.
      PrinterHandle handle(platform::AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
      if (!handle.get()) {
        ReportError(ctx);
      } else {
        SetA5Defaults(handle.get(), name);
      }
    }
  }
  TraceLine("leaving installPrinter()");
}

void removeAll(InstallContext&, const char* driver, const char* monitor) {
  TraceLine("Deleting Lumo-Printers...");
  std::vector<BYTE> buffer;
  DWORD count = 0;
  // Starts with zero bytes, so that the first call just reports the size, unless there are no
  // printers at all.
  if (!EnumerateInto([](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) {
        return platform::EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, b, cb, need, n);
      },
                     &buffer, &count, 0)) {
    TraceLastError();
    return;
  }
  const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const std::string name = Narrow(printers[i].pPrinterName);
    TraceLine(name);
    // The driver name must match exactly, case included, while the monitor's name further down is
    // compared without case.
    if (Narrow(printers[i].pDriverName) != driver) continue;
    PRINTER_DEFAULTSW defaults{printers[i].pDatatype, printers[i].pDevMode, PRINTER_ALL_ACCESS};
    // Lives for one round of the loop, so each printer's handle is closed before the driver is
    // deleted; the spooler refuses to delete a driver that a printer still uses.
    PrinterHandle handle;
    if (!handle.Open(printers[i].pPrinterName, &defaults)) continue;
    // Purging removes the waiting jobs, since a printer with jobs left is only marked for
    // deletion.
    platform::SetPrinterW(handle.get(), 0, nullptr, PRINTER_CONTROL_PURGE);
    platform::SetPrinterW(handle.get(), 0, nullptr, PRINTER_CONTROL_RESUME);
    if (platform::DeletePrinter(handle.get())) {
      TraceLine("Deleted printer:");
      TraceLine(name);
    } else {
      TraceFailure("Error deleting printer:", name);
    }
  }

  TraceLine("Deleting driver");
  // Refills buffer, so the printers pointer from above must not be used from here on.
  if (!EnumerateInto([](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) {
        return platform::EnumPrinterDriversW(nullptr, nullptr, 3, b, cb, need, n);
      },
                     &buffer, &count)) {
    TraceLastError();
    return;
  }
  const auto* drivers = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const std::string name = Narrow(drivers[i].pName);
    TraceLine(name);
    if (name != driver) continue;
    if (platform::DeletePrinterDriverW(nullptr, drivers[i].pEnvironment, drivers[i].pName)) {
      TraceLine("Deleted driver:");
      TraceLine(name);
    } else {
      TraceFailure("Error deleting driver:", name);
    }
  }

  // The system reports the NT family, so the monitor goes through the spooler.
  if (!DeleteMonitorsWhere([&](const std::string& name) { return platform::equals_nocase(name, monitor); }, false))
    return;

  // Reached only if the monitors could be enumerated. Results of the value deletions are ignored,
  // so a value that does not exist does no harm.
  platform::RegKey key;
  if (key.create(HKEY_LOCAL_MACHINE, kDriverKey) == ERROR_SUCCESS) {
    for (const char* value : kVersionValues) platform::reg_delete_value(key.get(), std::string_view(value));
  }
  TraceLine("All deleted!");
}

}  // namespace deploytool
