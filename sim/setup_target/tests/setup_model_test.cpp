// The set-up target's device model: answers to reads and writes in the hex item form.
#include "setup_model.h"

#include <gtest/gtest.h>

namespace {

TEST(SetupModel, Answers) {
  struct Case {
    const char* request;
    const char* answer;
  };
  const Case cases[] = {
      // single items: the header's second byte, the device's address, the PC's
      {"906C01007280" "00000000", "D06C0101" "728000000001"},
      {"90770100010C0000", "D0770101" "010C0008"},
      {"90540100970C00017800", "D0540101" "970C0008" "31332E30302E3035"},
      // a list is answered as a list whose length counts its content and end mark
      {"905101004601001202A80000000002A90000000040" "02", "D0510101" "4601000E" "02A8C0A8010A" "02A9FFFFFF00" "4002"},
      // a single read item with a longer zero placeholder; the empty extended list
      {"90540100" "9720" "00000000", "D0540101" "97200011" "30303A31313A32323A33333A34343A353500"},
      {"90510100" "7621" "0002" "4002", "D0510101" "76210022" "7720000C" "73657475702D746172676574"
                                         "71280000" "7230C0A80102" "723100000000" "4002"},
      // writes
      {"D06C01007280" "00000005", "D06C0101" "41000000"},
      {"D07101" "00A00A", "D0710101" "41000000"},
      // unknown, read-only, malformed
      {"90510100" "02FF00000000", "D0510101" "41010002"},
      {"D0540100" "97200002" "4142", "D0540101" "41010003"},
      {"90510100" "02A8123", "D0510101" "41010001"},
      {"90", "D0000100" "41010001"},
  };
  for (const Case& c : cases) {
    sim::SetupModel model;
    EXPECT_EQ(model.Answer(c.request), c.answer) << c.request;
  }
}

TEST(SetupModel, WritesChangeTheModelAndRefusedOnesNothing) {
  sim::SetupModel model;
  model.Answer("D0510100" "4601" "0012" "02A80A000007" "02E100000009" "4002");
  EXPECT_EQ(model.Number("02A8"), 0x0A000007u);
  EXPECT_EQ(model.Number("02E1"), 9u);
  // One unknown item refuses the whole write.
  EXPECT_EQ(model.Answer("D0510100" "02A801020304" "02FF00000000"), "D0510101" "41010002");
  EXPECT_EQ(model.Number("02A8"), 0x0A000007u);
  // The new bus address answers from then on.
  model.Answer("D06C0100" "7280" "00000017");
  EXPECT_EQ(model.Answer("90770100" "010C0000").substr(4, 2), "17");
  // Reboot once, failures on request.
  EXPECT_FALSE(model.TakeReboot());
  model.Answer("D0710100" "A00A");
  EXPECT_TRUE(model.TakeReboot());
  EXPECT_FALSE(model.TakeReboot());
  model.FailWith(5, 1);
  EXPECT_EQ(model.Answer("90770100" "010C0000"), "D0771701" "41010005");
  EXPECT_EQ(model.Answer("90770100" "010C0000"), "D0771701" "010C0008");
  EXPECT_EQ(sim::SetupModel::TextData("ABC"), "0003" "41424300");
}

}  // namespace
