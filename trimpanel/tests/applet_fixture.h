// The applet's tests: a machine root with the spooler running in the test process
// (the spooler's test monitor gives the port TEST1), drivers with printer
// descriptions, and a helper to add printers.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "in_process_fixture.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/winspool.h"

namespace applet_test {

class AppletSpooler : public spooler_test::InProcessSpooler {
 protected:
  // A driver whose description prints at `dpi` with the largest paper `maxWidth`
  // tenths of a millimetre wide.
  static void addDriver(const std::string& driver, int dpi, int maxWidth) {
    const std::string file = "C:\\Windows\\System32\\" + driver + ".desc";
    ASSERT_TRUE(platform::write_file_atomic(
        file, "MasterUnits=" + std::to_string(dpi) + "\nResolution=80:" + std::to_string(dpi) +
                  "\nMaxPaperWidth=" + std::to_string(maxWidth) +
                  "\nMaxPaperLength=10000\nBlockStart=<b>\nBlockEnd=</b>\n"));
    ASSERT_EQ(platform::reg_set_string(HKEY_LOCAL_MACHINE,
                                       std::u16string(platform::kPrinterDriversKey) + platform::cp1252_to_utf16(driver),
                                       platform::kDriverDataFileValue, platform::cp1252_to_utf16(file)),
              ERROR_SUCCESS);
  }

  // Adds a printer on port TEST1; `dpi` > 0 gives it settings with that vertical
  // resolution.
  static void addPrinter(const std::string& name, const std::string& driver, int dpi = 0) {
    std::u16string n = platform::cp1252_to_utf16(name), p = u"TEST1", d = platform::cp1252_to_utf16(driver);
    PRINTER_INFO_2W info{};
    info.pPrinterName = n.data();
    info.pPortName = p.data();
    info.pDriverName = d.data();
    DEVMODEW devmode{};
    if (dpi > 0) {
      devmode.dmSpecVersion = DM_SPECVERSION;
      devmode.dmSize = sizeof(DEVMODEW);
      devmode.dmFields = DM_YRESOLUTION;
      devmode.dmYResolution = static_cast<SHORT>(dpi);
      info.pDevMode = &devmode;
    }
    HANDLE h = platform::AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(h, nullptr) << name << ": " << platform::last_error();
    platform::ClosePrinter(h);
  }
};

}  // namespace applet_test
