#include "compact_serial_line.h"

#include "platform/errors.h"
#include "platform/pty.h"

namespace sim {

CompactSerialLine::CompactSerialLine(CompactPrinter& printer) : printer_(printer) {}

CompactSerialLine::~CompactSerialLine() { Stop(); }

bool CompactSerialLine::Start(unsigned comNumber, std::string* error) {
  pty_ = std::make_unique<platform::PseudoTerminal>();
  if (!pty_->valid() || !pty_->map_as(comNumber)) {
    if (error) *error = "cannot make the pseudo-terminal for COM" + std::to_string(comNumber);
    pty_.reset();
    return false;
  }
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void CompactSerialLine::Stop() {
  stop_ = true;
  if (pty_) pty_->cancel();
  if (thread_.joinable()) thread_.join();
  pty_.reset();
}

void CompactSerialLine::Run() {
  while (!stop_) {
    BYTE byte = 0;
    // The rate before and after the wait: a byte that came while the host changed
    // the rate may have been sent at either.
    const DWORD before = pty_->baud_rate();
    if (pty_->read_byte(&byte, 10) != ERROR_SUCCESS) continue;
    const DWORD after = pty_->baud_rate();
    const std::string answer = printer_.Feed(byte, before, after);
    if (!answer.empty()) pty_->write(answer);
  }
}

}  // namespace sim
