// Planning a page: the job's resolution and label size in dots, counted the way a
// port monitor counts them from the same job, and the job settings that cannot be
// printed.
#include <gtest/gtest.h>

#include "platform/job_devmode.h"
#include "platform/page_layout.h"

namespace {

platform::PrinterDescription description() {
  platform::PrinterDescription d;
  d.master_units = 606;
  d.resolutions = {{80, 202}, {120, 303}};
  d.max_paper_width = 1680;
  d.max_paper_length = 10000;
  d.block_start = "<block>";
  d.block_end = "</block>";
  return d;
}

DEVMODEW paper(SHORT width, SHORT length, SHORT dpi = 0) {
  DEVMODEW dm = platform::blank_devmode();
  dm.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH | (dpi ? DM_PRINTQUALITY : 0);
  dm.dmPaperWidth = width;
  dm.dmPaperLength = length;
  dm.dmPrintQuality = dpi;
  return dm;
}

}  // namespace

TEST(PageLayout, LabelSizesInDotsAtTheJobsResolution) {
  struct Case {
    DEVMODEW devmode;
    int resolution, scale;
    std::size_t width, length, max_width, max_length;
  };
  const Case cases[] = {
      // 52 x 38 mm: 1240 x 906 master units; 1240 / 3 rounds up to 414.
      {paper(520, 380), 80, 3, 414, 302, 1336, 7953},
      {paper(520, 380, 303), 120, 2, 620, 453, 2004, 11929},
      // No paper: the label takes the image's size.
      {platform::blank_devmode(), 80, 3, 0, 0, 1336, 7953},
  };
  for (const Case& c : cases) {
    std::string error;
    auto page = platform::plan_page(description(), c.devmode, &error);
    ASSERT_TRUE(page) << error;
    EXPECT_EQ(c.resolution, page->resolution.resolution);
    EXPECT_EQ(c.scale, page->scale);
    EXPECT_EQ(c.width, page->label_width);
    EXPECT_EQ(c.length, page->label_length);
    EXPECT_EQ(c.max_width, page->max_width);
    EXPECT_EQ(c.max_length, page->max_length);
  }
  EXPECT_EQ(1240, platform::tenths_mm_to_master_units(520, 606));
}

TEST(PageLayout, RefusesSettingsThePrinterCannotPrint) {
  DEVMODEW form_only = platform::blank_devmode();
  form_only.dmFields = DM_FORMNAME;
  DEVMODEW no_copies = platform::blank_devmode();
  no_copies.dmFields = DM_COPIES;
  no_copies.dmCopies = 0;
  DEVMODEW width_only = paper(500, 300);
  width_only.dmFields = DM_PAPERWIDTH;
  struct Case {
    DEVMODEW devmode;
    const char* message;
  };
  const Case cases[] = {
      {paper(500, 300, 600), "the printer prints at 202, 303 dpi, not at 600"},
      {form_only, "the size of the form is not known"},
      {no_copies, "copies must be at least 1, not 0"},
      {width_only, "the paper needs both a width and a length"},
      {paper(1681, 300), "the paper (1681 x 300 tenths of a mm) is larger than the largest label (1680 x 10000)"},
      {paper(500, 10001), "larger than the largest label"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(platform::plan_page(description(), c.devmode, &error)) << c.message;
    EXPECT_NE(std::string::npos, error.find(c.message)) << error;
  }
}
