// The windows of programs this process started, kept above a window that waits
// for them: each is marked as the waiting window's transient, so a window
// manager stacks it above its owner however the owner is clicked.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "window/native_dialog.h"

namespace platform::ui {

namespace {

// Whether process `pid` is one this process started, directly or through others.
bool started_by_us(long pid) {
  const long self = getpid();
  if (pid == self) return false;
  for (int depth = 0; pid > 1 && depth < 64; ++depth) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t name_end = line.rfind(')');  // the program's name may hold spaces
    if (name_end == std::string::npos) return false;
    std::istringstream rest(line.substr(name_end + 1));
    char state = 0;
    long parent = 0;
    if (!(rest >> state >> parent)) return false;
    if (parent == self) return true;
    pid = parent;
  }
  return false;
}

// The X window of a shown top-level window (0 when it has none yet). The
// toolkit's functions are looked up in the running process, so the build needs
// no headers of its.
unsigned long x_window_of(wxWindow* top) {
  using GetWindow = void* (*)(void*);
  using GetXid = unsigned long (*)(void*);
  static auto get_window = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
  static auto get_xid = reinterpret_cast<GetXid>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
  if (!get_window || !get_xid || !top->GetHandle()) return 0;
  void* gdk_window = get_window(top->GetHandle());
  return gdk_window ? get_xid(gdk_window) : 0;
}

}  // namespace

struct StartedWindows::State {
  Display* display = nullptr;
  unsigned long owner = 0;
  std::set<Window> marked;
};

StartedWindows::StartedWindows(wxWindow* owner) : state_(std::make_unique<State>()) {
  state_->owner = x_window_of(owner);
  if (state_->owner) state_->display = XOpenDisplay(nullptr);
}

StartedWindows::~StartedWindows() {
  if (state_->display) XCloseDisplay(state_->display);
}

void StartedWindows::keep_above() {
  Display* d = state_->display;
  if (!d) return;
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", True);
  if (pid_atom == None) return;
  auto pid_of = [&](Window w) -> long {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data && format == 32 && items == 1)
      pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
  };
  // Top-level windows are the root's children, or their children where a window
  // manager framed them.
  std::function<void(Window, int)> walk = [&](Window parent, int depth) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
      const Window w = children[i];
      if (w == state_->owner || state_->marked.count(w)) continue;
      const long pid = pid_of(w);
      if (pid > 0) {
        if (started_by_us(pid)) {
          XSetTransientForHint(d, w, state_->owner);
          state_->marked.insert(w);
        }
      } else if (depth == 0) {
        walk(w, 1);
      }
    }
    if (children) XFree(children);
  };
  walk(DefaultRootWindow(d), 0);
  XFlush(d);
}

}  // namespace platform::ui
