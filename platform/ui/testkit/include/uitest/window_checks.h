// Checks the window tests make on a dialog shown by the window back end.
#pragma once
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/window_ui.h"

namespace uitest {

// Saves the dialog's pixels as a PNG file at `path` (its folder made, an older
// file removed first) and checks that a PNG file was written.
void save_capture(platform::ui::WindowUi& ui, platform::ui::Dialog& dialog, const std::string& path);

enum class Controls { All, Shown };
// Every control (or every shown one) lies where its template puts it, read back
// from the toolkit in pixels; a closed drop-down list takes its own height, and a
// control widened for its caption covers its template's place.
void expect_template_rects(platform::ui::WindowUi& ui, platform::ui::Dialog& dialog, Controls which);

}  // namespace uitest
