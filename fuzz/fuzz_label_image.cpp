// A label image file of any bytes as the driver reads it for printing: the kind
// found from the bytes (PNG or PBM), the header's size checked against the
// printer's limits, and the pixels decoded into a 1-bit bitmap. Every bitmap
// answered must be within the limits and hold exactly its rows.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/label_image_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The widest and longest label of the printers, and a small limit that refuses
  // most headers before any pixel is read.
  static const platform::ImageLimits kLimits[] = {{640, 16000}, {16, 16}};
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const platform::ImageLimits& limits : kLimits) {
    std::string error;
    const auto bitmap = platform::decode_label_image(bytes, limits, &error);
    if (!bitmap) {
      if (error.empty()) abort();  // a refusal always says why
      continue;
    }
    if (bitmap->width() > limits.max_width || bitmap->height() > limits.max_height) abort();
    for (std::size_t y = 0; y < bitmap->height(); ++y) bitmap->row_blank(y);
  }
  return 0;
}
