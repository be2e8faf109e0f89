// The sheet in a real window on a private X server for a Lumo 80: each page shown,
// captured as a build artifact, and its controls placed where its template puts them.
#include <algorithm>
#include <filesystem>

#include "applet_fixture.h"
#include "app/trimpanel_app.h"
#include "platform/ui/window_ui.h"
#include "pages/page_general58.h"
#include "sheet/lumo_property_sheet.h"
#include "trimpanel_shared/language_texts.h"
#include "uitest/window_checks.h"
#include "uitest/x_server.h"
#include "window_texts.h"

// The applet's windows are real ones here.
std::unique_ptr<platform::ui::Ui> OpenAppletUi(const platform::ui::TemplateSet& templates) {
  return std::make_unique<platform::ui::WindowUi>(templates);
}

namespace {


class SheetWindowTest : public applet_test::AppletSpooler {
 protected:
  void SetUp() override {
    UITEST_NEED_X_SERVER();
    AppletSpooler::SetUp();
    setenv("LC_ALL", "C", 1);
    ResetLanguageTexts();
    platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", "InstallDir", "C:\\Lumo");
    platform::create_directories("C:\\Lumo\\languages");
    platform::write_file_atomic("C:\\Lumo\\languages\\language_GBR_826.txt", applet_test::kSheetTexts);
    addDriver("Lumo-80", 203, 1040);
    addPrinter("Lumo 80", "Lumo-80", 203);
  }
  void TearDown() override {
    if (uitest::x_server().running) AppletSpooler::TearDown();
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

// Saves the sheet as sheet_<name>.png among the build's artifacts.
void capture(platform::ui::WindowUi& ui, platform::ui::Dialog& sheet, const std::string& name) {
  uitest::save_capture(ui, sheet, std::string(TRIMPANEL_ARTIFACT_DIR) + "/sheet_" + name + ".png");
}

TEST_F(SheetWindowTest, EveryPageOfALumo80MatchesItsTemplate) {
  addDriver("Lumo-58", 203, 580);
  addPrinter("Lumo 58", "Lumo-58", 203);
  CTrimpanelApp app;
  platform::ui::WindowUi ui(app.Templates());
  ASSERT_TRUE(ui.ok());
  ClumoPropertySheet sheet(ui, app);
  ASSERT_TRUE(sheet.create());
  ui.show(sheet);
  ASSERT_TRUE(sheet.input_tree_select(kTreeControl, sheet.find_item(kTreeControl, "Lumo 80")));
  ASSERT_EQ(sheet.page_count(), 4);
  const char* names[] = {"general", "advanced", "automat", "info"};
  for (int i = 0; i < sheet.page_count(); ++i) {
    ASSERT_TRUE(sheet.set_active_page(i));
    ui.run_until([] { return false; }, 300);
    expectTemplateRects(ui, sheet.page(i), names[i]);
    capture(ui, sheet, names[i]);
  }
  // The forms view behind the root item: the sheet's own controls, the forms page.
  ASSERT_TRUE(sheet.input_tree_select(kTreeControl, sheet.find_item(kTreeControl, "All printers")));
  ASSERT_EQ(sheet.page_count(), 1);
  ui.run_until([] { return false; }, 300);
  expectTemplateRects(ui, sheet, "sheet");
  expectTemplateRects(ui, sheet.page(0), "forms");
  capture(ui, sheet, "forms");
  // The compact printer's first page.
  ASSERT_TRUE(sheet.input_tree_select(kTreeControl, sheet.find_item(kTreeControl, "Lumo 58")));
  ASSERT_EQ(sheet.page(0).template_id(), kGeneral58Template);
  ui.run_until([] { return false; }, 300);
  expectTemplateRects(ui, sheet.page(0), "general58");
  capture(ui, sheet, "general58");
  sheet.destroy();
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
  platform::ui::WindowUi ui(app.Templates());
  ASSERT_TRUE(ui.ok());
  ClumoPropertySheet sheet(ui, app);
  ASSERT_TRUE(sheet.create());
  ui.show(sheet);
  ASSERT_TRUE(sheet.input_tree_select(kTreeControl, sheet.find_item(kTreeControl, "All printers")));
  ASSERT_TRUE(ui.run_until([&] { return ui.shown(sheet, kRootPicture).value_or(platform::ui::WindowUi::Shown{}).visible; },
                           10000));
  const platform::ui::Rgb housing{70, 70, 80}, panel{0, 90, 170}, screen{0, 120, 215}, magenta{255, 0, 255};
  const platform::ui::Rect picture = ui.pixel_rect(sheet, kRootPicture).value();
  const platform::ui::Rect tree = ui.pixel_rect(sheet, kTreeControl).value();
  std::optional<platform::ui::RgbImage> shot;
  // Painting follows the show; the capture is taken once the housing is there.
  ui.run_until([&] {
    shot = ui.capture(sheet);
    return shot && countColour(*shot, picture, housing) > 1000 && countColour(*shot, tree, panel) > 0;
  }, 10000);
  ASSERT_TRUE(shot.has_value());
  EXPECT_GT(countColour(*shot, picture, housing), 1000);
  EXPECT_EQ(countColour(*shot, picture, magenta), 0);
  EXPECT_GT(countColour(*shot, tree, screen), 0);  // the root's image
  EXPECT_GT(countColour(*shot, tree, panel), 0);   // a printer's image
  std::filesystem::create_directories(TRIMPANEL_ARTIFACT_DIR);
  ui.save_png(sheet, std::string(TRIMPANEL_ARTIFACT_DIR) + "/sheet_root.png");
  sheet.destroy();
}

// The tree's context menu opens where the mouse is, or, from the menu key, just
// below the selected item.
TEST_F(SheetWindowTest, ContextMenuOpensAtTheMouseOrTheSelectedItem) {
  struct MenuRecorder : platform::ui::WindowUi {
    using WindowUi::WindowUi;
    int track_popup_menu(platform::ui::Dialog*, const platform::ui::Menu&, int x, int y) override {
      at.emplace_back(x, y);
      return 0;
    }
    std::vector<std::pair<int, int>> at;
  };
  CTrimpanelApp app;
  MenuRecorder ui(app.Templates());
  ASSERT_TRUE(ui.ok());
  ClumoPropertySheet sheet(ui, app);
  ASSERT_TRUE(sheet.create());
  ui.show(sheet);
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
