// The port tool: "Setwright -AddPort", "Setwright -ConfigPort <port>",
// "Setwright -DeletePort <port>". Windowed when a display is there; with
// ORVANTA_UI_SCRIPT naming a script file it runs headless from that script
// (logging to ORVANTA_UI_SCRIPT_LOG).
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/setwright_app.h"
#include "app/script_steps.h"
#include "dialogs/resources.h"
#include "dialogs/setwright_dlg.h"
#include "platform/ui/headless_ui.h"
#include "platform/ui/script_runner.h"
#include "platform/ui/window_ui.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const platform::ui::TemplateSet templates = setwright::Templates();
  const char* script = std::getenv("ORVANTA_UI_SCRIPT");
  const char* log = std::getenv("ORVANTA_UI_SCRIPT_LOG");

  std::unique_ptr<platform::ui::Ui> ui;
  std::unique_ptr<platform::ui::ScriptRunner> runner;
  if (script && *script) {
    auto headless = std::make_unique<platform::ui::HeadlessUi>(templates);
    runner = std::make_unique<platform::ui::ScriptRunner>(*headless, log ? log : "");
    AddSetwrightSteps(*runner);
    if (!runner->load(script)) return 1;
    ui = std::move(headless);
  } else {
    ui = platform::ui::open_ui(templates);
  }

  CSetwrightApp app(*ui);
  app.InitInstance(args);
  if (runner) runner->log_boxes();
  return app.ExitInstance();
}
