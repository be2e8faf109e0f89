// The prompt functions over the replaceable prompt service; see prompt_service.h.
#include "dialogs/prompt_service.h"

#include <atomic>

#include "dialogs/auto_retry_wait.h"
#include "dialogs/window_prompt_service.h"
#include "platform/debug_output.h"
#include "settings/general_settings.h"
#include "texts/language_texts.h"

namespace {

// Null stands for no installed service. It is atomic because port worker threads read it for their
// prompts while another thread may set it.
std::atomic<PromptService*> installed{nullptr};

// Text 1004 of every dialog: the message, one blank, text 132.
std::string fullMessage(const std::string& message) { return message + " " + getText(132); }

// Takes its own copy of the request so that the message can be extended in place. The setting is
// tested first: with 0 no text is added and no service is looked up.
int show(PromptRequest request) {
  if (getGeneralSetting(setting::kShowDialogBox) == 0) return kPromptCancel;
  request.message = fullMessage(request.message);
  return promptService().prompt(request);
}

}  // namespace

int HeadlessPromptService::prompt(const PromptRequest& request) {
  if (request.timerMs == 0) return kPromptCancel;
  return waitAutoRetry(request.timerMs) ? kPromptRetry : kPromptCancel;
}

// The choice is made anew at each call, so a changed environment or installed service counts from
// the next prompt on. A prompt already running stays with the service it began with.
PromptService& promptService() {
  static HeadlessPromptService headless;
  static WindowPromptService windows;
  PromptService* s = installed.load();
  if (s) return *s;
  if (windowPromptsAvailable()) return windows;
  return headless;
}

// Only the pointer is kept; the caller still owns the service.
void setPromptService(PromptService* service) { installed.store(service); }

int LumoErrorBox::display(const std::string& title, const std::string& message, const std::string& retryLabel,
                          const std::string& cancelLabel, int picture, unsigned timerMs) {
  if (getGeneralSetting(setting::kShowDialogBox) != 0) platform::debug_output("LumoErrorBox::display()\n");
  // The values go in by position, so they must follow the field order of PromptRequest; the two
  // empty ones are the mode line and heading.
  return show({dialog::kErrorRetry, title, message, retryLabel, cancelLabel, picture, {}, {}, timerMs});
}

int showWarningDialog(const std::string& title, const std::string& message, const std::string& retryLabel,
                      const std::string& cancelLabel, int picture, unsigned timerMs) {
  return show({dialog::kWarningRetry, title, message, retryLabel, cancelLabel, picture, {}, {}, timerMs});
}

int showErrorDialog(const std::string& title, const std::string& message, const std::string& buttonLabel,
                    int picture) {
  // The one button is passed as the Cancel label and the Retry label stays empty. Whatever the
  // service answers, apart from -1, becomes 2.
  int r = show({dialog::kError, title, message, {}, buttonLabel, picture, {}, {}, 0});
  return r == -1 ? -1 : kPromptCancel;
}

int showModeDialog(const std::string& title, const std::string& message, const std::string& retryLabel,
                   const std::string& cancelLabel, unsigned mode) {
  ModePicture p = modePicture(mode);
  return show({dialog::kMode, title, message, retryLabel, cancelLabel, p.picture,
               p.lineText ? getText(p.lineText) : std::string(), getText(104), 0});
}

// Modes 2 and 4 have the same pictures as 1 and 3 and add text 105: mode 4 gives picture 127 with
// that line. Mode 5 and unknown modes get picture 124.
ModePicture modePicture(unsigned mode) {
  switch (mode) {
    case 1: return {125, 0};
    case 2: return {125, 105};
    case 3: return {127, 0};
    case 4: return {127, 105};
    case 6: return {126, 0};
    default: return {124, 0};
  }
}

// Kinds 10 and 11 are the ones shown as a warning, with Retry text 102. A kind not in the list
// still gets a prompt, message 112.
StatusPrompt statusPrompt(unsigned kind) {
  switch (kind) {
    case 0: return {0, 0, 0, 0};
    case 1: return {106, 121, dialog::kErrorRetry, 101};
    case 2: return {107, 112, dialog::kErrorRetry, 101};
    case 3: return {108, 113, dialog::kErrorRetry, 101};
    case 4: return {109, 121, dialog::kErrorRetry, 101};
    case 5: return {110, 111, dialog::kErrorRetry, 101};
    case 10:
    case 11: return {111, 121, dialog::kWarningRetry, 102};
    default: return {112, 121, dialog::kErrorRetry, 101};
  }
}
