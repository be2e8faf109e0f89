// The install launcher over a small medium folder: which products it lists and in
// what order, the information panel in both languages, the start of a set-up
// program, the slide-in, and the forms driven headless.
#include <gtest/gtest.h>

#include "forms/lauvik_forms.h"
#include "medium.h"
#include "platform/ui/headless_ui.h"

namespace {

using lauvik_test::Medium;
using platform::ui::Rect;

TEST_F(Medium, ListsFoldersWithASetupProgramSortedByByteOrder) {
  for (const char* n : {"beta", "Alpha", "Gamma"}) Product(n);
  Put("Delta/Setup.exe", "");      // empty: not a set-up program
  Put("Eps/readme.txt", "x");      // none at all
  // This one lies in the launcher folder itself, where `GetDir` passes it over because it is no
  // directory.
  Put("Setup.exe", "x");           // a file, not a folder
  auto model = Model();
  model.GetDir();
  ASSERT_EQ(model.product_count(), 3);
  EXPECT_EQ(model.product(1).name, "Alpha");
  EXPECT_EQ(model.product(2).name, "Gamma");
  // Capitals come before small letters in byte order, so "beta" follows "Gamma".
  EXPECT_EQ(model.product(3).name, "beta");
  EXPECT_EQ(model.product(2).folder, folder_ + "/Gamma/");
  EXPECT_EQ(model.product(2).setup_command, folder_ + "/Gamma/Setup.exe");
}

TEST_F(Medium, OnlyNineProductsAreListed) {
  // The names run from P10 to P21, all with two digits, so byte order and number order agree.
  for (int i = 0; i < 12; ++i) Product("P" + std::to_string(10 + i));
  auto model = Model();
  model.GetDir();
  EXPECT_EQ(model.found(), 12);
  ASSERT_EQ(model.product_count(), 9);
  // Only the order is checked, not which nine are listed: the scan keeps the first nine the
  // directory iterator yields, and that order is unspecified.
  for (int k = 1; k < 9; ++k) EXPECT_LT(model.product(k).name, model.product(k + 1).name);
}

TEST_F(Medium, InformationPanelInBothLanguages) {
  Product("Gamma");
  // One line ends in "\n" and the other in "\r\n", to show that both reach the panel as "\r\n".
  Put("Gamma/info.ger", "Zeile 1\nZeile 2\r\n");
  Put("Gamma/preview.jpg", "jpg");
  Product("Alpha");
  Put("Alpha/preview.jpg", "");
  auto model = Model();
  EXPECT_FALSE(model.Install()) << "no product chosen yet";
  model.GetDir();
  // Labels count from 0 in sorted order, so Alpha is 0 and Gamma is 1, although Gamma was put
  // there first.
  ASSERT_TRUE(model.Choose(1));
  EXPECT_EQ(model.caption(), "Gamma");
  EXPECT_EQ(model.info_text(), "Zeile 1\r\nZeile 2\r\n");
  EXPECT_EQ(model.preview(), folder_ + "/Gamma/preview.jpg");
  // Changing the language rebuilds the panel for the product already chosen. Gamma has no
  // info.eng, so the English fallback text appears.
  model.SetLanguage(lauvik::Language::English);
  EXPECT_EQ(model.info_text(), "No information found...");
  ASSERT_TRUE(model.Choose(0));
  EXPECT_EQ(model.preview(), "") << "an empty preview counts as none";
  model.SetLanguage(lauvik::Language::German);
  EXPECT_EQ(model.info_text(), "Keine Informationen gefunden...");
  // With two products, index 5 is refused and the selection stays on Alpha, which the next
  // `Install` starts.
  EXPECT_FALSE(model.Choose(5));
  EXPECT_TRUE(model.Install());
  // A single entry also shows that the call before any choice started nothing.
  EXPECT_EQ(started_, std::vector<std::string>{folder_ + "/Alpha/Setup.exe"});
}

TEST_F(Medium, SlideInRestsAfterElevenTicks) {
  auto model = Model();
  model.StartSlide();
  EXPECT_EQ(model.label_left(), -5055);
  int ticks = 0;
  while (model.SlideTick()) ++ticks;
  // The loop counts only ticks that answer true, which are ten; the eleventh reaches the resting
  // place and answers false, hence the one added.
  EXPECT_EQ(ticks + 1, 11);
  EXPECT_EQ(model.label_left(), 360);
}

// Timers, clicks and keys are fed in by hand, so the order of the calls below stands in for the
// passing of time.
TEST_F(Medium, FormsHeadless) {
  for (const char* n : {"beta", "Alpha"}) Product(n);
  platform::ui::HeadlessUi ui(lauvik::LauvikTemplates());
  auto model = Model();

  lauvik::SplashForm splash(ui);
  ASSERT_TRUE(splash.create());
  EXPECT_EQ(splash.timers().at(lauvik::kSpinTimer), 100u);
  splash.input_timer(lauvik::kSpinTimer);
  // The spinner starts at step 0, "-", so one tick shows step 1.
  EXPECT_EQ(splash.text(lauvik::kLabel2), "\\");
  splash.input_timer(lauvik::kShowTimer);
  // The show timer ends the form with `IDOK_BUTTON`, the result `RunLauncher` needs before it
  // opens the menu.
  EXPECT_EQ(splash.result(), 1);

  lauvik::MenuForm menu(ui, model);
  ASSERT_TRUE(menu.create());
  EXPECT_FALSE(menu.visible(lauvik::kSoftwareLabel0));
  // The folder is scanned only when this timer fires; until then the model has no products and the
  // labels stay hidden.
  menu.input_timer(lauvik::kScanTimer);
  EXPECT_EQ(menu.timers().count(lauvik::kScanTimer), 0u);
  EXPECT_EQ(menu.text(lauvik::kSoftwareLabel0), "Alpha");
  EXPECT_EQ(menu.text(lauvik::kSoftwareLabel0 + 1), "beta");
  EXPECT_FALSE(menu.visible(lauvik::kSoftwareLabel0 + 2));
  // Eleven ticks bring the labels to rest, and the last one also stops the timer.
  for (int i = 0; i < 11; ++i) menu.input_timer(lauvik::kMoveTimer);
  EXPECT_EQ(menu.timers().count(lauvik::kMoveTimer), 0u);
  // The background begins at (1024 - 800) / 2 = 112 and the label rests 24 pixels inside it, at
  // 136.
  EXPECT_EQ(menu.rect(lauvik::kSoftwareLabel0).x, (1024 - 800) / 2 + 360 / 15);

  EXPECT_FALSE(menu.visible(lauvik::kInfoText));
  ASSERT_TRUE(menu.input_click(lauvik::kSoftwareLabel0 + 1));
  EXPECT_EQ(menu.text(lauvik::kCaption), "beta");
  EXPECT_EQ(menu.text(lauvik::kInfoText), "Keine Informationen gefunden...");
  ASSERT_TRUE(menu.input_click(lauvik::kEnglishImage));
  EXPECT_EQ(menu.text(lauvik::kInfoText), "No information found...");
  ASSERT_TRUE(menu.input_click(lauvik::kSetupLabel));
  EXPECT_EQ(started_, std::vector<std::string>{folder_ + "/beta/Setup.exe"});
  // A click on the background hides the panel's controls but leaves the model's selection alone.
  ASSERT_TRUE(menu.input_click(lauvik::kBackground));
  EXPECT_FALSE(menu.visible(lauvik::kInfoText));
  // The key goes to a plain label, to show that the controls have an Esc handler of their own
  // besides the form's.
  menu.input_key(lauvik::kLabel3, lauvik::kEscape);
  EXPECT_EQ(menu.result(), lauvik::kEndProgram);
}

// Both forms cover the screen, whatever its size; the background (800 x 600) lies
// in its middle with everything on it, and a name still sliding in shows only
// where it lies on the background.
TEST_F(Medium, FormsCoverTheScreenWithTheBackgroundCentred) {
  Product("Alpha");
  struct Screen {
    int width, height;
  };
  // The last size equals the background's, so its origin is 0, 0; 1920 x 1080 puts it at 560, 240.
  for (const Screen screen : {Screen{1024, 768}, Screen{1920, 1080}, Screen{800, 600}}) {
    SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
    platform::ui::HeadlessUi ui(lauvik::LauvikTemplates());
    ui.set_screen_size(screen.width, screen.height);
    auto model = Model();
    lauvik::SplashForm splash(ui);
    ASSERT_TRUE(splash.create());
    EXPECT_EQ(splash.layout().rect, (Rect{0, 0, screen.width, screen.height}));

    lauvik::MenuForm menu(ui, model);
    ASSERT_TRUE(menu.create());
    EXPECT_EQ(menu.layout().rect, (Rect{0, 0, screen.width, screen.height}));
    const int x = (screen.width - 800) / 2, y = (screen.height - 600) / 2;
    EXPECT_EQ(menu.rect(lauvik::kBackground), (Rect{x, y, 800, 600}));
    EXPECT_EQ(menu.rect(lauvik::kCloseImage), (Rect{x + 800 - 21, y, 21, 21}));
    // The template's twips divided by 15: 360 and 480 give 24 and 32, and 5055 by 615 gives 337 by
    // 41.
    EXPECT_EQ(menu.rect(lauvik::kLabel3), (Rect{x + 24, y + 32, 337, 41}));
    menu.input_timer(lauvik::kScanTimer);
    // Half-way in: only the part on the background shows.
    for (int i = 0; i < 5; ++i) menu.input_timer(lauvik::kMoveTimer);
    const Rect sliding = menu.rect(lauvik::kSoftwareLabel0);
    EXPECT_EQ(sliding.x, x);
    // After five ticks the label stands at -2555 twips, or -170 pixels once the division drops the
    // fraction. That much is cut from its width, leaving 167, while x is held at the background's
    // edge.
    EXPECT_EQ(sliding.cx, 337 + (-5055 + 5 * 500) / 15);
    for (int i = 0; i < 6; ++i) menu.input_timer(lauvik::kMoveTimer);
    // Six more ticks make eleven, so the label is back to its full width; its top is 1680 / 15 =
    // 112.
    EXPECT_EQ(menu.rect(lauvik::kSoftwareLabel0), (Rect{x + 24, y + 112, 337, 41}));
  }
}

TEST_F(Medium, EscapeOnTheSplashEndsBeforeTheMenu) {
  platform::ui::HeadlessUi ui(lauvik::LauvikTemplates());
  auto model = Model();
  // Esc ends the splash with `kEndProgram` instead of `IDOK_BUTTON`, so `RunLauncher` returns 0
  // before a `MenuForm` is made. Only the splash is given an answer here.
  ui.drive_modal(lauvik::kSplashForm, [](platform::ui::Dialog& d) { d.input_key(lauvik::kLabel1, lauvik::kEscape); });
  EXPECT_EQ(lauvik::RunLauncher(ui, model), 0);
  EXPECT_TRUE(ui.failures().empty()) << "the menu was never shown";
  EXPECT_EQ(ui.unused_answers(), 0u);
}

}  // namespace
