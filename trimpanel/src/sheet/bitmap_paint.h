// Painting of the applet's pictures on an RGB image: a bitmap with one colour
// (magenta) transparent, and the embossed grey look of a disabled picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// An image of width x height pixels, row by row.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  RgbImage() = default;
  RgbImage(int w, int h, Rgb fill = {}) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), fill) {}
  Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
  const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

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
