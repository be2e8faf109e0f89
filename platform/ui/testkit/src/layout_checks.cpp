// The layout checks (see layout_checks.h).
#include "uitest/layout_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace uitest {

namespace {

using platform::ui::ControlKind;
using platform::ui::Rect;

// Edges may coincide, so a rectangle contains itself, and {0, 0, 10, 10} contains {5, 5, 5, 5}
// because 5 + 5 <= 10.
bool contains(const Rect& outer, const Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.cx <= outer.x + outer.cx &&
         inner.y + inner.cy <= outer.y + outer.cy;
}

// Strict comparisons, so neighbours that only touch do not overlap: with a at x 0, cx 10 and b at
// x 10 the test is 10 < 10, false.
bool overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
}

std::string describe(const platform::ui::ControlState& c) {
  return std::to_string(c.tmpl.id) + " (" + platform::ui::kind_name(c.tmpl.kind) + " \"" + c.text + "\")";
}

std::string size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

}  // namespace

std::vector<std::string> layout_faults(platform::ui::WindowUi& ui, platform::ui::Dialog& dialog) {
  std::vector<std::string> faults;
  struct Shown {
    const platform::ui::ControlState* state;
    Rect pixels;
  };
  // Holds the pointers dialog.control() gave, which must stay valid until the pair loop below is
  // done.
  std::vector<Shown> shown;
  for (int id : dialog.control_ids()) {
    const platform::ui::ControlState* c = dialog.control(id);
    const auto on_screen = ui.shown(dialog, id);
    const auto r = ui.pixel_rect(dialog, id);
    // A hidden, missing or empty-sized control takes part in neither the caption check nor the
    // overlap check.
    if (!c || !on_screen || !on_screen->visible || !r || r->cx <= 0 || r->cy <= 0) continue;
    shown.push_back({c, *r});
    if (const auto fit = ui.text_fit(dialog, id); fit && !fit->fits())
      faults.push_back(describe(*c) + ": its text needs " + size(fit->need_width, fit->need_height) + " pixels, has " +
                       size(fit->room_width, fit->room_height));
  }
  // j starts after i, so each pair is compared once and no control is compared with itself.
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const auto& a = *shown[i].state;
      const auto& b = *shown[j].state;
      // Screen pixels alone decide that two controls overlap; the tests after this one only excuse
      // it.
      if (!overlap(shown[i].pixels, shown[j].pixels)) continue;
      // Laid one inside the other: a group box or a frame with its content, a
      // picture behind a form's controls (a drop-down list's template height
      // holds its open list, so its closed place on screen counts too).
      if (contains(a.rect, b.rect) || contains(b.rect, a.rect) || contains(shown[i].pixels, shown[j].pixels) ||
          contains(shown[j].pixels, shown[i].pixels))
        continue;
      // An up-down and the edit it drives.
      if ((a.tmpl.kind == ControlKind::UpDown && a.tmpl.buddy == b.tmpl.id) ||
          (b.tmpl.kind == ControlKind::UpDown && b.tmpl.buddy == a.tmpl.id))
        continue;
      faults.push_back(describe(a) + " and " + describe(b) + " overlap on screen");
    }
  // A window of exactly 1024x768 passes; 1025x768 is a fault.
  if (const auto window = ui.window_rect(dialog); window && (window->cx > 1024 || window->cy > 768))
    faults.push_back("the window is " + size(window->cx, window->cy) + " pixels, more than 1024x768");
  return faults;
}

// Redirects descriptor 2 itself, so what C libraries print is caught too. When mkstemp fails,
// saved_ stays -1 and path_ empty, and the destructor has nothing to undo.
StderrCapture::StderrCapture() {
  char name[] = "/tmp/uitest-stderr-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return;
  path_ = name;
  std::fflush(stderr);
  saved_ = dup(2);
  dup2(fd, 2);
  close(fd);
}

// Flushes while descriptor 2 still leads to the file, then puts the saved target back.
StderrCapture::~StderrCapture() {
  if (saved_ >= 0) {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }
  if (!path_.empty()) unlink(path_.c_str());
}

// Opens the file anew on each call, so reading does not move the position being written at, and
// each call returns the text from the start.
std::string StderrCapture::text() const {
  std::fflush(stderr);
  std::ifstream in(path_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> StderrCapture::toolkit_lines() const {
  std::vector<std::string> lines;
  std::istringstream in(text());
  for (std::string line; std::getline(in, line);)
    for (const char* mark : {"Gtk-", "Gdk-", "GLib-", "GLib-GObject-", "Pango-", "GdkPixbuf-", "wxWidgets", "Warning:"})
      if (line.find(mark) != std::string::npos) {
        lines.push_back(line);
        // One mark is enough: a line with "GLib-GObject-" also holds "GLib-" but is listed once.
        break;
      }
  return lines;
}

}  // namespace uitest
