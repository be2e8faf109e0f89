// The installer's spooler operations, each by its command line, against the
// spooler running in the test process: what each leaves in the spooler.
#include <algorithm>
#include <cstring>

#include "deploy_fixture.h"
#include "langtexts/language_files.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "spool/spooler_workers.h"

namespace deploytool_test {
namespace {

using SpoolWorkers = DeployFixture;

// Runs the spooler options and then asks the spooler, the registry and the files what is there,
// besides checking the exit code. Cases first set up what an option needs by direct calls or
// earlier runs: driver files before a driver, a monitor before a printer on its port. Forms and
// Find read the form list; Forms returns records whose names still lie in the caller's buffer, so
// that buffer has to outlive them. Retries are checked by the waits the fixture adds up, and the
// error text by its captured box.
std::vector<FORM_INFO_1W> Forms(HANDLE h, std::vector<BYTE>* buf) {
  DWORD needed = 0, count = 0;
  buf->assign(1 << 16, 0);
  EXPECT_TRUE(platform::EnumFormsW(h, 1, buf->data(), static_cast<DWORD>(buf->size()), &needed, &count));
  const auto* f = reinterpret_cast<const FORM_INFO_1W*>(buf->data());
  return std::vector<FORM_INFO_1W>(f, f + count);
}

// The result points into the vector passed in and is good only as long as that vector; null when
// no name is equal, case included.
const FORM_INFO_1W* Find(const std::vector<FORM_INFO_1W>& forms, const std::u16string& name) {
  for (const auto& f : forms)
    if (name == f.pName) return &f;
  return nullptr;
}

TEST_F(SpoolWorkers, AddFormOnTheServerAndOnAPrinter) {
  ASSERT_TRUE(spooler_test::add_monitor(u"Test Monitor", u"testmon.so"));
  ASSERT_TRUE(spooler_test::add_printer(u"P", u"TEST1"));
  // Two groups, one for the server and one for printer P. Numbers are read past leading blanks and
  // up to the first other character, so "10x" is 10 and " 5" is 5.
  EXPECT_EQ(Run("-addform %NULL% F 100 150 P G 10x \" 5\""), 0);
  HANDLE server = nullptr;
  ASSERT_TRUE(platform::OpenPrinterW(nullptr, &server, nullptr));
  std::vector<BYTE> buf;
  const auto forms = Forms(server, &buf);
  platform::ClosePrinter(server);
  const FORM_INFO_1W* f = Find(forms, u"F");
  ASSERT_NE(f, nullptr);
  // Millimetres become thousandths: 100 gives 100000. The imageable area is the whole sheet,
  // without margins.
  EXPECT_EQ(f->Size.cx, 100000);
  EXPECT_EQ(f->Size.cy, 150000);
  EXPECT_EQ(f->ImageableArea.left, 0);
  EXPECT_EQ(f->ImageableArea.top, 0);
  EXPECT_EQ(f->ImageableArea.right, 100000);
  EXPECT_EQ(f->ImageableArea.bottom, 150000);
  // G was added through printer P and is still found in the server's list.
  const FORM_INFO_1W* g = Find(forms, u"G");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Size.cx, 10000);
  EXPECT_EQ(g->Size.cy, 5000);
}

TEST_F(SpoolWorkers, AddFormRefusesSizesBeyondThirtyTwoBits) {
  // 99999999999 is beyond 32 bits even before it is turned into thousandths; the form is refused
  // and not stored with a cut size.
  EXPECT_EQ(Run("-addform %NULL% Huge 99999999999 10"), 2);
  EXPECT_EQ(Run("-addform NoSuchPrinter F 10 10"), 2);
}

TEST_F(SpoolWorkers, MonitorInstalledTwiceIsNoErrorAndBringsTheLanguageFiles) {
  EXPECT_EQ(Run("-instmon testmon.so \"ORVANTA LUMO-Port\" winxp"), 0);
  // The monitor is already there, which counts as success; the list below still has it once.
  EXPECT_EQ(Run("-instmon testmon.so \"ORVANTA LUMO-Port\" win7"), 0);
  EXPECT_EQ(Monitors(), std::vector<std::u16string>{u"ORVANTA LUMO-Port"});
  // Without InstallDir the readers take the folder under Program Files.
  for (const char* name : langtexts::kLanguageFileNames) {
    std::string shipped, installed;
    ASSERT_TRUE(platform::read_whole_file(std::string(ORVANTA_LANGUAGE_FILES) + "/" + name, &shipped));
    const std::string target = "C:\\Program Files\\Orvanta\\Lumo\\languages\\" + std::string(name);
    EXPECT_TRUE(platform::read_whole_file(target, &installed)) << name;
    // The installed language files have to equal the shipped ones byte for byte.
    EXPECT_EQ(installed, shipped) << name;
  }
  EXPECT_EQ(Run("-delmon \"ORVANTA LUMO-Port\" winxp"), 0);
  EXPECT_TRUE(Monitors().empty());
}

TEST_F(SpoolWorkers, DeleteMonitorRetriesThenReportsWithTheMonitorLine) {
  EXPECT_EQ(Run("-v -delmon Nothing winxp"), 2);
  // The delete is repeated with 11 waits of 500 ms before the failure is reported.
  EXPECT_EQ(slept_ms_, 11u * 500u);
  ASSERT_EQ(Boxes().size(), 1u);
  // The line behind the message names the monitor and the spooler's environment, not the word
  // winxp from the command line.
  EXPECT_TRUE(Boxes()[0].text.ends_with("\r\nNothing - Windows NT x86")) << Boxes()[0].text;
}

TEST_F(SpoolWorkers, InstallDriverRecordAndTrace) {
  for (const char* f : {"render", "lumo.desc", "ui.so", "help.txt", "plug.so", "extra.bin"}) PutDriverFile(f);
  // After the environment and model come the driver, data, config and help files; the words left
  // over, plug.so and extra.bin, form the list of dependent files.
  EXPECT_EQ(Run("-instdrv winxp Lumo-80 render lumo.desc ui.so help.txt plug.so extra.bin"), 0);
  const std::u16string key = std::u16string(platform::kPrinterDriversKey) + u"Lumo-80";
  const std::u16string dir = u"C:\\Windows\\System32\\spool\\drivers\\w32x86\\";
  // The command line gives bare names, while the spooler records them with the driver directory in
  // front.
  EXPECT_EQ(platform::reg_get_string(HKEY_LOCAL_MACHINE, key, platform::kRenderProgramValue), dir + u"render");
  EXPECT_EQ(platform::reg_get_string(HKEY_LOCAL_MACHINE, key, platform::kDriverDataFileValue), dir + u"lumo.desc");
  EXPECT_EQ(platform::reg_get_string(HKEY_LOCAL_MACHINE, key, platform::kDriverPluginFileValue), dir + u"plug.so");
  std::vector<BYTE> buf(8192);
  DWORD needed = 0, count = 0;
  ASSERT_TRUE(platform::EnumPrinterDriversW(nullptr, nullptr, 3, buf.data(), 8192, &needed, &count));
  ASSERT_EQ(count, 1u);
  const auto* d = reinterpret_cast<const DRIVER_INFO_3W*>(buf.data());
  EXPECT_EQ(d->cVersion, 3u);
  EXPECT_EQ(std::u16string(d->pEnvironment), u"Windows NT x86");
  EXPECT_EQ(std::u16string(d->pConfigFile), dir + u"ui.so");
  // The list has NULs inside, so its length is given: two directories plus 7 + 1 for plug.so, 9 +
  // 1 for extra.bin and 1 for the closing NUL, 19 in all.
  const std::u16string deps(d->pDependentFiles, dir.size() * 2 + 19);
  EXPECT_EQ(deps, dir + u"plug.so" + u'\0' + dir + u"extra.bin" + u'\0' + u'\0');
  // The L: entries are compared as text, numbers and order included.
  EXPECT_NE(Trace().find("entering installDriver()\nL: 559\nL: 561\nL: 563\nL: 565\nL: 567\nL: 569\nL: 571\nL: "
                         "573\nL: 575\nleaving installDriver()\n"),
            std::string::npos)
      << Trace();
}

TEST_F(SpoolWorkers, InstallDriverFailureCarriesTheModelLine) {
  for (const char* f : {"lumo.desc", "ui.so", "help.txt"}) PutDriverFile(f);
  // The data, config and help files exist, so the installer's own file check passes; norender is
  // missing, and the failure comes from the spooler with the model line in the box.
  EXPECT_EQ(Run("-v -instdrv winxp Lumo-80 norender lumo.desc ui.so help.txt"), 2);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_TRUE(Boxes()[0].text.ends_with("\r\nLumo-80 - Windows NT x86"));
}

TEST_F(SpoolWorkers, DriverInUseIsNotDeleted) {
  ASSERT_TRUE(spooler_test::add_monitor(u"Test Monitor", u"testmon.so"));
  ASSERT_TRUE(AddDriver(u"Used"));
  // The record takes non-const pointers, so the names are writable strings that live through the
  // call.
  std::u16string n = u"P", port = u"TEST1", drv = u"Used";
  PRINTER_INFO_2W info{};
  info.pPrinterName = n.data();
  info.pPortName = port.data();
  info.pDriverName = drv.data();
  HANDLE h = platform::AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_TRUE(h);
  platform::ClosePrinter(h);
  // A driver that a printer uses cannot be deleted. The attempts run out after the same 5500 ms
  // and the driver stays.
  EXPECT_EQ(Run("-deldrv Used"), 2);
  EXPECT_EQ(slept_ms_, 5500u);
  EXPECT_TRUE(HasDriver(u"Used"));
}

TEST_F(SpoolWorkers, InstallPrinterTakesWinprintRawAndA5) {
  ASSERT_TRUE(spooler_test::add_monitor(u"Test Monitor", u"testmon.so"));
  EXPECT_EQ(Run("-instprt \"Lumo 80\" Lumo-80 TEST1"), 0);
  HANDLE h = nullptr;
  std::u16string name = u"Lumo 80";
  ASSERT_TRUE(platform::OpenPrinterW(name.c_str(), &h, nullptr));
  std::vector<BYTE> buf(8192);
  DWORD needed = 0;
  ASSERT_TRUE(platform::GetPrinterW(h, 2, buf.data(), 8192, &needed));
  const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(std::u16string(p->pDriverName), u"Lumo-80");
  EXPECT_EQ(std::u16string(p->pPortName), u"TEST1");
  EXPECT_EQ(std::u16string(p->pPrintProcessor), u"winprint");
  EXPECT_EQ(std::u16string(p->pDatatype), u"RAW");
  ASSERT_NE(p->pDevMode, nullptr);
  // Paper size 11 is A5, in agreement with the form name.
  EXPECT_EQ(p->pDevMode->dmPaperSize, 11);
  EXPECT_EQ(std::u16string(p->pDevMode->dmFormName), u"A5");
  DWORD type = 0;
  BYTE data[64];
  // Installing a printer gives it no identity; the value is made when -listprt lists the printer.
  EXPECT_NE(platform::GetPrinterDataW(h, u"OrvantaID", &type, data, sizeof data, &needed), ERROR_SUCCESS);
  platform::ClosePrinter(h);
  const std::string trace = Trace();
  EXPECT_NE(trace.find("finding print processors\nfind datatypes\ncalling AddPrinter()\n"), std::string::npos);
}

TEST(ChooseNamedOrFirst, Table) {
  using V = std::vector<std::string>;
  // The result is an index: 1 when the wanted name stands second, 0 as the fallback when it is not
  // in the list, and -1 when there is nothing to choose from.
  EXPECT_EQ(deploytool::ChooseNamedOrFirst(V{"x", "winprint"}, "winprint"), 1);
  EXPECT_EQ(deploytool::ChooseNamedOrFirst(V{"a", "b"}, "winprint"), 0);
  EXPECT_EQ(deploytool::ChooseNamedOrFirst(V{"NT EMF 1.008", "RAW"}, "RAW"), 1);
  EXPECT_EQ(deploytool::ChooseNamedOrFirst(V{}, "RAW"), -1);
}

TEST_F(SpoolWorkers, RemoveMonitorsTakesTheOrvantaPrefixInAnyCase) {
  // "Orvant" is one letter short of the prefix and has to stay, as does the unrelated Local Port.
  for (const char16_t* m : {u"ORVANTA LUMO-Port", u"orvanta X", u"Orvant", u"Local Port"})
    ASSERT_TRUE(spooler_test::add_monitor(m, u"testmon.so"));
  EXPECT_EQ(Run("-removemon"), 0);
  auto left = Monitors();
  // Sorted so that the comparison does not depend on the order of the enumeration.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::u16string>{u"Local Port", u"Orvant"}));
  EXPECT_TRUE(Trace().ends_with("All deleted!\n"));
  // With nothing left to delete the option still succeeds.
  EXPECT_EQ(Run("-removemon"), 0);
}

TEST_F(SpoolWorkers, RemoveAllTakesPrintersDriverMonitorAndVersionValues) {
  ASSERT_TRUE(spooler_test::add_monitor(u"ORVANTA LUMO-Port", u"testmon.so"));
  ASSERT_TRUE(AddDriver(u"Lumo-80"));
  ASSERT_TRUE(AddDriver(u"Other"));
  // A and C use the driver to be removed and B another one. The first two have to go before the
  // driver, since the spooler refuses to delete a driver in use.
  ASSERT_EQ(Run("-instprt A Lumo-80 TEST1 B Other TEST1 C Lumo-80 TEST1"), 0);
  platform::RegKey key;
  ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver"), ERROR_SUCCESS);
  for (const char* v : {"MonitorVersion", "MonitorBuildDate", "MonitorBuildTime", "InstallDir"})
    key.set_string(v, "x");
  // The monitor is named in another case than it was added with and is still found.
  EXPECT_EQ(Run("-removeall Lumo-80 \"orvanta lumo-port\""), 0);
  EXPECT_EQ(Printers(), std::vector<std::u16string>{u"B"});
  EXPECT_FALSE(HasDriver(u"Lumo-80"));
  EXPECT_TRUE(HasDriver(u"Other"));
  // The monitor is removed although printer B, which was put on TEST1, remains.
  EXPECT_TRUE(Monitors().empty());
  std::string value;
  EXPECT_NE(key.get_string("MonitorVersion", &value), ERROR_SUCCESS);
  EXPECT_NE(key.get_string("MonitorBuildTime", &value), ERROR_SUCCESS);
  // The version values go, but the installation folder stays under the same key.
  EXPECT_EQ(key.get_string("InstallDir", &value), ERROR_SUCCESS);
  EXPECT_TRUE(Trace().ends_with("All deleted!\n"));
}

TEST_F(SpoolWorkers, CheckDriverFiles) {
  PutDriverFile("one", 1);
  PutDriverFile("empty", 0);
  // The file exists and holds a byte; with the 41 characters of the directory and its backslash
  // the path has 271, so its length alone makes it absent.
  PutDriverFile(std::string(230, 'n'), 1);
  struct Case {
    std::string file;
    bool present;
  };
  const Case cases[] = {{"", false}, {"one", true}, {"missing", false}, {"empty", false},
                        {std::string(230, 'n'), false}};  // the path exceeds its 260 bytes
  for (const Case& c : cases) EXPECT_EQ(deploytool::checkDriverFiles(c.file.c_str()), c.present) << c.file;
}

TEST_F(SpoolWorkers, InstallInfCopiesIntoTheInfFolderOnce) {
  spooler_test::write_file(platform::to_native_path("C:\\pkg\\lumo.inf"), "[Version]\r\n");
  spooler_test::write_file(platform::to_native_path("C:\\pkg\\other.inf"), "[Other]\r\n");
  // The second -instinf meets the first one still pending and ends the run with the usage box,
  // after the first file has been copied as oem0.inf.
  EXPECT_EQ(Run("-instinf C:\\pkg\\lumo.inf -instinf"), 1);
  EXPECT_EQ(ReadFile("C:\\Windows\\inf\\oem0.inf"), "[Version]\r\n");
  // lumo.inf is already in the folder and takes no new number, so other.inf becomes oem1.inf and
  // there is no oem2.inf.
  EXPECT_EQ(Run("-instinf C:\\pkg\\lumo.inf C:\\pkg\\other.inf"), 0);
  EXPECT_EQ(ReadFile("C:\\Windows\\inf\\oem1.inf"), "[Other]\r\n");
  EXPECT_FALSE(platform::file_exists("C:\\Windows\\inf\\oem2.inf"));
  // A package that does not exist is a failure and, with -v, brings the error box.
  EXPECT_EQ(Run("-v -instinf C:\\pkg\\none.inf"), 2);
  EXPECT_EQ(Boxes().back().caption, "LumoInstall - ERROR");
}

}  // namespace
}  // namespace deploytool_test
