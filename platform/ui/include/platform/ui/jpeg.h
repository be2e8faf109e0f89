// JPEG files as pixels: a picture a program shows from a file beside it, and the
// writing of one (for tools and tests that make such files).
#pragma once
#include <optional>
#include <string>

#include "platform/ui/picture.h"

namespace platform::ui {

// The picture in the JPEG file at `path`, decoded to RGB (a grey-scale file
// gives grey pixels). Nothing when the file cannot be read, is empty, is not a
// JPEG file, is damaged or cut short, or is larger than kMaxJpegPixels.
std::optional<RgbImage> load_jpeg(const std::string& path);

// The largest picture load_jpeg decodes, in pixels: a damaged header may claim
// any size up to 65500 x 65500.
inline constexpr long long kMaxJpegPixels = 1LL << 25;

// Writes `image` as a baseline JPEG file of that quality (1 .. 100); false when
// the file cannot be written or the image is empty.
bool save_jpeg(const RgbImage& image, const std::string& path, int quality = 90);

}  // namespace platform::ui
