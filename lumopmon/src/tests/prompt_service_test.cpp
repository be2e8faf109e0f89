// The prompts: the status table of askRetry, dialogs switched off, the headless
// default answering as the auto-retry timer would, and the mode pictures.
#include <gtest/gtest.h>

#include <functional>

#include "platform/clock.h"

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
