// A printer of this computer as the printer tree keeps it: a copy of its
// enumeration record without the record's reserved and local fields. The pages
// receive it as the printer whose settings they show.
#pragma once
#include <string>

#include "platform/wintypes.h"

struct LumoPrinterRecord;

struct ClumoPrinterNode {
  std::string m_strId;
  std::string m_strPrinterName;
  std::string m_strDriverName;
  std::string m_strPortName;
  DWORD m_bSelectable = 0;
  LONG m_nResolution = 0;      // dots per 10 mm
  DWORD m_nPrintableWidth = 0; // dots
  DWORD m_nModelType = 0;      // 0, 1 = 58 model, 2 = Mirex

  ClumoPrinterNode() = default;
  explicit ClumoPrinterNode(const LumoPrinterRecord& record);
};
