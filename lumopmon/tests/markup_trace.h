// A handler that records every call as one line of text, and a feeder that hands a
// document to a parser in given pieces the way the port's write operation does.
#pragma once
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "markup/xml_parser.h"

namespace lumopmon_test {

class TraceHandler : public XMLHandler {
 public:
  // Answers of startTag and charData, by tag name / text; 0 when not listed.
  std::vector<std::pair<std::string, int>> startAnswers;
  int charAnswer = 0;
  std::vector<std::string> trace;

  int startTag(std::string_view name, const AttributeTable& attributes, DataStream& errorText) override {
    std::vector<std::string> attrs;
    attributes.forEach([&](std::string_view n, std::string_view v) { attrs.push_back(std::string(n) + "=" + std::string(v)); });
    std::sort(attrs.begin(), attrs.end());
    std::string line = "S:" + std::string(name);
    for (const auto& a : attrs) line += " " + a;
    trace.push_back(line);
    for (const auto& [n, answer] : startAnswers) {
      if (n == name) {
        if (answer == 1) errorText.append("bad tag");
        return answer;
      }
    }
    return 0;
  }
  int endTag(std::string_view name, DataStream&) override {
    trace.push_back("E:" + std::string(name));
    return 5;  // never used by the parser
  }
  int charData(const char* text, std::size_t length, DataStream& errorText) override {
    trace.push_back("C:" + std::string(text, length) + "|" + std::to_string(length));
    if (charAnswer == 1) errorText.append("bad text");
    return charAnswer;
  }
};

struct FeedResult {
  int result = 0;
  long error = 0;
  std::string desiredHandler;
  friend bool operator==(const FeedResult&, const FeedResult&) = default;
};

// Feeds `doc` in pieces ending at the given cut positions; after result 2 (a handler
// was named) goes on with the rest of the piece, as the port does; stops at any
// other non-zero result.
inline FeedResult feed(XMLParser& parser, const std::string& doc, std::vector<std::size_t> cuts) {
  cuts.push_back(doc.size());
  std::size_t start = 0;
  FeedResult out;
  for (std::size_t end : cuts) {
    std::size_t off = start;
    while (true) {
      std::size_t consumed = 0;
      int rc = parser.parse(doc.data() + off, end - off, &consumed);
      if (rc == xml_result::kHandlerRequested) {
        out.desiredHandler = parser.getPIParameter("desiredHandler").value_or("");
        off += consumed;
        continue;
      }
      if (rc != 0) {
        out.result = rc;
        out.error = parser.errorNumber();
        return out;
      }
      break;
    }
    start = end;
  }
  return out;
}

}  // namespace lumopmon_test
