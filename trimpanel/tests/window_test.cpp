// The sheet in a real window on a private X server for a Lumo 80: each page shown,
// captured as a build artifact, and its controls placed where its template puts them.
#include <algorithm>
#include <filesystem>

#include "applet_fixture.h"
#include "app/trimpanel_app.h"
#include "platform/ui/window_ui.h"
#include "pages/form_editor.h"
#include "pages/page_general58.h"
#include "sheet/lumo_property_sheet.h"
#include "trimpanel_shared/language_texts.h"
#include "uitest/layout_checks.h"
#include "uitest/window_checks.h"
#include "uitest/window_suite.h"
#include "uitest/x_server.h"
#include "window_texts.h"

// The applet's windows are real ones here.
std::unique_ptr<platform::ui::Ui> OpenAppletUi(const platform::ui::TemplateSet& templates) {
  return std::make_unique<platform::ui::WindowUi>(templates);
}

namespace {

// The suite's back end records the popup menus it is asked to open (where, and
// answers none) instead of opening them.
struct MenuRecorder : platform::ui::WindowUi {
  using WindowUi::WindowUi;
  int track_popup_menu(platform::ui::Dialog*, const platform::ui::Menu&, int x, int y) override {
    at.emplace_back(x, y);
    return 0;
  }
  std::vector<std::pair<int, int>> at;
};

class SheetWindowTest : public uitest::WindowSuiteOn<applet_test::AppletSpooler> {
 protected:
  static void SetUpTestSuite() {
    static const CTrimpanelApp templates;
    open_ui<MenuRecorder>(templates.Templates());
  }
  void SetUp() override {
    WindowSuiteOn::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    AppletSpooler::SetUp();
    setenv("LC_ALL", "C", 1);
    ResetLanguageTexts();
    ASSERT_TRUE(applet_test::InstallSheetTexts());
    addDriver("Lumo-80", 203, 1040);
    addPrinter("Lumo 80", "Lumo-80", 203);
  }
  void TearDown() override {
    if (ui_) settle();
    if (uitest::x_server().running) AppletSpooler::TearDown();
  }
  // Creates the sheet in a window and shows it.
  static void Show(ClumoPropertySheet& sheet) {
    ASSERT_TRUE(sheet.create());
    ui_->show(sheet);
  }
  // Saves the sheet as sheet_<name>.png among the build's artifacts.
  static void Capture(platform::ui::Dialog& sheet, const std::string& name) {
    uitest::save_capture(*ui_, sheet, std::string(TRIMPANEL_ARTIFACT_DIR) + "/sheet_" + name + ".png");
  }
};

// Every shown control of the dialog sits where its template puts it (drop-down
// lists take their natural height).
void expectTemplateRects(platform::ui::WindowUi& ui, platform::ui::Dialog& dialog, const std::string& name) {
  for (int id : dialog.control_ids()) {
    const platform::ui::ControlState* c = dialog.control(id);
    if (!c->visible || c->tmpl.kind == platform::ui::ControlKind::DropDownList) continue;
    auto shown = ui.pixel_rect(dialog, id);
    ASSERT_TRUE(shown.has_value()) << name << " " << id;
    EXPECT_EQ(*shown, ui.to_pixels(dialog, c->rect)) << name << " " << id;
  }
}

TEST_F(SheetWindowTest, EveryPageOfALumo80MatchesItsTemplate) {
  addDriver("Lumo-58", 203, 580);
  addPrinter("Lumo 58", "Lumo-58", 203);
  CTrimpanelApp app;
  ClumoPropertySheet sheet(*ui_, app);
  ASSERT_NO_FATAL_FAILURE(Show(sheet));
  ASSERT_TRUE(sheet.input_tree_select(kTreeControl, sheet.find_item(kTreeControl, "Lumo 80")));
  ASSERT_EQ(sheet.page_count(), 4);
  const char* names[] = {"general", "advanced", "automat", "info"};
  for (int i = 0; i < sheet.page_count(); ++i) {
    ASSERT_TRUE(sheet.set_active_page(i));
    settle();
    expectTemplateRects(*ui_, sheet.page(i), names[i]);
    Capture(sheet, names[i]);
  }
  // The forms view behind the root item: the sheet's own controls, the forms page.
  ASSERT_TRUE(sheet.input_tree_select(kTreeControl, sheet.find_item(kTreeControl, "All printers")));
  ASSERT_EQ(sheet.page_count(), 1);
  settle();
  expectTemplateRects(*ui_, sheet, "sheet");
  expectTemplateRects(*ui_, sheet.page(0), "forms");
  Capture(sheet, "forms");
  // The compact printer's first page.
  ASSERT_TRUE(sheet.input_tree_select(kTreeControl, sheet.find_item(kTreeControl, "Lumo 58")));
  ASSERT_EQ(sheet.page(0).template_id(), kGeneral58Template);
  settle();
  expectTemplateRects(*ui_, sheet.page(0), "general58");
  Capture(sheet, "general58");
  sheet.destroy();
}

// Every page of every printer kind, the forms view and the form editor, as the
// windows show them in each of the five languages: no two controls overlap,
// every text fits, the window fits the screen, and the toolkit writes no
// warning. A new page is checked by adding one line.
TEST_F(SheetWindowTest, EveryPageIsReadableInEveryLanguage) {
  addDriver("Lumo-58", 203, 580);
  addPrinter("Lumo 58", "Lumo-58", 203);
  struct Walk {
    const char* printer;
    int page;
    const char* name;
  };
  const Walk walks[] = {
      {"Lumo 80", 0, "general"},   {"Lumo 80", 1, "advanced"}, {"Lumo 80", 2, "automat"},
      {"Lumo 80", 3, "info"},      {"Lumo 58", 0, "general58"}, {"Lumo 58", 1, "info58"},
      {"All printers", 0, "forms"},
  };
  const struct {
    const char* name;
    const char* locale;
  } languages[] = {{"de", "de_DE.UTF-8"}, {"en", "en_GB.UTF-8"}, {"fr", "fr_FR.UTF-8"}, {"es", "es_ES.UTF-8"},
                   {"it", "it_IT.UTF-8"}};
  for (const auto& [language, locale] : languages) {
    SCOPED_TRACE(locale);
    setenv("LC_ALL", locale, 1);
    ResetLanguageTexts();
    uitest::StderrCapture errors;
    CTrimpanelApp app;
    ClumoPropertySheet sheet(*ui_, app);
    ASSERT_NO_FATAL_FAILURE(Show(sheet));
    EXPECT_EQ(errors.toolkit_lines(), std::vector<std::string>{}) << "showing the sheet";
    for (const Walk& w : walks) {
      SCOPED_TRACE(w.name);
      uitest::StderrCapture page_errors;
      ASSERT_TRUE(sheet.input_tree_select(kTreeControl, sheet.find_item(kTreeControl, w.printer)));
      ASSERT_TRUE(sheet.set_active_page(w.page));
      settle();
      EXPECT_EQ(uitest::layout_faults(*ui_, sheet), std::vector<std::string>{});
      EXPECT_EQ(uitest::layout_faults(*ui_, sheet.page(w.page)), std::vector<std::string>{});
      Capture(sheet, std::string("page_") + w.name + "_" + language);
      EXPECT_EQ(page_errors.toolkit_lines(), std::vector<std::string>{});
    }
    {
      SCOPED_TRACE("form editor");
      uitest::StderrCapture dialog_errors;
      CDlgFormEditor editor(*ui_, app.m_securityMgr, &sheet);
      ASSERT_TRUE(editor.create());
      ui_->show(editor);
      settle();
      EXPECT_EQ(uitest::layout_faults(*ui_, editor), std::vector<std::string>{});
      Capture(editor, std::string("form_editor_") + language);
      editor.destroy();
      EXPECT_EQ(dialog_errors.toolkit_lines(), std::vector<std::string>{});
    }
    sheet.destroy();
    settle();
  }
}

// The pixels of `image` inside `r` that have `colour`.
int countColour(const platform::ui::RgbImage& image, const platform::ui::Rect& r, platform::ui::Rgb colour) {
  int n = 0;
  for (int y = std::max(r.y, 0); y < std::min(r.y + r.cy, image.height); ++y)
    for (int x = std::max(r.x, 0); x < std::min(r.x + r.cx, image.width); ++x) n += image.at(x, y) == colour;
  return n;
}

// The root's picture and the tree's images come from the applet's bitmaps: the
// printer's housing and panel colours show on screen, magenta never does.
TEST_F(SheetWindowTest, PicturesAndTreeImagesAreDrawn) {
  CTrimpanelApp app;
  ClumoPropertySheet sheet(*ui_, app);
  ASSERT_NO_FATAL_FAILURE(Show(sheet));
  ASSERT_TRUE(sheet.input_tree_select(kTreeControl, sheet.find_item(kTreeControl, "All printers")));
  ASSERT_TRUE(ui_->run_until(
      [&] { return ui_->shown(sheet, kRootPicture).value_or(platform::ui::WindowUi::Shown{}).visible; }, 10000));
  const platform::ui::Rgb housing{70, 70, 80}, panel{0, 90, 170}, screen{0, 120, 215}, magenta{255, 0, 255};
  const platform::ui::Rect picture = ui_->pixel_rect(sheet, kRootPicture).value();
  const platform::ui::Rect tree = ui_->pixel_rect(sheet, kTreeControl).value();
  std::optional<platform::ui::RgbImage> shot;
  // Painting follows the show; the capture is taken once the housing is there.
  ui_->run_until([&] {
    shot = ui_->capture(sheet);
    return shot && countColour(*shot, picture, housing) > 1000 && countColour(*shot, tree, panel) > 0;
  }, 10000);
  ASSERT_TRUE(shot.has_value());
  EXPECT_GT(countColour(*shot, picture, housing), 1000);
  EXPECT_EQ(countColour(*shot, picture, magenta), 0);
  EXPECT_GT(countColour(*shot, tree, screen), 0);  // the root's image
  EXPECT_GT(countColour(*shot, tree, panel), 0);   // a printer's image
  std::filesystem::create_directories(TRIMPANEL_ARTIFACT_DIR);
  ui_->save_png(sheet, std::string(TRIMPANEL_ARTIFACT_DIR) + "/sheet_root.png");
  sheet.destroy();
}

// The tree's context menu opens where the mouse is, or, from the menu key, just
// below the selected item.
TEST_F(SheetWindowTest, ContextMenuOpensAtTheMouseOrTheSelectedItem) {
  auto& ui = static_cast<MenuRecorder&>(*ui_);
  ui.at.clear();
  CTrimpanelApp app;
  ClumoPropertySheet sheet(ui, app);
  ASSERT_NO_FATAL_FAILURE(Show(sheet));
  const long printer = sheet.find_item(kTreeControl, "Lumo 80");
  std::optional<platform::ui::Rect> item;
  ASSERT_TRUE(ui.run_until([&] { return (item = sheet.item_screen_rect(kTreeControl, printer)).has_value(); }, 10000));
  ASSERT_TRUE(sheet.input_key(kTreeControl, 0x5D));
  ASSERT_TRUE(sheet.input_right_click(kTreeControl, printer, 400, 300));
  ASSERT_EQ(ui.at.size(), 2u);
  EXPECT_EQ(ui.at[0], std::make_pair(item->x, item->y + item->cy));
  const auto tree = ui.screen_centre(sheet, kTreeControl).value();
  EXPECT_GT(item->x, 0);
  EXPECT_LT(item->x, tree.first);  // in the tree's left half
  EXPECT_GT(item->y, 0);
  EXPECT_EQ(ui.at[1], std::make_pair(400, 300));
  sheet.destroy();
}

}  // namespace
