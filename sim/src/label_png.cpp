// Printed labels as PNG pictures (see label_png.h).
#include "sim/label_png.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace sim {

namespace {

// Writes a label picture as a one-bit grey PNG through libpng and reads a PNG back into the same
// form. In a picture a set bit is a printed dot and the top bit of a byte is its leftmost pixel,
// while in the PNG a dot is black, so writing inverts the bits and reading turns dark pixels into
// set bits. Writing goes to a temporary file that is renamed when complete, so a failed write
// leaves no partial picture under the final name.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool WriteLabelPng(const std::string& path, const LabelPicture& picture, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why + ": " + path;
    return false;
  };
  // The header announces height rows and the loop below writes one per entry, so the two must
  // agree.
  if (picture.width == 0 || picture.height == 0 || picture.rows.size() != picture.height) {
    return fail("no picture to write");
  }
  const std::string temporary = path + ".tmp";
  {
    File file(std::fopen(temporary.c_str(), "wb"));
    if (!file) return fail("cannot create");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is also null when png is, so one test covers both failures.
    if (!info) {
      png_destroy_write_struct(&png, nullptr);
      return fail("cannot start the PNG writer");
    }
    // Rounded up to whole bytes: 12 pixels need 2.
    const std::size_t rowBytes = (picture.width + 7) / 8;
    Bytes row(rowBytes);
    // libpng reports errors by jumping back here. file and row are created before this point, so
    // the jump skips no destructor of theirs.
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      file.reset();
      std::remove(temporary.c_str());
      return fail("cannot write");
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, picture.width, picture.height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (picture.dotsPerMetre) {
      png_set_pHYs(png, info, picture.dotsPerMetre, picture.dotsPerMetre, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    for (const Bytes& dots : picture.rows) {
      // A grey level of 1 is white: a printed dot (set bit) is written as 0.
      for (std::size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<std::uint8_t>(~(i < dots.size() ? dots[i] : 0));
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a full disk can first show here, before the
    // rename.
    if (std::fflush(file.get()) != 0) {
      file.reset();
      std::remove(temporary.c_str());
      return fail("cannot write");
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return fail("cannot rename into place");
  }
  return true;
}

std::optional<LabelPicture> ReadLabelPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  // libpng converts whatever the file holds to one grey byte per pixel, which the index below
  // relies on.
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> grey(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  LabelPicture picture;
  picture.width = image.width;
  picture.height = image.height;
  const std::size_t rowBytes = (picture.width + 7) / 8;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    Bytes row(rowBytes, 0);
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      // Grey below 128 counts as a dot. Pixel 10 is bit 0x20 of byte 1.
      if (grey[static_cast<std::size_t>(y) * picture.width + x] < 128) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    picture.rows.push_back(std::move(row));
  }
  return picture;
}

}  // namespace sim
