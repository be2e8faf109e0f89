// The printer tree's commands in a real window, against the spooler daemon, with
// the printer dialogs the tree starts installed where it starts them: a double
// click on a printer opens its queue listing the job printed to it; the context
// menu's properties, add printer and delete do what they say; no error box.
// The user's choice in a context menu is answered by the suite's back end (the
// entry of that text); every click and key goes through the X server.
#include <cctype>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "applet_fixture.h"
#include "app/trimpanel_app.h"
#include "platform/ui/window_ui.h"
#include "sheet/lumo_property_sheet.h"
#include "spooler_test_support.h"
#include "testkit/child_process.h"
#include "trimpanel_shared/language_texts.h"
#include "uitest/window_suite.h"
#include "uitest/x_windows.h"
#include "window_texts.h"

namespace {

using namespace spooler_test;
using platform::ui::Dialog;
using platform::ui::WindowUi;
constexpr unsigned kWait = 20000;

// Chooses the context-menu entry named `choice`; records every message box and
// answers Yes to a question, OK to any other.
struct ChoosingUi : WindowUi {
  using WindowUi::WindowUi;
  int track_popup_menu(Dialog*, const platform::ui::Menu& menu, int, int) override {
    for (const auto& item : menu.items)
      if (item.text == choice) return item.id;
    ADD_FAILURE() << "the menu has no entry \"" << choice << "\"";
    return 0;
  }
  int message_box(Dialog*, const std::string& text, const std::string&, UINT style) override {
    boxes.push_back(text);
    return (style & platform::MB_YESNO) ? platform::IDYES : platform::IDOK;
  }
  std::string choice;
  std::vector<std::string> boxes;
};

class PrinterCommandsWindowTest : public uitest::WindowSuiteOn<applet_test::AppletSpooler> {
 protected:
  static void SetUpTestSuite() {
    static const CTrimpanelApp templates;
    open_ui<ChoosingUi>(templates.Templates());
  }
  // The base's in-process spooler is not started: the daemon serves the test
  // and the printer dialogs it starts alike.
  void SetUp() override {
    WindowSuiteOn::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    descendants_.emplace();  // made once the X server runs, which it spares
    ui().boxes.clear();
    install_module("testmon.so", "testmon.so");
    ASSERT_EQ(run_program(root_.path() + "/spoold", program_path("spoold"), {"-install"}).exit, 0);
    ASSERT_TRUE(add_monitor(u"Test Monitor", u"testmon.so")) << platform::last_error();
    setenv("LC_ALL", "C", 1);
    ResetLanguageTexts();
    ASSERT_TRUE(applet_test::InstallSheetTexts());
    addDriver("Lumo-80", 203, 1040);
    addPrinter("Lumo 80", "Lumo-80", 203);
    const std::string printui = platform::to_native_path("C:\\Windows\\System32\\rundll32.exe");
    std::filesystem::copy_file(program_path("rundll32"), printui, std::filesystem::copy_options::overwrite_existing);
    write_file(root_.path() + "/lsan.supp", uitest::toolkit_leak_suppressions());
    const char* lsan = std::getenv("LSAN_OPTIONS");
    lsan_ = lsan ? std::optional<std::string>(lsan) : std::nullopt;
    setenv("LSAN_OPTIONS", ("suppressions=" + root_.path() + "/lsan.supp").c_str(), 1);
  }
  void TearDown() override {
    if (ui_) settle();
    if (lsan_) setenv("LSAN_OPTIONS", lsan_->c_str(), 1);
    else unsetenv("LSAN_OPTIONS");
    if (uitest::x_server().running) stop_spooler_daemon();
    descendants_.reset();
  }
  static ChoosingUi& ui() { return static_cast<ChoosingUi&>(*ui_); }
  void Show(ClumoPropertySheet& sheet) {
    ASSERT_TRUE(sheet.create());
    ui_->show(sheet);
    ASSERT_TRUE(ui_->run_until([&] { return ui_->screen_centre(sheet, platform::ui::IDOK_BUTTON).has_value(); }, kWait));
    settle();
  }
  // The middle of the tree item `text` on the screen.
  static std::pair<int, int> ItemAt(ClumoPropertySheet& sheet, const std::string& text) {
    std::optional<platform::ui::Rect> r;
    EXPECT_TRUE(ui_->run_until(
        [&] { return (r = sheet.item_screen_rect(kTreeControl, sheet.find_item(kTreeControl, text))).has_value(); },
        kWait))
        << text;
    return r ? std::pair{r->x + r->cx / 2, r->y + r->cy / 2} : std::pair{0, 0};
  }
  // Right-clicks the item and chooses `entry` in its menu.
  static void Choose(ClumoPropertySheet& sheet, const std::string& item, const std::string& entry) {
    ui().choice = entry;
    const auto [x, y] = ItemAt(sheet, item);
    ASSERT_TRUE(ui_->right_click_at(x, y));
  }
  // Waits for another program's window whose title starts with `title`.
  unsigned long Window(const std::string& title) {
    unsigned long window = 0;
    ui_->run_until([&] { return (window = uitest::find_window(title, 50)) != 0; }, kWait);
    return window;
  }
  static bool PrinterThere(const std::string& name) {
    Printer p(platform::cp1252_to_utf16(name));
    return p.h != nullptr;
  }

  std::optional<testkit::Descendants> descendants_;
  std::optional<std::string> lsan_;
};

TEST_F(PrinterCommandsWindowTest, DoubleClickOpensTheQueueListingTheJobPrintedToIt) {
  {
    Printer admin(u"Lumo 80", PRINTER_ALL_ACCESS);
    ASSERT_TRUE(platform::SetPrinterW(admin.h, 0, nullptr, PRINTER_CONTROL_PAUSE));  // the job waits in the queue
    ASSERT_NE(Printer(u"Lumo 80").submit("label"), 0u);
  }
  CTrimpanelApp app;
  ClumoPropertySheet sheet(*ui_, app);
  ASSERT_NO_FATAL_FAILURE(Show(sheet));
  const auto [x, y] = ItemAt(sheet, "Lumo 80");
  ASSERT_TRUE(ui_->click_at(x, y));
  ASSERT_TRUE(ui_->click_at(x, y));
  const unsigned long queue = Window("Lumo 80 - Paused, 1 job(s)");
  EXPECT_NE(queue, 0u) << "no queue window listing the job";
  EXPECT_TRUE(ui().boxes.empty()) << ui().boxes.front();
  if (queue) {
    EXPECT_TRUE(uitest::close_window(queue));
  }
  sheet.destroy();
}

TEST_F(PrinterCommandsWindowTest, PropertiesAddAndDeleteFromTheTreeMenu) {
  CTrimpanelApp app;
  ClumoPropertySheet sheet(*ui_, app);
  ASSERT_NO_FATAL_FAILURE(Show(sheet));

  ASSERT_NO_FATAL_FAILURE(Choose(sheet, "Lumo 80", LanguageText(PanelText::PrinterSettings)));
  const unsigned long properties = Window("Lumo 80 - Properties");
  ASSERT_NE(properties, 0u) << "no properties window";
  EXPECT_TRUE(uitest::close_window(properties));

  // Add printer on the root: the name typed into the new window's name field,
  // the port and driver it offers first (the only ones here), then Add.
  ASSERT_NO_FATAL_FAILURE(Choose(sheet, LanguageText(PanelText::TreeRoot), LanguageText(PanelText::AddPrinter)));
  const unsigned long add = Window("Add printer");
  ASSERT_NE(add, 0u) << "no add-printer window";
  std::optional<platform::ui::Rect> r;
  ASSERT_TRUE(ui_->run_until([&] { return (r = uitest::window_rect(add)).has_value(); }, kWait));
  // Places in the window's dialog units (260 x 86): the name field's middle and Add's.
  auto at = [&](double ux, double uy) {
    return std::pair{r->x + static_cast<int>(r->cx * ux / 260), r->y + static_cast<int>(r->cy * uy / 86)};
  };
  const auto name = at(164, 13), button = at(171, 72);
  ASSERT_TRUE(uitest::focus_window(add));  // the click's focus, which a window manager would give
  ASSERT_TRUE(ui_->click_at(name.first, name.second));
  settle();
  // Each letter by its key's virtual code (its upper-case letter); typed without Shift.
  for (char c : std::string("hall 3")) ASSERT_TRUE(ui_->press_key(std::toupper(static_cast<unsigned char>(c))));
  settle();
  ASSERT_TRUE(ui_->click_at(button.first, button.second));
  ASSERT_TRUE(ui_->run_until([] { return PrinterThere("hall 3"); }, kWait)) << "the printer was not added";

  // The tree shows it after Refresh; its elevated delete starts the printer
  // dialogs' deletion, after the applet's question.
  const auto refresh = ui_->screen_centre(sheet, 5112);
  ASSERT_TRUE(refresh.has_value());
  ASSERT_TRUE(ui_->click_at(refresh->first, refresh->second));
  ASSERT_TRUE(ui_->run_until([&] { return sheet.find_item(kTreeControl, "hall 3") != 0; }, kWait));
  ASSERT_NO_FATAL_FAILURE(Choose(sheet, "hall 3",
                                 LanguageText(PanelText::DeletePrinter) + " (" +
                                     LanguageText(PanelText::AsAdministrator) + ")"));
  ASSERT_TRUE(ui_->run_until([] { return !PrinterThere("hall 3"); }, kWait)) << "the printer was not deleted";
  ASSERT_EQ(ui().boxes.size(), 1u) << ui().boxes.back();
  EXPECT_EQ(ui().boxes[0], LanguageText(PanelText::DeletePrinterQuestion));
  EXPECT_TRUE(PrinterThere("Lumo 80"));
  sheet.destroy();
}

}  // namespace
