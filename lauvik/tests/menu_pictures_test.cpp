// The menu's pictures painted headless: the background from the launcher
// folder's picture or navy, the chosen product's preview (or the cleared frame
// when it has none or it cannot be read) after every product choice and language
// switch, and the program's own drawings at any size.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "forms/lauvik_forms.h"
#include "forms/lauvik_pictures.h"
#include "medium.h"
#include "platform/ui/headless_ui.h"

namespace {

using namespace lauvik_test;
using platform::ui::PaintRequest;

// What the control's painter draws into 80 x 30 pixels.
RgbImage Paint(const platform::ui::Dialog& d, int id, int w = 80, int h = 30) {
  const platform::ui::Painter* painter = d.painter(id);
  if (!painter) {
    ADD_FAILURE() << "control " << id << " has no painter";
    return {};
  }
  return (*painter)(PaintRequest{w, h, Rgb{1, 2, 3}, true});
}

bool Flat(const RgbImage& image, Rgb colour) {
  if (image.pixels.empty()) return false;
  for (const Rgb& p : image.pixels)
    if (!(p == colour)) return false;
  return true;
}

// The halves picture stretched over the whole 80 x 30 request.
void ExpectHalves(const RgbImage& image, const std::string& what) {
  ASSERT_EQ(std::tie(image.width, image.height), std::make_tuple(80, 30)) << what;
  EXPECT_TRUE(Near(image.at(5, 15), kOrange)) << what;
  EXPECT_TRUE(Near(image.at(34, 2), kOrange)) << what;
  EXPECT_TRUE(Near(image.at(46, 27), kTeal)) << what;
  EXPECT_TRUE(Near(image.at(75, 15), kTeal)) << what;
}

class MenuPictures : public Medium {
 protected:
  platform::ui::HeadlessUi ui_{lauvik::LauvikTemplates()};
};

TEST_F(MenuPictures, PreviewFollowsEveryChoiceAndLanguageSwitch) {
  for (const char* n : {"Alpha", "Beta", "Delta", "Gamma"}) Product(n);
  PutJpeg("Alpha/preview.jpg", Halves(40, 20));
  Put("Delta/preview.jpg", "");                   // empty: counts as absent
  Put("Gamma/preview.jpg", "\xFF\xD8\xFF damaged");  // present but unreadable
  auto model = Model();
  lauvik::MenuForm menu(ui_, model);
  ASSERT_TRUE(menu.create());
  EXPECT_FALSE(Flat(Paint(menu, lauvik::kPreview), lauvik::kPanelGrey)) << "a drawing before any choice";
  menu.input_timer(lauvik::kScanTimer);

  const struct {
    int label;
    const char* name;
    bool picture;
  } choices[] = {{0, "Alpha", true}, {1, "Beta", false}, {0, "Alpha", true}, {3, "Gamma", false}, {2, "Delta", false}};
  for (const auto& c : choices) {
    ASSERT_TRUE(menu.input_click(lauvik::kSoftwareLabel0 + c.label)) << c.name;
    EXPECT_EQ(menu.text(lauvik::kCaption), c.name);
    EXPECT_TRUE(menu.visible(lauvik::kPreview)) << c.name;
    if (c.picture)
      ExpectHalves(Paint(menu, lauvik::kPreview), c.name);
    else
      EXPECT_TRUE(Flat(Paint(menu, lauvik::kPreview), lauvik::kPanelGrey)) << c.name << ": the cleared frame";
  }
  // The program goes on after the unreadable preview: Install still starts.
  ASSERT_TRUE(menu.input_click(lauvik::kSoftwareLabel0 + 3));
  ASSERT_TRUE(menu.input_click(lauvik::kSetupImage));
  EXPECT_EQ(started_, std::vector<std::string>{folder_ + "/Gamma/Setup.exe"});

  // Each language switch reads the file again.
  ASSERT_TRUE(menu.input_click(lauvik::kSoftwareLabel0));
  Put("Alpha/preview.jpg", "no picture any more");
  ASSERT_TRUE(menu.input_click(lauvik::kEnglishImage));
  EXPECT_TRUE(Flat(Paint(menu, lauvik::kPreview), lauvik::kPanelGrey));
  PutJpeg("Alpha/preview.jpg", Halves(40, 20));
  ASSERT_TRUE(menu.input_click(lauvik::kGermanImage));
  ExpectHalves(Paint(menu, lauvik::kPreview), "after the switch back");

  ASSERT_TRUE(menu.input_click(lauvik::kBackground));
  EXPECT_FALSE(menu.visible(lauvik::kPreview)) << "hidden with the panel";
}

TEST_F(MenuPictures, BackgroundFromTheLauncherFolderOrNavy) {
  const struct {
    const char* name;
    std::function<void()> make;
    bool picture;
  } cases[] = {
      {"none", [] {}, false},
      {"a picture", [this] { PutJpeg("background.jpg", Halves(64, 48)); }, true},
      {"damaged", [this] { Put("background.jpg", "\xFF\xD8 not a picture"); }, false},
      {"empty", [this] { Put("background.jpg", ""); }, false},
  };
  for (const auto& c : cases) {
    c.make();
    auto model = Model();
    lauvik::MenuForm menu(ui_, model);
    ASSERT_TRUE(menu.create()) << c.name;
    const RgbImage painted = Paint(menu, lauvik::kBackground);
    if (c.picture)
      ExpectHalves(painted, c.name);
    else
      EXPECT_TRUE(Flat(painted, lauvik::kNavy)) << c.name;
    EXPECT_TRUE(menu.timers().count(lauvik::kScanTimer)) << c.name << ": the menu goes on to the scan";
  }
}

// The program's drawings fill whatever size their control has, down to none, in
// more than one colour; the close image has its cross in the middle.
TEST_F(MenuPictures, DrawingsAtAnySize) {
  auto model = Model();
  lauvik::MenuForm menu(ui_, model);
  ASSERT_TRUE(menu.create());
  const std::pair<int, int> sizes[] = {{0, 0}, {1, 1}, {2, 3}, {21, 21}, {32, 32}, {37, 34}, {125, 85}};
  for (int id : {lauvik::kCloseImage, lauvik::kGermanImage, lauvik::kEnglishImage, lauvik::kSetupImage,
                 lauvik::kPreview, lauvik::kPreviewFrame})
    for (const auto& [w, h] : sizes) {
      const RgbImage image = Paint(menu, id, w, h);
      ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(w * h)) << id << " at " << w << "x" << h;
      std::set<std::tuple<int, int, int>> colours;
      for (const Rgb& p : image.pixels) colours.insert({p.r, p.g, p.b});
      if (w >= 21) {
        EXPECT_GE(colours.size(), 2u) << id << " at " << w << "x" << h;
      }
    }
  const RgbImage close = Paint(menu, lauvik::kCloseImage, 21, 21);
  EXPECT_EQ(close.at(10, 10), lauvik::kCrossColour);
  EXPECT_EQ(close.at(6, 6), lauvik::kCrossColour);
  EXPECT_FALSE(close.at(10, 6) == lauvik::kCrossColour);
}

}  // namespace
