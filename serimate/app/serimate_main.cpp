// The device set-up program. Windowed when a display is there; with
// ORVANTA_UI_SCRIPT naming a script file it runs headless from that script
// (logging what it showed to ORVANTA_UI_SCRIPT_LOG, format in platform/ui/script_runner.h and src/app/ui_script.h).
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/serimate_app.h"
#include "app/ui_script.h"
#include "device/tavo_device_factory.h"
#include "dialogs/resources.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/ui/window_ui.h"

int main() {
  const platform::ui::TemplateSet& templates = nsSerimate::res::Templates();
  const char* script = std::getenv("ORVANTA_UI_SCRIPT");
  const char* log = std::getenv("ORVANTA_UI_SCRIPT_LOG");

  std::unique_ptr<platform::ui::Ui> ui;
  std::unique_ptr<nsSerimate::UiScript> runner;
  if (script && *script) {
    auto headless = std::make_unique<nsSerimate::ScriptedUi>(templates);
    runner = std::make_unique<nsSerimate::UiScript>(*headless, log ? log : "");
    if (!runner->Load(script)) return 1;
    ui = std::move(headless);
  } else {
    ui = platform::ui::open_ui(templates);
    if (ui->headless()) {
      // Nothing could show the dialog and nothing would answer it.
      std::fprintf(stderr, "serimate: no display, and no script in ORVANTA_UI_SCRIPT\n");
      return 1;
    }
  }

  // The settings and log files lie beside the program, as Windows names its path.
  const std::string modulePath = platform::to_windows_path(platform::executable_path());
  nsSerimate::CSerimateApp app(*ui, nsSerimate::CreateTavoDevice, modulePath);
  app.InitInstance();
  return 0;
}
