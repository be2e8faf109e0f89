// Reading a test's error log (see log_reader.h).
#include "testkit/log_reader.h"

#include "platform/files.h"
#include "platform/text.h"
#include "tavo_error_log.h"

namespace testkit {

// Each count reads the log afresh and searches it as plain text, so it covers only what has
// reached the file by then.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string LogReader::Text() const {
  std::string text;
  platform::read_whole_file(file_, &text);
  return text;
}

size_t LogReader::CountEntries(int level, const std::string& message) const {
  // Without the closing semicolon, a search for "open" would also count an entry "opened".
  return Occurrences(Text(), platform::format("%7s; %s;", TavoLogLevelName(level), message.c_str()));
}

size_t LogReader::CountLevel(int level) const {
  return Occurrences(Text(), platform::format("; %7s; ", TavoLogLevelName(level)));
}

}  // namespace testkit
