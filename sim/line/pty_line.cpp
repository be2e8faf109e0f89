/*
 * Makes the pseudo-terminal before the thread that uses it and, on stopping, joins that thread
 * before freeing it.
 */
#include "pty_line.h"

namespace sim {

bool PtyLine::Start(unsigned comNumber, std::function<void()> serve, std::string* error) {
  pty_ = std::make_unique<platform::PseudoTerminal>();
  if (!pty_->valid() || !pty_->map_as(comNumber)) {
    if (error) *error = "cannot make the pseudo-terminal for COM" + std::to_string(comNumber);
    pty_.reset();
    return false;
  }
  // Cleared before the thread starts, or a restarted line would look stopped already.
  stop_ = false;
  thread_ = std::thread(std::move(serve));
  return true;
}

void PtyLine::Stop() {
  stop_ = true;
  if (pty_) pty_->cancel();
  if (thread_.joinable()) thread_.join();
  pty_.reset();
}

}  // namespace sim
