// A small reader of the job markup the driver stand-in writes with the Lumo
// description, for the tests: the elements in order with their attributes, and the
// raster lines decoded from the block texts at the lines the positioning elements
// name. It refuses (with a message) anything the port monitor would take
// differently: text inside a block that is not lower-case hex of whole bytes, a
// block not of the page's width, a line sent twice or out of order.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/label_bitmap.h"

namespace dotforge::test {

struct MarkupElement {
  std::string name;  // "/name" for an end tag
  std::map<std::string, std::string> attributes;
};

struct DecodedJob {
  std::vector<MarkupElement> elements;
  std::vector<std::size_t> block_lines;  // the line of every block, in order
  platform::LabelBitmap page;            // the page's dots as decoded
};

// Decodes `markup`; false with `error` set when it is not as described above.
bool decode_markup(const std::string& markup, DecodedJob* job, std::string* error);

}  // namespace dotforge::test
