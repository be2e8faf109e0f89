// Pictures: RGB images a program keeps by number beside its dialog templates, and
// painters that draw a picture control themselves (for instance with one colour
// transparent, or greyed when the control is disabled).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform::ui {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// An image of width x height pixels, row by row. `mask`: the colour that counts
// as transparent where the image is drawn over something else (an image list).
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  std::optional<Rgb> mask;
  RgbImage() = default;
  RgbImage(int w, int h, Rgb fill = {}) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), fill) {}
  Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
  const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Fills the rectangle at (x, y) of cx x cy pixels, clipped to the image.
void fill_rect(RgbImage& image, int x, int y, int cx, int cy, Rgb colour);
// The image scaled to width x height (nearest pixel); an empty image when either
// the image or the size is empty.
RgbImage stretched(const RgbImage& image, int width, int height);

// What a painter is asked to draw: a control of that size on that background,
// enabled or not. It answers the control's whole picture.
struct PaintRequest {
  int width = 0;
  int height = 0;
  Rgb background;
  bool enabled = true;
};
using Painter = std::function<RgbImage(const PaintRequest&)>;

}  // namespace platform::ui
