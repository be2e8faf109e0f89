// COM port names and the error bits made from the driver's line-error counters.
#include <gtest/gtest.h>

#include "platform/serial.h"

namespace platform {
namespace {

TEST(ComPortNumber, AcceptsOnlyWindowsComNames) {
  const struct {
    const char* name;
    std::optional<unsigned> number;
  } cases[] = {
      {"\\\\.\\COM3", 3}, {"COM12", 12}, {"com7", 7},        {"\\\\.\\cOm255", 255},
      {"COM1", 1},        {"COM0", {}},  {"COM256", {}},     {"COM03", {}},
      {"COM", {}},        {"COM3:", {}}, {"COM-1", {}},      {"COM+1", {}},
      {"LPT1", {}},       {"", {}},      {"\\\\.\\COM1\\x", {}}, {"COM1/../x", {}},
      {"\\\\?\\COM1", {}}, {" COM1", {}}, {"COM1 ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(com_port_number(c.name), c.number) << c.name;
}

TEST(LineErrorBits, EachCounterThatMovedGivesItsBit) {
  const LineErrorCounts zero;
  const struct {
    LineErrorCounts after;
    DWORD bits;
  } cases[] = {
      {{}, 0},
      {{.frame = 1}, CE_FRAME},
      {{.overrun = 2}, CE_OVERRUN},
      {{.parity = 1}, CE_RXPARITY},
      {{.brk = 1}, CE_BREAK},
      {{.buf_overrun = 1}, CE_RXOVER},
      {{1, 1, 1, 1, 1}, CE_FRAME | CE_OVERRUN | CE_RXPARITY | CE_BREAK | CE_RXOVER},
  };
  for (const auto& c : cases) EXPECT_EQ(line_error_bits(zero, c.after), c.bits);
  // The kernel's counters are plain ints and may wrap: any change counts.
  EXPECT_EQ(line_error_bits({.frame = 0xFFFFFFFF}, {.frame = 0}), CE_FRAME);
  EXPECT_EQ(line_error_bits({.parity = 5}, {.parity = 5}), 0u);
}

}  // namespace
}  // namespace platform
