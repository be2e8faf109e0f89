// The program's pictures, drawn here rather than loaded: the side panel (108 x
// 450 pixels, number 134), the logo (155 x 14, number 133) and the Read and
// Write buttons' pictures (16 x 16, numbers 132 and 130; magenta transparent). The side panel is
// painted into its frame stretched when the frame is taller than the picture,
// else copied unscaled from its top-left corner.
#pragma once
#include "platform/ui/picture.h"

namespace nsSerimate {

platform::ui::RgbImage SidePanelPicture();
platform::ui::RgbImage LogoPicture();
// The device with an arrow coming out of it (Read) or going into it (Write).
platform::ui::RgbImage ReadPicture();
platform::ui::RgbImage WritePicture();
// The window icon (number 128), 32 x 32.
platform::ui::RgbImage WindowIcon();
// The picture for a frame of `width` x `height` pixels, as the side panel is painted.
platform::ui::RgbImage PaintSidePanel(const platform::ui::RgbImage& picture, int width, int height);

}  // namespace nsSerimate
