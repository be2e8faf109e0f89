// The job markup parser: callback traces, character references, options, errors and
// their texts, and the same trace whatever way the input is cut into pieces.
#include <gtest/gtest.h>

#include "markup/data_stream.h"
#include "markup/entity_table.h"
#include "tests/markup_trace.h"

using lumopmon_test::feed;
using lumopmon_test::FeedResult;
using lumopmon_test::TraceHandler;
using Trace = std::vector<std::string>;

namespace {

struct TraceCase {
  const char* name;
  std::string doc;
  Trace trace;
  int result = 0;
  long error = 0;
};

std::string str(const char* s, std::size_t n) { return std::string(s, n); }

const std::vector<TraceCase>& traceCases() {
  static const std::vector<TraceCase> cases = {
      {"element with text", "<block>0a1b</block>", {"S:block", "C:0a1b|4", "E:block"}},
      {"empty element", "<page/>", {"S:page", "E:page"}},
      {"empty element with attributes", "<ymabs value=\"606\" line = \"-3\" />",
       {"S:ymabs line=-3 value=606", "E:ymabs"}},
      {"repeated attribute", "<a x=\"1\" x=\"2\">", {"S:a x=1 x=2"}},
      {"whitespace in tags", "< a\r\n\tb=\"1\"\t>< / a >", {"S:a b=1", "E:a"}},
      {"line break between tags is text", "<a>\n<b>", {"S:a", "C:\n|1", "S:b"}},
      {"blanks between tags are skipped", "<a> \t<b>", {"S:a", "S:b"}},
      {"text after the last tag is kept back", "<a>tail", {"S:a"}},
      {"references", "<t>&amp;&lt;&#65;&#x41;&#x4a;</t>", {"S:t", "C:&<AAJ|5", "E:t"}},
      {"unknown reference kept", "<t>&foo;x</t>", {"S:t", "C:&foo;x|6", "E:t"}},
      {"long decimal reference kept", "<t>&#123456;</t>", {"S:t", "C:&#123456;|9", "E:t"}},
      {"long hex reference kept", "<t>&#x1234;</t>", {"S:t", "C:&#x1234;|8", "E:t"}},
      {"empty numeric reference is NUL", "<t>&#;</t>", {"S:t", "C:" + str("\0", 1) + "|1", "E:t"}},
      {"bare ampersand", "<t>a & b&;</t>", {"S:t", "C:a & b&;|7", "E:t"}},
      {"reference ended by '<'", "<t>&amp</t>", {"S:t", "C:&amp|4", "E:t"}},
      {"letter case of entity names", "<t>&Auml;&auml;&euro;&and;&nbsp;</t>",
       {"S:t", "C:\xC4\xE4\xAC\xA5\xA0|5", "E:t"}},
      {"name too long for the table loses its ';'", "<t>&abcdefghi;</t>", {"S:t", "C:&abcdefghi|10", "E:t"}},
      {"name longer still is passed through", "<t>&abcdefghijk;</t>", {"S:t", "C:&abcdefghijk;|13", "E:t"}},
      {"comment", "<!-- a - b -- c ---><x/>", {"S:x", "E:x"}},
      {"CDATA is its own run", "<a>pre<![CDATA[x<&y]]></a>", {"S:a", "C:pre|3", "C:x<&y|4", "E:a"}},
      {"CDATA with brackets", "<a><![CDATA[a]b]]c]]]></a>", {"S:a", "C:a]b]]c]|7", "E:a"}},
      {"ignore whitespace on", "<?XMLParser ignorewhitespace=\"true\"?><block>0a 1b\r\n</block>",
       {"S:block", "C:0a1b|4", "E:block"}},
      {"ignore whitespace off again", "<?XMLParser ignorewhitespace=\"TRUE\"?><?XMLParser ignorewhitespace=\"FALSE\"?><b>0 1</b>",
       {"S:b", "C:0 1|3", "E:b"}},
      {"other instructions ignored", "<?xml version=\"1.0\"?><?other a=\"b\"?><a/>", {"S:a", "E:a"}},
      {"unquoted value", "<a x=1>", {}, 1, 1484},
      {"end tag with attribute", "</x y>", {}, 1, 1301},
      {"'>' in an attribute name", "<a b>", {}, 1, 1416},
      {"no '=' after an attribute name", "<a b c=\"1\">", {}, 1, 1450},
      {"broken comment start", "<!-x-->", {}, 1, 1165},
      {"broken CDATA keyword", "<![CDATX[", {}, 1, 1053},
      {"instruction without a target", "<?1?>", {}, 1, 1123},
      {"'>' after the target", "<?a>", {}, 1, 1555},
      {"'>' inside an instruction", "<?a >", {}, 1, 1593},
      {"'>' in an instruction attribute name", "<?a b>", {}, 1, 1640},
      {"no '=' in an instruction", "<?a b c", {}, 1, 1674},
      {"unquoted instruction value", "<?a b=c", {}, 1, 1708},
      {"'?' not followed by '>'", "<?a?x", {}, 1, 1779},
      {"declarations must end like instructions", "<!DOCTYPE x>", {}, 1, 1640},
  };
  return cases;
}

// The message each error number comes with.
std::string errorMessage(long number) {
  switch (number) {
    case 1053:
    case 1165: return "Illegal comment syntax!";
    case 1123:
    case 1555:
    case 1593:
    case 1779: return "Illegal processing instruction syntax!";
    case 1301: return "Illegal end-tag syntax!";
    case 1416:
    case 1450:
    case 1484:
    case 1640:
    case 1674:
    case 1708: return "Illegal parameter syntax!";
    default: return "?";
  }
}

}  // namespace

TEST(MarkupParser, TracesResultsAndErrorNumbers) {
  for (const auto& c : traceCases()) {
    SCOPED_TRACE(c.name);
    XMLParser parser;
    TraceHandler handler;
    parser.setHandler(&handler);
    FeedResult r = feed(parser, c.doc, {});
    EXPECT_EQ(handler.trace, c.trace);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.error, c.error);
    if (c.error != 0) {
      EXPECT_NE(parser.getErrorText().find(": " + errorMessage(c.error) + " (Line "), std::string::npos)
          << parser.getErrorText();
    }
  }
}

// Every case cut into two pieces at every byte, and into pieces of one byte, gives
// the trace and result of the whole input.
TEST(MarkupParser, EverySplitGivesTheSameTrace) {
  for (const auto& c : traceCases()) {
    SCOPED_TRACE(c.name);
    XMLParser whole;
    TraceHandler expected;
    whole.setHandler(&expected);
    FeedResult wholeResult = feed(whole, c.doc, {});
    std::vector<std::vector<std::size_t>> cutSets;
    for (std::size_t i = 0; i <= c.doc.size(); ++i) cutSets.push_back({i});
    std::vector<std::size_t> bytes;
    for (std::size_t i = 1; i < c.doc.size(); ++i) bytes.push_back(i);
    cutSets.push_back(bytes);
    for (const auto& cuts : cutSets) {
      XMLParser parser;
      TraceHandler handler;
      parser.setHandler(&handler);
      FeedResult r = feed(parser, c.doc, cuts);
      ASSERT_EQ(handler.trace, expected.trace) << "cut at " << cuts.front() << " of " << cuts.size();
      ASSERT_EQ(r, wholeResult) << "cut at " << cuts.front() << " of " << cuts.size();
    }
  }
}

TEST(MarkupParser, LaterOfTwoEqualAttributesIsFound) {
  struct Handler : TraceHandler {
    std::optional<std::string> x;
    int startTag(std::string_view, const AttributeTable& attributes, DataStream&) override {
      x = attributes.get("x");
      return 0;
    }
  } handler;
  XMLParser parser;
  parser.setHandler(&handler);
  feed(parser, "<a x=\"1\" y=\"0\" x=\"2\">", {});
  EXPECT_EQ(handler.x, "2");
}

TEST(MarkupParser, ErrorTextNamesPositionContextAndDetail) {
  struct Row {
    std::string doc;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"<a x=1>", "XML parse error at pos. 5: Illegal parameter syntax! (Line 1484) -> '<a x='; content='1>'"},
      {"<block>0123456789abcdef0123</block><a b c=\"1\">",
       "XML parse error at pos. 40: Illegal parameter syntax! (Line 1450) -> 'def0123</block><a b '; content='c=\"1\">'"},
      {"<a x=0123456789abc>", "XML parse error at pos. 5: Illegal parameter syntax! (Line 1484) -> '<a x='; content='0123456789'"},
      {"</x y>", "XML parse error at pos. 4: Illegal end-tag syntax! (Line 1301) -> '</x '"},
  };
  for (const auto& row : rows) {
    XMLParser parser;
    std::size_t consumed = 99;
    ASSERT_EQ(parser.parse(row.doc.data(), row.doc.size(), &consumed), 1) << row.doc;
    EXPECT_EQ(parser.getErrorText(), row.text);
    long length = 0;
    ASSERT_TRUE(parser.getErrorText(nullptr, &length));
    EXPECT_EQ(length, static_cast<long>(row.text.size()) + 1);
    std::string buffer(length, 'x');
    long small = length - 1;
    EXPECT_FALSE(parser.getErrorText(buffer.data(), &small));
    ASSERT_TRUE(parser.getErrorText(buffer.data(), &length));
    EXPECT_STREQ(buffer.c_str(), row.text.c_str());
  }
}

TEST(MarkupParser, NullAndEmptyPieces) {
  XMLParser parser;
  std::size_t consumed = 7;
  EXPECT_EQ(parser.parse("", 0, &consumed), 0);
  EXPECT_EQ(consumed, 0u);
  EXPECT_EQ(parser.parse(nullptr, 5, &consumed), 1);
  EXPECT_EQ(parser.errorNumber(), 405);
  EXPECT_EQ(parser.getErrorText(), "XML parse error at pos. 0: Invalid XML data buffer (Line 405)");
}

TEST(MarkupParser, HandlerAnswersStopTheScan) {
  {  // a handler's own value comes back with `consumed` before the step
    XMLParser parser;
    TraceHandler handler;
    handler.startAnswers = {{"b", 3}};
    parser.setHandler(&handler);
    std::string doc = "<a><b>x</b>";
    std::size_t consumed = 0;
    EXPECT_EQ(parser.parse(doc.data(), doc.size(), &consumed), 3);
    EXPECT_EQ(consumed, 5u);
    EXPECT_EQ(handler.trace, (Trace{"S:a", "S:b"}));
  }
  {  // 1 from startTag: error 595 with the handler's text as detail
    XMLParser parser;
    TraceHandler handler;
    handler.startAnswers = {{"a", 1}};
    parser.setHandler(&handler);
    std::size_t consumed = 0;
    EXPECT_EQ(parser.parse("<a>", 3, &consumed), 1);
    EXPECT_EQ(parser.getErrorText(), "XML parse error at pos. 3: Error in tag start... (Line 595) -> '<a>'; bad tag");
  }
  {  // 1 from charData: error 563
    XMLParser parser;
    TraceHandler handler;
    handler.charAnswer = 1;
    parser.setHandler(&handler);
    std::size_t consumed = 0;
    EXPECT_EQ(parser.parse("x<", 2, &consumed), 1);
    EXPECT_EQ(parser.errorNumber(), 563);
  }
  {  // no handler: nothing to call, nothing stops
    XMLParser parser;
    std::size_t consumed = 0;
    EXPECT_EQ(parser.parse("<a>x</a>", 8, &consumed), 0);
    EXPECT_EQ(consumed, 8u);
  }
}

// An instruction that names a handler ends the call just after its "?>" with 2, so
// the port can look at desiredHandler and go on; it never cancels the job.
TEST(MarkupParser, HandlerInstructionReturnsTwoAndTheRestParsesOn) {
  XMLParser parser;
  TraceHandler handler;
  parser.setHandler(&handler);
  std::string doc = "<?XMLParser handler=\"BASH\"?><a/>";
  std::size_t consumed = 0;
  EXPECT_EQ(parser.parse(doc.data(), doc.size(), &consumed), xml_result::kHandlerRequested);
  EXPECT_EQ(consumed, doc.find("<a"));
  EXPECT_EQ(parser.getPIParameter("DESIREDHANDLER"), "BASH");
  EXPECT_EQ(parser.parse(doc.data() + consumed, doc.size() - consumed, &consumed), 0);
  EXPECT_EQ(handler.trace, (Trace{"S:a", "E:a"}));
  EXPECT_EQ(parser.getPIParameter("ignorews"), "0");
  EXPECT_EQ(parser.getPIParameter("other"), std::nullopt);

  parser.requestReset();  // a new job forgets the options
  EXPECT_EQ(parser.parse("", 0, &consumed), 0);
  EXPECT_EQ(parser.getPIParameter("desiredHandler"), std::nullopt);
}

TEST(MarkupParser, EntityTableLookupRows) {
  EntityTable table;
  EXPECT_EQ(table.size(), 243u);
  EXPECT_EQ(table.longestName(), 8u);
  const std::vector<std::pair<std::string, unsigned>> rows = {
      {"amp", 38},      {"lt", 60},       {"gt", 62},      {"quot", 34},   {"nbsp", 160},
      {"euro", 8364},   {"and", 8869},    {"or", 8870},    {"Aacute", 193}, {"aacute", 225},
      {"zwnj", 8204},   {"Dagger", 8225}, {"thetasym", 977}, {"AElig", 198},
      // The search settles letter case by the neighbour in table order; where the
      // table lists the lower-case form first the neighbour is another name.
      {"dagger", 8595}};
  for (const auto& [name, cp] : rows) EXPECT_EQ(table.lookup(name), cp) << name;
  EXPECT_EQ(table.lookup("foo"), std::nullopt);
  EXPECT_EQ(table.lookup(""), std::nullopt);
  EXPECT_EQ(table.lookup("thetasyms"), std::nullopt);
}

TEST(DataStreamTest, GrowsAcrossChunksAndCopiesOut) {
  DataStream s(256);
  std::string data;
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7));
  s.append(data.substr(0, 300));
  for (std::size_t i = 300; i < 700; ++i) s.append(static_cast<std::uint8_t>(data[i]));
  s.append(data.substr(700));
  EXPECT_EQ(s.getSize(), 1000u);
  EXPECT_EQ(s.str(), data);
  std::uint8_t b = 0;
  ASSERT_TRUE(s.byteAt(513, &b));
  EXPECT_EQ(b, static_cast<std::uint8_t>(data[513]));
  EXPECT_FALSE(s.byteAt(1000, &b));
  char head[10];
  EXPECT_EQ(s.copyOut(head, 10), 10u);
  EXPECT_EQ(std::string(head, 10), data.substr(0, 10));
}
