// Printer descriptions: keys, repeated resolutions, escapes and placeholders, and a
// message naming the line for everything a description must not hold.
#include <gtest/gtest.h>

#include "platform/printer_description.h"

namespace {

const char* kDescription =
    "; a printer\n"
    "MasterUnits=600\n"
    "Resolution=8:200\n"
    "Resolution = 12:300\n"
    "MaxPaperWidth=1000\n"
    "MaxPaperLength=2000\n"
    "JobStart=<job u=\"{MasterUnits}\" r=\"{Resolution}\" d=\"{Dpi}\" {Unknown}>\\n\n"
    "BlockStart=[\n"
    "BlockEnd=]\\r\\n\n"
    "YMoveAbsolute=<y {Y}>\n"
    "Form = Label 100 x 50: 1000x500\n"
    "Form=Ratio 2:1:1000x2000\n";

}  // namespace

TEST(PrinterDescription, ReadsKeysResolutionsAndCommands) {
  std::string error;
  auto d = platform::parse_printer_description(kDescription, &error);
  ASSERT_TRUE(d) << error;
  EXPECT_EQ(600, d->master_units);
  ASSERT_EQ(2u, d->resolutions.size());
  EXPECT_EQ(12, d->resolutions[1].resolution);
  EXPECT_EQ(300, d->resolutions[1].dpi);
  EXPECT_EQ(1000, d->max_paper_width);
  EXPECT_EQ(2000, d->max_paper_length);
  EXPECT_EQ("]\r\n", d->block_end);
  ASSERT_EQ(2u, d->forms.size());
  EXPECT_EQ("Label 100 x 50", d->forms[0].name);
  EXPECT_EQ(1000, d->forms[0].width);
  EXPECT_EQ(500, d->forms[0].length);
  EXPECT_EQ("Ratio 2:1", d->forms[1].name);  // the last colon ends the name
  EXPECT_EQ("", d->page_start);
  EXPECT_EQ("<job u=\"600\" r=\"8\" d=\"200\" {Unknown}>\n",
            platform::expand_command(d->job_start, {{"MasterUnits", "600"}, {"Resolution", "8"}, {"Dpi", "200"}}));
  EXPECT_EQ("<y 42>{", platform::expand_command(d->y_move_absolute + "{", {{"Y", "42"}}));
}

TEST(PrinterDescription, RefusesWhatItCannotUse) {
  const std::string base = kDescription;
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {base + "Colour=1\n", "line 13: unknown key Colour"},
      {base + "no equals sign\n", "line 13: no '=' in \"no equals sign\""},
      {base + "MasterUnits=-5\n", "line 13: MasterUnits is not a positive number"},
      {base + "MaxPaperWidth=12mm\n", "line 13: MaxPaperWidth is not a positive number"},
      {base + "Resolution=300\n", "line 13: Resolution is not <resolution>:<dpi>"},
      {base + "Form=Label:100\n", "line 13: Form is not <name>:<width>x<length>"},
      {base + "Form=Label:0x100\n", "line 13: Form is not <name>:<width>x<length>"},
      {base + "Form=:100x100\n", "line 13: a form's name has 1 to 31 characters and no backslash"},
      {base + "Form=A\\B:100x100\n", "line 13: a form's name has 1 to 31 characters and no backslash"},
      {base + "Form=" + std::string(32, 'n') + ":100x100\n", "line 13: a form's name has 1 to 31 characters and no backslash"},
      {base + "Form=Long:1000x2001\n", "the form Long is larger than the largest paper"},
      {base + "Resolution=1:601\n", "a resolution finer than the master units"},
      {"MasterUnits=600\nMaxPaperWidth=1\nMaxPaperLength=1\nBlockStart=a\nBlockEnd=b\n", "no Resolution"},
      {"Resolution=1:1\nMaxPaperWidth=1\nMaxPaperLength=1\nBlockStart=a\nBlockEnd=b\n", "MasterUnits is missing"},
      {"MasterUnits=6\nResolution=1:1\nMaxPaperWidth=1\nBlockStart=a\nBlockEnd=b\n", "MaxPaperWidth or MaxPaperLength is missing"},
      {"MasterUnits=6\nResolution=1:1\nMaxPaperWidth=1\nMaxPaperLength=1\nBlockStart=a\n", "BlockStart or BlockEnd is missing"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(platform::parse_printer_description(c.text, &error)) << c.message;
    EXPECT_EQ(c.message, error);
  }
  std::string error;
  EXPECT_FALSE(platform::load_printer_description("/nonexistent/printer.desc", &error));
  EXPECT_EQ("cannot be opened", error);
}
