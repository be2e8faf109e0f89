// The scanner is a byte state machine; a step looks at one byte and consumes it or
// leaves it for the next state. State numbers:
//   0 between markup; 1000 text; 1010/1020/1030 character reference after "&",
//   "&#", "&#x"; 2000 after "<"; 2001 tag name; 2002 inside a start tag;
//   2003-2006 attribute name, after it, after "=", value; 3000 after "<!" or "<?";
//   3100-3103 comment; 3201, 3203-3207 the "[CDATA[" keyword; 3200, 3208, 3209
//   CDATA content; 3300-3307 processing instruction; 4000-4002 end tag.
// Every buffer lives in the parser, never in the caller's piece, so anything cut
// between two pieces (a character reference too) carries over whole.
#include "markup/xml_parser.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace {

bool isTagSpace(std::uint8_t b) { return b == '\t' || b == '\n' || b == '\r' || b == ' '; }
// Wider than isTagSpace by vertical tab and form feed. It decides what is dropped from text when
// whitespace is ignored, while isTagSpace separates the parts of a tag.
bool isTextSpace(std::uint8_t b) { return b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r' || b == ' '; }
bool isLetter(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
bool isDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }
bool isHexDigit(std::uint8_t b) { return isDigit(b) || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F'); }
// Expects a hexadecimal digit; state 1030 lets nothing else into the reference buffer.
unsigned hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The longest numeric references kept: 5 decimal or 3 hexadecimal digits.
constexpr std::size_t kMaxDecimalDigits = 5;
constexpr std::size_t kMaxHexDigits = 3;

}  // namespace

XMLParser::XMLParser() = default;

// Records the error for getErrorText and answers kError, so a state can write rc = fail(...). It
// neither moves pos_ nor changes state_. The detail is reset here, so callers with a handler's
// text must set errorDetail_ after this call.
int XMLParser::fail(long number, const char* message, bool withDetail) {
  errorMessage_ = message;
  errorNumber_ = number;
  errorPos_ = pos_;
  errorDetail_.reset();
  errorHadPiece_ = hasPiece_ && piece_ != nullptr;
  errorContext_.clear();
  if (errorHadPiece_) {
    // The context is up to 20 bytes before the error, from this piece only: at position 25 it
    // holds bytes 5 to 24, at position 3 bytes 0 to 2. It is copied because the caller's bytes are
    // not kept after parse.
    std::size_t from = pos_ > 20 ? pos_ - 20 : 0;
    errorContext_.assign(reinterpret_cast<const char*>(piece_) + from, pos_ - from);
    if (withDetail) {
      // "content='%10.10s'": at most ten bytes, never past the piece or a NUL.
      std::size_t n = std::min<std::size_t>(10, length_ - pos_);
      const char* at = reinterpret_cast<const char*>(piece_) + pos_;
      std::size_t shown = 0;
      while (shown < n && at[shown] != '\0') ++shown;
      errorDetail_ = "content='" + std::string(at, shown) + "'";
    }
  }
  return xml_result::kError;
}

int XMLParser::deliverText() {
  if (!handler_) return 0;
  // The collected chunks are joined in a member string, which gives the handler one contiguous
  // text with a NUL after it. text_ is not emptied here; the state that begins the next run does
  // that.
  delivery_.resize(text_.getSize());
  text_.copyOut(delivery_.data(), delivery_.size());
  DataStream errorText(256);
  int rc = handler_->charData(delivery_.c_str(), delivery_.size(), errorText);
  // Only 1 is recorded as an error. Other values go back to parse unchanged, and a nonzero one
  // ends it.
  if (rc == 1) {
    fail(xml_error::kCharData, "Error in char data...", false);
    errorDetail_ = errorText.str();
  }
  return rc;
}

int XMLParser::callStartTag() {
  if (!handler_) return 0;
  DataStream errorText(256);
  if (!attrs_) attrs_ = std::make_unique<AttributeTable>();
  int rc = handler_->startTag(name_, *attrs_, errorText);
  if (rc == 1) {
    fail(xml_error::kTagStart, "Error in tag start...", false);
    errorDetail_ = errorText.str();
  }
  return rc;
}

void XMLParser::callEndTag() {
  if (!handler_) return;
  DataStream errorText(256);
  (void)handler_->endTag(name_, errorText);
}

// Only the exact name "XMLParser" has an effect; other instructions are skipped with 0. The
// whitespace setting is applied before the handler is looked at, so one instruction can carry
// both. A value other than TRUE or FALSE, in any case, leaves the setting as it was.
int XMLParser::evaluateInstruction() {
  if (name_ != "XMLParser" || !attrs_) return 0;
  if (auto v = attrs_->get("ignorewhitespace")) {
    if (strcasecmp(v->c_str(), "TRUE") == 0) {
      ignoreWs_ = 1;
    } else if (strcasecmp(v->c_str(), "FALSE") == 0) {
      ignoreWs_ = 0;
    }
  }
  if (auto h = attrs_->get("handler")) {
    desiredHandler_ = *h;
    return xml_result::kHandlerRequested;
  }
  return 0;
}

// Gives up on a reference and keeps what was read of it, '&' included, as plain text. The caller
// has to set the state back to 1000 itself.
void XMLParser::flushEntityRaw() {
  text_.append(entity_);
  entity_.clear();
}

int XMLParser::parse(const void* bytes, std::size_t length, std::size_t* consumed) {
  // A requested reset waits until the next call. The collecting buffers need no clearing here, as
  // the states that begin a text, name, value or reference start them afresh.
  if (resetRequested_) {
    desiredHandler_.reset();
    ignoreWs_ = 0;
    state_ = 0;
    resetRequested_ = false;
  }
  if (consumed) *consumed = 0;
  // A null pointer is an error even with length 0, and clearing hasPiece_ keeps the context out of
  // the error text. A valid pointer with length 0 runs no step and answers 0.
  if (!bytes) {
    hasPiece_ = false;
    piece_ = nullptr;
    pos_ = 0;
    return fail(xml_error::kInvalidBuffer, "Invalid XML data buffer", false);
  }
  piece_ = static_cast<const std::uint8_t*>(bytes);
  length_ = length;
  pos_ = 0;
  hasPiece_ = true;

  int result = 0;
  // A step may leave its byte for the next state, but then it has changed the state to one that
  // consumes the byte or fails, so the loop cannot stand still.
  while (pos_ < length_) {
    const std::size_t before = pos_;
    const std::uint8_t b = piece_[pos_];
    int rc = 0;
    bool afterInstruction = false;
    switch (state_) {
      case 0:
        // Tabs and spaces between markup are dropped, so "> Hi" delivers "Hi". A line break is not
        // skipped here: it begins a text run.
        if (b == '\t' || b == ' ') {
          ++pos_;
        } else if (b == '<') {
          ++pos_;
          state_ = 2000;
        } else {
          text_.clear();
          state_ = 1000;
        }
        break;
      case 1000:
        if (b == '<') {
          ++pos_;
          state_ = 2000;
          // Text is delivered only when '<' arrives, so a run cut between pieces reaches the
          // handler whole. With whitespace ignored, a lone line break between two tags still
          // causes a call with length 0.
          rc = deliverText();
        } else if (b == '&') {
          ++pos_;
          entity_.assign(1, '&');
          state_ = 1010;
        } else if (ignoreWs_ == 1 && isTextSpace(b)) {
          ++pos_;
        } else {
          // Take the whole run of ordinary bytes at once (a raster line is one run).
          std::size_t end = pos_ + 1;
          while (end < length_) {
            std::uint8_t c = piece_[end];
            if (c == '<' || c == '&' || (ignoreWs_ == 1 && isTextSpace(c))) break;
            ++end;
          }
          text_.append(piece_ + pos_, end - pos_);
          pos_ = end;
        }
        break;
      case 1010:
        // '#' counts only directly after '&'. Later it falls to the last branch, which writes the
        // buffer out as text.
        if (b == '#' && entity_.size() == 1) {
          ++pos_;
          entity_.push_back('#');
          state_ = 1020;
        } else if (b == ';' && entity_.size() > 1) {
          ++pos_;
          std::string_view name(entity_.data() + 1, entity_.size() - 1);
          if (name.size() > entities_.longestName()) {
            flushEntityRaw();  // the ';' is not kept, as the descriptions expect
          } else if (auto cp = entities_.lookup(name)) {
            // Text is 8-bit, so the low byte of the code point is kept: 228 stays 0xE4, 913
            // (0x391) becomes 0x91. The byte goes straight into text_ and is not scanned again, so
            // "&lt;" cannot open a tag.
            text_.append(static_cast<std::uint8_t>(*cp & 0xFF));
            entity_.clear();
          } else {
            entity_.push_back(';');
            flushEntityRaw();
          }
          state_ = 1000;
        } else if (isLetter(b) || isDigit(b)) {
          ++pos_;
          entity_.push_back(static_cast<char>(b));
          // Nine characters may still wait for a ';'. The tenth ends the attempt, which bounds the
          // buffer when a stray '&' stands before a long word.
          if (entity_.size() - 1 > entities_.longestName() + 1) {
            flushEntityRaw();
            state_ = 1000;
          }
        } else {
          // The byte is not consumed: state 1000 looks at it again, so in "a & b" the space is
          // treated as ordinary text, and a '<' right after '&' still opens a tag.
          flushEntityRaw();
          state_ = 1000;
        }
        break;
      case 1020:
      case 1030: {
        const bool hex = state_ == 1030;
        const std::size_t prefix = hex ? 3 : 2;
        // Only a small 'x' right after "&#" switches to hexadecimal; "&#X41;" stays in the text as
        // written.
        if (!hex && b == 'x' && entity_.size() == 2) {
          ++pos_;
          entity_.push_back('x');
          state_ = 1030;
        } else if (b == ';') {
          ++pos_;
          unsigned value = 0;
          // Starts behind "&#" or "&#x". "&#65;" gives 6 * 10 + 5 = 65 and "&#x41;" gives 4 * 16 +
          // 1 = 65, both 'A'. The digit limits keep the value at 99999 or less, so it cannot
          // overflow.
          for (std::size_t i = prefix; i < entity_.size(); ++i) {
            value = hex ? value * 16 + hexValue(entity_[i]) : value * 10 + static_cast<unsigned>(entity_[i] - '0');
          }
          text_.append(static_cast<std::uint8_t>(value & 0xFF));
          entity_.clear();
          state_ = 1000;
        } else if (hex ? isHexDigit(b) : isDigit(b)) {
          ++pos_;
          entity_.push_back(static_cast<char>(b));
          if (entity_.size() - prefix > (hex ? kMaxHexDigits : kMaxDecimalDigits)) {
            flushEntityRaw();
            state_ = 1000;
          }
        } else {
          flushEntityRaw();
          state_ = 1000;
        }
        break;
      }
      case 2000:
        if (isTagSpace(b)) {
          ++pos_;
        } else if (b == '!' || b == '?') {
          ++pos_;
          state_ = 3000;
        } else if (b == '/') {
          ++pos_;
          state_ = 4000;
        } else {
          name_.assign(1, static_cast<char>(b));
          // Each tag gets a new table, so attributes of the tag before it cannot show up in this
          // one.
          attrs_ = std::make_unique<AttributeTable>();
          ++pos_;
          state_ = 2001;
        }
        break;
      case 2001:
      case 2002:
        if (isTagSpace(b)) {
          ++pos_;
          state_ = 2002;
        } else if (b == '/') {
          ++pos_;
          // For an empty element such as <a/>, the start is reported at '/', and state 4002
          // reports the end at '>' with the same name_. The state is set before the call, so it is
          // already right when the handler's answer ends parse.
          state_ = 4002;
          rc = callStartTag();
        } else if (b == '>') {
          ++pos_;
          state_ = 0;
          rc = callStartTag();
        } else if (state_ == 2001) {
          name_.push_back(static_cast<char>(b));
          ++pos_;
        } else {
          attrName_.assign(1, static_cast<char>(b));
          ++pos_;
          state_ = 2003;
        }
        break;
      case 2003:
      case 3303:
        // Start tags (20xx) and processing instructions (33xx) share the attribute code. Each
        // branch must therefore pick the next state and the error number from its own family.
        if (isTagSpace(b)) {
          ++pos_;
          state_ = state_ == 2003 ? 2004 : 3304;
        } else if (b == '<' || b == '>') {
          rc = state_ == 2003 ? fail(xml_error::kAttrNameBracket, "Illegal parameter syntax!", false)
                              : fail(xml_error::kPiAttrNameBracket, "Illegal parameter syntax!", false);
        } else if (b == '=') {
          ++pos_;
          state_ = state_ == 2003 ? 2005 : 3305;
        } else {
          attrName_.push_back(static_cast<char>(b));
          ++pos_;
        }
        break;
      case 2004:
      case 3304:
        if (isTagSpace(b)) {
          ++pos_;
        } else if (b == '=') {
          ++pos_;
          state_ = state_ == 2004 ? 2005 : 3305;
        } else {
          rc = state_ == 2004 ? fail(xml_error::kAttrAfterName, "Illegal parameter syntax!", true)
                              : fail(xml_error::kPiAttrAfterName, "Illegal parameter syntax!", false);
        }
        break;
      case 2005:
      case 3305:
        if (isTagSpace(b)) {
          ++pos_;
        } else if (b == '"') {
          ++pos_;
          attrValue_.clear();
          state_ = state_ == 2005 ? 2006 : 3306;
        } else {
          rc = state_ == 2005 ? fail(xml_error::kAttrAfterEquals, "Illegal parameter syntax!", true)
                              : fail(xml_error::kPiAttrAfterEquals, "Illegal parameter syntax!", false);
        }
        break;
      case 2006:
      case 3306:
        ++pos_;
        // Everything up to the next '"' is taken as it stands, with '<', '>' and "&amp;"
        // unchanged. The next attribute may follow without a space, since 2002 and 3302 begin a
        // name at once.
        if (b == '"') {
          attrs_->add(attrName_, attrValue_);
          state_ = state_ == 2006 ? 2002 : 3302;
        } else {
          attrValue_.push_back(static_cast<char>(b));
        }
        break;
      case 3000:
        if (b == '-') {
          ++pos_;
          state_ = 3100;
        } else if (b == '[') {
          ++pos_;
          state_ = 3201;
        } else {
          // The byte is left for state 3300, which requires a letter. "<!" and "<?" are not told
          // apart, so "<!" before a letter is scanned as an instruction and has to end with "?>".
          state_ = 3300;
        }
        break;
      case 3100:
        if (b == '-') {
          ++pos_;
          state_ = 3101;
        } else {
          rc = fail(xml_error::kCommentStart, "Illegal comment syntax!", false);
        }
        break;
      case 3101:
        ++pos_;
        if (b == '-') state_ = 3102;
        break;
      case 3102:
        ++pos_;
        // One '-' has been seen; any other byte returns to the comment body.
        state_ = b == '-' ? 3103 : 3101;
        break;
      case 3103:
        ++pos_;
        // After "--" further dashes keep waiting for '>', so "--->" ends the comment too, and "--"
        // before another byte is just part of the comment.
        if (b == '>') {
          state_ = 0;
        } else if (b != '-') {
          state_ = 3101;
        }
        break;
      case 3201:
      case 3203:
      case 3204:
      case 3205:
      case 3206:
      case 3207: {
        static constexpr char kKeyword[] = "CDATA[";
        static constexpr int kStates[] = {3201, 3203, 3204, 3205, 3206, 3207};
        // The position of the state in kStates is also the index of the expected letter: 3204 is
        // at index 2 and wants 'A'. Holding the progress in the state lets the keyword be cut
        // between pieces.
        int index = static_cast<int>(std::find(std::begin(kStates), std::end(kStates), state_) - std::begin(kStates));
        if (b != static_cast<std::uint8_t>(kKeyword[index])) {
          rc = fail(xml_error::kCdataKeyword, "Illegal comment syntax!", false);
        } else {
          ++pos_;
          if (state_ == 3207) {
            // A CDATA section is a run of its own: text before it was delivered
            // at its '<' already.
            text_.clear();
            state_ = 3200;
          } else {
            state_ = kStates[index + 1];
          }
        }
        break;
      }
      case 3200:
        ++pos_;
        if (b == ']') {
          state_ = 3208;
        } else {
          // CDATA bytes are taken one by one with no reference decoding and no whitespace removal,
          // even when ignoreWs_ is set.
          text_.append(b);
        }
        break;
      case 3208:
        ++pos_;
        if (b == ']') {
          state_ = 3209;
        } else {
          // The ']' held back by the state was content after all, so it is added before the
          // current byte.
          text_.append(static_cast<std::uint8_t>(']'));
          text_.append(b);
          state_ = 3200;
        }
        break;
      case 3209:
        ++pos_;
        if (b == '>') {
          state_ = 0;
          rc = deliverText();
        } else if (b == ']') {
          // "]]]>" is a ']' of the content followed by the end.
          text_.append(static_cast<std::uint8_t>(']'));
        } else {
          text_.append("]]");
          text_.append(b);
          state_ = 3200;
        }
        break;
      case 3300:
        // Unlike a tag name, which may begin with almost any byte, an instruction's name has to
        // begin with a letter.
        if (isLetter(b)) {
          name_.assign(1, static_cast<char>(b));
          attrs_ = std::make_unique<AttributeTable>();
          ++pos_;
          state_ = 3301;
        } else {
          rc = fail(xml_error::kPiStart, "Illegal processing instruction syntax!", false);
        }
        break;
      case 3301:
        if (isTagSpace(b)) {
          ++pos_;
          state_ = 3302;
        } else if (b == '>') {
          rc = fail(xml_error::kPiAfterTarget, "Illegal processing instruction syntax!", false);
        } else if (b == '?') {
          ++pos_;
          state_ = 3307;
        } else {
          name_.push_back(static_cast<char>(b));
          ++pos_;
        }
        break;
      case 3302:
        if (isTagSpace(b)) {
          ++pos_;
        } else if (b == '>') {
          rc = fail(xml_error::kPiNoQuestionMark, "Illegal processing instruction syntax!", false);
        } else if (b == '?') {
          ++pos_;
          state_ = 3307;
        } else {
          attrName_.assign(1, static_cast<char>(b));
          ++pos_;
          state_ = 3303;
        }
        break;
      case 3307:
        if (b == '>') {
          ++pos_;
          state_ = 0;
          rc = evaluateInstruction();
          // Marks a completed instruction, so that consumed includes its '>' when a handler was
          // requested and the caller can pass on exactly the bytes behind it.
          afterInstruction = true;
        } else {
          rc = fail(xml_error::kPiEnd, "Illegal processing instruction syntax!", false);
        }
        break;
      case 4000:
        if (isTagSpace(b)) {
          ++pos_;
        } else {
          name_.assign(1, static_cast<char>(b));
          ++pos_;
          state_ = 4001;
        }
        break;
      case 4001:
        if (isTagSpace(b)) {
          ++pos_;
          state_ = 4002;
        } else if (b == '>') {
          ++pos_;
          state_ = 0;
          // The name is reported as it was read; it is not compared with the tags that were
          // opened.
          callEndTag();
        } else {
          name_.push_back(static_cast<char>(b));
          ++pos_;
        }
        break;
      case 4002:
        if (isTagSpace(b)) {
          ++pos_;
        } else if (b == '>') {
          ++pos_;
          state_ = 0;
          callEndTag();
        } else {
          // After an end tag's name, or the '/' of an empty element, only whitespace and '>' may
          // follow.
          rc = fail(xml_error::kEndTag, "Illegal end-tag syntax!", false);
        }
        break;
      default:
        rc = fail(xml_error::kInvalidState, "Invalid scanner state!", false);
        break;
    }
    if (rc != 0) {
      // On any other stop, consumed leaves out the byte whose step ended the parse, even though
      // that step may have moved pos_ past it.
      if (consumed) *consumed = afterInstruction ? pos_ : before;
      result = rc;
      break;
    }
    if (consumed) *consumed = pos_;
  }
  piece_ = nullptr;  // the caller's bytes are not kept
  return result;
}

std::string XMLParser::getErrorText() const {
  char head[160];
  // The position counts from the start of the failing piece, not of the whole input. The fixed
  // buffer holds only this prefix; the parts of variable length are appended to the string.
  std::snprintf(head, sizeof head, "XML parse error at pos. %ld: ", static_cast<long>(errorPos_));
  std::string text = head;
  text += errorMessage_;
  text += " (Line " + std::to_string(errorNumber_) + ")";
  if (errorHadPiece_) text += " -> '" + errorContext_ + "'";
  if (errorDetail_) text += "; " + *errorDetail_;
  return text;
}

// Meant for two calls: with a null buffer it stores the size needed, NUL included; with a buffer,
// *length must hold its size. When that is too small it answers false and leaves both untouched.
bool XMLParser::getErrorText(char* buffer, long* length) const {
  if (!length) return false;
  std::string text = getErrorText();
  long needed = static_cast<long>(text.size()) + 1;
  if (!buffer) {
    *length = needed;
    return true;
  }
  if (*length < needed) return false;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = '\0';
  *length = needed;
  return true;
}

std::optional<std::string> XMLParser::getPIParameter(std::string_view name) const {
  std::string n(name);
  // The query name is "ignorews", while the instruction's attribute is "ignorewhitespace". Names
  // are matched here without regard to case.
  if (strcasecmp(n.c_str(), "ignorews") == 0) return ignoreWs_ ? "1" : "0";
  if (strcasecmp(n.c_str(), "desiredHandler") == 0) return desiredHandler_;
  return std::nullopt;
}
