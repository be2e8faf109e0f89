// One prompt on screen: a dialog made from its template (prompt_templates.h) and
// filled from a PromptRequest. The message goes into the text field, the title
// into the caption, the labels onto the buttons, the picture into the picture
// control (dialog 118: the operating-mode picture, its heading and line).
//
// Retry answers 4, Cancel (or closing the window) 2. With a timer the dialog
// presses Retry by itself once the timer's time has passed on the platform clock,
// and counts down on the Retry button ("Wiederholen (7)": whole seconds left,
// rounded up) so the user sees when it will.
#pragma once
#include <cstdint>

#include "dialogs/prompt_service.h"
#include "platform/ui/dialog.h"

class PromptDialog : public platform::ui::Dialog {
 public:
  static constexpr int kCountDownTimer = 1;

  PromptDialog(platform::ui::Ui& ui, PromptRequest request);

  bool on_init_dialog() override;
  void on_ok() override {}  // Enter presses the default button
  void on_cancel() override { end_dialog(kPromptCancel); }

  // Whole seconds left until Retry is pressed by the timer (0 without one).
  unsigned secondsLeft() const;

 private:
  void tick();
  void showCountDown();

  PromptRequest request_;
  std::uint64_t deadline_ = 0;
};

// Runs the prompt modally on `ui`; 4, 2, or -1 when it cannot be shown.
int runPrompt(platform::ui::Ui& ui, const PromptRequest& request);
