// JPEG files to pixels and back, and the damaged files that must give nothing
// (without ending the program, throwing or allocating what a header claims);
// drawing into images: filling clipped to the image, stretching.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/test_root.h"
#include "platform/ui/jpeg.h"

namespace {

using platform::ui::Rgb;
using platform::ui::RgbImage;

// Reads in binary mode, so an offset found in the returned string is also the offset in the file.
// A path that cannot be opened gives an empty string.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// Replaces what the path held. The temporary stream closes at the end of the statement, so the
// bytes are in the file before a load follows.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The channels become int before the subtraction, so 0 - 255 is -255 and does not wrap. Against
// 255, a channel of 239 still passes and 238 does not.
bool Near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) <= 16 && std::abs(a.g - b.g) <= 16 && std::abs(a.b - b.b) <= 16;
}

// Four flat quadrants: red, green / blue, white.
RgbImage Quadrants(int w, int h) {
  // The white background serves as the fourth quadrant, so only three are painted.
  RgbImage image(w, h, {255, 255, 255});
  platform::ui::fill_rect(image, 0, 0, w / 2, h / 2, {255, 0, 0});
  // The right and lower parts take the remainder, so odd sizes leave no gap: a width of 5 splits
  // into 2 and 3.
  platform::ui::fill_rect(image, w / 2, 0, w - w / 2, h / 2, {0, 255, 0});
  platform::ui::fill_rect(image, 0, h / 2, w / 2, h - h / 2, {0, 0, 255});
  return image;
}

class JpegFiles : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return root_.path() + "/" + name; }
  platform::TestRoot root_;
};

TEST_F(JpegFiles, AWrittenPictureLoadsWithItsSizeAndColours) {
  const std::string path = File("quadrants.jpg");
  ASSERT_TRUE(platform::ui::save_jpeg(Quadrants(48, 32), path));
  auto image = platform::ui::load_jpeg(path);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 48);
  ASSERT_EQ(image->height, 32);
  EXPECT_FALSE(image->mask);
  // Away from the edges, where the compression smears the colours.
  const std::pair<std::pair<int, int>, Rgb> probes[] = {
      {{8, 6}, {255, 0, 0}}, {{40, 6}, {0, 255, 0}}, {{8, 26}, {0, 0, 255}}, {{40, 26}, {255, 255, 255}}};
  // For 48 x 32 the quadrants meet at x = 24 and y = 16, so each probe lies at least 10 pixels
  // from a colour edge.
  for (const auto& [at, colour] : probes) {
    const Rgb got = image->at(at.first, at.second);
    EXPECT_TRUE(Near(got, colour)) << at.first << "," << at.second << ": " << int(got.r) << " " << int(got.g) << " "
                                   << int(got.b);
  }
}

TEST_F(JpegFiles, UnreadableOrDamagedFilesGiveNothing) {
  const std::string good = File("good.jpg");
  RgbImage noise(64, 64);
  // The casts keep the low eight bits: pixel 7 has red 7 * 37 = 259, stored as 3.
  for (std::size_t i = 0; i < noise.pixels.size(); ++i)
    noise.pixels[i] = Rgb{static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11), static_cast<std::uint8_t>(i)};
  ASSERT_TRUE(platform::ui::save_jpeg(noise, good));
  const std::string bytes = Read(good);
  // The frame header: FF C0, length, precision, then height and width.
  const std::size_t sof = bytes.find("\xFF\xC0");
  // Height starts at sof + 5 and width at sof + 7. Without a match, npos + 5 would wrap to 4 and
  // the edits below would hit the start of the file.
  ASSERT_NE(sof, std::string::npos);

  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"missing", [](const std::string&) {}},
      {"empty", [](const std::string& p) { Write(p, ""); }},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"not a JPEG file", [](const std::string& p) { Write(p, "GIF89a this is no JPEG file"); }},
      {"only the start marker", [](const std::string& p) { Write(p, "\xFF\xD8"); }},
      {"cut short in the data", [&](const std::string& p) { Write(p, bytes.substr(0, bytes.size() / 2)); }},
      {"cut short in the headers", [&](const std::string& p) { Write(p, bytes.substr(0, sof + 4)); }},
      {"a size far beyond the limit",
       [&](const std::string& p) {
         std::string big = bytes;
         // The explicit length 4 is needed because the literal contains zero bytes. Without it the
         // text would end after its first byte and the file would shrink by three.
         big.replace(sof + 5, 4, "\xFF\x00\xFF\x00", 4);  // 65280 x 65280
         Write(p, big);
       }},
      {"a zero width",
       [&](const std::string& p) {
         std::string zero = bytes;
         // Only the width becomes zero and the height stays valid. Without the length 2 the
         // literal would count as empty and the two bytes would be removed.
         zero.replace(sof + 7, 2, "\x00\x00", 2);
         Write(p, zero);
       }},
  };
  for (const auto& c : cases) {
    // The case's index in the array names its file, so the folder made by one case never meets a
    // file written by another.
    const std::string path = File(std::string("case-") + std::to_string(&c - cases) + ".jpg");
    c.make(path);
    EXPECT_FALSE(platform::ui::load_jpeg(path)) << c.name;
  }
  // Shows that the damage caused the failures above, and that failed loads do not spoil a later
  // good one.
  EXPECT_TRUE(platform::ui::load_jpeg(good)) << "the intact file still loads";
}

TEST_F(JpegFiles, WritingRefusesAnEmptyImageAndAnUnwritablePath) {
  EXPECT_FALSE(platform::ui::save_jpeg(RgbImage{}, File("empty.jpg")));
  // A refused save must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(File("empty.jpg")));
  EXPECT_FALSE(platform::ui::save_jpeg(Quadrants(4, 4), File("no-such-folder/x.jpg")));
}

TEST(Pictures, FillIsClippedToTheImage) {
  RgbImage image(4, 3, {0, 0, 0});
  // Columns -2 to 1 and rows 1 to 10 are asked for. Inside the 4 x 3 image that leaves columns 0
  // and 1 of rows 1 and 2.
  platform::ui::fill_rect(image, -2, 1, 4, 10, {9, 9, 9});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(image.at(x, y).r, (x < 2 && y >= 1) ? 9 : 0) << x << "," << y;
}

TEST(Pictures, StretchingRepeatsAndDropsPixelsEvenly) {
  RgbImage two(2, 2);
  two.at(0, 0) = {1, 0, 0};
  two.at(1, 0) = {2, 0, 0};
  two.at(0, 1) = {3, 0, 0};
  two.at(1, 1) = {4, 0, 0};
  two.mask = Rgb{4, 0, 0};
  const RgbImage big = platform::ui::stretched(two, 4, 6);
  ASSERT_EQ(big.width, 4);
  ASSERT_EQ(big.height, 6);
  EXPECT_EQ(big.mask, two.mask);
  // Each source pixel becomes a block 2 wide and 3 high, so (3, 5) must come from (1, 1).
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(big.at(x, y), two.at(x / 2, y / 3)) << x << "," << y;
  // Every block has one colour, so shrinking gives the original back whichever pixel of a block is
  // picked.
  const RgbImage small = platform::ui::stretched(big, 2, 2);
  EXPECT_EQ(small.pixels, two.pixels);
  // A target without width and a source without pixels both give an image of width 0.
  EXPECT_EQ(platform::ui::stretched(two, 0, 5).width, 0);
  EXPECT_EQ(platform::ui::stretched(RgbImage{}, 5, 5).width, 0);
}

}  // namespace
