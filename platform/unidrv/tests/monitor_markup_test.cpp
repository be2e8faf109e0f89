// The job markup the driver stand-in renders through libdotforge.so, read back by
// the port monitor's own markup parser, fed in pieces as the spooler hands them
// over: every block holds exactly one line of the label, blank lines are skipped
// by positioning, and the lines decoded from the blocks are the image.
#include <gtest/gtest.h>

#include <charconv>
#include <map>

#include "label_test_image.h"
#include "markup/xml_parser.h"
#include "platform/printer_description.h"
#include "platform/unidrv_render.h"

namespace {

using platform::LabelBitmap;

// Collects what a port monitor takes from the markup: the attributes of the
// elements before the page, and each block's line, decoded at the line the
// positioning names (one line further after each block).
class BlockCollector : public XMLHandler {
 public:
  std::map<std::string, std::map<std::string, std::string>> elements;
  std::vector<std::size_t> lines;  // the line of every block, in order
  std::vector<std::string> rows;   // the bytes of every block
  std::string fault;

  int startTag(std::string_view name, const AttributeTable& attributes, DataStream&) override {
    auto& attrs = elements[std::string(name)];
    attributes.forEach([&](std::string_view n, std::string_view v) { attrs[std::string(n)] = std::string(v); });
    if (name == "block") {
      in_block_ = true;
      text_.clear();
    } else if (name == "ymabs") {
      const int scale = 606 / std::stoi(elements["printhead"]["dpi"]);
      line_ = static_cast<std::size_t>(std::stoi(attrs["value"]) / scale);
    }
    return 0;
  }
  int endTag(std::string_view name, DataStream&) override {
    if (name != "block") return 0;
    in_block_ = false;
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text_.size(); i += 2) {
      unsigned v = 0;
      auto [end, ec] = std::from_chars(text_.data() + i, text_.data() + i + 2, v, 16);
      if (ec != std::errc{} || end != text_.data() + i + 2) fault = "not hex in block at line " + std::to_string(line_);
      bytes.push_back(static_cast<char>(v));
    }
    if (text_.size() % 2) fault = "half a byte in block at line " + std::to_string(line_);
    lines.push_back(line_++);
    rows.push_back(bytes);
    return 0;
  }
  int charData(const char* text, std::size_t length, DataStream&) override {
    if (in_block_) text_.append(text, length);
    return 0;
  }

 private:
  bool in_block_ = false;
  std::string text_;
  std::size_t line_ = 0;
};

TEST(MonitorReadsTheMarkup, EveryBlockIsOneLineOfTheImage) {
  std::string error;
  auto description = platform::load_printer_description(LUMO_DESCRIPTION, &error);
  ASSERT_TRUE(description) << error;
  const LabelBitmap image = unidrv_test::test_label();
  platform::RenderJob job;
  job.plugin_path = DOTFORGE_MODULE;
  auto markup = platform::render_label(*description, job, image, &error);
  ASSERT_TRUE(markup) << error;

  // Pieces of odd sizes cut tags, hex runs and attribute values anywhere.
  for (std::size_t piece : {std::size_t{7}, std::size_t{4096}, markup->size()}) {
    SCOPED_TRACE(piece);
    XMLParser parser;
    BlockCollector blocks;
    parser.setHandler(&blocks);
    for (std::size_t off = 0; off < markup->size(); off += piece) {
      std::size_t consumed = 0;
      const std::size_t n = std::min(piece, markup->size() - off);
      ASSERT_EQ(xml_result::kDone, parser.parse(markup->data() + off, n, &consumed)) << parser.getErrorText();
    }
    ASSERT_EQ("", blocks.fault);
    EXPECT_EQ("1224", blocks.elements["paper"]["width"]);  // 408 dots at 3 units
    EXPECT_EQ("900", blocks.elements["paper"]["length"]);

    LabelBitmap decoded(image.width(), image.height());
    std::vector<std::size_t> printed;
    for (std::size_t y = 0; y < image.height(); ++y) {
      if (!image.row_blank(y)) printed.push_back(y);
    }
    EXPECT_EQ(printed, blocks.lines);
    for (std::size_t i = 0; i < blocks.rows.size() && i < blocks.lines.size(); ++i) {
      ASSERT_EQ(image.stride(), blocks.rows[i].size()) << "line " << blocks.lines[i];
      ASSERT_LT(blocks.lines[i], decoded.height());
      std::copy(blocks.rows[i].begin(), blocks.rows[i].end(), decoded.row(blocks.lines[i]));
    }
    EXPECT_TRUE(image == decoded);
  }
}

}  // namespace
