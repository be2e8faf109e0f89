// Two passes over the line: the first counts the words, the second cuts them.
#include "command/split_command_line.h"

namespace deploytool {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One pass; with `words` null it only counts, else it also ends each word with a
// NUL and records where it starts.
int Scan(char* text, char** words) {
  enum class State { kBetween, kQuoted, kPlain } state = State::kBetween;
  int count = 0;
  for (char* p = text; *p; ++p) {
    switch (state) {
      case State::kBetween:
        if (IsBlank(*p)) break;
        if (*p == '"') {
          state = State::kQuoted;
          if (words) words[count] = p + 1;
        } else {
          state = State::kPlain;
          if (words) words[count] = p;
        }
        ++count;
        break;
      case State::kQuoted:
        if (*p == '"') {
          if (words) *p = '\0';
          state = State::kBetween;
        }
        break;
      case State::kPlain:
        if (IsBlank(*p)) {
          if (words) *p = '\0';
          state = State::kBetween;
        }
        break;
    }
  }
  return count;
}

}  // namespace

int SplitCommandLine(char* text, std::unique_ptr<char*[]>* words, int* count) {
  if (!text || !words || !count) return -1;
  const int n = Scan(text, nullptr);
  *words = std::make_unique<char*[]>(static_cast<std::size_t>(n) + 1);
  Scan(text, words->get());
  (*words)[n] = nullptr;
  *count = n;
  return n;
}

}  // namespace deploytool
