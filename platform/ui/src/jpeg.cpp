// JPEG files through the JPEG library. The library reports a fatal error by
// calling its error manager's exit routine, which by default ends the process;
// ours jumps back to the decoding function instead, which then releases the
// library's state and answers failure. The decoding functions keep no C++
// objects of their own between the jump point and the library's calls, so the
// jump skips no destructor: the pixels live in the caller's image, the row
// buffer in the library's own memory pool.
#include "platform/ui/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include <jpeglib.h>
#include <jerror.h>

namespace platform::ui {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;  // first: the library hands it back as the manager itself
  std::jmp_buf jump;
  bool damaged = false;
};

ErrorManager& manager(j_common_ptr info) { return *reinterpret_cast<ErrorManager*>(info->err); }

[[noreturn]] void on_error(j_common_ptr info) { std::longjmp(manager(info).jump, 1); }

// Warnings are not printed; those that mean the data is cut short or broken
// mark the picture as damaged (the library would fill the rest with grey).
void on_message(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  const int code = info->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC) manager(info).damaged = true;
}

void quiet(j_common_ptr) {}

void install(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = on_error;
  err.pub.emit_message = on_message;
  err.pub.output_message = quiet;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool decode(std::FILE* file, RgbImage& out) {
  jpeg_decompress_struct info;
  ErrorManager err;
  info.err = &err.pub;
  install(err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
      static_cast<long long>(info.image_width) * info.image_height > kMaxJpegPixels) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const int width = static_cast<int>(info.output_width);
  const int height = static_cast<int>(info.output_height);
  if (info.output_components != 3 || width <= 0 || height <= 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  try {
    out = RgbImage(width, height);
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(width * 3), 1);
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    if (jpeg_read_scanlines(&info, row, 1) != 1) break;
    const JSAMPLE* p = row[0];
    for (int x = 0; x < width; ++x, p += 3) out.at(x, y) = Rgb{p[0], p[1], p[2]};
  }
  const bool complete = info.output_scanline == info.output_height;
  if (complete) jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return complete && !err.damaged;
}

bool encode(const RgbImage& image, std::FILE* file, int quality) {
  jpeg_compress_struct info;
  ErrorManager err;
  info.err = &err.pub;
  install(err);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(image.width * 3), 1);
  for (int y = 0; y < image.height; ++y) {
    JSAMPLE* p = row[0];
    for (int x = 0; x < image.width; ++x) {
      const Rgb& c = image.at(x, y);
      *p++ = c.r;
      *p++ = c.g;
      *p++ = c.b;
    }
    jpeg_write_scanlines(&info, row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::optional<RgbImage> load_jpeg(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  RgbImage image;
  if (!decode(file.get(), image)) return std::nullopt;
  return image;
}

bool save_jpeg(const RgbImage& image, const std::string& path, int quality) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    return false;
  bool ok = false;
  {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    ok = encode(image, file.get(), quality) && std::fflush(file.get()) == 0 && !std::ferror(file.get());
  }
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove(path, ec);  // no half-written file left behind
  }
  return ok;
}

}  // namespace platform::ui
