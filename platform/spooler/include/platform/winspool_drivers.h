// The spooler's driver store and what an installer asks about drivers: adding,
// listing and deleting printer drivers, the printer-driver directory, the print
// processors with their data types, and a printer's device mode
// (DocumentPropertiesW). Results as in winspool.h: BOOL and the last error, size
// negotiation with ERROR_INSUFFICIENT_BUFFER.
//
// The spooler's one environment is "Windows NT x86" (a null environment means it
// too); any other gives ERROR_INVALID_ENVIRONMENT. Drivers are kept in the
// registry under kPrinterDriversKey (winspool.h), one key per driver, so these
// calls run in the caller's process:
//
//   Render Program       the driver file (what `spoolctl print -d` runs)
//   Data File            the data file
//   Configuration File, Help File
//   Dependent Files      REG_MULTI_SZ
//   Plug-in File         the first dependent file (the rendering plug-in)
//   Version              REG_DWORD cVersion
//
// each a full Windows path in the printer-driver directory
// "C:\Windows\System32\spool\drivers\w32x86". A file named without a folder must
// lie there already; with APD_COPY_NEW_FILES a file given by a full path elsewhere
// is copied there first (its mode kept, so a driver program stays executable).
//
// The print processor is "winprint" alone, with the data type "RAW".
#pragma once
#include "platform/winspool.h"

inline constexpr DWORD ERROR_INVALID_ENVIRONMENT = 1805;
inline constexpr DWORD ERROR_PRINTER_DRIVER_IN_USE = 3001;

inline constexpr DWORD APD_STRICT_UPGRADE = 0x1;
inline constexpr DWORD APD_STRICT_DOWNGRADE = 0x2;
inline constexpr DWORD APD_COPY_ALL_FILES = 0x4;
inline constexpr DWORD APD_COPY_NEW_FILES = 0x8;
inline constexpr DWORD DPD_DELETE_UNUSED_FILES = 0x1;

// DocumentPropertiesW's modes and answers.
inline constexpr DWORD DM_OUT_BUFFER = 2;
inline constexpr DWORD DM_IN_BUFFER = 8;
inline constexpr LONG DOCUMENT_PROPERTIES_OK = 1;  // IDOK
inline constexpr SHORT DMPAPER_A4 = 9;
inline constexpr SHORT DMPAPER_A5 = 11;

inline constexpr const char16_t* kSpoolerEnvironment = u"Windows NT x86";

struct DRIVER_INFO_1W {
  LPWSTR pName;
};

struct DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;  // each name NUL-terminated, one more NUL at the end
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
};


struct PRINTPROCESSOR_INFO_1W {
  LPWSTR pName;
};

struct DATATYPES_INFO_1W {
  LPWSTR pName;
};

namespace platform {

BOOL GetPrinterDriverDirectoryW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                DWORD cbBuf, LPDWORD pcbNeeded);
// Level 3 (or 2, the same first fields). ERROR_INVALID_PARAMETER without a name or
// driver file, ERROR_INVALID_NAME for a name that is no single path component,
// ERROR_FILE_NOT_FOUND for a file that is not there. An existing driver of the name
// is replaced.
BOOL AddPrinterDriverExW(LPCWSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags);
// ERROR_UNKNOWN_PRINTER_DRIVER for a driver that is not installed,
// ERROR_PRINTER_DRIVER_IN_USE while a printer uses it. With
// DPD_DELETE_UNUSED_FILES its files in the driver directory that no other driver
// names are deleted too.
BOOL DeletePrinterDriverExW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pDriverName, DWORD dwDeleteFlag,
                            DWORD dwVersionFlag);
BOOL DeletePrinterDriverW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pDriverName);
// Levels 1 and 3, in name order.
BOOL EnumPrinterDriversW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                         LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL EnumPrintProcessorsW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level, LPBYTE pPrintProcessorInfo,
                          DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
// ERROR_UNKNOWN_PRINTPROCESSOR for a processor other than "winprint".
BOOL EnumPrintProcessorDatatypesW(LPCWSTR pName, LPCWSTR pPrintProcessorName, DWORD Level, LPBYTE pDatatypes,
                                  DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
// The printer's device mode: mode 0 answers the bytes it takes; DM_OUT_BUFFER
// copies it (the printer's default device mode, else A4 portrait, one copy) into
// pDevModeOutput, after merging the fields named in pDevModeInput's dmFields when
// DM_IN_BUFFER is set too. Answers DOCUMENT_PROPERTIES_OK, or a negative number
// with the last error set.
LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPCWSTR pDeviceName, DEVMODEW* pDevModeOutput,
                         const DEVMODEW* pDevModeInput, DWORD fMode);

}  // namespace platform
