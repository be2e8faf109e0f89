/*
 * Checks message boxes, beeps and debug output through scoped recorders, and the answer a box gets
 * when no recorder is installed.
 */
#include <gtest/gtest.h>

#include "platform/debug_output.h"
#include "platform/notifier.h"

using namespace platform;

TEST(Notifier, RecorderTakesBoxesAndAnswersFromScriptThenDefault) {
  RecordingNotifier rec;
  ScopedNotifier guard(rec);
  rec.push_answer(IDNO);
  EXPECT_EQ(message_box("Caption", "first", MB_YESNO), IDNO);
  // The first box used up the one scripted answer, so from here the first button of the style
  // answers: Yes for MB_YESNO, Retry for MB_RETRYCANCEL.
  EXPECT_EQ(message_box("Caption", "second", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(message_box("Caption", "third", MB_RETRYCANCEL), IDRETRY);
  beep(1000, 20);
  auto boxes = rec.boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].text, "second");
  EXPECT_EQ(boxes[1].style, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(rec.beeps(), 1);
}

TEST(Notifier, DefaultNeverBlocksAndAnswersFirstButton) {
  EXPECT_EQ(message_box("Caption", "to standard error", MB_OKCANCEL), IDOK);
}

TEST(DebugOutput, CaptureTakesTextAndEndsWithScope) {
  std::string seen;
  {
    ScopedDebugCapture cap;
    debug_output("one ");
    debug_output("two");
    // Copied out here because the capture is gone once its scope ends.
    seen = cap.text();
  }
  EXPECT_EQ(seen, "one two");
  debug_output("discarded when no file is named");
}
