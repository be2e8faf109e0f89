// Other programs' windows on the test's X server.
#include "uitest/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/ui/window_ui.h"

namespace uitest {

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed XOpenDisplay never reaches
// XCloseDisplay.
struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Xlib allocates the name, so it is copied and then released with XFree; a window without a title
// gives an empty string.
std::string title_of(Display* d, Window w) {
  char* name = nullptr;
  std::string out;
  if (XFetchName(d, w, &name) && name) out = name;
  if (name) XFree(name);
  return out;
}

}  // namespace

// The windows are searched before the deadline is tested, so even ms 0 makes one pass. Only direct
// children of the root are looked at, and the server lists them from the bottom of the stack up,
// so the lowest of several matches is returned.
unsigned long find_window(const std::string& title, int ms) {
  DisplayPtr d(XOpenDisplay(nullptr));
  if (!d) return 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    Window root_ret = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d.get(), DefaultRootWindow(d.get()), &root_ret, &parent, &children, &n)) {
      for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d.get(), children[i], &a) && a.map_state == IsViewable &&
            title_of(d.get(), children[i]).rfind(title, 0) == 0)
          found = children[i];
      }
      if (children) XFree(children);
    }
    if (found || std::chrono::steady_clock::now() > deadline) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // polls with a deadline
  }
}

// The connection serves only to read the size and is closed before the pixels are fetched.
std::optional<platform::ui::RgbImage> capture_window(unsigned long window) {
  XWindowAttributes a;
  {
    DisplayPtr d(XOpenDisplay(nullptr));
    if (!d || !XGetWindowAttributes(d.get(), window, &a)) return std::nullopt;
  }
  return platform::ui::capture_x_area(window, 0, 0, a.width, a.height);
}

std::optional<platform::ui::Rect> window_rect(unsigned long window) {
  DisplayPtr d(XOpenDisplay(nullptr));
  XWindowAttributes a;
  if (!d || !XGetWindowAttributes(d.get(), window, &a)) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  // The position in the attributes is relative to the parent window, so the window's origin is
  // translated to root coordinates instead.
  if (!XTranslateCoordinates(d.get(), window, DefaultRootWindow(d.get()), 0, 0, &x, &y, &child)) return std::nullopt;
  return platform::ui::Rect{x, y, a.width, a.height};
}

std::optional<platform::ui::Rect> screen_rect() {
  DisplayPtr d(XOpenDisplay(nullptr));
  if (!d) return std::nullopt;
  const int screen = DefaultScreen(d.get());
  return platform::ui::Rect{0, 0, DisplayWidth(d.get(), screen), DisplayHeight(d.get(), screen)};
}

// XSync waits until the server has processed both requests. True means that a display was opened
// and the requests were made, not that the window holds the focus.
bool focus_window(unsigned long window) {
  DisplayPtr d(XOpenDisplay(nullptr));
  if (!d) return false;
  XRaiseWindow(d.get(), window);
  XSetInputFocus(d.get(), window, RevertToPointerRoot, CurrentTime);
  XSync(d.get(), False);
  return true;
}

bool close_window(unsigned long window) {
  DisplayPtr d(XOpenDisplay(nullptr));
  if (!d) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d.get(), "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d.get(), "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  // The result tells only that the event was sent; the program may still keep its window open.
  const bool sent = XSendEvent(d.get(), window, False, NoEventMask, &e) != 0;
  XFlush(d.get());
  return sent;
}

bool click_screen(int x, int y) {
  // The input extension's functions, looked up in its library (the build needs
  // no headers of its).
  using Motion = int (*)(Display*, int, int, int, unsigned long);
  using Button = int (*)(Display*, unsigned, int, unsigned long);
  // Loaded once and never closed, because the function pointers below point into it. A failed load
  // is remembered, so later calls return false as well.
  static void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_GLOBAL);
  if (!library) return false;
  static auto motion = reinterpret_cast<Motion>(dlsym(library, "XTestFakeMotionEvent"));
  static auto button = reinterpret_cast<Button>(dlsym(library, "XTestFakeButtonEvent"));
  DisplayPtr d(XOpenDisplay(nullptr));
  if (!d || !motion || !button) return false;
  // Screen -1 is the one the pointer is on, and delay 0 asks for no wait. The pointer must move
  // before the press, and the release follows it to make a click.
  const bool sent = motion(d.get(), -1, x, y, 0) && button(d.get(), 1, True, 0) && button(d.get(), 1, False, 0);
  XSync(d.get(), False);
  return sent;
}

// 0 also stands for a display that cannot be opened.
unsigned long transient_for(unsigned long window) {
  DisplayPtr d(XOpenDisplay(nullptr));
  Window owner = 0;
  if (!d || !XGetTransientForHint(d.get(), window, &owner)) return 0;
  return owner;
}

}  // namespace uitest
