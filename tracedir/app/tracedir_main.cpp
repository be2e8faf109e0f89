// The log folder tool: with arguments it carries out the command line, without it
// opens the log folder dialog (windowed when a display is there).
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "dialogs/tracedir_templates.h"
#include "platform/text.h"
#include "platform/ui/headless_ui.h"
#if TRACEDIR_WINDOWED
#include "platform/ui/window_ui.h"
#endif
#include "tracedir_app.h"

int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(platform::utf8_to_utf16(argv[i]));
  if (!args.empty()) return tracedir::RunCommandLine(args);
#if TRACEDIR_WINDOWED
  auto ui = platform::ui::open_ui(tracedir::TracedirTemplates());
#else
  auto ui = std::make_unique<platform::ui::HeadlessUi>(tracedir::TracedirTemplates());
#endif
  return tracedir::CTracedirApp().InitInstance(args, *ui);
}
