// The Open Folder button's picture (see folder_picture.h).
#include "dialogs/folder_picture.h"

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
