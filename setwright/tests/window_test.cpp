// Both dialogs in real windows on a private X server, for a TCP/IP and a serial
// port: what the widgets show, and captures kept as build artifacts.
#include <gtest/gtest.h>


#include "dialogs/choose_name_dlg.h"
#include "dialogs/resources.h"
#include "dialogs/setwright_dlg.h"
#include "platform/files.h"
#include "platform/sysinfo.h"
#include "platform/test_root.h"
#include "platform/ui/window_titles.h"
#include "platform/ui/window_ui.h"
#include "trimpanel_shared/config_folders.h"
#include "trimpanel_shared/language_texts.h"
#include "uitest/layout_checks.h"
#include "uitest/window_suite.h"

using namespace setwright;
using platform::ui::Dialog;

namespace {

// An English language file with the texts both dialogs show.
const char* kTexts =
    "2;150=Port settings\r\n2;151=Serial line\r\n2;152=Port:\r\n2;153=Baud rate:\r\n2;154=TCP/IP\r\n"
    "2;155=IP address:\r\n2;156=Profibus\r\n2;157=Address:\r\n2;162=New port\r\n2;163=Port name:\r\n"
    "2;164=Next >\r\n2;169=OK\r\n2;170=Cancel\r\n2;173=< Back\r\n2;179=Card:\r\n2;180=Lumo 80/160 printer\r\n"
    "2;181=Lumo 58 printer\r\n2;182=Device:\r\n2;186=USB\r\n2;187=Address:\r\n2;188=Keep a communication log\r\n"
    "2;205=Receive port:\r\n2;206=Find the device anew\r\n2;229=Mirex labelling machine\r\n";

class SetwrightWindowTest : public uitest::WindowSuite {
 protected:
  static void SetUpTestSuite() { open_ui(*set_); }
  void SetUp() override {
    WindowSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string folder = "C:\\Program Files\\Orvanta\\Lumo\\languages";
    platform::create_directories(folder);
    for (const char* file : {"DEU_276", "ESP_724", "FRA_250", "ITA_380", "GBR_826"})
      ASSERT_TRUE(platform::write_file_atomic(folder + "\\language_" + file + ".txt", kTexts));
    platform::create_directories("C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\config");
    ResetLanguageTexts();
    ResetCommonAppDataDir();
    platform::OsVersion xp;
    xp.major = 5;
    xp.minor = 1;
    platform::set_os_version(xp);
  }
  void TearDown() override {
    platform::set_os_version(std::nullopt);
    if (ui_) settle();
  }
  static void Capture(Dialog& d, const std::string& name) { capture(d, SETWRIGHT_ARTIFACT_DIR, name); }
  void Expect(Dialog& d, int id, bool enabled, bool visible) {
    auto s = ui_->shown(d, id);
    ASSERT_TRUE(s.has_value()) << id;
    EXPECT_EQ(s->enabled, enabled) << id;
    EXPECT_EQ(s->visible, visible) << id;
  }

  platform::TestRoot root_;
  CLumoSecurityMgr security_;
  static inline platform::ui::TemplateSet* set_ = new platform::ui::TemplateSet(Templates());
};

TEST_F(SetwrightWindowTest, PortNameDialog) {
  uitest::StderrCapture errors;
  CLumoDrvChooseNameDlg d(*ui_);
  ASSERT_TRUE(d.create());
  ui_->show(d);
  settle();
  EXPECT_EQ(ui_->shown(d, IDC_NAME_EDIT)->text, "Lumo Port 1");
  EXPECT_EQ(ui_->shown(d, IDC_DEVICE_LIST)->text, "Lumo 80/160 printer");
  Capture(d, "name_dialog.png");
  EXPECT_EQ(uitest::layout_faults(*ui_, d), std::vector<std::string>{});
  d.destroy();
  settle();
  EXPECT_EQ(errors.toolkit_lines(), std::vector<std::string>{});
}

TEST_F(SetwrightWindowTest, PortDialogForTcpIpAndSerial) {
  struct Row {
    const char* port;
    int iface;
    const char* file;
  } rows[] = {{"Halle 1", IDC_RADIO_TCPIP, "port_dialog_tcpip.png"},
              {"Halle 2", IDC_RADIO_SERIAL, "port_dialog_serial.png"}};
  uitest::StderrCapture errors;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.port);
    CSetwrightDlg d(*ui_, security_);
    d.m_portName = row.port;
    d.m_windowTitle = std::string("Port settings ") + row.port;
    d.m_deviceType = DEVICE_TYPE_LUMO;
    d.m_newPort = true;
    ASSERT_TRUE(d.create());
    ui_->show(d);
    settle();
    ASSERT_TRUE(d.input_click(row.iface));
    if (row.iface == IDC_RADIO_TCPIP) d.input_text(IDC_IP_ADDRESS, "192.168.10.20");
    settle();
    const bool tcp = row.iface == IDC_RADIO_TCPIP;
    Expect(d, IDC_IP_ADDRESS, tcp, true);
    Expect(d, IDC_COM_LIST, !tcp, true);
    Expect(d, IDC_PB_ADDRESS, false, true);
    Expect(d, IDC_BACK, true, true);
    EXPECT_EQ(ui_->shown(d, IDC_BAUD_LIST)->text, "19200");
    EXPECT_EQ(ui_->shown(d, IDC_COM_LOG)->text, "Keep a communication log");
    Capture(d, row.file);
    EXPECT_EQ(uitest::layout_faults(*ui_, d), std::vector<std::string>{});
    // Another start for this port asks the window to the front.
    auto found = platform::ui::find_window(d.m_windowTitle);
    ASSERT_TRUE(found.has_value());
    ASSERT_TRUE(platform::ui::set_foreground_window(*found));
    EXPECT_TRUE(ui_->run_until([&] { return d.m_raised == 1; }, 10000));
    d.destroy();
  }
  settle();
  EXPECT_EQ(errors.toolkit_lines(), std::vector<std::string>{});
}

}  // namespace
