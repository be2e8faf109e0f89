// A whole installation by the installer's own command lines on a fresh machine
// root, as the set-up scripts run it: the port monitor, the Lumo driver from the
// files the scripts put into the driver directory, a printer on the Lumo
// printer's port, a label form, and the printer list that gives the printer its
// identity. A label image printed with spoolctl then reaches the simulated
// printer; the uninstallation leaves the spooler as it was before.
#include <cstdlib>
#include <filesystem>

#include "platform/winspool_drivers.h"
#include "print_chain_fixture.h"

namespace e2e {
namespace {

constexpr const char* kDriverDirectory = "C:\\Windows\\System32\\spool\\drivers\\w32x86";

class Installation : public PrintChain {
 protected:
  // The spooler's lists as spoolctl shows them, and the installed drivers.
  std::string SpoolerState() {
    std::string state;
    for (const char* what : {"monitor", "port", "printer", "form"}) {
      const auto listed = Ctl({what, "list"});
      state += std::string(what) + ":\n" + listed.out;
    }
    DWORD needed = 0, count = 0;
    std::vector<BYTE> buf(4096);
    platform::EnumPrinterDriversW(nullptr, nullptr, 1, buf.data(), 4096, &needed, &count);
    state += "drivers: " + std::to_string(count) + "\n";
    return state;
  }

  int Deploy(const std::vector<std::string>& words) {
    const auto r = Run("deploytool", words);
    EXPECT_EQ(r.err, "") << "no box is shown";
    return r.exit;
  }

  std::string Trace() {
    std::string text;
    platform::read_whole_file(trace_, &text);
    return text;
  }

  // What the set-up scripts copy before they call the installer.
  static void CopyDriverFiles() {
    platform::create_directories(kDriverDirectory);
    for (const char* file : {"unidrv-render", "lumo.desc", "libdotforge.so"}) {
      std::filesystem::copy_file(platform::to_native_path(std::string("C:\\Windows\\System32\\") + file),
                                 platform::to_native_path(std::string(kDriverDirectory) + "\\" + file),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(platform::write_file_atomic(std::string(kDriverDirectory) + "\\lumo.hlp", "Lumo printer driver\r\n"));
  }

  // The installer leaves the new printer on A5; the label size is chosen
  // afterwards (in the control-panel applet): the label form becomes the
  // printer's default.
  static void ChooseLabelForm(const std::u16string& form) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(platform::OpenPrinterW(u"Lumo 80", &h, &all));
    std::vector<BYTE> buf(16384);
    DWORD needed = 0;
    ASSERT_TRUE(platform::GetPrinterW(h, 2, buf.data(), static_cast<DWORD>(buf.size()), &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    ASSERT_NE(info->pDevMode, nullptr);
    EXPECT_EQ(std::u16string(info->pDevMode->dmFormName), u"A5");
    std::fill(std::begin(info->pDevMode->dmFormName), std::end(info->pDevMode->dmFormName), u'\0');
    form.copy(info->pDevMode->dmFormName, form.size());
    info->pDevMode->dmPaperSize = DMPAPER_USER;
    info->pDevMode->dmFields |= DM_FORMNAME | DM_PAPERSIZE;
    ASSERT_TRUE(platform::SetPrinterW(h, 2, buf.data(), 0)) << platform::last_error();
    platform::ClosePrinter(h);
  }

  const std::string trace_ = root_.path() + "/deploytool.trace";
};

TEST_P(Installation, InstallPrintAndUninstall) {
  ::setenv("ORVANTA_DEBUG_OUTPUT", trace_.c_str(), 1);
  line_ = PrintLineOf(GetParam());
  InstallFiles();
  WriteSettings(20000);
  StartPrinter();
  RegisterLinkhost(root_.path());
  if (HasFatalFailure()) return;
  ASSERT_EQ(Run("spoold", {"-install"}).exit, 0);
  const std::string before = SpoolerState();
  CopyDriverFiles();
  if (HasFatalFailure()) return;

  ASSERT_EQ(Deploy({"-instmon", "libspoolgate.so", "ORVANTA LUMO-Port", "winxp"}), 0) << Trace();
  ASSERT_EQ(Deploy({"-chkdrv", "unidrv-render", "lumo.desc", "libdotforge.so", "lumo.hlp", "-instdrv", "winxp",
                    "Lumo-80", "unidrv-render", "lumo.desc", "unidrv-render", "lumo.hlp", "libdotforge.so"}),
            0)
      << Trace();
  ASSERT_EQ(Deploy({"-instprt", kPrinter, "Lumo-80", kPort}), 0) << Trace();
  ASSERT_EQ(Deploy({"-addform", "%NULL%", "Label 52x38", "52", "38"}), 0) << Trace();
  const std::string ini = root_.path() + "/printers.ini";
  ASSERT_EQ(Deploy({"-listprt", ini}), 0);
  std::string listed;
  platform::read_whole_file(ini, &listed);
  EXPECT_EQ(listed, "[Lumo 80]\r\nmodel = Lumo-80\r\nport = LUMOTEST\r\nPelk = -1\r\nlocal = 1\r\n");

  const auto printers = Ctl({"printer", "list"}).out;
  EXPECT_NE(printers.find("Lumo 80\tLUMOTEST\tLumo-80"), std::string::npos) << printers;
  ChooseLabelForm(u"Label 52x38");
  if (HasFatalFailure()) return;
  const platform::LabelBitmap image = TestLabel(408, 300);
  const DWORD job = Print(WriteImage(image));
  ASSERT_NE(job, 0u);
  EXPECT_EQ(Wait(job), "sent to printer\n") << Record();
  const auto picture = Picture(1);
  ASSERT_TRUE(picture.has_value()) << Record();
  EXPECT_EQ(picture->height, 304u) << "38 mm of 8 dots";
  EXPECT_EQ(ComparePicture(*picture, image, 0), "");

  ASSERT_EQ(Deploy({"-removeall", "Lumo-80", "ORVANTA LUMO-Port"}), 0) << Trace();
  // The installer has no option that removes a form: the scripts use spoolctl,
  // for theirs and for those the driver brought with the printer.
  for (const char* form : {"Label 52x38", "Orvanta Lumo-80/160 Maximum", "Orvanta Lumo-58 Maximum"})
    ASSERT_EQ(Ctl({"form", "delete", form}).exit, 0) << form;
  EXPECT_EQ(SpoolerState(), before) << Trace();
}

// "-adddev": the spooler hands the request to the monitor's port dialog in the
// installer's process, which runs the port tool (headless, from a script) to add
// the port; the new port is then one of the monitor's ports.
TEST_P(Installation, AddDeviceRunsThePortToolThroughTheMonitor) {
  // The port dialog's module is loaded into the installer; without its detach
  // export its cleanup would run after the installer's exit handlers.
  std::string module;
  ASSERT_TRUE(platform::read_whole_file(std::string(SPOOLGATE_MODULE), &module));
  if (module.find("DllProcessDetach") == std::string::npos) GTEST_SKIP() << "the monitor module has no DllProcessDetach export yet";
  line_ = PrintLineOf(GetParam());
  InstallFiles();
  WriteSettings(20000);
  if (HasFatalFailure()) return;
  std::filesystem::create_symlink(spooler_test::program_path("setwright"),
                                  platform::to_native_path("C:\\Windows\\System32\\Setwright"));
  const std::string script = root_.path() + "/setwright.script";
  ASSERT_TRUE(platform::write_file_atomic(script, "dialog 130\ntext 1015 Halle 1\nclick 1\ndialog 102\nselect 1006 2\nclick 1\n"));
  ::setenv("ORVANTA_UI_SCRIPT", script.c_str(), 1);
  ASSERT_EQ(Run("spoold", {"-install"}).exit, 0);
  ASSERT_EQ(Deploy({"-instmon", "libspoolgate.so", "ORVANTA LUMO-Port", "winxp"}), 0);
  EXPECT_EQ(Deploy({"-adddev", "ORVANTA LUMO-Port"}), 0) << Trace();
  ::unsetenv("ORVANTA_UI_SCRIPT");
  const auto ports = Ctl({"port", "list"}).out;
  EXPECT_NE(ports.find("Halle 1\tORVANTA LUMO-Port"), std::string::npos) << ports;
  EXPECT_NE(ports.find("LUMOTEST\tORVANTA LUMO-Port"), std::string::npos) << ports;
}

INSTANTIATE_TEST_SUITE_P(Lines, Installation, ::testing::Values("serial"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace e2e
