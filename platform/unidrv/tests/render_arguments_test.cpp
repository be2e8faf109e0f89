// The command line of unidrv-render: every setting lands in the job's settings, and
// every wrong line is refused with a message.
#include <gtest/gtest.h>

#include "platform/job_devmode.h"
#include "platform/render_arguments.h"

TEST(RenderArguments, SettingsLandInTheJob) {
  std::string error;
  auto a = platform::parse_render_arguments({"--description", "printer.desc", "--plugin", "libplug.so", "-o", "job.spl",
                                             "--form", "Label 52x38", "--paper", "520x380", "--copies", "3",
                                             "--dpi", "303", "--dither", "diffusion", "--private", "10000000544653",
                                             "label.png"},
                                            &error);
  ASSERT_TRUE(a) << error;
  EXPECT_EQ("label.png", a->image);
  EXPECT_EQ("printer.desc", a->description);
  EXPECT_EQ("libplug.so", a->job.plugin_path);
  EXPECT_EQ("job.spl", a->output);
  const DEVMODEW& dm = a->job.devmode;
  EXPECT_EQ(DM_FORMNAME | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_COPIES | DM_PRINTQUALITY | DM_DITHERTYPE,
            dm.dmFields);
  EXPECT_EQ(DMDITHER_ERRORDIFFUSION, dm.dmDitherType);
  EXPECT_EQ(platform::Halftone::kErrorDiffusion, platform::job_halftone(dm));
  EXPECT_EQ(std::u16string(u"Label 52x38"), std::u16string(dm.dmFormName));
  EXPECT_EQ(DMPAPER_USER, dm.dmPaperSize);
  EXPECT_EQ(520, dm.dmPaperWidth);
  EXPECT_EQ(380, dm.dmPaperLength);
  EXPECT_EQ(3, dm.dmCopies);
  EXPECT_EQ(303, dm.dmPrintQuality);
  EXPECT_EQ((std::vector<std::uint8_t>{0x10, 0, 0, 0, 0x54, 0x46, 0x53}), *a->job.private_block);
}

TEST(RenderArguments, WrongLinesAreRefused) {
  const std::vector<std::string> base{"--description", "d", "--plugin", "p"};
  struct Case {
    std::vector<std::string> extra;
    const char* message;
  };
  const Case cases[] = {
      {{}, "no image"},
      {{"a.png", "b.png"}, "more than one image: a.png, b.png"},
      {{"a.png", "--copies"}, "--copies needs a value"},
      {{"a.png", "--copies", "0"}, "--copies wants a number from 1, not 0"},
      {{"a.png", "--copies", "40000"}, "--copies wants a number from 1, not 40000"},
      {{"a.png", "--paper", "52x"}, "--paper wants WIDTHxLENGTH in tenths of a mm, not 52x"},
      {{"a.png", "--dpi", "2o2"}, "--dpi wants a number from 1, not 2o2"},
      {{"a.png", "--private", "abc"}, "--private wants hexadecimal bytes, not abc"},
      {{"a.png", "--private", "zz"}, "--private wants hexadecimal bytes, not zz"},
      {{"a.png", "--form", "a form name of more than thirty-one characters"}, "the form name must have 1 to 31 characters"},
      {{"a.png", "--colour", "red"}, "unknown option --colour"},
      {{"a.png", "--dither", "ordered"}, "--dither wants none or diffusion, not ordered"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = base;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    std::string error;
    EXPECT_FALSE(platform::parse_render_arguments(args, &error)) << c.message;
    EXPECT_EQ(c.message, error);
  }
  std::string error;
  EXPECT_FALSE(platform::parse_render_arguments({"--plugin", "p", "a.png"}, &error));
  EXPECT_EQ("no --description", error);
  EXPECT_FALSE(platform::parse_render_arguments({"--description", "d", "a.png"}, &error));
  EXPECT_EQ("no --plugin", error);
}
