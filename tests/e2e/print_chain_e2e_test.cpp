// A label printed from an image through the whole chain, on each kind of line:
// spoolctl hands the image to the driver stand-in, which renders it through the
// raster plug-in into a job for the spooler daemon; the daemon drives the job
// through the port monitor libspoolgate.so, which sends it through the
// communication server to the simulated printer, which prints it as a picture.
#include <algorithm>

#include "print_chain_fixture.h"

namespace e2e {
namespace {

// The printer prints labels turned (GW9B_180GRAD_ETIKET=1 in its settings), so
// the monitor sends the page as it is: at the printhead's first dot.
constexpr unsigned kPageLeft = 0;

class MainJob : public PrintChain {};

// The requests of the printer's record with each run of pixel blocks as one
// "EV18...", from request `from` on.
std::vector<std::string> Collapsed(const std::vector<std::string>& names, std::size_t from = 0) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < names.size(); ++i) {
    if (names[i] == "EV18" && !out.empty() && out.back() == "EV18...") continue;
    out.push_back(names[i] == "EV18" ? "EV18..." : names[i]);
  }
  return out;
}

TEST_P(MainJob, AnImagePrintsAsTheDriverRenderedItAndASecondJobAsksNoVersion) {
  Start(PrintLineOf(GetParam()));
  if (HasFatalFailure()) return;
  const platform::LabelBitmap image = TestLabel(408, 300);
  const DWORD job = Print(WriteImage(image));
  ASSERT_NE(job, 0u);
  EXPECT_EQ(Wait(job), "sent to printer\n") << Record();

  // Two copies of the label, each the image at the page's place.
  for (int copy : {1, 2}) {
    const auto picture = Picture(copy);
    ASSERT_TRUE(picture.has_value()) << copy << "\n" << Record();
    EXPECT_EQ(picture->width, 640u);
    EXPECT_EQ(picture->height, 304u) << "38 mm of 8 dots";
    EXPECT_EQ(ComparePicture(*picture, image, kPageLeft), "") << copy;
  }
  EXPECT_FALSE(Picture(3).has_value());
  EXPECT_EQ(Statistic("countStart"), 1);
  EXPECT_EQ(Statistic("countSuccess"), 1);
  EXPECT_EQ(Statistic("countFinish"), 1);
  EXPECT_EQ(Statistic("countFail"), -1) << "no job failed";

  // The first job of a fresh port: the server's probe at the open, status,
  // reserve, version, layout length and rotation read, the settings block,
  // printhead type and pixels, rotation, the page's layout length (38 mm), the
  // image blocks, status and print for each copy, the layout length and the
  // rotation restored, release.
  const std::vector<std::string> first = RequestNames();
  const std::vector<std::string> expected = {"GW20", "PL03", "XL04", "WT0C", "GLC6", "GW9B", "LV01",
                                             "GW7F", "EL10", "GW9B", "GLC6", "EV18...", "PL03", "XL06",
                                             "PL03", "XL06", "GLC6", "GW9B", "XL05"};
  EXPECT_EQ(Collapsed(first), expected) << Record();
  EXPECT_NE(Record().find("02C6 GLC6 setting GLC6 = 38 -> acknowledged"), std::string::npos) << Record();

  // A second job on the same port: the version is known.
  const platform::LabelBitmap small = TestLabel(120, 40);
  const DWORD second = Print(WriteImage(small, "small.png"));
  ASSERT_NE(second, 0u);
  EXPECT_EQ(Wait(second), "sent to printer\n") << Record();
  const std::vector<std::string> again = Collapsed(RequestNames(), first.size());
  EXPECT_EQ(std::count(again.begin(), again.end(), "WT0C"), 0) << Record();
  EXPECT_EQ(std::count(again.begin(), again.end(), "XL06"), 2) << Record();
  for (int copy : {3, 4}) {
    const auto picture = Picture(copy);
    ASSERT_TRUE(picture.has_value()) << copy;
    EXPECT_EQ(ComparePicture(*picture, small, kPageLeft), "") << copy;
  }
  EXPECT_EQ(Statistic("countSuccess"), 2);
}

INSTANTIATE_TEST_SUITE_P(Lines, MainJob, ::testing::Values("tcp", "serial", "usb"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace e2e
