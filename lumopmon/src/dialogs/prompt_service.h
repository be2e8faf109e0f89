// The message dialogs of the port monitor: the four prompts (error with one
// button, error with retry, warning with retry, operating mode) and the service
// that shows them. The monitor runs inside the spooler daemon, where no user sits
// at a screen, so the prompts go through a small replaceable service:
//   - the headless service (the default) answers as the dialog would have been
//     answered when nobody clicks: a prompt with the auto-retry timer answers 4
//     (Retry, pressed by the timer) once the timer's time has passed on the
//     platform clock, every other prompt 2 (Cancel) at once. A retry that fails
//     again at once is so paced by the timer, as on a screen. A port worker asked
//     to stop ends the wait with 2.
//   - where the monitor has a display, the window service (window_prompt_service.h)
//     shows the dialog (prompt_dialog.h) in a real window through the prompt
//     program and answers what the user, or the timer, pressed.
//   - another service can be installed with setPromptService; tests install a
//     scripted one.
// With ShowDialogBox 0 no prompt reaches the service: the answer is 2.
//
// Results: 4 Retry, 2 Cancel, -1 the dialog could not be shown.
#pragma once
#include <string>

// Dialog and picture numbers of the module's resources.
namespace dialog {
inline constexpr int kError = 116;        // error, one button
inline constexpr int kErrorRetry = 122;   // error with retry
inline constexpr int kWarningRetry = 123; // warning with retry
inline constexpr int kMode = 118;         // warning with retry and the operating mode
}  // namespace dialog

inline constexpr int kPromptRetry = 4;
inline constexpr int kPromptCancel = 2;

// One prompt as the service gets it: texts already looked up.
struct PromptRequest {
  int dialogId = 0;
  std::string title;        // the printer name
  std::string message;      // message + " " + text 132
  std::string retryLabel;   // empty for the one-button dialog
  std::string cancelLabel;
  int picture = 0;          // bitmap id
  std::string modeLine;     // the line under the mode picture (dialog 118)
  std::string modeHeading;  // the mode group's heading (dialog 118)
  unsigned timerMs = 0;     // auto-retry after this time; 0: no timer
};

class PromptService {
 public:
  virtual ~PromptService() = default;
  // Shows the prompt and answers 4, 2 or -1. Called on a port's worker thread.
  virtual int prompt(const PromptRequest& request) = 0;
};

// Answers as an unattended dialog would: 4 when the timer has pressed Retry, else 2.
class HeadlessPromptService : public PromptService {
 public:
  int prompt(const PromptRequest& request) override;
};

// The service in use: one installed, else the window service where the monitor
// has a display and the prompt program, else the headless one. Install
// before ports start and keep it alive while they run; null restores the default.
PromptService& promptService();
void setPromptService(PromptService* service);

// Dialog 122 with the auto-retry timer (`timerMs`, 0: none).
namespace LumoErrorBox {
int display(const std::string& title, const std::string& message, const std::string& retryLabel,
            const std::string& cancelLabel, int picture, unsigned timerMs);
}
// Dialog 123; `timerMs` 0: no timer.
int showWarningDialog(const std::string& title, const std::string& message, const std::string& retryLabel,
                      const std::string& cancelLabel, int picture, unsigned timerMs);
// Dialog 116; 2 or -1.
int showErrorDialog(const std::string& title, const std::string& message, const std::string& buttonLabel,
                    int picture);
// Dialog 118 with the picture of the printer's operating mode; no timer.
int showModeDialog(const std::string& title, const std::string& message, const std::string& retryLabel,
                   const std::string& cancelLabel, unsigned mode);

// The picture and the text number of the line under it (0: empty) for an
// operating mode.
struct ModePicture {
  int picture;
  unsigned lineText;
};
ModePicture modePicture(unsigned mode);

// The retry prompt for a printer status kind: message number, picture, dialog and
// Retry label text. Kind 0 has none (message 0).
struct StatusPrompt {
  unsigned message;
  int picture;
  int dialogId;
  unsigned retryLabel;
};
StatusPrompt statusPrompt(unsigned statusKind);
