// The choice of back end for a program.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ui/headless_ui.h"
#include "platform/ui/window_ui.h"

namespace platform::ui {

namespace {
bool set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}
}  // namespace

std::unique_ptr<Ui> open_ui(const TemplateSet& templates, bool prefer_headless) {
  const char* choice = std::getenv("ORVANTA_UI");
  bool headless = prefer_headless || (choice && std::strcmp(choice, "headless") == 0) ||
                  (!set("DISPLAY") && !set("WAYLAND_DISPLAY"));
  if (!headless) {
    auto ui = std::make_unique<WindowUi>(templates);
    if (ui->ok()) return ui;
  }
  // A program without a display has nobody to answer: its boxes go to
  // standard error and take the cancelling answer.
  auto headless_ui = std::make_unique<HeadlessUi>(templates);
  headless_ui->set_failure_hook([](const std::string& what) { std::fprintf(stderr, "%s\n", what.c_str()); });
  return headless_ui;
}

}  // namespace platform::ui
