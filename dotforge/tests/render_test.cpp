// A label image rendered by the driver stand-in through libdotforge.so with the
// Lumo printer description: the job markup holds one block per printed line, each
// exactly one line of the page, and the lines decoded from it are the image. Bad
// images end the program with a message and no job.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "label_test_image.h"
#include "markup_reader.h"
#include "platform/label_image_reader.h"
#include "platform/printer_description.h"
#include "platform/process.h"
#include "platform/test_root.h"
#include "platform/unidrv_render.h"

using dotforge::test::DecodedJob;
using platform::LabelBitmap;

namespace {

// Tests of label rendering at two levels. Some run the renderer program through run_render and
// read its exit code, output files and markup; others call platform::render_label in the test
// process. Both start from the same label image, and good jobs go through decode_markup, whose
// page, block lines and elements are compared with that image and with numbers worked out from the
// resolution. The failure tests check the message text and that no job results.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What one run left behind. A stream file that was never created reads as an empty string, so out
// and err cannot tell "no file" from "nothing written".
struct RunResult {
  DWORD exit_code;
  std::string out, err;
};

// Puts the description and plug-in options first and the test's own arguments after them. The
// checks inside are EXPECT because gtest's ASSERT macros cannot be used in a function that returns
// a value.
RunResult run_render(const platform::TestRoot& root, std::vector<std::string> args) {
  std::vector<std::string> argv{"--description", LUMO_DESCRIPTION, "--plugin", DOTFORGE_MODULE};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::ProcessOptions options;
  options.stdout_path = root.path() + "/stdout";
  options.stderr_path = root.path() + "/stderr";
  // A test may run the program several times in one root, so the old stream files go first;
  // otherwise a run that failed to start would hand back the previous run's text.
  std::filesystem::remove(options.stdout_path);
  std::filesystem::remove(options.stderr_path);
  platform::Process process;
  EXPECT_TRUE(process.start(UNIDRV_RENDER, argv, options));
  EXPECT_EQ(WAIT_OBJECT_0, process.wait(120000));
  return {process.exit_code(), read_file(options.stdout_path), read_file(options.stderr_path)};
}

// Row numbers in ascending order, counted from 0 at the top of the image, so they compare directly
// with the decoded block_lines, order included.
std::vector<std::size_t> printed_lines(const LabelBitmap& image) {
  std::vector<std::size_t> lines;
  for (std::size_t y = 0; y < image.height(); ++y) {
    if (!image.row_blank(y)) lines.push_back(y);
  }
  return lines;
}

// The page's dots in the image's area equal the image, and the rest is blank.
void expect_page_holds(const LabelBitmap& page, const LabelBitmap& image) {
  // The image is expected at the page's top left corner. The loops do not compare its size with
  // the page's, so callers pass an image that fits. Comparing whole bitmaps also catches a stray
  // dot outside the image's area.
  LabelBitmap expected(page.width(), page.height());
  for (std::size_t y = 0; y < image.height(); ++y) {
    for (std::size_t x = 0; x < image.width(); ++x) {
      if (image.black(x, y)) expected.set_black(x, y);
    }
  }
  EXPECT_TRUE(expected == page);
}

}  // namespace

// The whole path through the program at 202 dpi. The page units are 606 to the inch, so a dot is
// 606 / 202 = 3 units: 408 dots give the width 1224 and 300 lines give the length 900.
TEST(RenderLabel, A408By300ImageBecomesOneBlockPerPrintedLine) {
  platform::TestRoot root;
  const LabelBitmap image = unidrv_test::test_label();
  const std::string png = root.path() + "/label.png";
  ASSERT_TRUE(unidrv_test::write_png(png, image));

  RunResult run = run_render(root, {"--copies", "2", "--output", root.path() + "/job.spl", png});
  ASSERT_EQ(0u, run.exit_code) << run.err;
  EXPECT_EQ("", run.out);
  const std::string markup = read_file(root.path() + "/job.spl");

  DecodedJob job;
  std::string error;
  ASSERT_TRUE(dotforge::test::decode_markup(markup, &job, &error)) << error;
  // Every block carries one whole line of 51 bytes (checked by the reader), the blank
  // lines are not sent, and the lines read back are the image.
  EXPECT_EQ(printed_lines(image), job.block_lines);
  ASSERT_EQ(408u, job.page.width());
  ASSERT_EQ(300u, job.page.height());
  EXPECT_TRUE(image == job.page);

  // The checks below index elements by position, up to 8, so a short list has to stop the test
  // here. The positions are part of what is tested: an element added near the start of the job
  // shifts them all.
  ASSERT_GE(job.elements.size(), 10u);
  EXPECT_EQ("606", job.elements[0].attributes.at("masterunit"));
  EXPECT_EQ("80", job.elements[1].attributes.at("res"));
  EXPECT_EQ("202", job.elements[1].attributes.at("dpi"));
  // The value from --copies 2 on the command line.
  EXPECT_EQ("2", job.elements[3].attributes.at("value"));
  EXPECT_EQ("1224", job.elements[5].attributes.at("width"));
  EXPECT_EQ("900", job.elements[5].attributes.at("length"));
  EXPECT_EQ("page", job.elements[7].name);
  EXPECT_EQ("ymabs", job.elements[8].name);
  EXPECT_EQ("30", job.elements[8].attributes.at("value"));  // line 10 at 3 units a dot
  EXPECT_EQ("/document", job.elements.back().name);
  // Position 0 means the markup starts with exactly this text. It pins the attribute order and the
  // line breaks, which the decoded elements do not show.
  EXPECT_EQ(0u, markup.find("<document masterunit=\"606\">\n<printhead res=\"80\" dpi=\"202\"/>\n"));
}

TEST(RenderLabel, ImageOnALargerLabelAtTheFinerResolution) {
  std::string error;
  auto description = platform::load_printer_description(LUMO_DESCRIPTION, &error);
  ASSERT_TRUE(description) << error;
  const LabelBitmap image = unidrv_test::test_label();
  platform::RenderJob job;
  job.plugin_path = DOTFORGE_MODULE;
  // A DEVMODE field counts only when its flag is set here. Paper sizes are in tenths of a
  // millimetre: 520 is 52 mm, and 52 / 25.4 * 303 is about 620 dots.
  job.devmode.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PRINTQUALITY;
  job.devmode.dmPaperWidth = 520;  // 52 x 38 mm: 620 x 453 dots at 303 dpi
  job.devmode.dmPaperLength = 380;
  job.devmode.dmPrintQuality = 303;
  // The checks below do not look for these bytes in the markup; they show that a job carrying a
  // private block still renders the right page.
  job.private_block = std::vector<std::uint8_t>{0x10, 0, 0, 0, 0x54, 0x46, 0x53, 0x4D, 7, 0, 0, 0, 1, 2, 3, 4};
  auto markup = platform::render_label(*description, job, image, &error);
  ASSERT_TRUE(markup) << error;

  DecodedJob decoded;
  ASSERT_TRUE(dotforge::test::decode_markup(*markup, &decoded, &error)) << error;
  EXPECT_EQ("120", decoded.elements[1].attributes.at("res"));
  EXPECT_EQ("1", decoded.elements[3].attributes.at("value"));
  EXPECT_EQ("1240", decoded.elements[5].attributes.at("width"));
  EXPECT_EQ("906", decoded.elements[5].attributes.at("length"));
  EXPECT_EQ("20", decoded.elements[8].attributes.at("value"));
  EXPECT_EQ(printed_lines(image), decoded.block_lines);
  EXPECT_EQ(620u, decoded.page.width());
  expect_page_holds(decoded.page, image);

  // The same image is too large for a 40 x 30 mm label.
  job.devmode.dmPaperWidth = 400;
  job.devmode.dmPaperLength = 300;
  // Without the flag the 303 left in dmPrintQuality no longer applies, and the label is measured
  // at 202 dpi: 40 mm is 318 dots and 30 mm is 239. The flag must go, because at 303 dpi the label
  // would be about 477 x 358 dots and the image would fit.
  job.devmode.dmFields &= ~DM_PRINTQUALITY;
  EXPECT_FALSE(platform::render_label(*description, job, image, &error));
  EXPECT_EQ("the image is 408 x 300 dots, larger than the label (318 x 239 dots)", error);
}

// The description loads properly first, so the failure can only come from the plug-in path.
TEST(RenderLabel, APluginThatCannotBeLoadedGivesNoJob) {
  std::string error;
  auto description = platform::load_printer_description(LUMO_DESCRIPTION, &error);
  ASSERT_TRUE(description) << error;
  platform::RenderJob job;
  job.plugin_path = LUMO_DESCRIPTION;  // a file, but no module
  EXPECT_FALSE(platform::render_label(*description, job, unidrv_test::test_label(), &error));
  EXPECT_EQ(std::string("the rendering plug-in ") + LUMO_DESCRIPTION + " cannot be loaded", error);
}

TEST(RenderLabel, BadInputEndsWithAMessageAndNoJob) {
  platform::TestRoot root;
  const std::string png = root.path() + "/label.png";
  ASSERT_TRUE(unidrv_test::write_png(png, unidrv_test::test_label()));
  const std::string png_bytes = read_file(png);
  // One bad run: the bytes of the input file, extra arguments, and the expected exit code with a
  // part of the error text. Code 1 stands for input that cannot be rendered, 2 for a wrong command
  // line.
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> args;
    DWORD exit_code;
    const char* message;
  };
  // The 1400 x 10 bitmap carries all its data, 1400 / 8 = 175 bytes a row for 10 rows, so its size
  // is the reason for refusal and not missing bytes. The last three cases use the intact PNG,
  // which leaves only the arguments to blame.
  const Case cases[] = {
      {"not an image", "%!PS-Adobe-3.0\n", {}, 1, "not a PNG or PBM image"},
      {"truncated PNG", png_bytes.substr(0, png_bytes.size() / 2), {}, 1, "truncated or damaged PNG image"},
      {"larger than any label", "P4\n1400 10\n" + std::string(175 * 10, '\xff'), {}, 1,
       "the image is 1400 x 10 dots, larger than the largest label (1336 x 7953 dots)"},
      {"larger than its label", png_bytes, {"--form", "Klein", "--paper", "300x300"}, 1, "larger than the label"},
      {"a form without its size", png_bytes, {"--form", "Klein"}, 1, "the size of the form is not known"},
      {"wrong command line", png_bytes, {"--copies", "none"}, 2, "--copies wants a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = root.path() + "/input";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program opens it. Opening it also truncates what the previous case wrote.
    std::ofstream(image, std::ios::binary) << c.content;
    const std::string output = root.path() + "/job.spl";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--output", output, image});
    RunResult run = run_render(root, args);
    EXPECT_EQ(c.exit_code, run.exit_code);
    EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
    // Neither the job nor a file of its name with .tmp added may remain. All cases share this
    // output path, so a leftover would also fail the cases after it.
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_FALSE(std::filesystem::exists(output + ".tmp"));
  }
  // Without --output the job goes to standard output, and nothing else does.
  RunResult run = run_render(root, {png});
  ASSERT_EQ(0u, run.exit_code) << run.err;
  EXPECT_EQ(0u, run.out.find("<document"));
  EXPECT_EQ("", run.err);
}
