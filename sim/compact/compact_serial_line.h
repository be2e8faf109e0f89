// The compact printer on a serial line: a pseudo-terminal mapped as COM<n> under
// the machine root, and a thread that hands each byte the host writes, with the
// rate the line runs at, to the printer and writes its answer back in one piece.
#pragma once
#include <string>

#include "compact_printer.h"
#include "pty_line.h"

namespace sim {

class CompactSerialLine {
 public:
  explicit CompactSerialLine(CompactPrinter& printer);
  ~CompactSerialLine();
  CompactSerialLine(const CompactSerialLine&) = delete;
  CompactSerialLine& operator=(const CompactSerialLine&) = delete;

  // Makes the pair, maps it as COM<comNumber> and starts the line thread.
  bool Start(unsigned comNumber, std::string* error = nullptr);
  void Stop();

 private:
  void Run();

  CompactPrinter& printer_;
  PtyLine line_;
};

}  // namespace sim
