// The dialog's pictures (see folder_picture.h).
#include "dialogs/folder_picture.h"

#include <cstdint>

namespace tracedir {

using platform::ui::Rgb;
using platform::ui::RgbImage;

RgbImage OpenFolderPicture() {
  const Rgb transparent{255, 0, 255}, edge{150, 100, 0}, back{230, 180, 40}, front{250, 215, 90};
  RgbImage image(16, 16, transparent);
  image.mask = transparent;
  // Corners given inclusive.
  auto fill = [&image](int x0, int y0, int x1, int y1, Rgb colour) {
    platform::ui::fill_rect(image, x0, y0, x1 - x0 + 1, y1 - y0 + 1, colour);
  };
  fill(1, 2, 6, 3, edge);    // the tab
  fill(1, 3, 14, 13, edge);  // the folder's back
  fill(2, 4, 13, 12, back);
  // The open front leaf, slanted: each row a pixel further left going down.
  for (int y = 7; y <= 13; ++y) {
    const int left = 4 - (y - 7) / 2;
    fill(left, y, 15 - (y - 7) / 2, y, edge);
    if (y > 7 && y < 13) fill(left + 1, y, 14 - (y - 7) / 2, y, front);
  }
  return image;
}

}  // namespace tracedir

namespace tracedir {

RgbImage SidePicture() {
  RgbImage image(75, 310, Rgb{0, 60, 130});
  for (int y = 0; y < image.height; ++y) {  // lighter towards the bottom
    const auto blue = static_cast<std::uint8_t>(130 + y * 100 / image.height);
    platform::ui::fill_rect(image, 0, y, image.width, 1, Rgb{0, static_cast<std::uint8_t>(60 + y / 8), blue});
  }
  for (int sheet = 0; sheet < 3; ++sheet) {  // three log sheets, each offset
    const int x = 14 + sheet * 6, y = 30 + sheet * 8;
    platform::ui::fill_rect(image, x, y, 34, 44, Rgb{40, 40, 50});
    platform::ui::fill_rect(image, x + 1, y + 1, 32, 42, Rgb{250, 250, 245});
    for (int line = 0; line < 6; ++line) platform::ui::fill_rect(image, x + 5, y + 7 + line * 6, 22 - (line % 3) * 5, 2, Rgb{90, 90, 100});
  }
  return image;
}

}  // namespace tracedir
