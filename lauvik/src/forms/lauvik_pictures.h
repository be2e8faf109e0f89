// The menu's own pictures, drawn at whatever size their controls have: the
// close button, the two language buttons, the install button and the preview
// shown before a product is chosen; and the colours of the menu's surfaces.
#pragma once
#include "platform/ui/picture.h"

namespace lauvik {

using platform::ui::Rgb;
using platform::ui::RgbImage;

inline constexpr Rgb kNavy{0, 0, 128};         // the background without its picture
inline constexpr Rgb kPanelGrey{192, 192, 192};  // the information panel and the preview's frame
inline constexpr Rgb kCrossColour{255, 255, 255};

// A red square with a white diagonal cross.
RgbImage CloseImage(int width, int height);
// Flags: black, red and gold stripes for German; for English a blue field with
// the white and red crosses and diagonals.
RgbImage GermanImage(int width, int height);
RgbImage EnglishImage(int width, int height);
// A green arrow down into an open grey box.
RgbImage SetupImage(int width, int height);
// A landscape: sky, a sun and a green hill, in a thin dark border.
RgbImage PreviewPlaceholder(int width, int height);
// The preview's frame: the panel's grey inside a sunken edge.
RgbImage FrameImage(int width, int height);

}  // namespace lauvik
