// The main dialog in a real window on a private X server, in both device modes
// after a read has filled it: what the widgets show, every control where its
// template puts it, and captures kept as build artifacts; the language and help
// dialogs likewise.
#include <gtest/gtest.h>


#include "dialog_test_support.h"
#include "dialogs/help_dlg.h"
#include "dialogs/language_dlg.h"
#include "dialogs/pictures.h"
#include "platform/ui/window_ui.h"
#include "uitest/window_checks.h"
#include "uitest/layout_checks.h"
#include "uitest/window_suite.h"

namespace {

using namespace nsSerimate::res;
using platform::ui::Dialog;
using smtest::FakeProxyDevice;

constexpr platform::ui::Rgb kWhite{255, 255, 255};

class SerimateWindowTest : public uitest::WindowSuite {
 protected:
  static void SetUpTestSuite() { open_ui(Templates()); }
  void SetUp() override {
    WindowSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    platform::create_directories(smtest::kFolder);
    proxy_ = std::make_shared<FakeProxyDevice::State>();
  }

  std::unique_ptr<nsSerimate::CSerimateDlg> OpenMain() {
    auto factory = [this](int mode) {
      return mode == nsSerimate::kModeServer
                 ? std::make_unique<nsSerimate::CTavoDevice>(mode, std::make_unique<FakeProxyDevice>(proxy_),
                                                             smtest::ServerWithDevices({"Mirex 2", "Lumo 1"}))
                 : std::make_unique<nsSerimate::CTavoDevice>(mode);
    };
    auto d = std::make_unique<nsSerimate::CSerimateDlg>(*ui_, factory, smtest::kModule);
    EXPECT_TRUE(d->create());
    ui_->show(*d);
    settle();
    return d;
  }
  // Posts records as the controller thread does; the window's own loop applies them.
  void Post(nsSerimate::CSerimateDlg& d, const std::vector<std::pair<std::string, std::string>>& records) {
    const int before = d.Applied("SwitchControls");
    for (const auto& [command, parameter] : records) {
      auto record = std::make_unique<nsSerimate::GuiEventData>();
      record->count = 2;
      const std::u16string c = smtest::Wide(command), p = smtest::Wide(parameter);
      record->pParam1.reset(new char16_t[c.size() + 1]());
      std::copy(c.begin(), c.end(), record->pParam1.get());
      record->pParam2.reset(new char16_t[p.size() + 1]());
      std::copy(p.begin(), p.end(), record->pParam2.get());
      ASSERT_TRUE(d.PostGuiEvent(nsSerimate::SM_WM_GUI_EVENT, record));
    }
    EXPECT_TRUE(ui_->run_until([&] { return d.Applied("SwitchControls") > before; }, 10000));
    settle();
  }
  // Every shown control lies where the template puts it (a closed drop-down list
  // takes its own height).
  // ... and is readable: no overlaps, every text fits, the window fits the screen.
  static void ExpectTemplateRects(Dialog& d) {
    uitest::expect_template_rects(*ui_, d, uitest::Controls::Shown);
    EXPECT_EQ(uitest::layout_faults(*ui_, d), std::vector<std::string>{});
  }
  static void Capture(Dialog& d, const std::string& name) { capture(d, SERIMATE_ARTIFACT_DIR, name); }
  // How many pixels of control `id` show `colour` now.
  static int Shows(Dialog& d, int id, platform::ui::Rgb colour) {
    const std::optional<platform::ui::RgbImage> shot = ui_->capture(d);
    const platform::ui::Rect r = ui_->pixel_rect(d, id).value();
    int n = 0;
    for (int y = r.y; shot && y < std::min(r.y + r.cy, shot->height); ++y)
      for (int x = r.x; x < std::min(r.x + r.cx, shot->width); ++x) n += shot->at(x, y) == colour;
    return n;
  }
  void Expect(Dialog& d, int id, const std::string& text, bool enabled) {
    auto s = ui_->shown(d, id);
    ASSERT_TRUE(s.has_value()) << id;
    EXPECT_EQ(s->text, text) << id;
    EXPECT_EQ(s->enabled, enabled) << id;
    EXPECT_TRUE(s->visible) << id;
  }

  platform::TestRoot root_;
  std::shared_ptr<FakeProxyDevice::State> proxy_;
};

const std::vector<std::pair<std::string, std::string>> kReadAnswers = {
    {"Control_SetTcpIpAddress", "-1062731510"}, {"Control_SetTcpIpSubnet", "-256"},
    {"Control_SetTcpIpGateway", "-1062731519"}, {"Control_SetSbusType", "2"},
    {"Control_SetAddressBridge", "3"},          {"Control_SetSystemId", "1"},
    {"Control_SetSystemBus", "4"},              {"Control_SetMacAddress", "00:11:22:33:44:55"},
    {"Control_SetHostName", "labeller-4"},      {"Control_SetNetConf", "1"},
    {"Control_SetDns1", "-1062731518"},         {"Control_SetDns2", "0"},
    {"ProcessBar_SetValue", "40"},              {"SwitchControls", "5"}};

TEST_F(SerimateWindowTest, MainDialogInDriverModeAfterARead) {
  ASSERT_TRUE(platform::profile_write_string(smtest::kIni, "CONFIGURATION", "ComPort", "2"));
  auto d = OpenMain();
  Expect(*d, IDC_PORT, "COM 3", true);
  Expect(*d, IDC_WRITE, "Write data", false);
  Post(*d, kReadAnswers);
  Expect(*d, IDC_LABEL_PORT, "COM - Port", true);
  Expect(*d, IDC_ADDRESS, "192.168.1.10", true);
  Expect(*d, IDC_BUS_TYPE, "Bridge: Profibus-Ethernet", false);  // no firmware read: below 9.00
  Expect(*d, IDC_NET_CONF, "Fixed addresses + DNS", false);
  Expect(*d, IDC_WRITE, "Write data", true);
  // Both buttons show their pictures beside their captions.
  const auto read = nsSerimate::ReadPicture(), write = nsSerimate::WritePicture();
  const platform::ui::Rgb read_arrow = read.at(8, 12), write_arrow = write.at(8, 12);
  EXPECT_TRUE(ui_->run_until(
      [&] { return Shows(*d, IDC_READ, read_arrow) >= 20 && Shows(*d, IDC_WRITE, write_arrow) >= 20; }, 10000));
  EXPECT_EQ(Shows(*d, IDC_READ, read.mask.value()), 0);
  EXPECT_FALSE(ui_->shown(*d, IDC_TEST)->visible);
  EXPECT_EQ(ui_->shown(*d, IDC_PROGRESS)->text, "40");
  ExpectTemplateRects(*d);
  Capture(*d, "main_dialog_driver_mode.png");
  d->destroy();
}

TEST_F(SerimateWindowTest, MainDialogInServerModeAfterARead) {
  ASSERT_TRUE(platform::profile_write_string(smtest::kIni, "DRIVER", "Driver", "PELK"));
  ASSERT_TRUE(platform::profile_write_string(smtest::kIni, "CONFIGURATION", "Language", "german"));
  proxy_->firmware = 1300;
  auto d = OpenMain();
  Expect(*d, IDC_PORT, "Lumo 1", true);
  Post(*d, kReadAnswers);
  Expect(*d, IDC_LABEL_PORT, "Tavo Ger\xE4te", true);
  Expect(*d, IDC_HOST_NAME, "labeller-4", false);
  Expect(*d, IDC_DNS1, "192.168.1.2", true);
  Expect(*d, IDC_BUS_TYPE, "Bridge: Profibus-Ethernet", true);
  Expect(*d, IDC_NET_CONF, "Fixe Adressen + DNS", true);
  Expect(*d, IDC_CLOSE, "Beenden", true);
  ExpectTemplateRects(*d);
  Capture(*d, "main_dialog_server_mode.png");
  d->destroy();
}

// The main dialog on a 1024 x 768 desktop: it fits beside a panel and its title
// bar, and is painted white around its controls, with the program's icon.
TEST_F(SerimateWindowTest, MainDialogFitsTheDesktopOnWhite) {
  auto main = OpenMain();
  EXPECT_LE(ui_->window_rect(*main)->cy, 768 - 72);
  const platform::ui::Rect side = ui_->pixel_rect(*main, IDC_SIDE_PANEL).value();
  const platform::ui::Rect group = ui_->pixel_rect(*main, IDC_GROUP_INTERFACE).value();
  const auto shot = ui_->capture(*main).value();
  EXPECT_EQ(shot.at((side.x + side.cx + group.x) / 2, group.y + group.cy / 2), kWhite);
  ExpectTemplateRects(*main);
  main->destroy();
}

// Every dialog in each of the program's two languages, the main dialog in both
// device modes after a read: no overlaps, every text fits, the window fits the
// screen, the toolkit warns about nothing; each is captured.
TEST_F(SerimateWindowTest, EveryDialogIsReadableInBothLanguages) {
  const struct {
    const char* language;
    const char* listed;
    const char* cancel;
    int help_lines;
  } languages[] = {{"english", "english", "Cancel", 23 + 36}, {"german", "deutsch", "Abbruch", 61}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.language);
    ASSERT_TRUE(platform::profile_write_string(smtest::kIni, "CONFIGURATION", "Language", language.language));
    uitest::StderrCapture errors;
    for (const std::string driver : {"Native", "PELK"}) {
      SCOPED_TRACE(driver);
      ASSERT_TRUE(platform::profile_write_string(smtest::kIni, "DRIVER", "Driver", driver));
      auto main = OpenMain();
      Post(*main, kReadAnswers);
      ExpectTemplateRects(*main);
      Capture(*main, std::string("main_dialog_") + (driver == "PELK" ? "server" : "driver") + "_" + language.language + ".png");
      main->destroy();
    }
    auto main = OpenMain();
    {
      nsSerimate::CSelectLanguage d(*ui_, *main);
      ASSERT_TRUE(d.create());
      ui_->show(d);
      settle();
      Expect(d, IDC_LANGUAGE_LIST, language.listed, true);
      Expect(d, 2, language.cancel, true);
      ExpectTemplateRects(d);
      Capture(d, std::string("language_dialog_") + language.language + ".png");
      d.destroy();
    }
    {
      nsSerimate::CTavoStartupHelp d(*ui_, *main);
      ASSERT_TRUE(d.create());
      ui_->show(d);
      settle();
      EXPECT_EQ(d.count(IDC_HELP_LIST), language.help_lines);
      ExpectTemplateRects(d);
      // No line is selected, neither at the start nor by a click on one.
      EXPECT_EQ(ui_->shown(d, IDC_HELP_LIST)->text, "");
      const auto line = ui_->screen_centre(d, IDC_HELP_LIST).value();
      ASSERT_TRUE(ui_->click_at(line.first, line.second));
      ASSERT_TRUE(ui_->run_until([&] { return d.focus() == IDC_HELP_LIST; }, 10000));
      settle();
      EXPECT_EQ(ui_->shown(d, IDC_HELP_LIST)->text, "");
      EXPECT_EQ(d.cur_sel(IDC_HELP_LIST), -1);
      EXPECT_EQ(ui_->capture(d)->at(2, 2), kWhite);
      Capture(d, std::string("help_dialog_") + language.language + ".png");
      d.destroy();
    }
    main->destroy();
    settle();
    EXPECT_EQ(errors.toolkit_lines(), std::vector<std::string>{});
  }
}

}  // namespace
