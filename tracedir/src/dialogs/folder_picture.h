// The Open Folder button's picture: a yellow folder, 16 x 16 pixels, on magenta
// (red 255, green 0, blue 255), its transparent colour.
#pragma once
#include "platform/ui/picture.h"

namespace tracedir {

platform::ui::RgbImage OpenFolderPicture();

}  // namespace tracedir
