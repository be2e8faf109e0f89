// lumoprompt: shows one prompt of the port monitor in a window and exits with its
// answer (4 Retry, 2 Cancel, 255 when it could not be shown). Started by the
// monitor (window_prompt_service.h) with the prompt as its arguments.
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/prompt_dialog.h"
#include "dialogs/prompt_templates.h"
#include "dialogs/window_prompt_service.h"
#include "platform/ui/window_ui.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  PromptRequest request;
  if (!parsePromptArguments(args, &request)) {
    std::fprintf(stderr, "lumoprompt: the arguments are not a prompt\n");
    return kPromptExitFailed;
  }
  auto ui = platform::ui::open_ui(promptTemplates());
  if (ui->headless()) {
    std::fprintf(stderr, "lumoprompt: no display to show the prompt on\n");
    return kPromptExitFailed;
  }
  int answer = runPrompt(*ui, request);
  return answer == kPromptRetry || answer == kPromptCancel ? answer : kPromptExitFailed;
}
