// Drawing the sample label: text in the 5 x 7 font scaled up, and a pattern of
// narrow and wide bars, one group of eight per character of the code (a set bit
// a wide bar), between two guard bars.
#include "sample_label.h"

#include <png.h>

#include <cstdio>

#include "glyphs.h"

namespace samplelabel {

namespace {

// Draws a label into a grey picture and saves it as a PNG. The drawing side measures everything
// first and gives up before a canvas exists when the text is too wide or too high, then inks
// frame, lines and bars. Measuring and drawing repeat the same spacing sums, so a spacing changed
// in one must be changed in the other.
constexpr unsigned kMargin = 8;       // frame inset
constexpr unsigned kFrame = 3;        // frame line width
constexpr unsigned kBigScale = 4;     // text dots per font dot
constexpr unsigned kSmallScale = 2;
constexpr unsigned kNarrowBar = 2, kWideBar = 4, kBarGap = 2;
constexpr unsigned kBarHeight = 64;

class Canvas {
 public:
  Canvas(unsigned width, unsigned height) { picture_ = {width, height, std::vector<std::uint8_t>(width * height, 255)}; }

  // Blackens a rectangle, cutting off what lies beyond the right and bottom edges, so that no
  // index leaves the dot array.
  void fill(unsigned x, unsigned y, unsigned w, unsigned h) {
    for (unsigned row = y; row < y + h && row < picture_.height; ++row) {
      for (unsigned col = x; col < x + w && col < picture_.width; ++col) picture_.dots[row * picture_.width + col] = 0;
    }
  }

  void text(const std::string& line, unsigned scale, unsigned y) {
    const unsigned advance = 6 * scale;
    // The widths are unsigned: a line wider than the picture would wrap to a huge x. The fit check
    // in DrawSampleLabel turns such text away first.
    unsigned x = (picture_.width - textWidth(line, scale)) / 2;
    for (char c : line) {
      const Glyph& glyph = GlyphOf(c);
      for (unsigned row = 0; row < 7; ++row) {
        for (unsigned col = 0; col < 5; ++col) {
          if (glyph[row] & (0x10 >> col)) fill(x + col * scale, y + row * scale, scale, scale);
        }
      }
      x += advance;
    }
  }

  // The bars of `code`, centred, from row y.
  void bars(const std::string& code, unsigned y) {
    unsigned x = (picture_.width - barsWidth(code)) / 2;
    auto bar = [&](unsigned w) {
      fill(x, y, w, kBarHeight);
      x += w + kBarGap;
    };
    bar(kNarrowBar);
    bar(kNarrowBar);
    for (unsigned char c : code) {
      // Highest bit first: 'L' is 0x4C, 01001100, and gives narrow, wide, narrow, narrow, wide,
      // wide, narrow, narrow.
      for (int bit = 7; bit >= 0; --bit) bar((c >> bit) & 1 ? kWideBar : kNarrowBar);
    }
    bar(kNarrowBar);
    bar(kNarrowBar);
  }

  static unsigned textWidth(const std::string& line, unsigned scale) {
    // A character takes six font dots, the sixth a gap that the last one drops: two characters at
    // scale 4 take 2 * 24 - 4 = 44 dots.
    return line.empty() ? 0 : static_cast<unsigned>(line.size()) * 6 * scale - scale;
  }
  static unsigned barsWidth(const std::string& code) {
    unsigned width = 4 * (kNarrowBar + kBarGap);
    for (unsigned char c : code) {
      for (int bit = 7; bit >= 0; --bit) width += ((c >> bit) & 1 ? kWideBar : kNarrowBar) + kBarGap;
    }
    return width - kBarGap;
  }

  // Moves the dots out, so the canvas must not be drawn on afterwards.
  GreyPicture take() { return std::move(picture_); }

 private:
  GreyPicture picture_;
};

}  // namespace

std::optional<GreyPicture> DrawSampleLabel(const LabelText& text, unsigned width, unsigned height,
                                           std::string* error) {
  const unsigned inner = width > 2 * (kMargin + kFrame + 4) ? width - 2 * (kMargin + kFrame + 4) : 0;
  const unsigned lineHeight = 9 * kBigScale;
  unsigned needed = 2 * (kMargin + kFrame + 8) + static_cast<unsigned>(text.lines.size()) * lineHeight;
  // Bars and caption add 8 + 64 + 4 + 14 = 90 dots; with two lines of big text the label needs 38
  // + 72 + 90 = 200.
  if (!text.code.empty()) needed += 8 + kBarHeight + 4 + 7 * kSmallScale;
  // The small caption needs no width check of its own: for n characters it takes 12n - 2 dots, the
  // bars at least 32n + 14.
  unsigned widest = Canvas::barsWidth(text.code);
  for (const std::string& line : text.lines) widest = std::max(widest, Canvas::textWidth(line, kBigScale));
  if (widest > inner || needed > height) {
    *error = "the text needs a label of at least " + std::to_string(widest + width - inner) + " x " +
             std::to_string(needed) + " dots";
    return std::nullopt;
  }

  Canvas canvas(width, height);
  canvas.fill(kMargin, kMargin, width - 2 * kMargin, kFrame);
  canvas.fill(kMargin, height - kMargin - kFrame, width - 2 * kMargin, kFrame);
  canvas.fill(kMargin, kMargin, kFrame, height - 2 * kMargin);
  canvas.fill(width - kMargin - kFrame, kMargin, kFrame, height - 2 * kMargin);

  unsigned y = kMargin + kFrame + 8;
  for (const std::string& line : text.lines) {
    canvas.text(line, kBigScale, y);
    y += lineHeight;
  }
  if (!text.code.empty()) {
    y += 8;
    canvas.bars(text.code, y);
    canvas.text(text.code, kSmallScale, y + kBarHeight + 4);
  }
  return canvas.take();
}

bool WritePng(const GreyPicture& picture, const std::string& path, std::string* error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = picture.width;
  png.height = picture.height;
  png.format = PNG_FORMAT_GRAY;
  // A failed write or rename leaves an earlier picture at the path as it was.
  const std::string temporary = path + ".tmp";
  if (!png_image_write_to_file(&png, temporary.c_str(), 0, picture.dots.data(), 0, nullptr)) {
    *error = png.message;
    std::remove(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot rename " + temporary;
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace samplelabel
