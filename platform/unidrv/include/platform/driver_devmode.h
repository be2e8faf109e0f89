// The public printer settings of a job as the driver stand-in keeps them and hands
// them to a rendering plug-in: paper, form, copies and resolution. Only the fields
// the driver and its plug-ins use; sizes in tenths of a mm.
//
// A spooler keeps the same settings with every job; where it has a settings record
// of its own, one of the two should become the other.
#pragma once
#include <cstddef>

#include "platform/wintypes.h"

inline constexpr std::size_t CCHFORMNAME = 32;
inline constexpr DWORD DM_PAPERSIZE = 0x00000002u;
inline constexpr DWORD DM_PAPERLENGTH = 0x00000004u;
inline constexpr DWORD DM_PAPERWIDTH = 0x00000008u;
inline constexpr DWORD DM_COPIES = 0x00000100u;
inline constexpr DWORD DM_PRINTQUALITY = 0x00000400u;
inline constexpr DWORD DM_FORMNAME = 0x00010000u;
inline constexpr SHORT DMPAPER_USER = 256;

struct DEVMODEW {
  DWORD dmFields = 0;
  SHORT dmPaperSize = 0;
  SHORT dmPaperLength = 0;
  SHORT dmPaperWidth = 0;
  SHORT dmCopies = 1;
  SHORT dmPrintQuality = 0;  // dots per inch
  WCHAR dmFormName[CCHFORMNAME] = {};
};
