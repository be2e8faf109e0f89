// The job handler's elements: scale and lines, page width, the printhead changes
// and their restore, the document start's failures, giving up, end tags.
#include <gtest/gtest.h>

#include "tests/handler_fixture.h"

using namespace lumopmon_test;

namespace {
const std::string kDoc = "<document masterunit=\"606\">";
}

TEST_F(HandlerTest, ScaleAndLines) {
  struct Case {
    std::string markup;
    unsigned line;
    unsigned scale;
  } cases[] = {
      {"<printhead res=\"80\" dpi=\"202\"/><page><ymabs value=\"606\"/>", 202, 3},
      {"<printhead res=\"80\" dpi=\"202\"/><paper width=\"1212\" length=\"3030\"/><page><ymabs line=\"-30\"/>", 1000, 3},
      {"<printhead res=\"80\" dpi=\"202\"/><paper width=\"1212\" heigth=\"3030\"/><page><ymabs line=\"-30\"/>", 1000, 3},
      {"<printhead res=\"80\"/><page><ymabs value=\"606\"/>", 303, 2},  // dpi 203 from the head
      {"<printhead res=\"80\" dpi=\"202\"/><page><block>ff</block>text<block>0f</block>", 2, 3},
      {"<printhead res=\"80\" dpi=\"202\"/><page><ymabs value=\"30\"/><ymrel value=\"-90\"/>", 0, 3},
      {"<printhead res=\"80\" dpi=\"202\"/><page><ymabs value=\"-606\"/>", 0, 3},
  };
  for (const Case& c : cases) {
    LumoHandler& h = handler();
    EXPECT_EQ(feed(kDoc + c.markup), 0) << c.markup;
    EXPECT_EQ(h.currentLine(), c.line) << c.markup;
    EXPECT_EQ(h.scale(), c.scale) << c.markup;
  }
  // The two blocks became lines 0 and 1; the text between them was not kept.
  LumoHandler& h = handler();
  feed(kDoc + "<printhead res=\"80\" dpi=\"202\"/><page><block>ff</block>text<block>0f</block>");
  const LumoPageImage* image = h.pageImage();
  ASSERT_EQ(image->entryCount(), 2u);
  unsigned tag;
  const std::uint8_t* data;
  std::size_t n;
  ASSERT_TRUE(image->getEntry(1, &tag, &data, &n));
  EXPECT_EQ(tag, 1u);
  EXPECT_EQ(data[0], 0x0F);
}

TEST_F(HandlerTest, PageWidthByCategory) {
  for (LONG category : {80160L, 58L}) {
    LumoHandler& h = handler(category);
    feed(kDoc + "<printhead res=\"80\" dpi=\"202\"/><paper width=\"1212\" length=\"909\"/><page>");
    ASSERT_NE(h.pageImage(), nullptr);
    EXPECT_EQ(h.pageImage()->width(), category == 58 ? 640u : 408u) << category;
  }
}

TEST_F(HandlerTest, PrintheadResolutionChangedAndRestored) {
  headType_ = 9;  // 108 mm at 120
  handler();
  EXPECT_EQ(feed(kDoc + "<printhead res=\"60\" dpi=\"152\"/></document>"), 0);
  std::vector<std::string> writes;
  for (const std::string& t : trace())
    if (t.rfind("GW7F=", 0) == 0) writes.push_back(t);
  EXPECT_EQ(writes, (std::vector<std::string>{"GW7F=00 0D", "GW7F=00 09"}));
}

TEST_F(HandlerTest, PrintheadResolutionThatCannotBeSetGivesUp) {
  for (const char* res : {"160", "75"}) {
    LumoHandler& h = handler();
    EXPECT_EQ(feed(kDoc + "<printhead res=\"" + res + "\"/>"), 3) << res;
    EXPECT_EQ(spooler_.cancels.back(), 129u);
    EXPECT_EQ(spooler_.statistics.back(), "11:129");
    EXPECT_TRUE(h.givenUp());
  }
}

TEST_F(HandlerTest, DocumentStartFailuresGiveUpWithTheirMessage) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    unsigned message;
  } cases[] = {
      {"reserve refused", [this] { script_[0xA204] = {valueL(0xA204, 0)}; }, 115},
      {"version below 8.60", [this] { version_ = "8.59"; }, 124},
      {"status time-out", [this] { script_[0x3203] = {failure(104)}; }, 114},
  };
  for (const Case& c : cases) {
    table_.calls.clear();
    spooler_.cancels.clear();
    spooler_.statistics.clear();
    script_.clear();
    version_ = "8.60";
    LumoHandler& h = handler();
    c.setup();
    EXPECT_EQ(feed(kDoc + "<page>"), 3) << c.what;
    EXPECT_EQ(spooler_.cancels, std::vector<unsigned>{c.message}) << c.what;
    EXPECT_EQ(spooler_.statistics, (std::vector<std::string>{"01:0", "11:" + std::to_string(c.message)}))
        << c.what;
    EXPECT_EQ(trace().back(), "Close") << c.what;
    EXPECT_EQ(h.pageImage(), nullptr) << c.what;  // nothing after the give-up ran
  }
}

TEST_F(HandlerTest, OldVersionOnCompactPrinterIsNotAsked) {
  version_ = "8.59";
  handler(58);
  EXPECT_EQ(feed(kDoc), 0);
  EXPECT_TRUE(spooler_.cancels.empty());
}

TEST_F(HandlerTest, ReserveRefusedThenRetriedStartsAgainWithOpen) {
  setSetting("ShowDialogBox", "1");
  script_[0xA204] = {valueL(0xA204, 0)};
  prompts_.answers = {kPromptRetry};
  handler();
  EXPECT_EQ(feed(kDoc), 0);
  ASSERT_EQ(prompts_.asked.size(), 1u);
  EXPECT_EQ(prompts_.asked[0].message.rfind(getText(115), 0), 0u);
  const auto t = trace();
  EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 6),
            (std::vector<std::string>{"Open", "PL03?", "XL04?", "Close", "Open", "PL03?"}));
}

TEST_F(HandlerTest, UnusableScaleGivesUpAndTheJobStaysGivenUp) {
  LumoHandler& h = handler();
  EXPECT_EQ(feed(kDoc + "<printhead res=\"80\" dpi=\"-1\"/><paper width=\"1212\"/><page>"), 3);
  EXPECT_EQ(spooler_.cancels, std::vector<unsigned>{120});
  table_.calls.clear();
  DataStream err(256);
  AttributeTable none;
  EXPECT_EQ(h.startTag("block", none, err), 3);
  EXPECT_EQ(h.charData("ff", 2, err), 3);
  EXPECT_EQ(h.endTag("document", err), 3);
  EXPECT_TRUE(table_.calls.empty());
  // The next job starts clean.
  h.setJobId(6);
  EXPECT_FALSE(h.givenUp());
}

TEST_F(HandlerTest, UnexpectedEndTagLeavesTheStack) {
  LumoHandler& h = handler(80160);
  h.setDevice(nullptr, u"Lumo 80", u"P1");
  feed("<document><page><block>");
  const std::size_t depth = h.stackDepth();
  DataStream err(256);
  EXPECT_EQ(h.endTag("page", err), 0);
  EXPECT_EQ(h.stackDepth(), depth);
}

TEST_F(HandlerTest, NumbersBeyond32BitsAreHeldAtTheLimit) {
  // 2^32 + 2 copies and 2^32 + 606 master units: held at the 32-bit limit, not
  // wrapped to 2 and 606.
  LumoHandler& h = handler();
  feed("<document masterunit=\"4294967902\"><copies value=\"4294967298\"/>");
  EXPECT_EQ(h.copies(), 2147483647u);
  EXPECT_EQ(h.masterUnits(), 2147483647u);
}

// The tags' and the document start's log lines, with the values they stand for.
TEST_F(HandlerTest, TagsAndTheDocumentStartAreLoggedWithTheirTexts) {
  TestLog log;
  handler(80160, log.get());
  // The position's text is logged as the job gave it.
  EXPECT_EQ(feed(kDoc + "<paper width=\"1212\" heigth=\"909\"/><printhead res=\"80\" dpi=\"202\"/><page>"
                        "<ymabs value=\"0606\"/><block>ff</page>"),
            0);
  handler(80160, log.get());
  EXPECT_EQ(feed(kDoc + "<printhead res=\"75\"/>"), 3);
  handler(80160, log.get());
  script_[0xA205] = {nack(5, 0xA205, 0)};
  EXPECT_EQ(feed(kDoc + "</document>"), 0);
  handler(80160, log.get());
  script_[0x3203] = {valueL(0x3212, 0)};
  EXPECT_EQ(feed("<document>"), 3);
  handler_.reset();
  device_.reset();
  const std::string text = log.text();
  for (const char* line : {
           "MasterUnits: 606",
           "Check device status...",
           "Device software: 8.60",
           "LayoutLength: 60",
           "Error in configuration commands! Sending it one by one ...",
           "Paper size: width=1212, height=909",
           "PrintHead: 80 mm, 640 dot, 80 dpmm, 202 dpi",
           "Allocating new page image with a width of 408 pixel.",
           "Even/odd block size on image/pixel data possible ;-)",
           "<ymabs value='0606'/> -> currLine=202 (printhead.dpi=202)",
           "Unexpected end tag: </page>",
           "Resolution of printhead and print job don't match! Head=80 dpi, job=75 dpi.",
           "pDevice->release() didn't return RC_OK!",
           "Can't query MasterUnits! Pretending 606",
           "Can't query status, unknown error: 2020",
           "Ok, bust it...!",
       })
    EXPECT_NE(text.find(std::string("; ") + line + "\r\n"), std::string::npos) << line << "\n" << text;
}
