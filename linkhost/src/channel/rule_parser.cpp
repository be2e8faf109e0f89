// The rule-text parser. A rule text is a list of tokens separated by the
// delimiters ";&|?:"; the delimiter after a token decides where the token goes:
//
//   key ; cond & cond ? resp | resp : resp | resp
//
// The key is followed by ";". Codes followed by "&" or "?" form the condition set;
// after "?" the responses up to ":" go to list 1 and those after it to list 0.
// Without "?" the responses go to list 0 directly. A response token is four upper
// case hex digits and a mark ("T" more to follow, anything else final); a token of
// four characters takes the mark of the response token before it.
#include <optional>

#include "channel/response_rule.h"

namespace {

constexpr std::string_view kDelimiters = ";&|?:";

bool IsDelimiter(char c) { return kDelimiters.find(c) != std::string_view::npos; }

// Four upper case hex digits, first two the high byte.
std::optional<WORD> ParseCode(std::string_view token) {
  if (token.size() < 4) return std::nullopt;
  WORD code = 0;
  for (size_t i = 0; i < 4; ++i) {
    const char c = token[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    code = WORD(code << 4 | digit);
  }
  return code;
}

// A plain code token: exactly four digits.
std::optional<WORD> ParseCodeToken(std::string_view token) {
  if (token.size() != 4) return std::nullopt;
  return ParseCode(token);
}

struct Response {
  WORD code;
  bool more;
};

// A response token: four digits and an optional mark. `lastMark` carries the mark
// of the previous response token of the text.
std::optional<Response> ParseResponseToken(std::string_view token, bool& lastMark) {
  if (token.size() != 4 && token.size() != 5) return std::nullopt;
  auto code = ParseCode(token);
  if (!code) return std::nullopt;
  if (token.size() == 5) lastMark = token[4] == 'T';
  return Response{*code, lastMark};
}

// Splits the text into tokens, each with the delimiter after it ('\0' at the end).
// Runs of delimiters count as one: the first delimiter of a run follows the token.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  bool Next(std::string_view& token, char& delimiter) {
    while (pos_ < text_.size() && IsDelimiter(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return false;
    const size_t start = pos_;
    while (pos_ < text_.size() && !IsDelimiter(text_[pos_])) ++pos_;
    token = text_.substr(start, pos_ - start);
    delimiter = pos_ < text_.size() ? text_[pos_] : '\0';
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

bool ParseRule(std::string_view text, CTavoResponseBehaviourDesc& rule, WORD& key) {
  enum class State { Key, Conditions, List1, List0 };
  State state = State::Key;
  bool lastMark = false;
  Tokenizer tokens(text);
  std::string_view token;
  char delim = '\0';
  bool haveKey = false;

  while (tokens.Next(token, delim)) {
    switch (state) {
      case State::Key: {
        auto code = ParseCodeToken(token);
        if (!code || delim != ';') return false;
        key = *code;
        haveKey = true;
        state = State::Conditions;
        break;
      }
      case State::Conditions: {
        if (delim == '&' || delim == '?') {
          auto code = ParseCodeToken(token);
          if (!code) return false;
          rule.AddCondition(*code);
          if (delim == '?') state = State::List1;
          break;
        }
        auto resp = ParseResponseToken(token, lastMark);
        if (!resp) return false;
        if (delim == '|' || delim == '\0') rule.AddExpectedResponse(resp->code, resp->more, 0);
        state = State::List0;  // ":" and ";" drop the token
        break;
      }
      case State::List1: {
        auto resp = ParseResponseToken(token, lastMark);
        if (!resp) return false;
        if (delim == '|' || delim == ':') rule.AddExpectedResponse(resp->code, resp->more, 1);
        if (delim == ':') state = State::List0;
        break;
      }
      case State::List0: {
        auto resp = ParseResponseToken(token, lastMark);
        if (!resp) return false;
        if (delim == '|' || delim == '\0') rule.AddExpectedResponse(resp->code, resp->more, 0);
        break;
      }
    }
  }
  // A text without a key token is malformed too.
  return haveKey;
}
