// Reading the error log a test wrote: the whole file, and how often an entry of a
// level with an exact message (or any entry of a level, or any text) occurs in it.
#pragma once
#include <cstddef>
#include <string>

namespace testkit {

// How often `part` stands in `text` (overlapping places counted).
size_t Occurrences(const std::string& text, const std::string& part);

class LogReader {
 public:
  // `file`: the log's path as the program names it ("C:\\logs\\TelTest.log").
  explicit LogReader(std::string file) : file_(std::move(file)) {}

  // The whole log file as written so far (empty when there is none).
  std::string Text() const;
  // How often an entry of `level` with exactly `message` is in the log.
  size_t CountEntries(int level, const std::string& message) const;
  bool HasEntry(int level, const std::string& message) const { return CountEntries(level, message) > 0; }
  // How many entries of `level` the log holds.
  size_t CountLevel(int level) const;

 private:
  std::string file_;
};

}  // namespace testkit
