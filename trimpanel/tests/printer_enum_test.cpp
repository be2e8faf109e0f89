#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "applet_fixture.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"
#include "printers/printer_enum.h"

namespace {

using EnumSpooler = applet_test::AppletSpooler;

// The records are copied with their string pointers, not the texts, so the PrinterRecords passed
// in must outlive the map. Of two printers with one name the later would win.
std::map<std::string, LumoPrinterRecord> byName(const PrinterRecords& r) {
  std::map<std::string, LumoPrinterRecord> out;
  for (DWORD i = 0; i < r.count; ++i) out[r.records()[i].pszPrinterName] = r.records()[i];
  return out;
}

// A driver name has to begin with a known model name in the same case: "Lumo-80" is listed,
// "lumo-80 serie" and "X Lumo-80" are not.
TEST_F(EnumSpooler, ModelTableDecidesWhichPrintersAreListed) {
  struct Case {
    const char* printer;
    const char* driver;
    int modelType;  // -1: not listed
  } cases[] = {
      {"P58", "Lumo-58 Kompakt", 1}, {"P80", "Lumo-80", 0},         {"P160", "Lumo-160 Serie", 0},
      {"PMx", "Mirex-x 200", 2},     {"Lower", "lumo-80 serie", -1}, {"Front", "X Lumo-80", -1},
      {"Other", "Generic", -1},
  };
  for (const Case& c : cases) addPrinter(c.printer, c.driver);
  PrinterRecords records = LoadPrinterRecords();
  auto listed = byName(records);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    if (c.modelType < 0) {
      EXPECT_EQ(listed.count(c.printer), 0u);
      continue;
    }
    ASSERT_EQ(listed.count(c.printer), 1u);
    const LumoPrinterRecord& r = listed[c.printer];
    EXPECT_EQ(r.nModelType, static_cast<DWORD>(c.modelType));
    EXPECT_STREQ(r.pszDriverName, c.driver);
    EXPECT_STREQ(r.pszPortName, "TEST1");
    EXPECT_EQ(r.bSelectable, 1u);
    EXPECT_EQ(r.dwReserved, 1u);
    EXPECT_EQ(r.bLocal, 1u);
  }
  // Seven printers less the three marked -1; a record under an unexpected name would show up here.
  EXPECT_EQ(records.count, 4u);
}

TEST_F(EnumSpooler, IdentityIsCreatedOnceAndKept) {
  addPrinter("Lumo A", "Lumo-80");
  addPrinter("Lumo B", "Lumo-58");
  char stored[256];
  // Nothing is stored until the first enumeration creates the identity.
  EXPECT_FALSE(GetPrinterOrvantaID("Lumo A", stored, sizeof stored));
  PrinterRecords firstRecords = LoadPrinterRecords();
  auto first = byName(firstRecords);
  const std::string idA = first["Lumo A"].pszId, idB = first["Lumo B"].pszId;
  EXPECT_TRUE(platform::guid_from_string(idA).has_value()) << idA;
  // A GUID in braces: 32 hex digits, 4 hyphens and 2 braces make 38.
  EXPECT_EQ(idA.size(), 38u);
  EXPECT_EQ(idA, platform::ascii_upper(idA));
  EXPECT_NE(idA, idB);
  ASSERT_TRUE(GetPrinterOrvantaID("Lumo A", stored, sizeof stored));
  EXPECT_EQ(std::string(stored), idA);
  PrinterRecords secondRecords = LoadPrinterRecords();
  auto second = byName(secondRecords);
  EXPECT_EQ(std::string(second["Lumo A"].pszId), idA);
  EXPECT_EQ(std::string(second["Lumo B"].pszId), idB);
}

TEST_F(EnumSpooler, IdentityWrittenByTheInstallerIsTakenAsItIs) {
  addPrinter("Lumo A", "Lumo-80");
  const std::u16string decimal = u"1234567890123";
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(platform::OpenPrinterW(u"Lumo A", &h, &all));
  // The size is in bytes and includes the terminator: (13 + 1) * 2 = 28. The text is no GUID, yet
  // enumeration must not replace it.
  platform::SetPrinterDataW(h, u"OrvantaID", REG_SZ, reinterpret_cast<const BYTE*>(decimal.c_str()),
                            static_cast<DWORD>((decimal.size() + 1) * 2));
  platform::ClosePrinter(h);
  PrinterRecords records = LoadPrinterRecords();
  EXPECT_STREQ(byName(records)["Lumo A"].pszId, "1234567890123");
  // Room for four characters and the terminator: a longer identity is cut to "1234" and the call
  // still succeeds.
  char small[5];
  ASSERT_TRUE(GetPrinterOrvantaID("Lumo A", small, sizeof small));
  EXPECT_STREQ(small, "1234");
}

TEST_F(EnumSpooler, UserWhoMayNotAdministerGetsTheStartTextAndNoIdentity) {
  addPrinter("Lumo A", "Lumo-80");
  platform::set_registry_admin(false);  // the printer data cannot be stored
  PrinterRecords records = LoadPrinterRecords();
  // The right is given back before the checks, so the failed lookup below shows that nothing was
  // stored, not that access was refused.
  platform::set_registry_admin(true);
  auto listed = byName(records);
  EXPECT_STREQ(listed["Lumo A"].pszId, "ID not set yet - Lumo A");
  char stored[256];
  EXPECT_FALSE(GetPrinterOrvantaID("Lumo A", stored, sizeof stored));
}

TEST_F(EnumSpooler, BufferOneByteShortGivesTheExactSize) {
  addPrinter("Lumo A", "Lumo-80 Serie");
  addPrinter("Lumo Halle 2", "Mirex-x");
  addPrinter("Other", "Generic");
  // A listed printer needs its record, 256 bytes, three terminators and the lengths of its name,
  // port ("TEST1", 5) and driver. Here that is 2 * (record + 259) + (6 + 5 + 13) + (12 + 5 + 7),
  // or two records plus 566 bytes. "Other" is not listed and adds nothing.
  const DWORD expected = static_cast<DWORD>(2 * (sizeof(LumoPrinterRecord) + 256 + 3) +
                                            (std::strlen("Lumo A") + 5 + std::strlen("Lumo-80 Serie")) +
                                            (std::strlen("Lumo Halle 2") + 5 + std::strlen("Mirex-x")));
  // Count starts at 7 so that the failing call can be seen to set it to 0.
  DWORD needed = 0, count = 7;
  EXPECT_FALSE(EnumLumoPrinters(nullptr, 0, &needed, &count));
  EXPECT_EQ(needed, expected);
  EXPECT_EQ(count, 0u);
  // Elements of max_align_t keep the records aligned; the extra one makes up for the division
  // rounding down.
  std::vector<std::max_align_t> buf(expected / sizeof(std::max_align_t) + 1);
  EXPECT_FALSE(EnumLumoPrinters(buf.data(), expected - 1, &needed, &count));
  EXPECT_EQ(needed, expected);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(EnumLumoPrinters(buf.data(), expected, &needed, &count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(needed, 0u);
}

TEST_F(EnumSpooler, ManyPrintersNeedASecondBuffer) {
  for (int i = 0; i < 16; ++i) addPrinter("Lumo Linie " + std::to_string(i), "Lumo-160");
  PrinterRecords records = LoadPrinterRecords();
  ASSERT_EQ(records.count, 16u);
  for (DWORD i = 0; i < records.count; ++i) EXPECT_EQ(records.records()[i].bSelectable, 1u);
}

TEST_F(EnumSpooler, ResolutionAndPrintableWidth) {
  // Resolution is in dpi and width in tenths of a millimetre. Records hold dots per centimetre:
  // 203 / 2.54 rounds to 80, and 80 * 1040 / 100 = 832 dots for 104 mm.
  addDriver("Lumo-80 203", 203, 1040);
  addDriver("Lumo-160 300", 300, 1680);
  struct Case {
    const char* printer;
    const char* driver;
    int settingsDpi;  // 0: the printer has no settings
    LONG resolution;
    DWORD width;
  } cases[] = {
      {"from the driver", "Lumo-80 203", 0, 80, 832},
      {"from the settings", "Lumo-160 300", 300, 118, 118 * 1680 / 100},
      {"305 dpi settings", "Lumo-160 300", 305, 120, 120 * 1680 / 100},
      {"driver unknown", "Lumo-80 none", 0, 0, 0},
      // The driver cannot tell its largest paper: no width rather than 65535.
      {"extent unknown", "Lumo-80 none", 203, 80, 0},
  };
  for (const Case& c : cases) addPrinter(c.printer, c.driver, c.settingsDpi);
  PrinterRecords records = LoadPrinterRecords();
  auto listed = byName(records);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    EXPECT_EQ(listed[c.printer].nResolution, c.resolution);
    EXPECT_EQ(listed[c.printer].nPrintableWidth, c.width);
  }
  // This function answers in dpi from the printer's own settings, unlike the record's 120 dots per
  // centimetre. It does not fall back to the driver, hence -1 for a printer whose record does have
  // a resolution.
  EXPECT_EQ(GetPrinterResolution("305 dpi settings"), 305);
  EXPECT_EQ(GetPrinterResolution("from the driver"), -1);
  EXPECT_EQ(GetPrinterResolution("nobody"), -1);
}

TEST_F(EnumSpooler, NoPrintersOfTheSystem) {
  DWORD needed = 0, count = 0;
  alignas(8) BYTE buf[64];
  EXPECT_FALSE(EnumLumoPrinters(buf, sizeof buf, &needed, &count));  // the spooler lists nothing
  EXPECT_EQ(needed, 0u);
  addPrinter("Other", "Generic");
  // Printers exist but none is a listed model: that is a success with no records, unlike the empty
  // spooler above.
  EXPECT_TRUE(EnumLumoPrinters(buf, sizeof buf, &needed, &count));
  EXPECT_EQ(count, 0u);
}

}  // namespace
