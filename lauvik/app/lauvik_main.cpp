// lauvik: the install launcher of an installation medium. It lists the product
// folders beside it that hold a set-up program and starts the one chosen. A
// folder given as the only argument stands in for the program's own folder.
#include "forms/lauvik_forms.h"
#include "model/launcher_model.h"
#include "platform/process.h"
#ifdef LAUVIK_WINDOWED
#include "platform/ui/window_ui.h"
#else
#include "platform/ui/headless_ui.h"
#endif

int main(int argc, char** argv) {
  lauvik::LauncherModel model(argc > 1 ? argv[1] : platform::executable_dir());
#ifdef LAUVIK_WINDOWED
  auto ui = platform::ui::open_ui(lauvik::LauvikTemplates());
#else
  auto ui = std::make_unique<platform::ui::HeadlessUi>(lauvik::LauvikTemplates());
#endif
  return lauvik::RunLauncher(*ui, model);
}
