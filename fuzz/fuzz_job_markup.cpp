// The port monitor's job markup parser on a job of any bytes: the document fed
// whole and fed in pieces cut where the input says (as the spooler hands a job
// over in writes of any length) must give the same calls to the handler, the same
// result and the same error, and a result is 0, 1 (error), 2 (a handler named) or
// what the handler answered.
//
// Input: the handlers' answers (one byte), the number of cuts and each cut's
// position (bytes), then the document.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tests/markup_trace.h"

namespace {

using lumopmon_test::FeedResult;
using lumopmon_test::TraceHandler;

FeedResult Run(const std::string& doc, const std::vector<std::size_t>& cuts, int startAnswer, int charAnswer,
               std::vector<std::string>* trace) {
  XMLParser parser;
  TraceHandler handler;
  handler.startAnswers = {{"a", startAnswer}, {"page", startAnswer}};
  handler.charAnswer = charAnswer;
  parser.setHandler(&handler);
  FeedResult result = lumopmon_test::feed(parser, doc, cuts);
  std::string text = parser.getErrorText();
  long length = 0;
  parser.getErrorText(nullptr, &length);
  if (length != static_cast<long>(text.size()) + 1) abort();
  std::vector<char> buffer(static_cast<std::size_t>(length));
  if (!parser.getErrorText(buffer.data(), &length) || std::string(buffer.data(), text.size()) != text ||
      buffer[text.size()] != '\0') {
    abort();
  }
  *trace = std::move(handler.trace);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int kAnswers[] = {0, 0, 1, 7};
  fuzz::Input in(data, size);
  const std::uint8_t answers = in.Byte();
  const int startAnswer = kAnswers[answers & 3];
  const int charAnswer = kAnswers[(answers >> 2) & 3];
  std::vector<std::size_t> cuts(in.Byte() % 8);
  for (std::size_t& cut : cuts) cut = in.Byte();
  const std::string doc(in.Rest());
  for (std::size_t& cut : cuts) cut = std::min(cut, doc.size());
  std::sort(cuts.begin(), cuts.end());

  std::vector<std::string> wholeTrace, splitTrace;
  const FeedResult whole = Run(doc, {}, startAnswer, charAnswer, &wholeTrace);
  const FeedResult split = Run(doc, cuts, startAnswer, charAnswer, &splitTrace);
  if (whole.result != 0 && whole.result != 1 && whole.result != startAnswer && whole.result != charAnswer) abort();
  if (!(whole == split) || wholeTrace != splitTrace) abort();
  return 0;
}
