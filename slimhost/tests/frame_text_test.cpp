// The log form of the frames the engine writes: every byte, SOH and ETB by name;
// pixel data by its length, its first six bytes and its last.
#include <gtest/gtest.h>

#include "engine/lumo58_frames.h"

namespace {

TEST(Lumo58FrameText, NamesEveryByte) {
  const Lumo58Frame poll = Lumo58PollFrame();
  EXPECT_EQ(Lumo58FrameText(poll.data(), poll.size()), "{SOH|0x30|ETB}");
  const Lumo58Frame offsets = Lumo58OffsetsFrame(3, 4);
  const std::string text = Lumo58FrameText(offsets.data(), offsets.size());
  EXPECT_EQ(text.front(), '{');
  EXPECT_EQ(text.substr(text.size() - 5), "|ETB}");
}

TEST(Lumo58FrameText, PixelDataShowsLengthHeadAndLast) {
  const BYTE data[] = {0xAA, 0xBB, 0xCC, 0xDD};
  const Lumo58Frame f = Lumo58PixelFrame(8, data, sizeof data);
  ASSERT_EQ(f.size(), 11u);
  const std::string last = "0x" + [&] {
    char b[4];
    std::snprintf(b, sizeof b, "%x", f.back());
    return std::string(b);
  }();
  EXPECT_EQ(Lumo58PixelFrameText(f.data(), f.size()),
            "Pixeldata(count=11){SOH|0x30|0x0|0x7|0x0|0x8|...|" + last + "}");
}

}  // namespace
