// The installation tools' debugger trace over the platform's debugger-output sink.
#include "console/debug_trace.h"

#include <string>

#include "platform/debug_output.h"
#include "platform/text.h"

namespace installtools {

void TraceLine(std::string_view text) {
  std::string line(text);
  if (line.empty() || line.back() != '\n') line += '\n';
  platform::debug_output(line);
}

void DebugTrace(std::u16string_view text) {
  std::u16string line(text);
  line += u'\n';
  platform::debug_output(platform::utf16_to_cp1252(line));
}

}  // namespace installtools
