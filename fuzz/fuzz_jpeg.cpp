// A JPEG file of any bytes as a program loads a picture from a file beside it:
// damaged, cut short, or claiming a huge size, the load answers a picture whose
// pixels match its size, or nothing. A header that claims over 65,536 pixels
// within the limit is not decoded here: such a picture takes the same path as a
// small one, only for longer.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/ui/jpeg.h"

namespace {

// The pixels the frame header claims, found as the decoder finds it: marker by
// marker after the start of image, skipping each segment by its length (and any
// bytes before a marker); 0 without one.
long long ClaimedPixels(const std::uint8_t* data, std::size_t size) {
  std::size_t i = 2;  // after the start-of-image marker
  while (i + 1 < size) {
    if (data[i] != 0xFF) {
      ++i;
      continue;
    }
    const std::uint8_t marker = data[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    i += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) continue;  // no segment
    if (marker == 0xDA || i + 2 > size) return 0;                          // scan data: no frame before it
    const std::size_t length = static_cast<std::size_t>(data[i] << 8 | data[i + 1]);
    const bool frame = (marker & 0xF0) == 0xC0 && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (i + 7 > size) return 0;
      const long long height = data[i + 3] << 8 | data[i + 4];
      const long long width = data[i + 5] << 8 | data[i + 6];
      return width * height;
    }
    i += length;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const long long claimed = ClaimedPixels(data, size);
  if (claimed > (1LL << 16) && claimed <= platform::ui::kMaxJpegPixels) return 0;
  static const std::string path = platform::to_native_path("C:\\fuzz.jpg");
  if (!platform::write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  const auto image = platform::ui::load_jpeg(path);
  if (image) {
    if (image->width <= 0 || image->height <= 0 ||
        static_cast<long long>(image->width) * image->height > platform::ui::kMaxJpegPixels ||
        image->pixels.size() != static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height)) {
      abort();
    }
  }
  return 0;
}
