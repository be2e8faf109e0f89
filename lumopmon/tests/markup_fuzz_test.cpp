// Seeded random and mutated documents through the markup parser (run under the
// sanitizers): no crash, every result is 0, 1, 2 or a value a handler answered, and
// the trace of random pieces equals the trace of the whole document.
#include <gtest/gtest.h>

#include <random>

#include "tests/markup_trace.h"

using lumopmon_test::feed;
using lumopmon_test::FeedResult;
using lumopmon_test::TraceHandler;

namespace {

const std::vector<std::string> kSeeds = {
    "<document masterunit=\"606\"><page><ymabs value=\"0\"/><block>00ff12ab</block></page></document>",
    "<?XMLParser ignorewhitespace=\"TRUE\" handler=\"BASH\"?><a x=\"1\" x=\"2\">0a 1b&amp;&#65;&#x41;</a>",
    "<!-- c --><![CDATA[x]]]><t>&Auml;&#;&#123456;&foo;&abcdefghij;</t>\n<p/>",
    "<?xml version=\"1.0\"?><!DOCTYPE x?><a b=\"&lt;\">text</a >",
};
const std::string kAlphabet = "<>/!?-[]=\"&#;x aAbC019\r\n\t\0XMLParserhandlerCDATA";

std::string randomDocument(std::mt19937& rng) {
  std::uniform_int_distribution<int> kind(0, 2);
  std::uniform_int_distribution<std::size_t> len(0, 80);
  std::string doc;
  switch (kind(rng)) {
    case 0: {  // bytes from a markup-heavy alphabet
      std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
      for (std::size_t n = len(rng); n > 0; --n) doc.push_back(kAlphabet[pick(rng)]);
      break;
    }
    case 1: {  // any bytes
      std::uniform_int_distribution<int> byte(0, 255);
      for (std::size_t n = len(rng); n > 0; --n) doc.push_back(static_cast<char>(byte(rng)));
      break;
    }
    default: {  // a valid document with a few mutations
      doc = kSeeds[std::uniform_int_distribution<std::size_t>(0, kSeeds.size() - 1)(rng)];
      std::uniform_int_distribution<int> edits(1, 4);
      std::uniform_int_distribution<int> byte(0, 255);
      for (int e = edits(rng); e > 0 && !doc.empty(); --e) {
        std::size_t at = std::uniform_int_distribution<std::size_t>(0, doc.size() - 1)(rng);
        switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
          case 0: doc[at] = static_cast<char>(byte(rng)); break;
          case 1: doc.erase(at, 1); break;
          default: doc.insert(at, 1, kAlphabet[at % kAlphabet.size()]); break;
        }
      }
      break;
    }
  }
  return doc;
}

}  // namespace

TEST(MarkupParserFuzz, RandomDocumentsGiveOnlyKnownResultsAndSplitTheSame) {
  std::mt19937 rng(20261217);
  const std::vector<int> handlerValues = {0, 0, 0, 0, 1, 7};
  for (int i = 0; i < 300000; ++i) {
    std::string doc = randomDocument(rng);
    int startAnswer = handlerValues[std::uniform_int_distribution<std::size_t>(0, handlerValues.size() - 1)(rng)];
    int charAnswer = handlerValues[std::uniform_int_distribution<std::size_t>(0, handlerValues.size() - 1)(rng)];
    std::vector<std::size_t> cuts;
    if (!doc.empty()) {
      std::uniform_int_distribution<std::size_t> at(0, doc.size());
      for (int n = std::uniform_int_distribution<int>(0, 4)(rng); n > 0; --n) cuts.push_back(at(rng));
      std::sort(cuts.begin(), cuts.end());
    }

    auto run = [&](const std::vector<std::size_t>& pieces, std::vector<std::string>* trace) {
      XMLParser parser;
      TraceHandler handler;
      handler.startAnswers = {{"a", startAnswer}, {"t", startAnswer}};
      handler.charAnswer = charAnswer;
      parser.setHandler(&handler);
      FeedResult r = feed(parser, doc, pieces);
      (void)parser.getErrorText();
      *trace = std::move(handler.trace);
      return r;
    };
    std::vector<std::string> wholeTrace, splitTrace;
    FeedResult whole = run({}, &wholeTrace);
    FeedResult split = run(cuts, &splitTrace);
    ASSERT_TRUE(whole.result == 0 || whole.result == 1 || whole.result == startAnswer || whole.result == charAnswer)
        << "document " << i << " gave " << whole.result;
    ASSERT_EQ(whole, split) << "document " << i;
    ASSERT_EQ(wholeTrace, splitTrace) << "document " << i;
  }
}
