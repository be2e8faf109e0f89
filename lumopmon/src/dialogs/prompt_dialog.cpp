/*
 * Shows a prompt and returns the user's choice, with an optional countdown that chooses Retry by
 * itself. The request fills the controls once at the start and supplies the Retry label again at
 * each tick. The deadline is an absolute tick time, so late timer events do not lengthen the
 * count, and 0 means that no countdown runs.
 */
#include "dialogs/prompt_dialog.h"

#include <algorithm>

#include "dialogs/prompt_templates.h"
#include "platform/clock.h"

namespace pc = prompt_control;

// The base takes dialogId before the request is moved into the member, as bases are initialised
// first.
PromptDialog::PromptDialog(platform::ui::Ui& ui, PromptRequest request)
    : Dialog(ui, request.dialogId), request_(std::move(request)) {
  on(platform::ui::EventKind::Click, pc::kRetry, [this] { end_dialog(kPromptRetry); });
  on(platform::ui::EventKind::Click, pc::kCancel, [this] { end_dialog(kPromptCancel); });
  on(platform::ui::EventKind::Timer, kCountDownTimer, [this] { tick(); });
}

bool PromptDialog::on_init_dialog() {
  set_caption(request_.title);
  set_text(pc::kMessage, request_.message);
  set_text(pc::kCancel, request_.cancelLabel);
  if (request_.dialogId == dialog::kMode) {
    set_image(pc::kModePicture, request_.picture);
    set_text(pc::kModeGroup, request_.modeHeading);
    set_text(pc::kModeLine, request_.modeLine);
  } else {
    set_image(pc::kPicture, request_.picture);
  }
  if (request_.dialogId != dialog::kError && request_.timerMs != 0) {
    deadline_ = platform::tick_ms() + request_.timerMs;
    // A wait under one second gets a single shorter interval.
    set_timer(kCountDownTimer, std::min(request_.timerMs, 1000u));
  }
  // Needs the deadline set above, or the label would show no seconds.
  showCountDown();
  set_focus(request_.dialogId == dialog::kError ? pc::kCancel : pc::kRetry);
  return true;
}

unsigned PromptDialog::secondsLeft() const {
  if (deadline_ == 0) return 0;
  const std::uint64_t now = platform::tick_ms();
  // Rounded up: 2500 ms shows 3, and 0 appears only once the time has passed.
  return now >= deadline_ ? 0 : static_cast<unsigned>((deadline_ - now + 999) / 1000);
}

void PromptDialog::showCountDown() {
  if (!has_control(pc::kRetry)) return;
  std::string label = request_.retryLabel;
  if (deadline_ != 0) label += " (" + std::to_string(secondsLeft()) + ")";
  set_text(pc::kRetry, label);
}

// The timer presses Retry once its time has passed, as a click would.
void PromptDialog::tick() {
  // A timer event arriving after a click must not replace the chosen result.
  if (ended()) return;
  if (platform::tick_ms() >= deadline_) {
    kill_timer(kCountDownTimer);
    end_dialog(kPromptRetry);
    return;
  }
  showCountDown();
}

int runPrompt(platform::ui::Ui& ui, const PromptRequest& request) {
  PromptDialog prompt(ui, request);
  return prompt.do_modal();
}
