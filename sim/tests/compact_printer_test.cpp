// The simulated compact printer's printed labels in its output folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "compact/compact_printer.h"
#include "platform/test_root.h"
#include "sim/label_png.h"

namespace {

// Feeds a frame byte by byte; the printer's answer to its last byte.
std::string Send(sim::CompactPrinter& printer, const sim::Bytes& frame) {
  std::string answer;
  for (std::uint8_t b : frame) answer = printer.Feed(b, 0);
  return answer;
}

// Sets up a page of `width` x 2 dots (uncoded) and prints it.
void PrintBlankPage(sim::CompactPrinter& printer, std::uint16_t width) {
  sim::Bytes setup = {0x01, 0x30, 0x00, 0x08, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(width >> 8),
                      static_cast<std::uint8_t>(width), 0x00, 0x02};
  std::uint8_t check = 0;
  for (std::uint8_t b : setup) check ^= b;
  setup.push_back(check);
  ASSERT_EQ(Send(printer, setup), "\x17");
  ASSERT_EQ(Send(printer, {0x01, 0x30, 0x52, 0x17}), "\x17");
}

TEST(CompactPrinter, AStartOnAnEarlierRunsFolderNumbersOn) {
  platform::TestRoot root;
  const std::string folder = root.path() + "/printed";
  std::filesystem::create_directories(folder);
  sim::CompactOptions options;
  options.outFolder = folder;
  {
    sim::CompactPrinter first(options);
    PrintBlankPage(first, 8);
  }
  sim::CompactPrinter second(options);
  PrintBlankPage(second, 16);
  PrintBlankPage(second, 24);
  const std::uint32_t widths[] = {8, 16, 24};
  for (int n = 1; n <= 3; ++n) {
    const auto picture = sim::ReadLabelPng(folder + "/label-00000" + std::to_string(n) + ".png");
    ASSERT_TRUE(picture.has_value()) << n;
    EXPECT_EQ(picture->width, widths[n - 1]) << n;
  }
}

}  // namespace
