#include "dialogs/pictures.h"

#include <algorithm>

namespace nsSerimate {

using platform::ui::Rgb;
using platform::ui::RgbImage;

RgbImage SidePanelPicture() {
  // A vertical gradient from dark to light blue with a lighter band near the top.
  RgbImage image(108, 450);
  for (int y = 0; y < image.height; ++y) {
    const int t = y * 255 / (image.height - 1);
    const bool band = y >= 40 && y < 46;
    const Rgb c{static_cast<std::uint8_t>(band ? 230 : 20 + t / 6), static_cast<std::uint8_t>(band ? 235 : 60 + t / 3),
                static_cast<std::uint8_t>(band ? 245 : 120 + t / 2)};
    for (int x = 0; x < image.width; ++x) image.at(x, y) = c;
  }
  return image;
}

RgbImage LogoPicture() {
  // Three blue blocks of falling height on white.
  RgbImage image(155, 14, Rgb{255, 255, 255});
  for (int block = 0; block < 3; ++block)
    for (int y = 2 + block * 3; y < 14; ++y)
      for (int x = block * 52; x < block * 52 + 47; ++x) image.at(x, y) = Rgb{20, 70, 150};
  return image;
}

namespace {

constexpr Rgb kMagenta{255, 0, 255};

// The device (a grey box with a blue display) at the top, and a vertical arrow
// below it, its head pointing down (away from the device) or up (into it).
RgbImage DeviceArrow(bool down, Rgb arrow) {
  RgbImage image(16, 16, kMagenta);
  image.mask = kMagenta;
  for (int y = 0; y < 5; ++y)
    for (int x = 1; x < 15; ++x) {
      const bool edge = y == 0 || y == 4 || x == 1 || x == 14;
      image.at(x, y) = edge ? Rgb{60, 60, 70} : Rgb{150, 150, 160};
    }
  for (int x = 3; x < 8; ++x) image.at(x, 2) = Rgb{20, 70, 150};
  for (int y = 6; y < 16; ++y)
    for (int x = 7; x < 9; ++x) image.at(x, y) = arrow;  // the shaft
  for (int row = 0; row < 4; ++row) {
    const int y = down ? 15 - row : 6 + row;  // the head, widening away from its tip
    for (int x = 7 - row; x < 9 + row; ++x) image.at(x, y) = arrow;
  }
  return image;
}

}  // namespace

RgbImage ReadPicture() { return DeviceArrow(true, Rgb{0, 150, 60}); }

RgbImage WritePicture() { return DeviceArrow(false, Rgb{210, 60, 20}); }

RgbImage WindowIcon() {
  // The device with its display and a network plug below it, on the side
  // panel's blue; 32 x 32.
  RgbImage image(32, 32, Rgb{20, 70, 150});
  for (int y = 4; y < 20; ++y)
    for (int x = 3; x < 29; ++x) {
      const bool edge = y == 4 || y == 19 || x == 3 || x == 28;
      image.at(x, y) = edge ? Rgb{60, 60, 70} : Rgb{200, 200, 210};
    }
  for (int y = 7; y < 12; ++y)
    for (int x = 6; x < 18; ++x) image.at(x, y) = Rgb{90, 200, 240};
  for (int y = 20; y < 25; ++y)
    for (int x = 15; x < 17; ++x) image.at(x, y) = Rgb{255, 255, 255};
  for (int y = 25; y < 29; ++y)
    for (int x = 11; x < 21; ++x) image.at(x, y) = Rgb{255, 255, 255};
  return image;
}

RgbImage PaintSidePanel(const RgbImage& picture, int width, int height) {
  RgbImage out(std::max(width, 0), std::max(height, 0), Rgb{240, 240, 240});
  if (picture.width <= 0 || picture.height <= 0) return out;
  if (height > picture.height && width > 0) return platform::ui::stretched(picture, width, height);
  for (int y = 0; y < std::min(out.height, picture.height); ++y)
    for (int x = 0; x < std::min(out.width, picture.width); ++x) out.at(x, y) = picture.at(x, y);
  return out;
}

}  // namespace nsSerimate
