// The sheet with the shipped language files in a real window, in German and in
// English: the printer is chosen with the pointer in the tree, every page's tabs
// and controls show real texts, and each page is captured as a build artifact
// (sheet_<page>_<language>.png).
#include <string>
#include <vector>

#include "app/trimpanel_app.h"
#include "applet_fixture.h"
#include "langtexts/language_files.h"
#include "platform/ui/window_ui.h"
#include "sheet/lumo_property_sheet.h"
#include "trimpanel_shared/language_texts.h"
#include "uitest/window_checks.h"
#include "uitest/window_suite.h"

namespace {

class SheetTextsWindowTest : public uitest::WindowSuiteOn<applet_test::AppletSpooler> {
 protected:
  // The window back end reads the tab captions from the same application the
  // sheet sets them in, as the applet's own windows do.
  static CTrimpanelApp& App() {
    static CTrimpanelApp app;
    return app;
  }
  static void SetUpTestSuite() { open_ui(App().Templates()); }
  void SetUp() override {
    WindowSuiteOn::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    AppletSpooler::SetUp();
    ASSERT_TRUE(langtexts::install_language_files(ORVANTA_LANGUAGE_FILES));
    addDriver("Lumo-80", 203, 1040);
    addPrinter("Lumo 80", "Lumo-80", 203);
  }
  void TearDown() override {
    if (ui_) settle();
    unsetenv("LC_ALL");
    ResetLanguageTexts();
    if (uitest::x_server().running) AppletSpooler::TearDown();
  }
};

TEST_F(SheetTextsWindowTest, EveryPageShowsTheShippedTextsInGermanAndEnglish) {
  const struct {
    const char* locale;
    const char* suffix;
    std::vector<std::string> tabs;
    const char* apply;
  } languages[] = {
      {"de_DE.UTF-8", "de", {"Allgemein", "Erweitert", "Automat", "Info"}, "\xDC" "bernehmen"},
      {"en_GB.UTF-8", "en", {"General", "Advanced", "Labeller", "Info"}, "Apply"},
  };
  const char* pages[] = {"general", "advanced", "automat", "info"};
  const auto expectTexts = [&](platform::ui::Dialog& d) {
    for (int id : d.control_ids()) {
      auto shown = ui_->shown(d, id);
      ASSERT_TRUE(shown.has_value()) << d.template_id() << " " << id;
      EXPECT_EQ(shown->text.find(kTextNotFound), std::string::npos) << d.template_id() << " " << id;
    }
  };
  // The applet's version and the App-ID end at their controls' common right
  // edge, as right-aligned texts.
  const auto expectRightAligned = [&](platform::ui::Dialog& page) {
    constexpr int kVersion = 5073, kAppId = 5074;
    const auto shot = ui_->capture(page);
    ASSERT_TRUE(shot.has_value());
    const auto textEnd = [&](int id) {
      const platform::ui::Rect r = ui_->pixel_rect(page, id).value();
      for (int x = std::min(r.x + r.cx, shot->width) - 1; x >= r.x; --x)
        for (int y = r.y; y < std::min(r.y + r.cy, shot->height); ++y)
          if (shot->at(x, y).r < 128) return x;
      return -1;
    };
    const platform::ui::Rect appId = ui_->pixel_rect(page, kAppId).value();
    EXPECT_GE(textEnd(kAppId), appId.x + appId.cx - 4);
    EXPECT_NEAR(textEnd(kVersion), textEnd(kAppId), 2);
  };
  for (const auto& language : languages) {
    SCOPED_TRACE(language.locale);
    setenv("LC_ALL", language.locale, 1);
    ResetLanguageTexts();
    ClumoPropertySheet sheet(*ui_, App());
    ASSERT_TRUE(sheet.create());
    ui_->show(sheet);
    // The printer is chosen as a user chooses it: a click on its tree item.
    const long printer = sheet.find_item(kTreeControl, "Lumo 80");
    std::optional<platform::ui::Rect> item;
    ASSERT_TRUE(ui_->run_until([&] { return (item = sheet.item_screen_rect(kTreeControl, printer)).has_value(); },
                               10000));
    ASSERT_TRUE(ui_->click_at(item->x + item->cx / 2, item->y + item->cy / 2));
    ASSERT_TRUE(ui_->run_until([&] { return sheet.page_count() == 4; }, 10000)) << sheet.page_count();
    EXPECT_TRUE(sheet.caption().find(kTextNotFound) == std::string::npos) << sheet.caption();
    EXPECT_EQ(ui_->shown(sheet, platform::ui::ID_APPLY_NOW)->text, language.apply);
    expectTexts(sheet);
    for (int i = 0; i < sheet.page_count(); ++i) {
      EXPECT_EQ(ui_->templates().find(sheet.page(i).template_id())->caption, language.tabs[static_cast<size_t>(i)]);
      ASSERT_TRUE(sheet.set_active_page(i));
      settle();
      expectTexts(sheet.page(i));
      if (std::string(pages[i]) == "info") expectRightAligned(sheet.page(i));
      uitest::save_capture(*ui_, sheet,
                           std::string(TRIMPANEL_ARTIFACT_DIR) + "/sheet_" + pages[i] + "_" + language.suffix + ".png");
    }
    sheet.destroy();
  }
}

}  // namespace
