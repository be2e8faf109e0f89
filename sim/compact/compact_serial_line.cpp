#include "compact_serial_line.h"

#include "platform/errors.h"

namespace sim {

CompactSerialLine::CompactSerialLine(CompactPrinter& printer) : printer_(printer) {}

CompactSerialLine::~CompactSerialLine() { Stop(); }

bool CompactSerialLine::Start(unsigned comNumber, std::string* error) {
  return line_.Start(comNumber, [this] { Run(); }, error);
}

void CompactSerialLine::Stop() { line_.Stop(); }

void CompactSerialLine::Run() {
  platform::PseudoTerminal& pty = line_.pty();
  while (!line_.stopping()) {
    BYTE byte = 0;
    // The rate before and after the wait: a byte that came while the host changed
    // the rate may have been sent at either.
    const DWORD before = pty.baud_rate();
    if (pty.read_byte(&byte, 10) != ERROR_SUCCESS) continue;
    const DWORD after = pty.baud_rate();
    const std::string answer = printer_.Feed(byte, before, after);
    if (!answer.empty()) pty.write(answer);
  }
}

}  // namespace sim
