// Painting of the applet's pictures on an RGB image: a bitmap with one colour
// (magenta) transparent, and the embossed grey look of a disabled picture.
#pragma once
#include "platform/ui/picture.h"

using Rgb = platform::ui::Rgb;
using RgbImage = platform::ui::RgbImage;

inline constexpr Rgb kTransparentColour{255, 0, 255};

// The system colours the disabled look uses.
struct ButtonColours {
  Rgb face{240, 240, 240};
  Rgb highlight{255, 255, 255};
  Rgb shadow{160, 160, 160};
};

// The area of the bitmap drawn at (x, y) of `dest`: pixels of the transparent
// colour keep the destination; with `disabled` the area then gets the disabled look.
void DrawTransparentBitmap(RgbImage& dest, const RgbImage& bitmap, int x, int y, Rgb transparent, bool disabled,
                           const ButtonColours& colours = {});

// The disabled look of the rectangle: light pixels (the face colour, greys 255 down
// to 171 in steps of 4, and two pale reds) vanish into the face colour; the dark
// ones are drawn in the shadow colour with a highlight one pixel right and below.
void DrawDisabledLook(RgbImage& dest, int x, int y, int width, int height, const ButtonColours& colours = {});
