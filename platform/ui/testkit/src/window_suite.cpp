/*
 * Runs the back end's loop on a condition that never holds, so settling before a capture lasts its
 * full limit.
 */
#include "uitest/window_suite.h"

#include "uitest/window_checks.h"

namespace uitest {

void settle(platform::ui::WindowUi& ui) { ui.run_until([] { return false; }, 300); }

void capture(platform::ui::WindowUi& ui, platform::ui::Dialog& dialog, const std::string& dir,
             const std::string& name) {
  settle(ui);
  save_capture(ui, dialog, dir + "/" + name);
}

}  // namespace uitest
