// Both dialogs in real windows on a private X server, for a TCP/IP and a serial
// port: what the widgets show, and captures kept as build artifacts.
#include <gtest/gtest.h>


#include "dialogs/choose_name_dlg.h"
#include "langtexts/language_files.h"
#include "dialogs/resources.h"
#include "dialogs/setwright_dlg.h"
#include "ini/lumo_drv_ini_mgr.h"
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

// The suite's back end answers OK to every box and keeps its text.
struct BoxRecorder : platform::ui::WindowUi {
  using WindowUi::WindowUi;
  // Answers without opening a window, since a real box would wait for a click that no test makes.
  int message_box(Dialog*, const std::string& text, const std::string&, UINT) override {
    boxes.push_back(text);
    return platform::IDOK;
  }
  std::vector<std::string> boxes;
};

class SetwrightWindowTest : public uitest::WindowSuite {
 protected:
  // The back end is opened once for the whole suite, so the tests share it and each one has to
  // destroy its dialogs.
  static void SetUpTestSuite() { open_ui<BoxRecorder>(*set_); }
  void SetUp() override {
    WindowSuite::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function. Without this
    // check the lines below would run without a usable window system.
    if (IsSkipped() || HasFatalFailure()) return;
    // The shipped language files, where the installer puts them; English unless
    // a test asks for another language.
    ASSERT_TRUE(langtexts::install_language_files(ORVANTA_LANGUAGE_FILES));
    // The locale decides the language, and ResetLanguageTexts below drops the texts already
    // loaded. Both are needed for a switch: with the locale alone, the old table would stay in
    // use.
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    platform::create_directories("C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\config");
    ResetLanguageTexts();
    ResetCommonAppDataDir();
    platform::OsVersion xp;
    xp.major = 5;
    xp.minor = 1;
    platform::set_os_version(xp);
  }
  void TearDown() override {
    unsetenv("LC_ALL");
    ResetLanguageTexts();
    platform::set_os_version(std::nullopt);
    // There may be no back end when the suite was skipped. Otherwise pending window events are
    // worked off before the next test begins.
    if (ui_) settle();
  }
  static void Capture(Dialog& d, const std::string& name) { capture(d, SETWRIGHT_ARTIFACT_DIR, name); }
  // Shows the port dialog as for a new printer port LUMO1.
  void ShowNewLumoPort(CSetwrightDlg& port) {
    // The members are set before create(), which builds the window from them.
    port.m_portName = "LUMO1";
    port.m_windowTitle = Text(TXT_TITLE) + " LUMO1";
    port.m_deviceType = DEVICE_TYPE_LUMO;
    port.m_newPort = true;
    // An ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
    // well.
    ASSERT_TRUE(port.create());
    ui_->show(port);
    settle();
  }
  // Checks the state of the real widget, which shown() reports, and not the dialog's own idea of
  // it. The control id is added to each message because one test makes several such calls.
  void Expect(Dialog& d, int id, bool enabled, bool visible) {
    auto s = ui_->shown(d, id);
    ASSERT_TRUE(s.has_value()) << id;
    EXPECT_EQ(s->enabled, enabled) << id;
    EXPECT_EQ(s->visible, visible) << id;
  }

  platform::TestRoot root_;
  CLumoSecurityMgr security_;
  // Made once and never deleted, so the templates outlive the back end that was opened with them.
  static inline platform::ui::TemplateSet* set_ = new platform::ui::TemplateSet(Templates());
};

TEST_F(SetwrightWindowTest, PortNameDialog) {
  // Set up before the dialog exists, so that warnings from building it are caught too.
  uitest::StderrCapture errors;
  CLumoDrvChooseNameDlg d(*ui_);
  ASSERT_TRUE(d.create());
  ui_->show(d);
  settle();
  // The fresh root has no ports yet, so the first number is suggested.
  EXPECT_EQ(ui_->shown(d, IDC_NAME_EDIT)->text, "Lumo Port 1");
  EXPECT_EQ(ui_->shown(d, IDC_DEVICE_LIST)->text, "Lumo 80/160 printer");
  Capture(d, "name_dialog.png");
  // Comparing with an empty list, rather than testing for emptiness, prints the faults found when
  // the check fails.
  EXPECT_EQ(uitest::layout_faults(*ui_, d), std::vector<std::string>{});
  d.destroy();
  // Closing the window can bring warnings of its own, so its events are worked off before the
  // captured lines are read.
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
    // The two rows are opposites: with TCP/IP the address field is enabled and the port list is
    // not, with serial the other way round. Controls that do not apply are greyed, not hidden, so
    // visible is true for all of them.
    const bool tcp = row.iface == IDC_RADIO_TCPIP;
    Expect(d, IDC_IP_ADDRESS, tcp, true);
    Expect(d, IDC_COM_LIST, !tcp, true);
    Expect(d, IDC_PB_ADDRESS, false, true);
    Expect(d, IDC_BACK, true, true);
    // The default rate is shown in both rows, whichever interface is chosen.
    EXPECT_EQ(ui_->shown(d, IDC_BAUD_LIST)->text, "19200");
    EXPECT_EQ(ui_->shown(d, IDC_COM_LOG)->text, "Write communication log");
    Capture(d, row.file);
    EXPECT_EQ(uitest::layout_faults(*ui_, d), std::vector<std::string>{});
    // Another start for this port asks the window to the front.
    auto found = platform::ui::find_window(d.m_windowTitle);
    ASSERT_TRUE(found.has_value());
    ASSERT_TRUE(platform::ui::set_foreground_window(*found));
    // The request arrives through the window's event loop, so the test has to run that loop, for
    // at most ten seconds. The dialog is new in each row, so exactly one raise is expected.
    EXPECT_TRUE(ui_->run_until([&] { return d.m_raised == 1; }, 10000));
    d.destroy();
  }
  settle();
  EXPECT_EQ(errors.toolkit_lines(), std::vector<std::string>{});
}

// The lines of port `port`'s section in the device file.
std::string PortSection(const std::string& port) {
  std::string text;
  platform::read_whole_file(CLumoDrvIniMgr().GetConfigFilePath(kDeviceFile), &text);
  const size_t at = text.find("[" + port + "]\r\n");
  // A text that no section can hold, so a missing port is told apart from an empty section.
  if (at == std::string::npos) return "<missing>";
  // Skips the header: the name plus four characters for "[", "]", CR and LF. For "Halle 3" that is
  // 7 + 4 = 11. Without the header, the sections of two ports can be compared directly.
  const size_t from = at + port.size() + 4;
  // Ends before the next header; the + 2 keeps the CR LF of the last key. The last section of the
  // file runs to its end.
  return text.substr(from, text.find("\r\n[", from) == std::string::npos ? std::string::npos
                                                                           : text.find("\r\n[", from) + 2 - from);
}

// Up and Down pressed in the receive port step it and keep the focus there; OK
// saves the port as it saves one left alone, with just the receive port changed.
TEST_F(SetwrightWindowTest, ArrowKeysStepTheReceivePortAndOkSavesJustThat) {
  // Opens a new port's dialog, switches to TCP/IP, presses the given keys in the receive port and
  // saves with OK. It uses real mouse clicks and key presses, because the focus is part of what is
  // tested. The asserts return from the lambda only, hence the wrapped calls below.
  const auto save = [&](const std::string& port, const std::vector<int>& keys) {
    CSetwrightDlg d(*ui_, security_);
    d.m_portName = port;
    d.m_windowTitle = "Port settings " + port;
    d.m_deviceType = DEVICE_TYPE_MIREX;
    d.m_newPort = true;
    ASSERT_TRUE(d.create());
    ui_->show(d);
    settle();
    const auto click = [&](int id) {
      const auto at = ui_->screen_centre(d, id);
      ASSERT_TRUE(at.has_value()) << id;
      ASSERT_TRUE(ui_->click_at(at->first, at->second));
    };
    ASSERT_NO_FATAL_FAILURE(click(IDC_RADIO_TCPIP));
    // The field is enabled by the choice of TCP/IP. Clicking it before that has taken effect would
    // not give it the focus.
    ASSERT_TRUE(ui_->run_until([&] { return d.check(IDC_RADIO_TCPIP) == 1 && ui_->shown(d, IDC_RECV_PORT)->enabled; },
                               10000));
    // The starting value is read from the dialog, so the test does not depend on a particular
    // default.
    const std::string start = d.text(IDC_RECV_PORT);
    ASSERT_NO_FATAL_FAILURE(click(IDC_RECV_PORT));
    ASSERT_TRUE(ui_->run_until([&] { return d.focus() == IDC_RECV_PORT; }, 10000)) << d.focus();
    int steps = 0;
    for (int key : keys) {
      ASSERT_TRUE(ui_->press_key(key));
      // 0x26 is the Up key and adds one; the other key used, 0x28, is Down and takes one off.
      steps += key == 0x26 ? 1 : -1;
    }
    if (!keys.empty()) {
      const std::string want = std::to_string(std::stoi(start) + steps);
      ASSERT_TRUE(ui_->run_until([&] { return d.text(IDC_RECV_PORT) == want; }, 10000)) << d.text(IDC_RECV_PORT);
      // With Up, Up, Down the wanted value start + 1 is already reached after the first key. The
      // remaining events are worked off and the value is checked again, so that a passing match
      // does not count.
      settle();
      EXPECT_EQ(d.text(IDC_RECV_PORT), want);
      EXPECT_EQ(d.focus(), IDC_RECV_PORT);
      // Arrow keys also move between radio buttons, so the chosen interface must still be the
      // same.
      EXPECT_EQ(d.check(IDC_RADIO_TCPIP), 1);
    }
    ASSERT_NO_FATAL_FAILURE(click(platform::ui::IDOK_BUTTON));
    ASSERT_TRUE(ui_->run_until([&] { return d.ended(); }, 10000));
    d.destroy();
  };
  // The first port is saved without a key press and serves as the pattern for the second.
  ASSERT_NO_FATAL_FAILURE(save("Halle 3", {}));
  ASSERT_NO_FATAL_FAILURE(save("Halle 4", {0x26, 0x26, 0x28}));
  std::string untouched = PortSection("Halle 3");
  const size_t port = untouched.find("empfPort=");
  ASSERT_NE(port, std::string::npos) << untouched;
  const size_t end = untouched.find("\r\n", port);
  // 9 is the length of "empfPort=", so only the digits up to the line end are converted.
  const int start = std::stoi(untouched.substr(port + 9, end - port - 9));
  // The expected section is the untouched one with this single line changed: two steps up and one
  // down make + 1, for example 10045 to 10046. A difference in another key fails the comparison.
  untouched.replace(port, end - port, "empfPort=" + std::to_string(start + 1));
  EXPECT_EQ(PortSection("Halle 4"), untouched);
}

// Both dialogs, the port dialog with each interface, in each of the five
// languages: no two controls overlap, every text fits, the window fits the
// screen, the toolkit warns about nothing.
TEST_F(SetwrightWindowTest, BothDialogsAreReadableInEveryLanguage) {
  for (const char* language : {"de_DE", "en_GB", "fr_FR", "es_ES", "it_IT"}) {
    SCOPED_TRACE(language);
    setenv("LC_ALL", (std::string(language) + ".UTF-8").c_str(), 1);
    ResetLanguageTexts();
    // One capture for each language, so a warning is reported under the language that caused it.
    uitest::StderrCapture errors;
    CLumoDrvChooseNameDlg name(*ui_);
    ASSERT_TRUE(name.create());
    ui_->show(name);
    settle();
    EXPECT_EQ(uitest::layout_faults(*ui_, name), std::vector<std::string>{});
    name.destroy();
    // Each interface gets a new dialog, so nothing left from the previous choice affects the
    // layout.
    for (int iface : {IDC_RADIO_SERIAL, IDC_RADIO_TCPIP}) {
      SCOPED_TRACE(iface);
      CSetwrightDlg port(*ui_, security_);
      ASSERT_NO_FATAL_FAILURE(ShowNewLumoPort(port));
      ASSERT_TRUE(port.input_click(iface));
      settle();
      EXPECT_EQ(uitest::layout_faults(*ui_, port), std::vector<std::string>{});
      port.destroy();
    }
    settle();
    EXPECT_EQ(errors.toolkit_lines(), std::vector<std::string>{});
  }
}

// Every control of both dialogs shows a text of the shipped files, in German and
// in English; the captures are the dialogs' screens in each language.
TEST_F(SetwrightWindowTest, BothDialogsShowTheShippedTextsInGermanAndEnglish) {
  const struct {
    const char* locale;
    const char* suffix;
    const char* comLog;
  } languages[] = {{"de_DE.UTF-8", "de", "Kommunikationsprotokoll schreiben"},
                   {"en_GB.UTF-8", "en", "Write communication log"}};
  // A text missing from the language file shows up as the kTextNotFound marker, so it is searched
  // for in the caption and in each control. The ids come from the dialog itself, so a control
  // added later is checked without a change here.
  const auto expectTexts = [&](Dialog& d) {
    EXPECT_EQ(d.caption().find(kTextNotFound), std::string::npos);
    for (int id : d.control_ids()) {
      auto s = ui_->shown(d, id);
      ASSERT_TRUE(s.has_value()) << id;
      EXPECT_EQ(s->text.find(kTextNotFound), std::string::npos) << id;
    }
  };
  for (const auto& language : languages) {
    SCOPED_TRACE(language.locale);
    setenv("LC_ALL", language.locale, 1);
    ResetLanguageTexts();
    CLumoDrvChooseNameDlg name(*ui_);
    ASSERT_TRUE(name.create());
    ui_->show(name);
    settle();
    expectTexts(name);
    Capture(name, std::string("name_dialog_") + language.suffix + ".png");
    name.destroy();

    CSetwrightDlg port(*ui_, security_);
    ASSERT_NO_FATAL_FAILURE(ShowNewLumoPort(port));
    // The marker search would also pass if the language had not changed at all. An exact text for
    // each language shows that the switch worked.
    EXPECT_EQ(ui_->shown(port, IDC_COM_LOG)->text, language.comLog);
    expectTexts(port);
    Capture(port, std::string("port_dialog_") + language.suffix + ".png");
    port.destroy();
  }
}

}  // namespace
