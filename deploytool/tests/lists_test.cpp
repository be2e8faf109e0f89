// The installer's lists and reports: the ini files for set-up scripts, byte for
// byte, and the printer identity value.
#include <unistd.h>

#include <thread>

#include "deploy_fixture.h"
#include "lists/list_workers.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace deploytool_test {
namespace {

using Lists = DeployFixture;

// Runs the listing options and reads back the files they write: the next free oem inf name, the
// driver directory, the forms of one or all printers, and the Lumo printers. FormLists and
// PrinterLists add the monitor, printers and forms that their cases list. Listing printers also
// changes them, since a listed printer without an OrvantaID value is given one; the clock
// functions in the context are replaced so that the value can be computed. Form rounding, the
// making of the identity and the enumeration buffer are tested by direct calls.
TEST_F(Lists, FindMaxInf) {
  struct Case {
    std::vector<std::string> files;
    const char* environment;
    const char* expected;  // null: no file
  };
  // The highest number wins, compared as a number and in any case: OEM12.INF leads to 13, though
  // oem7.inf sorts after it as text.
  const std::vector<std::string> oems = {"oem0.inf", "oem1.inf", "oem2.inf", "oem3.inf", "oem4.inf",
                                         "oem5.inf", "oem6.inf", "oem7.inf", "OEM12.INF", "oemx.inf"};
  // An empty folder starts at 0, while oemx.inf, which has no number, counts like oem0.inf and
  // leads to 1. win9x gets no aux line. The environment word is matched with its case, so WinXP
  // writes no file, yet the run ends with 0.
  const Case cases[] = {
      {oems, "winxp", "[files]\r\nfile=oem13.inf\r\naux=oem13.pnf\r\n"},
      {oems, "win9x", "[files]\r\nfile=oem13.inf\r\n"},
      {{}, "winxp", "[files]\r\nfile=oem0.inf\r\naux=oem0.pnf\r\n"},
      {{"oemx.inf"}, "x64", "[files]\r\nfile=oem1.inf\r\naux=oem1.pnf\r\n"},
      {oems, "WinXP", nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = "C:\\Windows\\inf" + std::to_string(n);
    // Emptied for each case, so that the files of the case before do not raise the number.
    std::filesystem::remove_all(platform::to_native_path("C:\\Windows\\inf"));
    platform::create_directories("C:\\Windows\\inf");
    for (const auto& f : c.files) spooler_test::write_file(platform::to_native_path("C:\\Windows\\inf") + "/" + f, "x");
    // A file name of its own for each case; otherwise the case that expects no file would find an
    // earlier one.
    const std::string ini = "C:\\out\\max" + std::to_string(n++) + ".ini";
    platform::create_directories("C:\\out");
    EXPECT_EQ(Run(std::string("-findmaxinf ") + c.environment + " " + ini), 0);
    if (c.expected) {
      EXPECT_EQ(ReadFile(ini), c.expected) << c.environment;
    } else {
      EXPECT_FALSE(platform::file_exists(ini));
    }
  }
}

TEST_F(Lists, DriverPathFile) {
  platform::create_directories("C:\\out");
  EXPECT_EQ(Run("-drvpath C:\\out\\drv.ini"), 0);
  EXPECT_EQ(ReadFile("C:\\out\\drv.ini"), "[driver path]\r\npath=C:\\Windows\\System32\\spool\\drivers\\w32x86\r\n");
  // A file that cannot be opened is only traced; the exit code stays 0.
  EXPECT_EQ(Run("-drvpath C:\\nofolder\\drv.ini"), 0);
  EXPECT_NE(Trace().find("Error in file.open()"), std::string::npos);
}

TEST(FormMillimetres, RoundsUp) {
  // Sizes are in thousandths of a millimetre and a part counts as a whole one: 100001 gives 101.
  // The result is at least 1, even for 0.
  const std::pair<long, long> cases[] = {{100000, 100}, {100001, 101}, {0, 1}, {1, 1}, {148000, 148}};
  for (auto [size, mm] : cases) EXPECT_EQ(deploytool::FormMillimetres(size), mm) << size;
}

class FormLists : public Lists {
 protected:
  void SetUp() override {
    Lists::SetUp();
    // The monitor comes first because the printers are put on its port TEST1.
    ASSERT_TRUE(spooler_test::add_monitor(u"Test Monitor", u"testmon.so"));
    ASSERT_TRUE(spooler_test::add_printer(u"P", u"TEST1"));
    ASSERT_TRUE(spooler_test::add_printer(u"Q", u"TEST1"));
    // %NULL% adds the forms to the server and not to a named printer. L is small enough, 20 by 10,
    // to be reported as out of range.
    ASSERT_EQ(Run("-addform %NULL% L 20 10 %NULL% R 100.001 150"), 0);
    // The cases use a bare file name or none at all, so their files go to the current directory,
    // which is moved to the root's drive C. This holds for the whole process.
    ASSERT_EQ(::chdir(platform::to_native_path("C:\\").c_str()), 0);
  }
};

TEST_F(FormLists, OnePrinterBlocks) {
  // The spooler keeps added forms as user forms; "100.001" reads as 100 mm.
  EXPECT_EQ(Run("-listform P p.ini"), 0);
  const std::string text = ReadFile("C:\\p.ini");
  const std::string separator = ";" + std::string(70, '-') + "\r\n";
  EXPECT_EQ(text.rfind(separator + "; P\r\n" + separator + "; form #1\r\n[", 0), 0u) << text;
  EXPECT_NE(text.find("[A5]\r\nwidth = 148\r\nheight = 210\r\ntype = builtin\r\n\r\n"), std::string::npos) << text;
  // A form out of range is still listed, with a remark behind each size.
  EXPECT_NE(text.find("[L]\r\nwidth = 20 (out of range!)\r\nheight = 10 (out of range!)\r\ntype = user\r\n\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[R]\r\nwidth = 100\r\nheight = 150\r\ntype = user\r\n\r\n"), std::string::npos) << text;
  EXPECT_NE(Trace().find("number of Forms:\n"), std::string::npos);
}

TEST_F(FormLists, AllPrintersIntoOneFileAndTheDefaultName) {
  EXPECT_EQ(Run("-listform *"), 0);
  const std::string text = ReadFile("C:\\forms.ini");
  const std::string separator = ";" + std::string(70, '-') + "\r\n";
  EXPECT_EQ(text.rfind(separator + "; P\r\n", 0), 0u);
  // Four line ends in a row: that of the last type line, the empty line that closes a form block,
  // and two more before the next printer's head.
  EXPECT_NE(text.find("\r\n\r\n\r\n\r\n" + separator + "; Q\r\n" + separator), std::string::npos);
  // An unknown printer is a failure, unlike a file that cannot be opened by -drvpath.
  EXPECT_EQ(Run("-listform nosuch x.ini"), 2);
}

TEST(OrvantaID, MadeFromTimeNameAndMilliseconds) {
  // The seconds fill the upper 32 bits. Below them come the low 22 bits of the name's first four
  // bytes, read as a little-endian number ("Lumo" is 0x6F6D754C and leaves 0x2D754C), and then the
  // low 10 bits of the milliseconds, 1500 - 1024 = 476.
  EXPECT_EQ(deploytool::MakeOrvantaID("Lumo Printer", 1325400064, 1500), 5692549932046954972);
  // A name shorter than four bytes is padded with zeros.
  EXPECT_EQ(deploytool::MakeOrvantaID("P", 0, 1024 + 7), (std::int64_t{'P'} << 10) | 7);
}

class PrinterLists : public Lists {
 protected:
  void SetUp() override {
    Lists::SetUp();
    ASSERT_TRUE(spooler_test::add_monitor(u"Test Monitor", u"testmon.so"));
    // P and G have Lumo models and are listed; M is there to be left out.
    for (auto [name, driver] : {std::pair{"P", "Lumo-80 x"}, {"M", "Mirex-x"}, {"G", "Lumo-160"}})
      ASSERT_EQ(Run(std::string("-instprt ") + name + " \"" + driver + "\" TEST1"), 0);
    // G holds the applet's kind of identity value, which counts as present.
    HANDLE h = nullptr;
    // Writing printer data needs more than the default access, so full access is asked for;
    // Identity only reads and passes null.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(platform::OpenPrinterW(u"G", &h, &all));
    const std::u16string guid = u"{0D7A1A2B-0000-0000-0000-000000000001}";
    // The size is in bytes and includes the closing NUL, hence (length + 1) * 2.
    platform::SetPrinterDataW(h, u"OrvantaID", REG_SZ, reinterpret_cast<const BYTE*>(guid.c_str()),
                              static_cast<DWORD>((guid.size() + 1) * 2));
    platform::ClosePrinter(h);
    // Fixed clocks make the new identity predictable: the tests compute the same value with
    // MakeOrvantaID.
    ctx_.now_seconds = [] { return std::int64_t{1325400064}; };
    ctx_.ms_since_start = [] { return std::uint32_t{1500}; };
    platform::create_directories("C:\\out");
  }
  // Empty when the printer cannot be opened or has no value. The zeroed buffer keeps the text
  // terminated.
  static std::u16string Identity(const char16_t* printer) {
    HANDLE h = nullptr;
    if (!platform::OpenPrinterW(printer, &h, nullptr)) return u"";
    std::vector<BYTE> data(512);
    DWORD type = 0, needed = 0;
    std::u16string text;
    if (platform::GetPrinterDataW(h, u"OrvantaID", &type, data.data(), 512, &needed) == ERROR_SUCCESS)
      text = reinterpret_cast<const char16_t*>(data.data());
    platform::ClosePrinter(h);
    return text;
  }
};

TEST_F(PrinterLists, LumoPrintersWithoutTheServer) {
  EXPECT_EQ(Run("-listprt C:\\out\\prt.ini"), 0);
  const std::string text = ReadFile("C:\\out\\prt.ini");
  // Pelk is -1 because no server is registered in this test, so the port cannot be judged.
  EXPECT_NE(text.find("[P]\r\nmodel = Lumo-80 x\r\nport = TEST1\r\nPelk = -1\r\nlocal = 1\r\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("[G]\r\nmodel = Lumo-160\r\n"), std::string::npos);
  EXPECT_EQ(text.find("[M]"), std::string::npos);
  EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos) << "no empty lines between blocks";
  const std::u16string id = Identity(u"P");
  EXPECT_EQ(id, platform::cp1252_to_utf16(std::to_string(deploytool::MakeOrvantaID("P", 1325400064, 1500))));
  // The value already there is kept although it has another form; M, which is not listed, gets
  // none.
  EXPECT_EQ(Identity(u"G"), u"{0D7A1A2B-0000-0000-0000-000000000001}");
  EXPECT_EQ(Identity(u"M"), u"");
  // With a later clock a newly made identity would differ, so the equal value below shows that it
  // is made once and then kept.
  ctx_.now_seconds = [] { return std::int64_t{2000000000}; };
  EXPECT_EQ(Run("-listprt C:\\out\\prt.ini"), 0);
  EXPECT_EQ(Identity(u"P"), id);
}

TEST_F(PrinterLists, EnumerationMutexHeldElsewhereGivesAnEmptyFile) {
  std::atomic<bool> owned{false}, done{false};
  std::thread holder([&] {
    platform::NamedMutex m;
    // Created as already owned. The flag is set afterwards, so the installer cannot run before the
    // mutex is taken.
    m.create("ORVANTA_LUMOEnumPrinters", true);
    owned = true;
    while (!done) std::this_thread::yield();
    m.release();
  });
  while (!owned) std::this_thread::yield();
  // A short limit, so that the run gives up after 50 ms while the other thread still holds the
  // mutex.
  ctx_.enumeration_wait_ms = 50;
  // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been joined,
  // which ends the process.
  EXPECT_EQ(Run("-listprt C:\\out\\prt.ini"), 0);
  done = true;
  holder.join();
  EXPECT_EQ(ReadFile("C:\\out\\prt.ini"), "");
  // Without the mutex no printer is touched, so P has no identity either.
  EXPECT_EQ(Identity(u"P"), u"");
}

TEST_F(PrinterLists, EnumerationBufferNegotiation) {
  std::size_t needed = 0, count = 0;
  EXPECT_FALSE(deploytool::EnumLumoPrinters(ctx_, nullptr, 0, &needed, &count));
  // Per printer the NUL-ended name, model and port: "P", "Lumo-80 x" and "TEST1" take 2 + 10 + 6
  // bytes, "G", "Lumo-160" and "TEST1" take 2 + 9 + 6.
  const std::size_t expected =
      2 * sizeof(deploytool::InstallPrinterRecord) + (2 + 10 + 6) + (2 + 9 + 6);  // P and G with their texts
  EXPECT_EQ(needed, expected);
  std::vector<std::max_align_t> buf(needed / sizeof(std::max_align_t) + 1);
  EXPECT_FALSE(deploytool::EnumLumoPrinters(ctx_, buf.data(), needed - 1, &needed, &count));
  ASSERT_TRUE(deploytool::EnumLumoPrinters(ctx_, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 2u);
  const auto* r = reinterpret_cast<const deploytool::InstallPrinterRecord*>(buf.data());
  const char* end = reinterpret_cast<const char*>(buf.data()) + needed;
  for (std::size_t i = 0; i < count; ++i) {
    // The texts lie in the same buffer behind the records; the port's closing NUL has to be inside
    // it as well.
    EXPECT_LT(r[i].port + std::strlen(r[i].port), end);
    EXPECT_EQ(r[i].local, 1);
  }
}

}  // namespace
}  // namespace deploytool_test
