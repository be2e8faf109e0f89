// Reading and storing the default device settings of the sheet's printer.
#include "pages/printer_defaults.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app/trimpanel_app.h"
#include "forms/label_mgr.h"
#include "platform/device_capabilities.h"
#include "platform/text.h"
#include "platform/winspool.h"
#include "platform/winspool_drivers.h"
#include "sheet/lumo_property_sheet.h"
#include "sheet/prop_page.h"
#include "trimpanel_shared/language_texts.h"

namespace {

PreferencesDialog& preferences() {
  static PreferencesDialog d = [](const std::string&, DEVMODEW&) -> LONG { return 1; };
  return d;
}

// An open printer, closed when it goes.
struct OpenedPrinter {
  HANDLE h = nullptr;
  ~OpenedPrinter() {
    if (h) platform::ClosePrinter(h);
  }
};

// The level-2 information of an open printer, or empty.
std::vector<BYTE> printerInfo(HANDLE h) {
  DWORD needed = 0;
  platform::GetPrinterW(h, 2, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  if (!platform::GetPrinterW(h, 2, buffer.data(), needed, &needed)) return {};
  return buffer;
}

}  // namespace

void SetPreferencesDialog(PreferencesDialog dialog) {
  preferences() = dialog ? std::move(dialog) : [](const std::string&, DEVMODEW&) -> LONG { return 1; };
}

ApplyOutcome StoreDefaultForm(const ClumoPropPage& page, const FormChoice& form, DWORD fieldMask) {
  const std::string* name = page.Sheet().GetCurrentPrinterName();
  if (!name) return ApplyOutcome::kOpenFailed;
  const bool canChange = page.Sheet().App().m_securityMgr.CanChange();
  std::u16string wide = platform::cp1252_to_utf16(*name);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, canChange ? 0xC00F000Cu : 0x80000008u};
  OpenedPrinter printer;
  if (!platform::OpenPrinterW(wide.c_str(), &printer.h, &defaults)) return ApplyOutcome::kOpenFailed;
  std::vector<BYTE> buffer = printerInfo(printer.h);
  if (buffer.empty()) return ApplyOutcome::kNoPrinterInfo;
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  // The settings are edited in a copy of their own, so a printer without default
  // settings gets a fresh set instead of a write through a null pointer.
  DEVMODEW devmode{};
  if (info->pDevMode) {
    devmode = *info->pDevMode;
  } else {
    devmode.dmSpecVersion = DM_SPECVERSION;
    devmode.dmSize = sizeof(DEVMODEW);
    devmode.dmCopies = 1;
    // The stored field mask claims the print quality and the vertical
    // resolution: fresh settings take the driver's first resolution, so the
    // printer is not left claiming to print at 0 dpi.
    const int n = platform::DeviceCapabilitiesW(wide, DC_ENUMRESOLUTIONS, nullptr);
    std::vector<LONG> pairs(static_cast<std::size_t>(std::max(n, 0)) * 2);
    if (n > 0 && platform::DeviceCapabilitiesW(wide, DC_ENUMRESOLUTIONS, pairs.data()) > 0) {
      devmode.dmPrintQuality = static_cast<SHORT>(pairs[0]);
      devmode.dmYResolution = static_cast<SHORT>(pairs[1]);
    }
  }
  LONG outcome = 1;
  if (form.found) {
    devmode.dmPaperSize = static_cast<SHORT>(form.number);
    std::u16string formName = platform::cp1252_to_utf16(form.name.substr(0, 31));
    std::fill(std::begin(devmode.dmFormName), std::end(devmode.dmFormName), 0);
    std::copy(formName.begin(), formName.end(), devmode.dmFormName);
  } else {
    outcome = preferences()(*name, devmode);
  }
  info->pDevMode = &devmode;
  info->pSecurityDescriptor = nullptr;
  devmode.dmFields = fieldMask;
  if (outcome != 1) return ApplyOutcome::kCancelled;
  if (!canChange) return ApplyOutcome::kOpenFailed;
  if (!platform::SetPrinterW(printer.h, 2, buffer.data(), 0)) return ApplyOutcome::kOpenFailed;
  return ApplyOutcome::kStored;
}

std::string CurrentFormName(const ClumoPropPage& page, ClumoLabelMgr& labels, const char* maximumForm,
                            std::string* debugText) {
  std::string text;
  const std::string* name = page.Sheet().GetCurrentPrinterName();
  if (name) {
    std::u16string wide = platform::cp1252_to_utf16(*name);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, 0x80000008u};
    OpenedPrinter printer;
    if (platform::OpenPrinterW(wide.c_str(), &printer.h, &defaults)) {
      std::vector<BYTE> buffer = printerInfo(printer.h);
      const auto* info = buffer.empty() ? nullptr : reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
      if (info && info->pDevMode) {
        const DEVMODEW& dm = *info->pDevMode;
        if (dm.dmPaperSize == 256 || dm.dmPaperSize == 0) {
          text = platform::format("%0.1fmm x %0.1fmm", dm.dmPaperWidth / 10.0, dm.dmPaperLength / 10.0);
          std::replace(text.begin(), text.end(), '.', page.Sheet().App().m_cDecimalSeparator);
        } else if (page.Sheet().App().m_dwPlatformId == 2) {
          // Outside the NT family the settings name no form: the form is unknown
          // (the text below).
          std::u16string formName(dm.dmFormName, std::find(std::begin(dm.dmFormName), std::end(dm.dmFormName), 0));
          text = formName.empty() ? maximumForm : platform::utf16_to_cp1252(formName);
          int number = dm.dmPaperSize;
          if (debugText) *debugText = platform::format("%d: %s", number, text.c_str());
          labels.GetFormName(text, number);
        }
      } else if (info) {
        // No default settings (a printer added without them prints each label
        // at its image's size): shown as settings that name no form are, by the
        // model's largest label form, when the printer has it.
        std::string largest = maximumForm;
        int number = 0;
        labels.GetFormName(largest, number);
        if (largest != kUnknownFormName) text = largest;
      }
    }
  }
  if (text.empty()) LoadLanguageString(PanelText::FormUnknown, text);
  return text;
}
