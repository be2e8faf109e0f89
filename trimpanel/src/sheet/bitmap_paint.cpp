// Transparent and disabled painting of pictures.
#include "sheet/bitmap_paint.h"

#include <algorithm>

namespace {

// A grey is light only when its distance from 255 is a multiple of 4: 171 gives 84 and is light,
// 172 gives 83 and is dark. The face colour has its own test because it need not fit that series;
// the default 240 gives 15.
bool isLight(const Rgb& c, const ButtonColours& colours) {
  if (c == colours.face) return true;
  if (c.r == c.g && c.g == c.b && c.r >= 171 && (255 - c.r) % 4 == 0) return true;
  return c == Rgb{255, 154, 156} || c == Rgb{255, 255, 156};
}

}  // namespace

void DrawTransparentBitmap(RgbImage& dest, const RgbImage& bitmap, int x, int y, Rgb transparent, bool disabled,
                           const ButtonColours& colours) {
  // Clips to both images so that the loops need no bounds checks: with x = -3, drawing starts at
  // column 0 with bitmap column 3.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + bitmap.width, dest.width), y1 = std::min(y + bitmap.height, dest.height);
  if (x0 >= x1 || y0 >= y1) return;
  for (int py = y0; py < y1; ++py)
    for (int px = x0; px < x1; ++px) {
      const Rgb& source = bitmap.at(px - x, py - y);
      if (!(source == transparent)) dest.at(px, py) = source;
    }
  if (disabled) DrawDisabledLook(dest, x0, y0, x1 - x0, y1 - y0, colours);
}

void DrawDisabledLook(RgbImage& dest, int x, int y, int width, int height, const ButtonColours& colours) {
  x = std::max(x, 0);
  y = std::max(y, 0);
  width = std::min(width, dest.width - x);
  height = std::min(height, dest.height - y);
  if (width <= 0 || height <= 0) return;
  // The dark pixels are recorded first because the next pass overwrites the colours they are
  // judged by.
  std::vector<bool> dark(static_cast<size_t>(width * height));
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px) dark[static_cast<size_t>(py * width + px)] = !isLight(dest.at(x + px, y + py), colours);
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px) dest.at(x + px, y + py) = colours.face;
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px)
      if (dark[static_cast<size_t>(py * width + px)] && px + 1 < width && py + 1 < height)
        dest.at(x + px + 1, y + py + 1) = colours.highlight;
  // The shadow goes last so that it wins where a dark pixel is also the lower right neighbour of
  // another.
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px)
      if (dark[static_cast<size_t>(py * width + px)]) dest.at(x + px, y + py) = colours.shadow;
}
