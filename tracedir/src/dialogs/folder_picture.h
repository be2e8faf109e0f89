// The dialog's pictures. The Open Folder button's picture: a yellow folder, 16 x 16 pixels, on magenta
// (red 255, green 0, blue 255), its transparent colour.
#pragma once
#include "platform/ui/picture.h"

namespace tracedir {

platform::ui::RgbImage OpenFolderPicture();

// The dialog's side picture along its left edge, 75 x 310 pixels: a blue band
// with a stack of log sheets.
platform::ui::RgbImage SidePicture();

}  // namespace tracedir
