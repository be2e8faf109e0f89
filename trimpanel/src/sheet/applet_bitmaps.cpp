// The applet's bitmaps, drawn from rectangles: a label printer in a few flat
// colours. The tree's images have a white background (their mask colour); the
// large pictures a magenta one, which their controls leave transparent.
#include <algorithm>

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

void fill(RgbImage& image, int x, int y, int cx, int cy, Rgb colour) {
  for (int py = std::max(y, 0); py < std::min(y + cy, image.height); ++py)
    for (int px = std::max(x, 0); px < std::min(x + cx, image.width); ++px) image.at(px, py) = colour;
}

// A label printer scaled by `s` with its top left corner at (x, y): 14 x 10 units.
void printer(RgbImage& image, int x, int y, int s) {
  fill(image, x + 2 * s, y, 10 * s, 3 * s, kPaper);      // the label roll behind
  fill(image, x, y + 3 * s, 14 * s, 6 * s, kBody);       // the housing
  fill(image, x + s, y + 4 * s, 4 * s, 2 * s, kPanel);   // the control panel
  fill(image, x + 7 * s, y + 7 * s, 6 * s, 3 * s, kLabel);  // a label coming out
}

RgbImage icon() {
  RgbImage image(16, 16, kWhite);
  image.mask = kWhite;
  return image;
}

RgbImage picture(bool connection) {
  RgbImage image(300, 180, kTransparentColour);
  fill(image, 10, 150, 280, 8, kBody);  // the table the printers stand on
  printer(image, 20, 40, 10);
  if (connection) {
    printer(image, 200, 90, 5);
    fill(image, 160, 125, 40, 6, kCable);
    fill(image, 154, 100, 6, 31, kCable);
  }
  return image;
}

}  // namespace

void AddAppletBitmaps(platform::ui::TemplateSet& templates) {
  RgbImage root = icon();  // all printers: a screen with a printer before it
  fill(root, 1, 1, 12, 9, kBody);
  fill(root, 2, 2, 10, 7, kScreen);
  printer(root, 2, 6, 1);
  templates.add_image(2005, root);
  RgbImage plain = icon();
  printer(plain, 1, 3, 1);
  templates.add_image(2006, plain);
  RgbImage local = icon();
  printer(local, 1, 2, 1);
  fill(local, 1, 13, 14, 2, kPanel);
  templates.add_image(2007, local);
  RgbImage remote = icon();
  printer(remote, 1, 1, 1);
  fill(remote, 6, 11, 3, 5, kCable);
  fill(remote, 1, 14, 14, 2, kCable);
  templates.add_image(2037, remote);
  RgbImage alert = icon();
  printer(alert, 1, 3, 1);
  fill(alert, 12, 0, 4, 4, kAlert);
  templates.add_image(5019, alert);
  templates.add_image(2010, picture(false));
  templates.add_image(2038, picture(true));
}
