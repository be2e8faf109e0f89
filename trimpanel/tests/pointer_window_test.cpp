// The sheet in a real window, driven with the pointer as a user drives it: a spin
// arrow changes a value (Apply comes on, OK writes it), the close box ends the
// forms view, a right click moves the pages to the printer clicked, and
// Configure port starts the port tool.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "applet_fixture.h"
#include "app/trimpanel_app.h"
#include "config/printer_cfg_path.h"
#include "pages/page_general58.h"
#include "platform/ui/window_ui.h"
#include "sheet/lumo_property_sheet.h"
#include "sheet/prop_page.h"
#include "setwright/port_tool.h"
#include "spooler_test_support.h"
#include "trimpanel_shared/language_texts.h"
#include "testkit/wait.h"
#include "uitest/window_suite.h"
#include "uitest/x_windows.h"
#include "window_texts.h"

namespace {

using platform::ui::WindowUi;

constexpr int kEditH = 5043, kSpinH = 5044, kConfigurePort = 5065, kFeedSlider = 5041, kFormList = 5058;
constexpr unsigned kWait = 20000;

// The suite's back end answers no popup menu instead of opening one, and OK to
// every box (a printer whose form is no label form is reported on saving).
struct NoMenus : WindowUi {
  using WindowUi::WindowUi;
  int track_popup_menu(platform::ui::Dialog*, const platform::ui::Menu&, int, int) override {
    ++menus;
    return 0;
  }
  int message_box(platform::ui::Dialog*, const std::string& text, const std::string&, UINT) override {
    boxes.push_back(text);
    return platform::IDOK;
  }
  int menus = 0;
  std::vector<std::string> boxes;
};

class PointerWindowTest : public uitest::WindowSuiteOn<applet_test::AppletSpooler> {
 protected:
  static void SetUpTestSuite() {
    static const CTrimpanelApp templates;
    open_ui<NoMenus>(templates.Templates());
  }
  void SetUp() override {
    WindowSuiteOn::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    AppletSpooler::SetUp();
    setenv("LC_ALL", "C", 1);
    ResetLanguageTexts();
    applet_test::InstallSheetTexts();
    addDriver("Lumo-80", 203, 1040);
    addDriver("Lumo-58", 203, 580);
    addPrinter("Lumo 80", "Lumo-80", 203);
    addPrinter("Lumo 58", "Lumo-58", 203);
  }
  void TearDown() override {
    if (ui_) settle();
    if (uitest::x_server().running) AppletSpooler::TearDown();
  }
  // Shows the sheet with `printer` selected and waits until it is on the screen.
  void Show(ClumoPropertySheet& sheet, const std::string& printer) {
    ASSERT_TRUE(sheet.create());
    ASSERT_TRUE(sheet.input_tree_select(kTreeControl, sheet.find_item(kTreeControl, printer)));
    ui_->show(sheet);
    ASSERT_TRUE(ui_->run_until([&] { return ShownOnScreen(sheet, platform::ui::IDOK_BUTTON); }, kWait));
    settle();
  }
  static bool ShownOnScreen(platform::ui::Dialog& d, int id) {
    auto s = ui_->shown(d, id);
    return s && s->visible && ui_->screen_centre(d, id).has_value();
  }
  static bool Enabled(platform::ui::Dialog& d, int id) {
    auto s = ui_->shown(d, id);
    return s && s->enabled;
  }
  // Clicks the middle of control `id` with the pointer.
  static void Click(platform::ui::Dialog& d, int id) {
    const auto at = ui_->screen_centre(d, id);
    ASSERT_TRUE(at.has_value()) << id;
    ASSERT_TRUE(ui_->click_at(at->first, at->second));
  }
  static std::string cfgValue(const std::string& printer, const std::string& key) {
    char path[512];
    GetPrinterCfgFile(printer.c_str(), nullptr, path, sizeof path, false);
    std::string content;
    platform::read_whole_file(path, &content);
    const size_t at = content.find("\r\n" + key + "=");
    if (at == std::string::npos) return "<missing>";
    const size_t from = at + key.size() + 3;
    return content.substr(from, content.find("\r\n", from) - from);
  }
};

// The up arrow of the horizontal offset: the field steps, Apply comes on, and OK
// writes the new value into the printer's definition file.
TEST_F(PointerWindowTest, SpinArrowEnablesApplyAndOkWritesTheValue) {
  CTrimpanelApp app;
  ClumoPropertySheet sheet(*ui_, app);
  ASSERT_NO_FATAL_FAILURE(Show(sheet, "Lumo 80"));
  platform::ui::Dialog& general = sheet.page(0);
  ASSERT_EQ(general.text(kEditH), "0.0");
  ASSERT_FALSE(Enabled(sheet, platform::ui::ID_APPLY_NOW));
  const platform::ui::Rect arrows = *ui_->pixel_rect(general, kSpinH);
  const auto centre = *ui_->screen_centre(general, kSpinH);
  ASSERT_TRUE(ui_->click_at(centre.first, centre.second - arrows.cy / 4));  // the upper half
  ASSERT_TRUE(ui_->run_until([&] { return Enabled(sheet, platform::ui::ID_APPLY_NOW); }, kWait))
      << "the offset shows " << general.text(kEditH);
  EXPECT_EQ(general.text(kEditH), "0.1");
  const LONG resolution = sheet.GetCurrentResolution();
  Click(sheet, platform::ui::IDOK_BUTTON);
  ASSERT_TRUE(ui_->run_until([&] { return sheet.ended(); }, kWait));
  EXPECT_EQ(sheet.result(), platform::ui::IDOK_BUTTON);
  EXPECT_EQ(cfgValue("Lumo 80", "GLAE_DRUCKBILD_OFFSET_HORIZ"), ClumoPropPage::DotsText(resolution, 0.1));
  sheet.destroy();
}

// The lines of the printer's definition file that differ between two of its contents.
std::vector<std::string> changedLines(const std::string& before, const std::string& after) {
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (size_t from = 0; from < text.size();) {
      const size_t end = std::min(text.find("\r\n", from), text.size());
      out.push_back(text.substr(from, end - from));
      from = end + 2;
    }
    return out;
  };
  const std::vector<std::string> old = lines(before), now = lines(after);
  std::vector<std::string> changed;
  for (const std::string& line : now)
    if (std::find(old.begin(), old.end(), line) == old.end()) changed.push_back(line);
  for (const std::string& line : old)
    if (std::find(now.begin(), now.end(), line) == now.end()) changed.push_back("-" + line);
  return changed;
}

// Up and Down pressed in the offset field step its value and keep the focus
// there, and OK writes that one change into the printer's definition file.
TEST_F(PointerWindowTest, ArrowKeysStepTheOffsetAndOkWritesJustThat) {
  CTrimpanelApp app;
  ClumoPropertySheet sheet(*ui_, app);
  ASSERT_NO_FATAL_FAILURE(Show(sheet, "Lumo 80"));
  platform::ui::Dialog& general = sheet.page(0);
  ASSERT_EQ(general.text(kEditH), "0.0");
  char path[512];
  GetPrinterCfgFile("Lumo 80", nullptr, path, sizeof path, false);
  std::string before;
  ASSERT_TRUE(platform::read_whole_file(path, &before));
  Click(general, kEditH);
  ASSERT_TRUE(ui_->run_until([&] { return general.focus() == kEditH; }, kWait)) << general.focus();
  constexpr int kUp = 0x26, kDown = 0x28;
  for (int key : {kUp, kUp, kUp, kDown, kDown}) ASSERT_TRUE(ui_->press_key(key));
  ASSERT_TRUE(ui_->run_until([&] { return general.text(kEditH) == "0.1" && Enabled(sheet, platform::ui::ID_APPLY_NOW); },
                             kWait))
      << "the offset shows " << general.text(kEditH);
  settle();
  EXPECT_EQ(general.text(kEditH), "0.1");
  EXPECT_EQ(general.focus(), kEditH);
  const LONG resolution = sheet.GetCurrentResolution();
  Click(sheet, platform::ui::IDOK_BUTTON);
  ASSERT_TRUE(ui_->run_until([&] { return sheet.ended(); }, kWait));
  std::string after;
  ASSERT_TRUE(platform::read_whole_file(path, &after));
  EXPECT_EQ(changedLines(before, after),
            (std::vector<std::string>{"GLAE_DRUCKBILD_OFFSET_HORIZ=" + ClumoPropPage::DotsText(resolution, 0.1),
                                      "-GLAE_DRUCKBILD_OFFSET_HORIZ=" + ClumoPropPage::DotsText(resolution, 0.0)}));
  sheet.destroy();
}

// A click on the feed slider's track moves it: a change, as an arrow's step is.
TEST_F(PointerWindowTest, SliderClickEnablesApply) {
  CTrimpanelApp app;
  ClumoPropertySheet sheet(*ui_, app);
  ASSERT_NO_FATAL_FAILURE(Show(sheet, "Lumo 80"));
  platform::ui::Dialog& general = sheet.page(0);
  const int before = general.pos(kFeedSlider);
  const platform::ui::Rect track = *ui_->pixel_rect(general, kFeedSlider);
  const auto centre = *ui_->screen_centre(general, kFeedSlider);
  ASSERT_TRUE(ui_->click_at(centre.first + track.cx * 3 / 8, centre.second));  // right of the knob
  ASSERT_TRUE(ui_->run_until([&] { return Enabled(sheet, platform::ui::ID_APPLY_NOW); }, kWait))
      << "the slider stands at " << general.pos(kFeedSlider);
  EXPECT_GT(general.pos(kFeedSlider), before);
  sheet.destroy();
}

// With "All printers" selected the sheet shows no Cancel button; the close box
// ends it all the same.
TEST_F(PointerWindowTest, CloseBoxEndsTheFormsView) {
  CTrimpanelApp app;
  ClumoPropertySheet sheet(*ui_, app);
  ASSERT_NO_FATAL_FAILURE(Show(sheet, "All printers"));
  ASSERT_FALSE(sheet.visible(platform::ui::IDCANCEL_BUTTON));
  const unsigned long window = uitest::find_window(sheet.caption(), kWait);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(uitest::close_window(window));
  ASSERT_TRUE(ui_->run_until([&] { return sheet.ended(); }, kWait));
  EXPECT_EQ(sheet.result(), platform::ui::IDCANCEL_BUTTON);
  sheet.destroy();
}

// A right click on another printer selects it as a click does: its pages follow.
TEST_F(PointerWindowTest, RightClickSwitchesThePages) {
  auto& ui = static_cast<NoMenus&>(*ui_);
  CTrimpanelApp app;
  ClumoPropertySheet sheet(ui, app);
  ASSERT_NO_FATAL_FAILURE(Show(sheet, "Lumo 80"));
  ASSERT_EQ(sheet.page_count(), 4);
  const int menus = ui.menus;
  std::optional<platform::ui::Rect> item;
  ASSERT_TRUE(ui.run_until(
      [&] { return (item = sheet.item_screen_rect(kTreeControl, sheet.find_item(kTreeControl, "Lumo 58"))).has_value(); },
      kWait));
  ASSERT_TRUE(ui.right_click_at(item->x + item->cx / 2, item->y + item->cy / 2));
  ASSERT_TRUE(ui.run_until([&] { return ui.menus > menus; }, kWait));
  EXPECT_EQ(sheet.page(0).template_id(), kGeneral58Template);
  EXPECT_EQ(sheet.page_count(), 2);
  EXPECT_EQ(*sheet.GetCurrentPrinterName(), "Lumo 58");
  EXPECT_EQ(ui.shown(sheet, kTreeControl)->text, "Lumo 58");
  sheet.destroy();
}

// Configure port on the Info page starts the port tool under the name it is
// installed by, with the printer's port.
TEST_F(PointerWindowTest, ConfigurePortStartsThePortTool) {
  const std::string tool = platform::expand_environment(setwright::kPortToolPath);
  const std::string marker = root_.path() + "/port-tool-args";
  ASSERT_TRUE(platform::write_file_atomic(tool, "#!/bin/sh\necho \"$@\" > '" + marker + ".new' && mv '" + marker +
                                                    ".new' '" + marker + "'\n"));
  ASSERT_EQ(chmod(platform::to_native_path(tool).c_str(), 0755), 0);
  CTrimpanelApp app;
  ClumoPropertySheet sheet(*ui_, app);
  ASSERT_NO_FATAL_FAILURE(Show(sheet, "Lumo 80"));
  ASSERT_TRUE(sheet.set_active_page(3));
  ASSERT_TRUE(ui_->run_until([&] { return ShownOnScreen(sheet.page(3), kConfigurePort); }, kWait));
  settle();
  Click(sheet.page(3), kConfigurePort);
  ASSERT_TRUE(ui_->run_until([&] { return std::filesystem::exists(marker); }, kWait));
  std::ifstream in(marker);
  std::string args;
  std::getline(in, args);
  EXPECT_EQ(args, "-ConfigPort TEST1");
  sheet.destroy();
}

// A printer added as the set-up adds one (no settings of its own), with a driver
// whose description names its forms: the General page lists the label forms and
// shows the model's largest; OK after a change stores it as the printer's
// default, with the driver's resolution, and shows no box.
TEST_F(PointerWindowTest, FreshlyAddedPrinterListsItsLabelFormsAndOkShowsNoBox) {
  auto& ui = static_cast<NoMenus&>(*ui_);
  ui.boxes.clear();
  const std::string desc = "C:\\Windows\\System32\\Lumo-160.desc";
  ASSERT_TRUE(platform::write_file_atomic(
      desc, "MasterUnits=606\nResolution=80:202\nResolution=120:303\nMaxPaperWidth=1680\nMaxPaperLength=10000\n"
            "BlockStart=<b>\nBlockEnd=</b>\nForm=Orvanta Lumo-80/160 Maximum:1680x5000\n"
            "Form=Orvanta Lumo-58 Maximum:580x5000\n"));
  ASSERT_EQ(platform::reg_set_string(HKEY_LOCAL_MACHINE, std::u16string(platform::kPrinterDriversKey) + u"Lumo-160",
                                     platform::kDriverDataFileValue, platform::cp1252_to_utf16(desc)),
            ERROR_SUCCESS);
  addPrinter("Lumo 160 new", "Lumo-160");  // no device settings, as spoolctl and the installer add it
  CTrimpanelApp app;
  ClumoPropertySheet sheet(ui, app);
  ASSERT_NO_FATAL_FAILURE(Show(sheet, "Lumo 160 new"));
  platform::ui::Dialog& general = sheet.page(0);
  EXPECT_GE(general.find_exact(kFormList, "Orvanta Lumo-58 Maximum"), 0);
  EXPECT_EQ(ui.shown(general, kFormList)->text, "Orvanta Lumo-80/160 Maximum");
  // A change (the offset's up arrow), so OK saves.
  const platform::ui::Rect arrows = *ui.pixel_rect(general, kSpinH);
  const auto centre = *ui.screen_centre(general, kSpinH);
  ASSERT_TRUE(ui.click_at(centre.first, centre.second - arrows.cy / 4));
  ASSERT_TRUE(ui.run_until([&] { return Enabled(sheet, platform::ui::ID_APPLY_NOW); }, kWait));
  Click(sheet, platform::ui::IDOK_BUTTON);
  ASSERT_TRUE(ui.run_until([&] { return sheet.ended(); }, kWait));
  EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front();
  sheet.destroy();

  spooler_test::Printer printer(u"Lumo 160 new");
  std::vector<BYTE> buf(8192);
  DWORD needed = 0;
  ASSERT_TRUE(platform::GetPrinterW(printer.h, 2, buf.data(), static_cast<DWORD>(buf.size()), &needed));
  const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data())->pDevMode;
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(std::u16string(dm->dmFormName), u"Orvanta Lumo-80/160 Maximum");
  EXPECT_EQ(dm->dmPrintQuality, 202);
  EXPECT_EQ(dm->dmYResolution, 202);
}

}  // namespace

namespace {

// While the port tool runs the sheet takes no input: clicks on Defaults, on
// another printer and on OK are dropped, not kept to run when the tool ends, and
// the sheet's values are as they were.
TEST_F(PointerWindowTest, SheetTakesNoInputWhileThePortToolRuns) {
  const std::string tool = platform::expand_environment(setwright::kPortToolPath);
  const std::string started = root_.path() + "/tool-started", stop = root_.path() + "/tool-stop";
  // The tool runs until the test lets it end.
  ASSERT_TRUE(platform::write_file_atomic(tool, "#!/bin/sh\n: > '" + started + "'\nwhile [ ! -e '" + stop +
                                                    "' ]; do sleep 0.05; done\n"));
  ASSERT_EQ(chmod(platform::to_native_path(tool).c_str(), 0755), 0);
  CTrimpanelApp app;
  ClumoPropertySheet sheet(*ui_, app);
  ASSERT_NO_FATAL_FAILURE(Show(sheet, "Lumo 80"));
  platform::ui::Dialog& general = sheet.page(0);
  ASSERT_TRUE(general.input_text(kEditH, "1.5"));
  ASSERT_TRUE(sheet.set_active_page(3));
  ASSERT_TRUE(ui_->run_until([&] { return ShownOnScreen(sheet.page(3), kConfigurePort); }, kWait));
  ASSERT_TRUE(ShownOnScreen(sheet, kDefaultsButton));
  settle();
  // Where a user clicks while the tool runs.
  std::vector<std::pair<int, int>> points;
  for (int id : {kDefaultsButton, static_cast<int>(platform::ui::IDOK_BUTTON)}) points.push_back(*ui_->screen_centre(sheet, id));
  const auto other = sheet.item_screen_rect(kTreeControl, sheet.find_item(kTreeControl, "Lumo 58"));
  ASSERT_TRUE(other.has_value());
  points.emplace_back(other->x + other->cx / 2, other->y + other->cy / 2);

  // The clicks come from a thread of their own: the test's thread is inside the
  // sheet's wait for the tool.
  std::atomic<bool> clicked{false}, all_sent{true};
  std::thread user([&] {
    testkit::WaitUntil([&] { return std::filesystem::exists(started); }, kWait);
    for (const auto& [x, y] : points) all_sent = uitest::click_screen(x, y) && all_sent;
    platform::write_file_atomic(stop, "");
    clicked = true;
  });
  Click(sheet.page(3), kConfigurePort);
  const bool ended = ui_->run_until([&] { return clicked.load(); }, kWait);
  user.join();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(all_sent);
  EXPECT_TRUE(std::filesystem::exists(started));
  settle();
  EXPECT_FALSE(sheet.ended());
  EXPECT_TRUE(sheet.window_enabled());
  EXPECT_EQ(*sheet.GetCurrentPrinterName(), "Lumo 80");
  EXPECT_EQ(sheet.page_count(), 4);
  EXPECT_EQ(sheet.page(0).text(kEditH), "1.5");
  EXPECT_EQ(ui_->shown(sheet, kTreeControl)->text, "Lumo 80");
  EXPECT_TRUE(ui_->shown(sheet, kDefaultsButton)->enabled);
  sheet.destroy();
}

}  // namespace
