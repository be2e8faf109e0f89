// A job's device mode read from and written to bytes: the plug-in's block lies
// dmSize bytes from the start and is dmDriverExtra long, whatever DEVMODEW's own
// size; sizes that do not fit the bytes are refused.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/job_devmode.h"

namespace {

using platform::JobDevmode;

std::vector<std::uint8_t> bytes_of(WORD size, WORD extra, std::size_t total, std::uint8_t fill) {
  DEVMODEW dm = platform::blank_devmode();
  dm.dmFields = DM_COPIES;
  dm.dmCopies = 3;
  dm.dmSize = size;
  dm.dmDriverExtra = extra;
  std::vector<std::uint8_t> out(total, fill);
  std::memcpy(out.data(), &dm, std::min<std::size_t>(sizeof dm, std::min<std::size_t>(size, total)));
  std::memcpy(out.data() + offsetof(DEVMODEW, dmSize), &size, sizeof size);
  std::memcpy(out.data() + offsetof(DEVMODEW, dmDriverExtra), &extra, sizeof extra);
  return out;
}

TEST(JobDevmode, ThePrivateBlockFollowsThePublicPartAsItsSizesSay) {
  JobDevmode mode{platform::blank_devmode(), {1, 2, 3, 4, 5}};
  mode.devmode.dmFields = DM_COPIES;
  mode.devmode.dmCopies = 3;
  const std::vector<std::uint8_t> bytes = platform::join_devmode(mode);
  ASSERT_EQ(sizeof(DEVMODEW) + 5, bytes.size());
  std::string error;
  auto back = platform::split_devmode(bytes.data(), bytes.size(), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(mode.private_block, back->private_block);
  EXPECT_EQ(3, back->devmode.dmCopies);

  // A public part of an older, shorter version: its block starts where it ends,
  // and the fields it lacks are blank.
  const WORD short_size = offsetof(DEVMODEW, dmFormName);
  auto older = bytes_of(short_size, 4, short_size + 4, 0xAB);
  auto read = platform::split_devmode(older.data(), older.size(), &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ((std::vector<std::uint8_t>{0xAB, 0xAB, 0xAB, 0xAB}), read->private_block);
  EXPECT_EQ(3, read->devmode.dmCopies);
  EXPECT_EQ(u'\0', read->devmode.dmFormName[0]);
  EXPECT_EQ(sizeof(DEVMODEW), read->devmode.dmSize);
}

TEST(JobDevmode, SizesThatDoNotFitTheBytesAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"extra beyond the end", bytes_of(sizeof(DEVMODEW), 16, sizeof(DEVMODEW) + 15, 0)},
      {"public part beyond the end", bytes_of(sizeof(DEVMODEW) + 8, 0, sizeof(DEVMODEW), 0)},
      {"size below the fields mask", bytes_of(8, 0, sizeof(DEVMODEW), 0)},
      {"too short to hold the sizes", std::vector<std::uint8_t>(20, 0)},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(platform::split_devmode(c.bytes.data(), c.bytes.size(), &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

}  // namespace
