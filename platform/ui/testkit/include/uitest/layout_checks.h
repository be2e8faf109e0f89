// The layout checks every program's window tests make on each dialog and page
// they open: read back from the windows themselves, not from the templates.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/window_ui.h"

namespace uitest {

// The faults of one dialog or page as shown: two visible controls that overlap
// (unless the template lays one inside the other on purpose, as a group box
// holds its content, or an up-down sits on its buddy), a caption that does not
// fit its control, and a top-level window larger than 1024 x 768.
std::vector<std::string> layout_faults(platform::ui::WindowUi& ui, platform::ui::Dialog& dialog);

// Everything written to standard error while it lives (the toolkit's warnings
// land there); text() reads it so far.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  std::string text() const;
  // The lines a toolkit wrote ("Gtk-", "GLib-", "Pango-", "GdkPixbuf-", "Gdk-" ...).
  std::vector<std::string> toolkit_lines() const;

 private:
  int saved_ = -1;
  std::string path_;
};

}  // namespace uitest
