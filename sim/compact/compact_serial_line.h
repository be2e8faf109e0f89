// The compact printer on a serial line: a pseudo-terminal mapped as COM<n> under
// the machine root, and a thread that hands each byte the host writes, with the
// rate the line runs at, to the printer and writes its answer back in one piece.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "compact_printer.h"

namespace platform {
class PseudoTerminal;
}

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
  std::unique_ptr<platform::PseudoTerminal> pty_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace sim
