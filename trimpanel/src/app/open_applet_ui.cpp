// The applet's windows in the shared object: the desktop's when a display is there,
// else the headless back end.
#include "app/trimpanel_app.h"
#include "platform/ui/window_ui.h"

std::unique_ptr<platform::ui::Ui> OpenAppletUi(const platform::ui::TemplateSet& templates) {
  return platform::ui::open_ui(templates);
}
