// The printers of this system, listed from the spooler one record per printer, and
// their identities.
//
// A printer belongs to the system when its driver name begins (byte for byte, case
// counts) with one of the model names of the model table. Each record tells its
// identity (the printer data `OrvantaID`, a GUID text created here when missing),
// names, resolution in dots per 10 mm, printable width in dots, model type and
// whether the printer is local. Enumeration and identity creation are serialised
// across processes by the named mutex "ORVANTA_LUMOEnumPrinters" (the installer
// takes it too), waited for at most 30000 ms.
//
// Thread contract: user-interface thread; the mutex serialises processes.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "platform/named_mutex.h"
#include "platform/wintypes.h"

// Model types.
inline constexpr DWORD kModelType80And160 = 0;
inline constexpr DWORD kModelType58 = 1;
inline constexpr DWORD kModelTypeMirex = 2;

struct LumoModel {
  const char* name;  // prefix of the driver name
  DWORD type;
};
inline constexpr LumoModel kLumoModels[] = {
    {"Lumo-58", kModelType58}, {"Lumo-80", kModelType80And160}, {"Lumo-160", kModelType80And160},
    {"Mirex-x", kModelTypeMirex}};

// The index in kLumoModels whose name begins `driver`, or -1.
int FindLumoModel(const char* driver);

inline constexpr const char* kOrvantaIdValue = "OrvantaID";
inline constexpr const char* kIdNotSetPrefix = "ID not set yet - ";
inline constexpr const char* kEnumMutexName = "ORVANTA_LUMOEnumPrinters";
inline constexpr DWORD kEnumMutexWaitMs = 30000;
inline constexpr std::size_t kIdentityBuffer = 256;

// One printer of the system. The texts lie behind the records in the same buffer.
struct LumoPrinterRecord {
  char* pszId;           // OrvantaID, or "ID not set yet - <printer>"
  char* pszPrinterName;
  char* pszDriverName;
  char* pszPortName;
  DWORD bSelectable;     // 1 after LoadPrinterRecords
  LONG nResolution;      // dots per 10 mm (dpi * 1000 / 2525), 0 when unknown
  DWORD nPrintableWidth; // dots: resolution * maximum paper width (0.1 mm) / 100
  DWORD dwReserved;      // 1
  DWORD nModelType;      // kModelType...
  DWORD bLocal;          // 1 for a printer of this computer
};

// The room one record needs: the record, the identity with its terminator and the
// three other terminators, plus the lengths of its names.
inline constexpr std::size_t kRecordRoom = sizeof(LumoPrinterRecord) + kIdentityBuffer + 3;

// Fills `buffer` with the records. 1 on success (count set); 0 on failure: when the
// buffer is too small the needed size is set (count 0), otherwise it is 0 too.
BOOL EnumLumoPrinters(void* buffer, DWORD size, DWORD* needed, DWORD* count);

// The records of all printers of the system in a buffer the caller owns; no
// records when the enumeration fails.
struct PrinterRecords {
  std::unique_ptr<std::max_align_t[]> storage;
  DWORD count = 0;
  LumoPrinterRecord* records() const { return reinterpret_cast<LumoPrinterRecord*>(storage.get()); }
};
PrinterRecords LoadPrinterRecords();

// The printer's identity into `buffer` (at most size - 1 characters): 1 when it has one.
BOOL GetPrinterOrvantaID(const char* printer, char* buffer, std::size_t size);
// Creates, stores (REG_SZ with its terminator) and copies a new identity: 1 when stored.
BOOL CreatePrinterOrvantaID(const char* printer, char* buffer, std::size_t size);
// The vertical resolution (dots per inch) of the printer's current settings, or -1.
LONG GetPrinterResolution(const char* printer);

// Takes the enumeration mutex: true when owned (also when its last holder died
// holding it). The mutex is closed again when it is not owned.
bool LockPrinterEnumeration(platform::NamedMutex& mutex);
void UnlockPrinterEnumeration(platform::NamedMutex& mutex);
