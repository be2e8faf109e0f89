// The debugger-output sink: a file named by ORVANTA_DEBUG_OUTPUT, or a test's capture.
#include "platform/debug_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform {

namespace {
// Guards g_sink and is held while the sink runs, so a sink must not call debug_output() or
// set_debug_sink() itself.
std::mutex g_mutex;
DebugSink g_sink;
}  // namespace

void debug_output(std::string_view text) {
  {
    std::lock_guard lock(g_mutex);
    if (g_sink) {
      g_sink(text);
      return;
    }
  }
  // Looked up on each call that finds no sink; unset or empty means the text is dropped.
  const char* path = std::getenv("ORVANTA_DEBUG_OUTPUT");
  if (!path || !*path) return;
  // Append mode puts each text at the file's current end.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, text.data(), text.size());
  (void)ignored;
  ::close(fd);
}

void set_debug_sink(DebugSink sink) {
  std::lock_guard lock(g_mutex);
  g_sink = std::move(sink);
}

// Shared with the installed sink, which holds it only weakly and so never keeps it alive after the
// capture.
struct ScopedDebugCapture::State {
  std::mutex mutex;
  std::string text;
};

ScopedDebugCapture::ScopedDebugCapture() : state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  set_debug_sink([weak](std::string_view t) {
    if (auto s = weak.lock()) {
      std::lock_guard lock(s->mutex);
      s->text.append(t);
    }
  });
}

// Clears the sink instead of restoring an earlier one, so captures do not nest.
ScopedDebugCapture::~ScopedDebugCapture() { set_debug_sink({}); }

std::string ScopedDebugCapture::text() const {
  std::lock_guard lock(state_->mutex);
  return state_->text;
}

}  // namespace platform
