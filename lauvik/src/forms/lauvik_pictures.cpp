// The menu's pictures, drawn from rectangles and bands in a few flat colours so
// that they stay sharp at any size.
#include "forms/lauvik_pictures.h"

#include <algorithm>
#include <cstdlib>

namespace lauvik {

namespace {

using platform::ui::fill_rect;

constexpr Rgb kRed{200, 30, 30};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kFlagRed{221, 0, 0};
constexpr Rgb kGold{255, 206, 0};
constexpr Rgb kFlagBlue{1, 33, 105};
constexpr Rgb kCrossRed{200, 16, 46};
constexpr Rgb kGreen{0, 150, 70};
constexpr Rgb kBoxGrey{110, 110, 120};
constexpr Rgb kSky{150, 200, 240};
constexpr Rgb kSun{255, 210, 0};
constexpr Rgb kHill{60, 150, 60};
constexpr Rgb kEdgeDark{96, 96, 96};
constexpr Rgb kEdgeLight{255, 255, 255};

// Paints the pixels within `half` of either diagonal (in the image's own
// proportions) in `colour`.
void diagonals(RgbImage& image, double half, Rgb colour) {
  const double w = std::max(image.width - 1, 1), h = std::max(image.height - 1, 1);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const double down = std::abs(x / w - y / h), up = std::abs(x / w + y / h - 1.0);
      if (std::min(down, up) * std::min(w, h) <= half) image.at(x, y) = colour;
    }
}

// An edge one pixel wide: `top_left` on the top and left, `bottom_right` on the others.
void edge(RgbImage& image, Rgb top_left, Rgb bottom_right) {
  fill_rect(image, 0, 0, image.width, 1, top_left);
  fill_rect(image, 0, 0, 1, image.height, top_left);
  fill_rect(image, 0, image.height - 1, image.width, 1, bottom_right);
  fill_rect(image, image.width - 1, 0, 1, image.height, bottom_right);
}

RgbImage canvas(int width, int height, Rgb colour) { return RgbImage(std::max(width, 0), std::max(height, 0), colour); }

}  // namespace

RgbImage CloseImage(int width, int height) {
  RgbImage image = canvas(width, height, kRed);
  if (image.width < 3 || image.height < 3) return image;
  const int inset = std::max(std::min(width, height) / 5, 1);
  RgbImage cross = canvas(width - 2 * inset, height - 2 * inset, kRed);
  diagonals(cross, std::max(std::min(width, height) / 12.0, 0.75), kCrossColour);
  for (int y = 0; y < cross.height; ++y)
    for (int x = 0; x < cross.width; ++x) image.at(x + inset, y + inset) = cross.at(x, y);
  edge(image, kEdgeLight, kEdgeDark);
  return image;
}

RgbImage GermanImage(int width, int height) {
  RgbImage image = canvas(width, height, kGold);
  fill_rect(image, 0, 0, image.width, image.height / 3, kBlack);
  fill_rect(image, 0, image.height / 3, image.width, image.height * 2 / 3 - image.height / 3, kFlagRed);
  return image;
}

RgbImage EnglishImage(int width, int height) {
  RgbImage image = canvas(width, height, kFlagBlue);
  const int unit = std::max(std::min(width, height) / 15, 1);
  diagonals(image, 1.5 * unit, kWhite);
  diagonals(image, 0.5 * unit, kCrossRed);
  fill_rect(image, image.width / 2 - 2 * unit, 0, 4 * unit + image.width % 2, image.height, kWhite);
  fill_rect(image, 0, image.height / 2 - 2 * unit, image.width, 4 * unit + image.height % 2, kWhite);
  fill_rect(image, image.width / 2 - unit, 0, 2 * unit + image.width % 2, image.height, kCrossRed);
  fill_rect(image, 0, image.height / 2 - unit, image.width, 2 * unit + image.height % 2, kCrossRed);
  return image;
}

RgbImage SetupImage(int width, int height) {
  RgbImage image = canvas(width, height, kWhite);
  const int w = image.width, h = image.height;
  // The open box: a floor and two walls in the lower third.
  const int wall = std::max(w / 12, 1);
  fill_rect(image, w / 8, h * 3 / 4, w - w / 4, wall, kBoxGrey);
  fill_rect(image, w / 8, h * 9 / 16, wall, h * 3 / 16 + wall, kBoxGrey);
  fill_rect(image, w - w / 8 - wall, h * 9 / 16, wall, h * 3 / 16 + wall, kBoxGrey);
  // The arrow: a shaft from the top, then a head narrowing to its point in the box.
  const int shaft = std::max(w / 6, 1);
  fill_rect(image, (w - shaft) / 2, h / 10, shaft, h * 3 / 10, kGreen);
  const int head_top = h * 2 / 5, head_rows = std::max(h * 13 / 40, 1), half = std::max(w * 3 / 10, 1);
  for (int row = 0; row < head_rows; ++row) {
    const int reach = half - half * row / head_rows;
    fill_rect(image, w / 2 - reach, head_top + row, 2 * reach + w % 2, 1, kGreen);
  }
  return image;
}

RgbImage PreviewPlaceholder(int width, int height) {
  RgbImage image = canvas(width, height, kSky);
  const int w = image.width, h = image.height;
  const int r = std::max(std::min(w, h) / 8, 1), cx = w * 3 / 4, cy = h / 4;
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && x >= 0 && y >= 0 && x < w && y < h)
        image.at(x, y) = kSun;
  // The hill rises from the lower left to the middle and falls to the right edge.
  for (int x = 0; x < w; ++x) {
    const int peak = h / 2, low = h * 5 / 6;
    const int top = x <= w / 2 ? low - (low - peak) * x / std::max(w / 2, 1)
                               : peak + (low - peak) * (x - w / 2) / std::max(w - w / 2, 1);
    fill_rect(image, x, top, 1, h - top, kHill);
  }
  if (w > 2 && h > 2) edge(image, kEdgeDark, kEdgeDark);
  return image;
}

RgbImage FrameImage(int width, int height) {
  RgbImage image = canvas(width, height, kPanelGrey);
  if (image.width > 1 && image.height > 1) edge(image, kEdgeDark, kEdgeLight);
  return image;
}

}  // namespace lauvik
