/*
 * Checks CKelvTrace through the captured debugger channel: which levels are written, how the stamp
 * and function columns are laid out, where long text is cut, and what appears when a line fails. A
 * test clock fixes the time stamp, so whole lines can be compared.
 */
#include "kelv/log/kelvtrace.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "broken_clock.h"
#include "platform/clock.h"
#include "testkit/clock.h"
#include "platform/debug_output.h"

using namespace nsKelvUtilities;

TEST(KelvTrace, LevelThresholdColumnsAndCut) {
  testkit::TestClock clock(testkit::Time(2024, 3, 5, 14, 7, 9, 42));
  const std::string stamp = "2024.03.05 14:07:09:042 ";

  CKelvTrace trace;  // level 20
  struct Case {
    int level;
    bool written;
  } levels[] = {{10, false}, {19, false}, {20, true}, {50, true}};
  for (auto c : levels) {
    // A fresh capture per level, so text from an earlier pass cannot count for this one.
    platform::ScopedDebugCapture one;
    trace.Print(c.level, u"fn", u"m%ld", std::int32_t(c.level));
    EXPECT_EQ(!one.text().empty(), c.written) << c.level;
  }

  platform::ScopedDebugCapture capture;
  std::u16string name50(50, u'n');
  trace.Print(name50.c_str(), u"%s", u"msg");                  // 50 characters: no blank after
  trace.Print((name50 + u"cut").c_str(), u"x");                // longer names are cut
  trace.Print(u"bare %d", 1);                                  // no function column
  trace.Print(u"fn", u"%s", std::u16string(2000, u'z').c_str());  // cut to 999, LF added
  // The stamp takes 24 characters and the name column 50, which leaves 999 - 24 - 50 = 925 for the
  // z's. The cut removes the usual CR LF, hence the lone LF.
  std::string expected = stamp + std::string(50, 'n') + "msg\r\n" + stamp + std::string(50, 'n') + "x\r\n" +
                         stamp + "bare 1\r\n" + stamp + "fn" + std::string(48, ' ') +
                         std::string(999 - 24 - 50, 'z') + "\n";
  EXPECT_EQ(capture.text(), expected);
}

TEST(KelvTrace, ALineThatFailsIsReportedOnTheDebuggerChannel) {
  CKelvTrace trace;
  // Declared before the ScopedClock that refers to it, so it is destroyed after it.
  kelvtest::BrokenClock clock;
  platform::ScopedClock scoped(clock);
  platform::ScopedDebugCapture capture;
  trace.Print(u"fn", u"lost");
  EXPECT_EQ(capture.text(), "Exception: CKelvTrace::PrintInternal()\n");
}
