// Top-level window titles known across the processes of one machine root: a
// program publishes the title of the window it shows, another program finds that
// window by its exact title and asks it to come to the front (what FindWindow and
// SetForegroundWindow do together).
//
// A published title lives in <root>/.platform/windows/ and is withdrawn when its
// owner goes (also when the process dies: an entry whose owner no longer answers
// is skipped and cleared by the next search). A raise request is a datagram to the
// owner's socket; the owner takes it when it looks (take_raise_requests) or waits
// for one (wait_raise_request); a windowed back end brings its window up then.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace platform::ui {

class TopLevelTitle {
 public:
  TopLevelTitle() = default;
  ~TopLevelTitle();  // withdraw()
  TopLevelTitle(const TopLevelTitle&) = delete;
  TopLevelTitle& operator=(const TopLevelTitle&) = delete;

  // Publishes `title` (replacing the title published before). False when the
  // entry cannot be made (the root cannot be written).
  bool publish(std::string_view title);
  void withdraw();
  bool published() const { return fd_ >= 0; }

  // The raise requests that came since the last call; does not block.
  int take_raise_requests();
  // Waits up to `ms` for a raise request; true when one came (and takes it).
  bool wait_raise_request(DWORD ms);
  // Readable while a request waits (for a back end's event loop); -1 unpublished.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string entry_;  // the entry file
};

// The owner of a window found by its title.
struct WindowRef {
  int pid = 0;
  std::string address;  // the owner's socket
};

// The window whose published title equals `title` exactly, of a live owner.
std::optional<WindowRef> find_window(std::string_view title);
// Asks the window's owner to bring it to the front; false when it is gone.
bool set_foreground_window(const WindowRef& window);

}  // namespace platform::ui
