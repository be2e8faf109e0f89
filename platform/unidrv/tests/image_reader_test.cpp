// Label images from PNG and PBM files: dots where the image is dark, alpha over
// white, packed rows with clean padding, and a clear message for every file that
// is not a readable image of a label's size.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/label_image_reader.h"
#include "platform/test_root.h"

using platform::ImageLimits;
using platform::LabelBitmap;

namespace {

// Limits large enough that size plays no part in the cases that use them.
const ImageLimits kRoomy{2000, 2000};

// Encodes raw pixels with libpng's simplified API. The pixels must hold width x height samples for
// each channel of the format, without row padding, since a row stride of 0 means tightly packed.
// Failures use EXPECT because ASSERT cannot return from a function that has a result.
std::string png_of(png_uint_32 width, png_uint_32 height, png_uint_32 format, const std::vector<png_byte>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  png_alloc_size_t size = 0;
  // With a null buffer libpng writes nothing and reports the size needed, which sizes the string
  // for the second call.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::string bytes(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr));
  // The second call sets size to the bytes really written, which may be fewer than first reported.
  bytes.resize(size);
  return bytes;
}

// Draws the bitmap as text with a slash after each row, so a comparison checks width and height as
// well as dots.
std::string dots_of(const LabelBitmap& b) {
  std::string s;
  for (std::size_t y = 0; y < b.height(); ++y) {
    for (std::size_t x = 0; x < b.width(); ++x) s += b.black(x, y) ? '#' : '.';
    s += '/';
  }
  return s;
}

}  // namespace

TEST(LabelImage, PngPixelsBecomeDotsWhereTheyAreDark) {
  struct Case {
    const char* name;
    png_uint_32 format;
    std::vector<png_byte> pixels;  // 3 x 1
    const char* dots;
  };
  // Grey 127 and 128 pin the threshold from both sides. In the alpha cases the pairs are grey and
  // alpha: black at alpha 100 over white becomes 155 and at 120 becomes 135, both too light for a
  // dot, while alpha 0 is plain white.
  const Case cases[] = {
      {"grey", PNG_FORMAT_GRAY, {0, 127, 128}, "##./"},
      {"colour", PNG_FORMAT_RGB, {255, 200, 200, 0, 0, 90, 250, 250, 250}, ".#./"},
      {"alpha over white", PNG_FORMAT_GA, {0, 255, 0, 0, 0, 100}, "#../"},
      // The grey an editor shows: half-transparent black over white is the encoded
      // grey 127, a dot; in linear light it would be 188, no dot.
      {"half-transparent black", PNG_FORMAT_GA, {0, 128, 0, 120, 0, 0}, "#../"},
      // Green 160 is the luma 114, a dot (in linear light it is 137, none).
      {"colour as an editor greys it", PNG_FORMAT_RGB, {0, 160, 0, 0, 185, 0, 90, 90, 90}, "#.#/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<png_byte> pixels = c.pixels;
    std::string error;
    auto bitmap = platform::decode_label_image(png_of(3, 1, c.format, pixels),
                                               kRoomy, &error);
    ASSERT_TRUE(bitmap) << error;
    EXPECT_EQ(c.dots, dots_of(*bitmap));
  }
}

TEST(LabelImage, ErrorDiffusionGivesGreyItsShareOfDotsWhereTheThresholdGivesAllOrNone) {
  constexpr png_uint_32 kSide = 64;
  struct Case {
    png_byte grey;
    std::size_t threshold_dots;  // of 64 x 64
    double diffused_share;       // (255 - grey) / 255
  };
  // Grey 64 should fill 191/255 = 0.749 of the dots and grey 160 only 95/255 = 0.373, whereas the
  // threshold turns the first fully black and the second fully white.
  const Case cases[] = {{0, kSide * kSide, 1.0}, {64, kSide * kSide, 0.749}, {160, 0, 0.373}, {255, 0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.grey));
    const std::string png = png_of(kSide, kSide, PNG_FORMAT_GRAY, std::vector<png_byte>(kSide * kSide, c.grey));
    std::string error;
    auto count = [](const LabelBitmap& b) {
      std::size_t n = 0;
      for (std::size_t y = 0; y < b.height(); ++y)
        for (std::size_t x = 0; x < b.width(); ++x) n += b.black(x, y);
      return n;
    };
    auto threshold = platform::decode_label_image(png, kRoomy, &error, platform::Halftone::kThreshold);
    auto diffused = platform::decode_label_image(png, kRoomy, &error, platform::Halftone::kErrorDiffusion);
    ASSERT_TRUE(threshold && diffused) << error;
    EXPECT_EQ(c.threshold_dots, count(*threshold));
    // The tolerance of 0.02 is about 82 of the 4096 dots.
    EXPECT_NEAR(c.diffused_share, static_cast<double>(count(*diffused)) / (kSide * kSide), 0.02);
  }
}

TEST(LabelImage, PbmPlainAndRawGiveTheSameDots) {
  // Covers a comment line in the header and dots written both with and without spaces between
  // them.
  const std::string plain = "P1\n# a comment\n10 2\n1 0 0 0 0 0 0 0 0 1\n0110000000\n";
  // A raw row starts on a new byte, so ten dots take two bytes and the two rows take four.
  std::string raw = "P4 10 2\n";
  // The padding bits after the tenth dot are set in the file; they are not dots.
  for (int b : {0x80, 0x7F, 0x60, 0x3F}) raw += static_cast<char>(b);
  std::string error;
  auto a = platform::decode_label_image(plain, kRoomy, &error);
  ASSERT_TRUE(a) << error;
  auto b = platform::decode_label_image(raw, kRoomy, &error);
  ASSERT_TRUE(b) << error;
  EXPECT_EQ("#........#/.##......./", dots_of(*a));
  EXPECT_EQ(*a, *b);
  // The file's second byte is 0x7F, binary 01111111. Its top two bits are dots nine and ten, and
  // the six padding bits must be cleared, which leaves 0x40.
  EXPECT_EQ(0x40, b->row(0)[1]);
}

TEST(LabelImage, BadFilesGiveAClearMessageAndNoBitmap) {
  // One good PNG serves both for the size limits and for the cuts. Its first 20 bytes keep the
  // 8-byte signature, so the file is still recognised as PNG; dropping the last 20 removes the
  // 12-byte end chunk and part of the chunk before it.
  const std::string png = png_of(16, 8, PNG_FORMAT_GRAY, std::vector<png_byte>(16 * 8, 0));
  struct Case {
    const char* name;
    std::string bytes;
    ImageLimits limits;
    const char* message;
  };
  // The limits {15, 100} and {100, 7} each miss the 16 x 8 image by one dot. For the raw PBM, 16
  // dots are 2 bytes a row, so three rows need 6 bytes and "abcd" supplies 4.
  const Case cases[] = {
      {"text", "hello, this is no image\n", kRoomy, "not a PNG or PBM image"},
      {"empty file", "", kRoomy, "not a PNG or PBM image"},
      {"other image kind", "GIF89a\x10\x00\x08\x00", kRoomy, "not a PNG or PBM image"},
      {"PNG cut in its header", png.substr(0, 20), kRoomy, "truncated or damaged PNG image"},
      {"PNG cut in its data", png.substr(0, png.size() - 20), kRoomy, "truncated or damaged PNG image"},
      {"PNG wider than the largest label", png, {15, 100}, "the image is 16 x 8 dots, larger than the largest label (15 x 100 dots)"},
      {"PNG longer than the largest label", png, {100, 7}, "larger than the largest label"},
      {"raw PBM cut short", "P4\n16 3\nabcd", kRoomy, "truncated PBM image (4 of 6 bytes of dots)"},
      {"plain PBM cut short", "P1\n2 2\n1 0 1", kRoomy, "truncated PBM image (3 of 4 dots)"},
      {"plain PBM with a foreign dot", "P1\n2 1\n1 2", kRoomy, "damaged PBM image (dot character '2')"},
      {"PBM without a size", "P4\n#\nxx", kRoomy, "damaged PBM image"},
      {"PBM of no dots", "P4\n0 5\n", kRoomy, "the image is empty"},
      {"PBM of an absurd size", "P4\n99999999999 1\n", kRoomy, "damaged PBM image"},
      {"PBM larger than the largest label", "P4\n3000 1\n", kRoomy, "larger than the largest label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(platform::decode_label_image(c.bytes, c.limits, &error));
    // Searched as a part of the error, because several cases give just the telling piece of the
    // message.
    EXPECT_NE(std::string::npos, error.find(c.message)) << error;
  }
}

TEST(LabelImage, ReadsFromAFile) {
  platform::TestRoot root;
  const std::string path = root.path() + "/label.pbm";
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is read.
  std::ofstream(path) << "P1 2 1 0 1";
  std::string error;
  auto bitmap = platform::read_label_image(path, kRoomy, &error);
  ASSERT_TRUE(bitmap) << error;
  EXPECT_EQ(".#/", dots_of(*bitmap));
  EXPECT_FALSE(platform::read_label_image(root.path() + "/missing.png", kRoomy, &error));
  EXPECT_EQ("cannot be opened", error);
  EXPECT_FALSE(platform::read_label_image(root.path(), kRoomy, &error));
  EXPECT_EQ("is a folder, not an image", error);
  const std::string huge = root.path() + "/huge.pbm";
  std::ofstream(huge) << "P4 8 1\n";
  // 256 MiB plus one byte, 268435457 in all. The header describes a valid 8 x 1 image, so the
  // length of the file is the sole reason to refuse it.
  std::filesystem::resize_file(huge, (256u << 20) + 1);  // sparse: nothing is written
  EXPECT_FALSE(platform::read_label_image(huge, kRoomy, &error));
  EXPECT_EQ("the file is too large for a label image (268435457 bytes)", error);
}
