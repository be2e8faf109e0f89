// XMLHandler: what the markup parser reports to. The job handler is the one
// implementation in the product; tests record the calls.
//
// Names and texts are valid only during the call. `errorText` is a fresh stream for
// each call into which the handler may write what went wrong. startTag and charData
// answer 0 to go on, 1 for an error (the parser then reports "Error in tag start..."
// or "Error in char data..." with that text as detail), any other value to make
// `XMLParser::parse` return it. endTag's answer is not used: scanning goes on.
#pragma once
#include <cstddef>
#include <string_view>

#include "markup/attribute_table.h"
#include "markup/data_stream.h"

class XMLHandler {
 public:
  virtual ~XMLHandler() = default;
  virtual int startTag(std::string_view name, const AttributeTable& attributes, DataStream& errorText) = 0;
  virtual int endTag(std::string_view name, DataStream& errorText) = 0;
  // `text` points at `length` bytes followed by a NUL.
  virtual int charData(const char* text, std::size_t length, DataStream& errorText) = 0;
};
