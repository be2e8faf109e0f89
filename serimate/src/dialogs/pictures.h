// The program's pictures, drawn here rather than loaded: the side panel (108 x
// 450 pixels, number 134) and the logo (155 x 14, number 133). The side panel is
// painted into its frame stretched when the frame is taller than the picture,
// else copied unscaled from its top-left corner.
#pragma once
#include "platform/ui/picture.h"

namespace nsSerimate {

platform::ui::RgbImage SidePanelPicture();
platform::ui::RgbImage LogoPicture();
// The picture for a frame of `width` x `height` pixels, as the side panel is painted.
platform::ui::RgbImage PaintSidePanel(const platform::ui::RgbImage& picture, int width, int height);

}  // namespace nsSerimate
