// XMLParser: the incremental scanner of the job markup. The spooler hands a job to
// the port in pieces of any length; `parse` scans one piece after the other and
// keeps its whole state between them (a tag, a name, a text run or a character
// reference may be cut anywhere), reporting what it recognises to an XMLHandler.
//
// The accepted syntax is a practical subset of XML: elements with double-quoted
// attributes, text with character references, comments, CDATA sections and
// processing instructions. `<?XMLParser ignorewhitespace="TRUE|FALSE"
// handler="name"?>` sets the parser's options. End tags are not matched against
// start tags (the handler does that).
//
// Results of `parse`: 0 (xml_result::kDone) when the whole piece was scanned;
// 1 (kError) on an error, with the error record filled (getErrorText); 2
// (kHandlerRequested) when an XMLParser instruction named a handler, with
// `consumed` just after its "?>" so the caller can read desiredHandler and go on
// with the rest of the piece; or the non-zero value a handler's startTag or
// charData answered, with `consumed` at the position before that step.
//
// One parser belongs to one job on one thread; it has no locks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "markup/attribute_table.h"
#include "markup/data_stream.h"
#include "markup/entity_table.h"
#include "markup/xml_errors.h"
#include "markup/xml_handler.h"

class XMLParser {
 public:
  XMLParser();
  XMLParser(const XMLParser&) = delete;
  XMLParser& operator=(const XMLParser&) = delete;

  void setHandler(XMLHandler* handler) { handler_ = handler; }
  // The next `parse` starts afresh: state 0, ignore-whitespace off, no desiredHandler.
  void requestReset() { resetRequested_ = true; }

  int parse(const void* bytes, std::size_t length, std::size_t* consumed);

  // The error text (see the formats in the source); empty message when no error.
  std::string getErrorText() const;
  // The buffer form: with `buffer` null, sets `*length` to the characters the text
  // needs plus one; otherwise `*length` is the buffer's size in, and when the text
  // with its NUL fits it is written and `*length` becomes its characters plus one
  // (false and nothing written when it does not fit).
  bool getErrorText(char* buffer, long* length) const;
  long errorNumber() const { return errorNumber_; }
  std::size_t errorPosition() const { return errorPos_; }

  // "ignorews" (the flag as "0" or "1") and "desiredHandler", names compared
  // without regard to case; anything else, or no desiredHandler, gives none.
  std::optional<std::string> getPIParameter(std::string_view name) const;

 private:
  int fail(long number, const char* message, bool withDetail);
  int deliverText();
  int callStartTag();
  void callEndTag();
  int evaluateInstruction();
  void flushEntityRaw();

  // The piece being scanned (only during parse).
  const std::uint8_t* piece_ = nullptr;
  std::size_t length_ = 0;
  std::size_t pos_ = 0;
  bool hasPiece_ = false;

  int state_ = 0;

  std::string errorMessage_;
  long errorNumber_ = xml_error::kNone;
  std::optional<std::string> errorDetail_;
  std::size_t errorPos_ = 0;
  std::string errorContext_;  // up to 20 bytes of the piece before the error
  bool errorHadPiece_ = false;

  DataStream text_{8192};
  std::string delivery_;
  std::string entity_;  // the raw bytes of a character reference so far, from '&'
  std::string name_;
  std::string attrName_;
  std::string attrValue_;
  std::unique_ptr<AttributeTable> attrs_;

  XMLHandler* handler_ = nullptr;
  bool resetRequested_ = true;
  int ignoreWs_ = 0;
  std::optional<std::string> desiredHandler_;
  EntityTable entities_;
};
