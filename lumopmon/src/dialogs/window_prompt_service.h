// Prompts in real windows. The monitor runs inside the spooler daemon, whose
// threads own no windows, so each prompt is shown by the prompt program
// (`lumoprompt`, installed beside the module in System32), a process of its own
// started with the prompt as its arguments; its exit code is the answer. The
// port's worker waits for it as it would for a modal dialog; prompts of several
// ports are several processes, open at the same time. A worker asked to stop
// closes its prompt and takes Cancel.
#pragma once
#include <string>
#include <vector>

#include "dialogs/prompt_service.h"

inline constexpr const char* kPromptProgramName = "lumoprompt";
inline constexpr const char* kPromptProgramPath = "%WINDIR%\\System32\\lumoprompt";

class WindowPromptService : public PromptService {
 public:
  // 4 or 2 as the user (or the timer) answered, -1 when the program failed; a
  // program that cannot be started beeps, says "Can't find Module: lumoprompt"
  // in a message box captioned "Lumo-80/160" and answers as the headless service
  // does.
  int prompt(const PromptRequest& request) override;
};

// True when prompts can be shown on a screen: a display is named (DISPLAY or
// WAYLAND_DISPLAY), ORVANTA_UI is not "headless", and the prompt program is there.
bool windowPromptsAvailable();

// The prompt as the program's arguments, and back; false for arguments that are
// not a prompt.
std::vector<std::string> promptArguments(const PromptRequest& request);
bool parsePromptArguments(const std::vector<std::string>& args, PromptRequest* request);

// The program's exit codes.
inline constexpr int kPromptExitFailed = 255;  // the dialog could not be shown (-1)
