// The prompts: the status table of askRetry, dialogs switched off, the headless
// default answering when the auto-retry timer runs out, the mode pictures, and
// the dialogs themselves on the headless back end.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>

#include "dialogs/auto_retry_wait.h"
#include "dialogs/prompt_dialog.h"
#include "dialogs/prompt_templates.h"
#include "dialogs/window_prompt_service.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/notifier.h"
#include "platform/ui/headless_ui.h"

#include "tests/handler_fixture.h"
#include "texts/language_texts.h"

using namespace lumopmon_test;

namespace {
const std::string kDocStart = "<document masterunit=\"606\">";
}  // namespace

TEST_F(HandlerTest, AskRetryByStatusKind) {
  LumoHandler& h = handler();
  setSetting("ShowDialogBox", "1");
  struct Case {
    unsigned kind, message;
    int picture, dialogId;
    unsigned label;
  } cases[] = {{1, 106, 121, 122, 101}, {2, 107, 112, 122, 101}, {3, 108, 113, 122, 101},
               {4, 109, 121, 122, 101}, {5, 110, 111, 122, 101}, {10, 111, 121, 123, 102},
               {11, 111, 121, 123, 102}, {99, 112, 121, 122, 101}};
  for (const Case& c : cases) {
    prompts_.asked.clear();
    prompts_.answers = {kPromptRetry};
    unsigned message = 0;
    EXPECT_EQ(h.askRetry(c.kind, &message), 1) << c.kind;
    EXPECT_EQ(message, c.message);
    ASSERT_EQ(prompts_.asked.size(), 1u);
    const PromptRequest& r = prompts_.asked[0];
    EXPECT_EQ(r.picture, c.picture) << c.kind;
    EXPECT_EQ(r.dialogId, c.dialogId) << c.kind;
    EXPECT_EQ(r.retryLabel, getText(c.label)) << c.kind;
    EXPECT_EQ(r.cancelLabel, getText(103));
    EXPECT_EQ(r.title, "Lumo 80");
    EXPECT_EQ(r.message, getText(c.message) + " " + getText(132));
    EXPECT_EQ(r.timerMs, 10000u);
  }
  prompts_.answers = {kPromptCancel};
  unsigned message = 0;
  EXPECT_EQ(h.askRetry(3, &message), 2);

  // Kind 0: no prompt, the message number untouched.
  prompts_.asked.clear();
  message = 77;
  EXPECT_EQ(h.askRetry(0, &message), 0);
  EXPECT_EQ(message, 77u);
  EXPECT_TRUE(prompts_.asked.empty());
}

TEST_F(HandlerTest, DialogsSwitchedOffCancelWithoutPrompt) {
  LumoHandler& h = handler();
  for (unsigned kind : {1u, 2u, 3u, 4u, 5u, 10u, 11u, 99u}) {
    unsigned message = 0;
    EXPECT_EQ(h.askRetry(kind, &message), 2) << kind;
  }
  EXPECT_EQ(showModeDialog("P", "m", "r", "c", 4), kPromptCancel);
  EXPECT_TRUE(prompts_.asked.empty());
}

// Headless, a retry prompt answers Retry when its timer has run out, never before;
// a prompt without a timer has nobody to answer it and cancels at once. A retry
// that fails again at once is so paced by the timer.
TEST_F(HandlerTest, HeadlessServiceAnswersWhenTheTimerRunsOut) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  setPromptService(nullptr);
  setSetting("ShowDialogBox", "1");
  struct Row {
    const char* what;
    std::function<int()> show;
    int answer;
    std::uint64_t after;
  } rows[] = {
      {"error with retry", [] { return LumoErrorBox::display("P", "m", "r", "c", 121, 200); }, kPromptRetry, 200},
      {"warning with retry", [] { return showWarningDialog("P", "m", "r", "c", 121, 1500); }, kPromptRetry, 1500},
      {"question", [] { return showWarningDialog("P", "m", "r", "c", 121, 0); }, kPromptCancel, 0},
      {"operating mode", [] { return showModeDialog("P", "m", "r", "c", 3); }, kPromptCancel, 0},
      {"error", [] { return showErrorDialog("P", "m", "c", 121); }, kPromptCancel, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::uint64_t asked = platform::tick_ms();
    EXPECT_EQ(row.show(), row.answer);
    EXPECT_EQ(platform::tick_ms() - asked, row.after);
  }
  {
    // On a port worker asked to stop, the pause ends and the prompt cancels.
    std::atomic<bool> running{false};
    AutoRetryStopFlag stopping(running);
    const std::uint64_t asked = platform::tick_ms();
    EXPECT_EQ(LumoErrorBox::display("P", "m", "r", "c", 121, 200), kPromptCancel);
    EXPECT_EQ(platform::tick_ms(), asked);
  }

  // The reserve answered "already locked" twice: each retry comes a full
  // AutoRetryTime after the one before, and the third reserve goes through.
  setSetting("AutoRetryTime", "3000");
  std::vector<std::uint64_t> reserves;
  table_.responder = [&](const std::string& tel) {
    if (requestCode(tel) == 0xA204 && !isWrite(tel)) reserves.push_back(platform::tick_ms());
    return model_.answer(tel);
  };
  script_[0xA204] = {valueL(0xA204, 0), valueL(0xA204, 0)};
  handler();
  EXPECT_EQ(feed(kDocStart), 0);
  ASSERT_EQ(reserves.size(), 3u);
  EXPECT_EQ(reserves[1] - reserves[0], 3000u);
  EXPECT_EQ(reserves[2] - reserves[1], 3000u);
}

TEST(PromptPictures, ModePictureTable) {
  struct Case {
    unsigned mode;
    int picture;
    unsigned line;
  } cases[] = {{1, 125, 0}, {2, 125, 105}, {3, 127, 0}, {4, 127, 105}, {5, 124, 0}, {6, 126, 0}, {7, 124, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(modePicture(c.mode).picture, c.picture) << c.mode;
    EXPECT_EQ(modePicture(c.mode).lineText, c.line) << c.mode;
  }
}

// The prompt dialogs on the headless back end: each shows the request's texts and
// pictures, its buttons answer 4 and 2, and the auto-retry timer counts down on
// the Retry button and presses it when its time has passed on the clock, never
// before.
namespace {

namespace pc = prompt_control;
using platform::ui::Dialog;
using platform::ui::HeadlessUi;

PromptRequest request(int dialogId, unsigned timerMs = 0) {
  PromptRequest r;
  r.dialogId = dialogId;
  r.title = "Lumo 80 at the dock";
  r.message = "The printer does not answer. Press Retry when it is on.";
  r.retryLabel = dialogId == dialog::kError ? "" : "Retry";
  r.cancelLabel = "Cancel";
  r.picture = dialogId == dialog::kMode ? 127 : 113;
  r.timerMs = timerMs;
  if (dialogId == dialog::kMode) {
    r.modeHeading = "Current operating mode:";
    r.modeLine = "with carrier tape";
  }
  return r;
}

TEST(PromptDialogs, ShowTheRequestAndAnswerByButton) {
  platform::ui::HeadlessUi ui(promptTemplates());
  ui.set_failure_hook([](const std::string& what) { ADD_FAILURE() << what; });
  struct Row {
    int dialogId;
    int icon;
    int press;
    int answer;
  } rows[] = {{dialog::kError, kErrorIcon, pc::kCancel, kPromptCancel},
              {dialog::kErrorRetry, kErrorIcon, pc::kRetry, kPromptRetry},
              {dialog::kErrorRetry, kErrorIcon, pc::kCancel, kPromptCancel},
              {dialog::kWarningRetry, kWarningIcon, pc::kRetry, kPromptRetry},
              {dialog::kMode, kWarningIcon, pc::kCancel, kPromptCancel}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dialogId);
    const PromptRequest r = request(row.dialogId);
    ui.drive_modal(row.dialogId, [&](Dialog& d) {
      EXPECT_EQ(d.caption(), r.title);
      EXPECT_EQ(d.text(pc::kMessage), r.message);
      EXPECT_EQ(d.text(pc::kCancel), "Cancel");
      EXPECT_EQ(d.has_control(pc::kRetry), row.dialogId != dialog::kError);
      if (row.dialogId != dialog::kError) {
        EXPECT_EQ(d.text(pc::kRetry), "Retry");  // no timer, no count-down
      }
      EXPECT_EQ(d.control(pc::kIcon)->image, row.icon);
      if (row.dialogId == dialog::kMode) {
        EXPECT_EQ(d.control(pc::kModePicture)->image, 127);
        EXPECT_EQ(d.control(pc::kPicture)->image, 113);  // the print-head lever
        EXPECT_EQ(d.text(pc::kModeGroup), "Current operating mode:");
        EXPECT_EQ(d.text(pc::kModeLine), "with carrier tape");
      } else {
        EXPECT_EQ(d.control(pc::kPicture)->image, 113);
      }
      EXPECT_TRUE(d.input_click(row.press));
    });
    EXPECT_EQ(runPrompt(ui, r), row.answer);
  }
  EXPECT_EQ(ui.unused_answers(), 0u);
}

TEST(PromptDialogs, TimerCountsDownAndPressesRetryWhenItsTimeHasPassed) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  platform::ui::HeadlessUi ui(promptTemplates());
  for (int dialogId : {dialog::kErrorRetry, dialog::kWarningRetry}) {
    SCOPED_TRACE(dialogId);
    ui.drive_modal(dialogId, [&](Dialog& d) {
      auto& prompt = static_cast<PromptDialog&>(d);
      EXPECT_EQ(d.timers().at(PromptDialog::kCountDownTimer), 1000u);
      EXPECT_EQ(d.text(pc::kRetry), "Retry (10)");
      clock.advance_ms(400);
      d.input_timer(PromptDialog::kCountDownTimer);
      EXPECT_EQ(d.text(pc::kRetry), "Retry (10)");  // 9.6 s left: rounded up
      clock.advance_ms(9599);
      d.input_timer(PromptDialog::kCountDownTimer);
      EXPECT_FALSE(d.ended()) << "pressed before its time";
      EXPECT_EQ(d.text(pc::kRetry), "Retry (1)");
      EXPECT_EQ(prompt.secondsLeft(), 1u);
      clock.advance_ms(1);
      d.input_timer(PromptDialog::kCountDownTimer);
      EXPECT_TRUE(d.ended());
    });
    EXPECT_EQ(runPrompt(ui, request(dialogId, 10000)), kPromptRetry);
  }
  // Pressed by the user before the time has passed: the user's answer.
  ui.drive_modal(dialog::kErrorRetry, [&](Dialog& d) { d.input_click(pc::kCancel); });
  EXPECT_EQ(runPrompt(ui, request(dialog::kErrorRetry, 10000)), kPromptCancel);
}

// A prompt program that is there but cannot be started: the operator hears a beep
// and gets the box that names it; the prompt is answered as nobody answered it.
TEST_F(HandlerTest, PromptProgramThatCannotStartIsReported) {
  platform::create_directories("C:\\Windows\\System32");
  std::ofstream(platform::to_native_path(kPromptProgramPath)) << "not a program\n";  // no execute right
  platform::RecordingNotifier notices;
  platform::ScopedNotifier scoped(notices);
  EXPECT_EQ(WindowPromptService().prompt(request(dialog::kError, 0)), kPromptCancel);
  ASSERT_EQ(notices.boxes().size(), 1u);
  EXPECT_EQ(notices.boxes()[0].caption, "Lumo-80/160");
  EXPECT_EQ(notices.boxes()[0].text, "Can't find Module: lumoprompt");
  EXPECT_EQ(notices.boxes()[0].style, platform::MB_ICONERROR);
  EXPECT_EQ(notices.beeps(), 1);
}

TEST(PromptDialogs, ProgramArgumentsCarryTheWholeRequest) {
  PromptRequest r = request(dialog::kMode, 2500);
  r.message = "--timer 1 \"quoted\" %WINDIR% \xE4";  // stays one argument, untouched
  PromptRequest back;
  ASSERT_TRUE(parsePromptArguments(promptArguments(r), &back));
  EXPECT_EQ(back.dialogId, r.dialogId);
  EXPECT_EQ(back.title, r.title);
  EXPECT_EQ(back.message, r.message);
  EXPECT_EQ(back.retryLabel, r.retryLabel);
  EXPECT_EQ(back.cancelLabel, r.cancelLabel);
  EXPECT_EQ(back.picture, r.picture);
  EXPECT_EQ(back.modeHeading, r.modeHeading);
  EXPECT_EQ(back.modeLine, r.modeLine);
  EXPECT_EQ(back.timerMs, r.timerMs);
  for (std::vector<std::string> bad : {std::vector<std::string>{"--dialog", "999"},
                                       std::vector<std::string>{"--dialog", "122", "--timer", "x"},
                                       std::vector<std::string>{"--dialog", "122", "--colour"}}) {
    PromptRequest out;
    EXPECT_FALSE(parsePromptArguments(bad, &out));
  }
}

}  // namespace
