// The applet's bitmaps, drawn from rectangles: a label printer in a few flat
// colours. The tree's images have a white background (their mask colour); the
// large pictures and the buttons' icons a magenta one, left transparent where
// they are drawn.
#include <algorithm>

#include "app/trimpanel_app.h"
#include "sheet/clumo_bitmap.h"

namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBody{70, 70, 80};
constexpr Rgb kPanel{0, 90, 170};
constexpr Rgb kLabel{255, 200, 0};
constexpr Rgb kPaper{245, 245, 235};
constexpr Rgb kCable{0, 150, 70};
constexpr Rgb kScreen{0, 120, 215};
constexpr Rgb kAlert{200, 30, 30};
constexpr Rgb kGo{20, 140, 40};
constexpr Rgb kWood{200, 150, 60};

using platform::ui::fill_rect;

// A label printer scaled by `s` with its top left corner at (x, y): 14 x 10 units.
void printer(RgbImage& image, int x, int y, int s) {
  fill_rect(image, x + 2 * s, y, 10 * s, 3 * s, kPaper);      // the label roll behind
  fill_rect(image, x, y + 3 * s, 14 * s, 6 * s, kBody);       // the housing
  fill_rect(image, x + s, y + 4 * s, 4 * s, 2 * s, kPanel);   // the control panel
  fill_rect(image, x + 7 * s, y + 7 * s, 6 * s, 3 * s, kLabel);  // a label coming out
}

RgbImage icon() {
  RgbImage image(16, 16, kWhite);
  image.mask = kWhite;
  return image;
}

// A button's 16 x 16 icon on the transparent colour.
RgbImage button_icon() {
  RgbImage image(16, 16, kTransparentColour);
  image.mask = kTransparentColour;
  return image;
}

// A label sheet with a dark outline, on the left of a button's icon.
RgbImage sheet_icon() {
  RgbImage image = button_icon();
  fill_rect(image, 1, 1, 10, 14, kBody);
  fill_rect(image, 2, 2, 8, 12, kPaper);
  fill_rect(image, 3, 4, 6, 1, kBody);  // lines of text
  fill_rect(image, 3, 7, 6, 1, kBody);
  return image;
}

// Refresh: a ring open at the top right, its end an arrow head pointing right.
RgbImage refresh_icon() {
  RgbImage image = button_icon();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int dx = 2 * x + 1 - 16, dy = 2 * y + 1 - 16;  // twice the distance from the centre
      const int d2 = dx * dx + dy * dy;
      if (d2 >= 8 * 8 && d2 <= 13 * 13 && !(dx > 0 && dy < 0)) image.at(x, y) = kGo;
    }
  for (int dy = -3; dy <= 3; ++dy)
    for (int x = 8; x <= 11 - (dy < 0 ? -dy : dy); ++x) image.at(x, 4 + dy) = kGo;
  return image;
}

// A second symbol over the lower right of the label sheet: a plus, a pencil, a cross.
RgbImage add_icon() {
  RgbImage image = sheet_icon();
  fill_rect(image, 11, 7, 3, 9, kGo);
  fill_rect(image, 8, 10, 9, 3, kGo);
  return image;
}

RgbImage change_icon() {
  RgbImage image = sheet_icon();
  for (int i = 0; i < 9; ++i) fill_rect(image, 6 + i, 14 - i, 2, 2, i < 2 ? kBody : kWood);
  return image;
}

RgbImage delete_icon() {
  RgbImage image = sheet_icon();
  for (int i = 0; i < 8; ++i) {
    fill_rect(image, 7 + i, 7 + i, 2, 2, kAlert);
    fill_rect(image, 14 - i, 7 + i, 2, 2, kAlert);
  }
  return image;
}

// Choosing the printer's settings: the printer over three dots.
RgbImage choose_icon() {
  RgbImage image = button_icon();
  printer(image, 1, 1, 1);
  for (int dot = 0; dot < 3; ++dot) fill_rect(image, 3 + dot * 4, 13, 2, 2, kBody);
  return image;
}

// The applet's icon, which its window shows: the label printer on a transparent ground.
RgbImage applet_icon() {
  RgbImage image(32, 32, kTransparentColour);
  image.mask = kTransparentColour;
  printer(image, 2, 6, 2);
  return image;
}

RgbImage picture(bool connection) {
  RgbImage image(300, 180, kTransparentColour);
  fill_rect(image, 10, 150, 280, 8, kBody);  // the table the printers stand on
  printer(image, 20, 40, 10);
  if (connection) {
    printer(image, 200, 90, 5);
    fill_rect(image, 160, 125, 40, 6, kCable);
    fill_rect(image, 154, 100, 6, 31, kCable);
  }
  return image;
}

}  // namespace

void AddAppletBitmaps(platform::ui::TemplateSet& templates) {
  RgbImage root = icon();  // all printers: a screen with a printer before it
  fill_rect(root, 1, 1, 12, 9, kBody);
  fill_rect(root, 2, 2, 10, 7, kScreen);
  printer(root, 2, 6, 1);
  templates.add_image(2005, root);
  RgbImage plain = icon();
  printer(plain, 1, 3, 1);
  templates.add_image(2006, plain);
  RgbImage local = icon();
  printer(local, 1, 2, 1);
  fill_rect(local, 1, 13, 14, 2, kPanel);
  templates.add_image(2007, local);
  RgbImage remote = icon();
  printer(remote, 1, 1, 1);
  fill_rect(remote, 6, 11, 3, 5, kCable);
  fill_rect(remote, 1, 14, 14, 2, kCable);
  templates.add_image(2037, remote);
  RgbImage alert = icon();
  printer(alert, 1, 3, 1);
  fill_rect(alert, 12, 0, 4, 4, kAlert);
  templates.add_image(5019, alert);
  templates.add_image(kAppletResource, applet_icon());
  templates.add_image(2010, picture(false));
  templates.add_image(2038, picture(true));
  templates.add_image(5067, refresh_icon());
  templates.add_image(2021, add_icon());
  templates.add_image(2020, change_icon());
  templates.add_image(2022, delete_icon());
  templates.add_image(2023, choose_icon());
  AddPageBitmaps(templates);
}
