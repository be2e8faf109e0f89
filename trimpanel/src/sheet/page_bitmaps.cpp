// The settings pages' pictures, 32 x 32 on magenta (left transparent), each
// showing what its choice does to the label, so choices without a text of their
// own can be told apart: the output modes, the print technique, the light
// barrier, the feed, the offsets, speed, front edge, the turn by 180 degrees,
// reverse mode, saturation and cutter; and the form editor's label with its
// height and width.
#include <algorithm>
#include <cstdint>

#include "sheet/clumo_bitmap.h"

namespace {

constexpr Rgb kDark{40, 40, 50};
constexpr Rgb kPaper{245, 245, 235};
constexpr Rgb kLabel{255, 200, 0};
constexpr Rgb kLiner{150, 110, 60};
constexpr Rgb kRibbon{20, 20, 120};
constexpr Rgb kBeam{220, 30, 30};
constexpr Rgb kArrow{0, 110, 200};
constexpr Rgb kGreen{20, 140, 40};
constexpr Rgb kGrey{128, 128, 128};

using platform::ui::fill_rect;

RgbImage blank(int w = 32, int h = 32) {
  RgbImage image(w, h, kTransparentColour);
  image.mask = kTransparentColour;
  return image;
}

// A label with a dark outline and two lines of print, the heavy one at its head:
// at the top with `head_up`, at the bottom for a label turned by 180 degrees.
void label(RgbImage& image, int x, int y, int w, int h, bool head_up = true) {
  fill_rect(image, x, y, w, h, kDark);
  fill_rect(image, x + 1, y + 1, w - 2, h - 2, kLabel);
  const int bar = head_up ? y + 3 : y + h - 6;
  fill_rect(image, x + 3, bar, w - 6, 3, kDark);
  fill_rect(image, x + 3, head_up ? y + h - 5 : y + 3, w / 2, 1, kDark);
}

// An arrow along x from x0 to x1 (either way) at height y, head at x1.
void h_arrow(RgbImage& image, int x0, int x1, int y, Rgb colour, bool both = false) {
  const int lo = std::min(x0, x1), hi = std::max(x0, x1);
  fill_rect(image, lo, y - 1, hi - lo + 1, 3, colour);
  const int dir = x1 > x0 ? -1 : 1;
  for (int i = 0; i < 5; ++i) {
    fill_rect(image, x1 + dir * i, y - i, 1, 2 * i + 1, colour);
    if (both) fill_rect(image, x0 - dir * i, y - i, 1, 2 * i + 1, colour);
  }
}

void v_arrow(RgbImage& image, int x, int y0, int y1, Rgb colour, bool both = false) {
  const int lo = std::min(y0, y1), hi = std::max(y0, y1);
  fill_rect(image, x - 1, lo, 3, hi - lo + 1, colour);
  const int dir = y1 > y0 ? -1 : 1;
  for (int i = 0; i < 5; ++i) {
    fill_rect(image, x - i, y1 + dir * i, 2 * i + 1, 1, colour);
    if (both) fill_rect(image, x - i, y0 - dir * i, 2 * i + 1, 1, colour);
  }
}

// Labels on their backing paper.
RgbImage with_backing() {
  RgbImage image = blank();
  fill_rect(image, 0, 20, 32, 6, kLiner);
  label(image, 2, 8, 12, 12);
  label(image, 18, 8, 12, 12);
  return image;
}

// A label peeled off, the backing paper bent away below it.
RgbImage without_backing() {
  RgbImage image = blank();
  label(image, 12, 4, 16, 14);
  for (int i = 0; i < 10; ++i) fill_rect(image, 2 + i, 20 + i, 8, 2, kLiner);
  return image;
}

// The ribbon over the label: thermal transfer.
RgbImage technique() {
  RgbImage image = blank();
  label(image, 4, 14, 24, 14);
  fill_rect(image, 0, 6, 32, 5, kRibbon);
  fill_rect(image, 14, 10, 4, 4, kDark);  // the print head's edge
  return image;
}

// The light barrier: its beam across the gap, free or broken by a label.
RgbImage barrier(bool broken) {
  RgbImage image = blank();
  fill_rect(image, 0, 10, 5, 12, kDark);
  fill_rect(image, 27, 10, 5, 12, kDark);
  if (broken) {
    fill_rect(image, 5, 15, 8, 2, kBeam);
    label(image, 13, 6, 8, 20);
  } else {
    fill_rect(image, 5, 15, 22, 2, kBeam);
  }
  return image;
}

RgbImage feed() {
  RgbImage image = blank();
  fill_rect(image, 0, 18, 32, 8, kPaper);
  fill_rect(image, 0, 18, 32, 1, kDark);
  h_arrow(image, 3, 28, 10, kArrow);
  return image;
}

RgbImage offset(bool horizontal) {
  RgbImage image = blank();
  label(image, 6, 6, 20, 20);
  if (horizontal)
    h_arrow(image, 4, 27, 16, kArrow, true);
  else
    v_arrow(image, 16, 4, 27, kArrow, true);
  return image;
}

RgbImage speed() {
  RgbImage image = blank();
  for (int x : {4, 14, 24})
    for (int i = 0; i < 7; ++i) {
      fill_rect(image, x + i, 9 + i, 3, 1, kGreen);
      fill_rect(image, x + i, 23 - i, 3, 1, kGreen);
    }
  return image;
}

RgbImage front_edge() {
  RgbImage image = blank();
  label(image, 10, 6, 18, 20);
  fill_rect(image, 4, 2, 2, 28, kBeam);
  h_arrow(image, 7, 9, 16, kArrow);
  return image;
}

RgbImage turned(bool turn) {
  RgbImage image = blank();
  label(image, 6, 4, 20, 24, !turn);
  return image;
}

RgbImage reverse(bool back) {
  RgbImage image = blank();
  fill_rect(image, 0, 20, 32, 6, kPaper);
  fill_rect(image, 0, 20, 32, 1, kDark);
  if (back)
    h_arrow(image, 28, 3, 11, kBeam);
  else
    h_arrow(image, 3, 28, 11, kGreen);
  return image;
}

RgbImage saturation() {
  RgbImage image = blank();
  for (int x = 0; x < 28; ++x) {
    const auto v = static_cast<std::uint8_t>(230 - x * 8);
    fill_rect(image, 2 + x, 8, 1, 16, Rgb{v, v, v});
  }
  fill_rect(image, 2, 7, 28, 1, kDark);
  fill_rect(image, 2, 24, 28, 1, kDark);
  return image;
}

RgbImage cutter() {
  RgbImage image = blank();
  fill_rect(image, 0, 14, 32, 6, kPaper);
  for (int i = 0; i < 12; ++i) {
    fill_rect(image, 10 + i, 2 + i, 3, 2, kGrey);
    fill_rect(image, 22 - i, 2 + i, 3, 2, kGrey);
  }
  fill_rect(image, 15, 13, 2, 8, kBeam);  // the cut
  return image;
}

// The form editor: a label form with its height and width.
RgbImage form_size() {
  RgbImage image = blank(140, 130);
  label(image, 30, 10, 100, 90);
  v_arrow(image, 14, 10, 99, kArrow, true);
  h_arrow(image, 30, 129, 114, kArrow, true);
  return image;
}

}  // namespace

void AddPageBitmaps(platform::ui::TemplateSet& templates) {
  templates.add_image(5000, with_backing());
  templates.add_image(5001, without_backing());
  templates.add_image(5016, technique());
  templates.add_image(5003, barrier(false));
  templates.add_image(5004, barrier(true));
  templates.add_image(5005, feed());
  templates.add_image(5006, offset(true));
  templates.add_image(5007, offset(false));
  templates.add_image(5008, speed());
  templates.add_image(5009, front_edge());
  templates.add_image(5010, turned(false));
  templates.add_image(5011, turned(true));
  templates.add_image(5012, reverse(false));
  templates.add_image(5013, reverse(true));
  templates.add_image(5014, saturation());
  templates.add_image(5015, cutter());
  templates.add_image(2014, form_size());
}
