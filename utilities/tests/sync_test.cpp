/*
 * Checks the locking and signalling classes: recursion and names of CKelvCriticalSection, the
 * guarded call KelvLockedOperation, and the wait results and trace lines of CKelvEvent. Second
 * threads are used where ownership matters, since a recursive lock never stops the thread that
 * holds it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "kelv/kelv_operation.h"
#include "kelv/sync/kelvcriticalsection.h"
#include "kelv/sync/kelvevent.h"
#include "kelv_test_support.h"

using namespace nsKelvUtilities;

TEST(KelvCriticalSection, RecursiveEnterNeedsAsManyLeaves) {
  CKelvCriticalSection lock(u"test");
  lock.Enter(u"a");
  lock.Enter(u"a");
  std::atomic<bool> entered{false};
  // Blocks in Enter until the main thread has left twice, and must be joined before lock and
  // entered go out of scope.
  std::thread other([&] {
    lock.Enter();
    entered = true;
    lock.Leave();
  });
  lock.Leave(u"a");
  // One level is still held: the other thread cannot have entered.
  EXPECT_FALSE(kelvtest::WaitUntil([&] { return entered.load(); }, 100));
  lock.Leave(u"a");
  EXPECT_TRUE(kelvtest::WaitUntil([&] { return entered.load(); }));
  other.join();
}

TEST(KelvCriticalSection, Names) {
  // Names hold at most 249 characters: the full length is kept, and anything longer is cut to it.
  std::u16string n249(249, u'n');
  EXPECT_EQ(CKelvCriticalSection(n249.c_str()).GetName(), n249);
  EXPECT_EQ(CKelvCriticalSection((n249 + u"xyz").c_str()).GetName(), n249);
  EXPECT_EQ(CKelvCriticalSection().GetName(), u"---");
}

TEST(KelvOperation, ExceptionGivesOneLineAndLeavesTheLockFree) {
  kelvtest::CapturedLog log;
  CKelvCriticalSection lock(u"Op");
  auto* logger = CDebugLogger::GetInstance();
  std::int32_t result = KelvLockedOperation(lock, logger, u"nsKelvUtilities::CTest::Op",
                                            []() -> std::int32_t { throw std::runtime_error("boom"); });
  EXPECT_EQ(result, KELV_EXCEPTION);
  auto lines = log.lines_with("Exception");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Error   nsKelvUtilities::CTest::Op"), std::string::npos);
  bool free = false;
  // Tried from another thread, because the calling thread could re-enter the lock even if it were
  // still held.
  std::thread([&] {
    free = lock.TryEnter();
    if (free) lock.Leave();
  }).join();
  EXPECT_TRUE(free);
  // Without an exception the callable's own result is passed through.
  EXPECT_EQ(KelvLockedOperation(lock, logger, u"x", [] { return 7; }), 7);
}

TEST(KelvEvent, WaitResults) {
  CKelvEvent automatic(false, 20);
  EXPECT_EQ(automatic.Wait(0), KELV_WAIT_TIMEOUT);
  EXPECT_TRUE(automatic.Set());
  EXPECT_EQ(automatic.Wait(0), 0);
  EXPECT_EQ(automatic.Wait(0), KELV_WAIT_TIMEOUT);  // consumed by the wait

  // Starts set, and waits do not consume the signal; it lasts until Reset.
  CKelvEvent manual(true, true, 20);
  EXPECT_EQ(manual.Wait(0), 0);
  EXPECT_EQ(manual.Wait(0), 0);
  EXPECT_TRUE(manual.Reset());
  EXPECT_EQ(manual.Wait(10), KELV_WAIT_TIMEOUT);

  // The order of Set and Wait does not matter: the event stays set, so a late wait still returns.
  std::thread setter([&] { manual.Set(); });
  EXPECT_EQ(manual.Wait(INFINITE), 0);
  setter.join();
}

TEST(KelvEvent, NamedEventReportsAtTraceLevel10Only) {
  for (int level : {10, 20}) {
    // Captures before the event exists, and afresh for each level, so the lines belong to this
    // event alone.
    platform::ScopedDebugCapture capture;
    CKelvEvent event(nullptr, false, false, u"x", level);
    event.Set();
    event.Reset();
    bool logged = capture.text().find("Set Event, Name >x<") != std::string::npos;
    EXPECT_EQ(logged, level == 10);
    EXPECT_EQ(capture.text().find("Reset Event, Name >x<") != std::string::npos, level == 10);
  }
  platform::ScopedDebugCapture capture;
  // Level 10 alone is not enough: without a name, Set writes nothing.
  CKelvEvent unnamed(false, 10);
  unnamed.Set();
  EXPECT_EQ(capture.text(), "");
}
