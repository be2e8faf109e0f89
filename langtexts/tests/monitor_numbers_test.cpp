// The port monitor keeps its message numbers as job data (the job's status reason,
// the statistics, the prompts' tables), so they cannot all be typed as the table's
// names; this check reads the monitor's sources instead: every number written
// where the monitor asks for a text (a lookup, a prompt, a job cancel, a
// give-up step, a message assignment) is a number of the monitor's text table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "langtexts/text_numbers.h"
#include "platform/files.h"

namespace {

// Where a text number stands: the word before it and which argument it is (the
// assignment takes every number up to the ";").
struct Site {
  const char* prefix;
  int argument;  // 0 the first; -1 the whole statement
};
constexpr Site kSites[] = {
    {"getText(", 0},          {"retryPrompt(", 0},  {"questionPrompt(", 0},
    {"messageBox(", 0},       {"cancelPrintJob(", 0}, {"restorePrintheadResolution(", 0},
    {"giveUpPage(", 0},       {"cancelJob(", 0},    {"prompt(", 0},
    {"giveUpAtStart(", 1},    {"writeStatistics(", 2}, {"*message = ", -1},
};

// The text of argument `index` of the call whose "(" ends at `from` (the rest of
// the statement for -1).
std::string Argument(const std::string& code, std::size_t from, int index) {
  int depth = 0, current = 0;
  std::string out;
  for (std::size_t i = from; i < code.size(); ++i) {
    const char c = code[i];
    if (index < 0) {
      if (c == ';') break;
      out += c;
      continue;
    }
    if (c == '(' || c == '{' || c == '[') ++depth;
    if (c == ')' || c == '}' || c == ']') {
      if (depth == 0) break;
      --depth;
    }
    if (c == ',' && depth == 0) {
      if (current++ == index) break;
      continue;
    }
    if (current == index) out += c;
  }
  return out;
}

// The decimal literals standing alone in `text` (not inside a name or a string).
std::vector<unsigned> Literals(const std::string& text) {
  std::vector<unsigned> out;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') inString = !inString;
    if (inString || !std::isdigit(static_cast<unsigned char>(text[i]))) continue;
    if (i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_')) {
      while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    out.push_back(static_cast<unsigned>(std::stoul(text.substr(i, end - i))));
    i = end;
  }
  return out;
}

TEST(MonitorTextNumbers, EveryNumberTheMonitorAsksForIsInItsTable) {
  const auto& table = langtexts::kMonitorTextNumbers;
  int seen = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(LUMOPMON_SOURCES)) {
    const std::string path = entry.path().string();
    if (!entry.is_regular_file() || path.find("/tests/") != std::string::npos) continue;
    if (!path.ends_with(".cpp") && !path.ends_with(".h")) continue;
    std::string code;
    ASSERT_TRUE(platform::read_whole_file(path, &code)) << path;
    for (const Site& site : kSites) {
      const std::string prefix = site.prefix;
      for (std::size_t at = code.find(prefix); at != std::string::npos; at = code.find(prefix, at + 1)) {
        // A name that only ends in the prefix ("showPrompt(") is another call.
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_')) continue;
        for (unsigned n : Literals(Argument(code, at + prefix.size(), site.argument))) {
          if (n == 0) continue;  // no message
          ++seen;
          EXPECT_NE(std::find(table.begin(), table.end(), n), table.end())
              << path << ": " << prefix << " asks for text " << n << ", which the monitor's table lacks";
        }
      }
    }
  }
  // The scan found the monitor's message numbers (a moved source folder finds none).
  EXPECT_GT(seen, 20);
}

}  // namespace
