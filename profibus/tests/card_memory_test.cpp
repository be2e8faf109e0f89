// Card memory access against the simulated card (and, for exact write sequences,
// an in-process fake of the vendor library).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "card_fixture.h"
#include "platform/clock.h"
#include "testkit/clock.h"

namespace profibus {
namespace {

using testing::SimCard;

// Checks card memory access at two levels. FakeVendor swaps the vendor functions for WriteLog,
// which records writes and answers reads with zeros, so byte sequences on card 1 can be compared
// exactly. SimCard makes its calls against simulated firmware on card 0 and looks at parts,
// interrupts, answers and threads. Both rest on global state, namely the vendor table, the host
// state per card and WriteLog's static vectors, which the fixtures clear or put back.
TEST(VendorBinding, RefusesIncompleteLibrariesAndRelativePaths) {
  EXPECT_EQ(DprLoadLibrary(PB_VENDOR_LIB_NO_ERRMSG), 1);
  EXPECT_EQ(DprLoadLibrary("libProfibus.so"), 1);
  EXPECT_EQ(DprLoadLibrary("/nonexistent/libProfibus.so"), 1);
  testing::bind_vendor();
  // RTLD_NOLOAD yields a handle only for a library already in the process, so a non-null result
  // proves the binding loaded it. It still adds a reference, which the dlclose below gives back.
  void* lib = dlopen(PB_VENDOR_LIB, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  auto counters = reinterpret_cast<pbvendor::PfnGetCounters>(dlsym(lib, "PbSimGetCounters"));
  EXPECT_GE(counters()->konstruktor_calls, 1u);
  dlclose(lib);
}

// Records every single-byte write; memory reads answer zeros.
struct WriteLog {
  static inline std::mutex mutex;
  static inline std::vector<std::pair<std::uint32_t, std::uint8_t>> writes;
  static inline std::vector<std::uint16_t> ready_words;  // 16-bit writes at 0x1C06
  static std::uint16_t put(std::uint32_t off, const void* src, std::uint32_t len, int) {
    std::lock_guard l(mutex);
    const auto* b = static_cast<const std::uint8_t*>(src);
    // Only single bytes and the ready word are kept; writes of other sizes succeed without a
    // record and so never show up in the expected sequences.
    if (len == 1) writes.emplace_back(off, *b);
    if (len == 2 && off == kOffReadyWord) ready_words.push_back(static_cast<std::uint16_t>(b[0] | b[1] << 8));
    return 0;
  }
  static std::uint16_t get(std::uint32_t, void* dst, std::uint32_t len, int) {
    std::memset(dst, 0, len);
    return 0;
  }
};

class FakeVendor : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the swap, because the SimCard tests in this process need the real library's
    // functions again.
    saved_ = Vendor();
    VendorApi api;
    api.put = WriteLog::put;
    api.get = WriteLog::get;
    SetVendorApi(api);
    WriteLog::writes.clear();
    WriteLog::ready_words.clear();
    // Card 1 must begin unlocked and not started, whatever an earlier test left behind.
    DprResetHostState(1);
  }
  void TearDown() override { SetVendorApi(saved_); }
  VendorApi saved_;
};

TEST_F(FakeVendor, LockWritesOnEveryCallAndUnlocksOnlyAtTheOuterLevel) {
  using W = std::vector<std::pair<std::uint32_t, std::uint8_t>>;
  // Both sequences put 14 into 0x1FFF, write the byte at 0x1FFC and return 0x1FFF to 0; they
  // differ only in that middle byte, 10 to lock and 0 to unlock.
  const W lock = {{0x1FFF, 14}, {0x1FFC, 10}, {0x1FFF, 0}};
  const W unlock = {{0x1FFF, 14}, {0x1FFC, 0}, {0x1FFF, 0}};
  DprLock(0, 1);
  DprLock(0, 1);
  EXPECT_EQ(DprLockCount(1), 2);
  DprUnlock(0, 1);
  // Two locks wrote three bytes each. The first unlock only lowers the depth from 2 to 1, so
  // nothing is added to the 6.
  EXPECT_EQ(WriteLog::writes.size(), 6u);
  DprUnlock(0, 1);
  W expected = lock;
  expected.insert(expected.end(), lock.begin(), lock.end());
  expected.insert(expected.end(), unlock.begin(), unlock.end());
  EXPECT_EQ(WriteLog::writes, expected);
  EXPECT_EQ(DprLockCount(1), 0);

  WriteLog::writes.clear();
  DprInterruptCard(1);
  W irq = {{0x1FFF, 14}, {0x1FFE, 1}, {0x1FFE, 0}};
  // The interrupt raises and drops 0x1FFE, then runs the full unlock sequence although no lock was
  // held; that sequence also brings 0x1FFF back to 0.
  irq.insert(irq.end(), unlock.begin(), unlock.end());
  EXPECT_EQ(WriteLog::writes, irq);
}

TEST_F(FakeVendor, ResetOfACardNotStartedWritesNothing) {
  std::uint8_t res[2];
  EXPECT_EQ(DprResetCard(res, 1), kErrNotStarted);
  EXPECT_TRUE(WriteLog::writes.empty());
}

TEST_F(FakeVendor, ResetCounterStepsBy0x1111AndWrapsIn16Bits) {
  testkit::TestClock clock;  // the reset's pauses pass at once
  for (int i = 0; i < 16; ++i) {
    // A reset clears the started flag, so every round sets it again; otherwise the second reset
    // would be refused with kErrNotStarted.
    DprSetCardStarted(1, true);
    // Filled with 9 so that a sum of 0 proves both bytes were written.
    std::uint8_t res[2] = {9, 9};
    ASSERT_EQ(DprResetCard(res, 1), 0);
    EXPECT_EQ(res[0] + res[1], 0);
    EXPECT_FALSE(DprCardStarted(1));
  }
  ASSERT_EQ(WriteLog::ready_words.size(), 16u);
  EXPECT_EQ(WriteLog::ready_words[0], 0x1111);
  // 15 steps of 0x1111 give 0xFFFF; the sixteenth gives 0x11110, which keeps only its low 16 bits,
  // 0x1110.
  EXPECT_EQ(WriteLog::ready_words[14], 0xFFFF);
  EXPECT_EQ(WriteLog::ready_words[15], 0x1110);
  // Pulse while the reset indicator reads 0 (the fake's memory is all zeros).
  EXPECT_NE(std::find(WriteLog::writes.begin(), WriteLog::writes.end(), std::make_pair(kOffResetByte, std::uint8_t{5})),
            WriteLog::writes.end());
  // Each reset pauses at least 1600 ms on the test clock.
  EXPECT_GE(clock.slept_ms(), 16u * 1600u);
}

TEST_F(SimCard, VersionComesFromTheNamedBytes) {
  std::uint8_t major = 0, minor = 0;
  EXPECT_EQ(DprGetVersion(&major, &minor, kCard), 0);
  EXPECT_EQ(major, 8);
  EXPECT_EQ(minor, 7);
  {
    pbcard::ShmLock lock(firmware->shm());
    firmware->shm()->side.fail_gets = 3;
  }
  EXPECT_NE(DprGetVersion(&major, &minor, kCard), 0);
  // The outputs are zeroed on failure, so the 8 and 7 of the earlier call do not linger as a stale
  // version.
  EXPECT_EQ(major, 0);
  EXPECT_EQ(minor, 0);
}

TEST_F(SimCard, TaskCountCheck) {
  {
    pbcard::ShmLock lock(firmware->shm());
    firmware->shm()->mem[kOffCardTaskCount] = 20;
  }
  EXPECT_EQ(TasCheck(20, kCard), 0);
  EXPECT_EQ(TasCheck(19, kCard), kErrNotStarted);
}

TEST_F(SimCard, LargeRequestGoesInTwoPartsWithOneInterrupt) {
  ASSERT_EQ(DprResetHandshake(kCard), 0);
  ASSERT_TRUE(firmware->wait_trace("handshake", 5000));
  EXPECT_TRUE(DprCardStarted(kCard));
  std::vector<std::uint8_t> data(7057);
  std::iota(data.begin(), data.end(), 0);
  DprDataDesc d;
  d.used_size = d.max_size = 7057;
  d.data = data.data();
  DprHeader h{1, 0, 9100, 1};
  firmware->withhold(9100, 1);  // nobody reads answers here
  firmware->withhold(9100, 2);
  // Both counters are read before the request, since the handshake may already have moved them;
  // only the differences count.
  std::uint16_t parts_before = word(kCbRequestParts);
  std::uint32_t irq_before = firmware->interrupts();
  ASSERT_EQ(DprPutDpram(h, 10000, d, kCard), 0);
  EXPECT_EQ(firmware->interrupts() - irq_before, 1u);
  ASSERT_TRUE(firmware->wait_trace("req 9100/1 len 7057", 5000));
  // The cast keeps the difference right even if the 16-bit part counter wraps between the two
  // readings.
  EXPECT_EQ(static_cast<std::uint16_t>(word(kCbRequestParts) - parts_before), 2);
  EXPECT_EQ(firmware->requests().back().data, data);

  // A request without data is one part of length 0.
  d.used_size = 0;
  h.code = 2;
  ASSERT_EQ(DprPutDpram(h, 10000, d, kCard), 0);
  EXPECT_TRUE(firmware->wait_trace("req 9100/2 len 0", 5000));
}

TEST_F(SimCard, AnswerOverrunningItsTotalIsDroppedAndTheNextIsRead) {
  ASSERT_EQ(DprResetHandshake(kCard), 0);
  ASSERT_TRUE(firmware->wait_trace("handshake", 5000));
  pbcard::SimAnswer bad;
  bad.header = {3, 0, 4600, 64};
  bad.data.assign(100, 0xAB);
  // The answer announces 50 bytes in total but carries 100.
  bad.total = 50;
  pbcard::SimAnswer good;
  good.header = {4, 0, 4600, 64};
  good.data = {1, 2, 3, 4};
  firmware->inject(bad);
  firmware->inject(good);
  DprHeader h;
  DprDataDesc d;
  PbError r = 1;
  // One call need not deliver the good answer, as the bad one has to be dropped first, so the read
  // is repeated until it succeeds, at most 200 times.
  for (int i = 0; i < 200 && r; ++i) r = DprGetDpram(&h, 3, &d, kCard);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(h.handle, 4);
  ASSERT_EQ(d.used_size, 4);
  EXPECT_EQ(std::vector<std::uint8_t>(d.data, d.data + 4), good.data);
  // The answer's buffer belongs to the caller, who must free it.
  DprBufFree(d);
}

TEST_F(SimCard, BusyAreaUsesUpTheWaitCount) {
  ASSERT_EQ(DprResetHandshake(kCard), 0);
  ASSERT_TRUE(firmware->wait_trace("handshake", 5000));
  // This card state keeps the request area busy. A put then fails once its wait count is used up,
  // even with a count of 0, while the plain test reports the busy area with a code of its own.
  set_word(kCbCardState, 3);
  DprDataDesc d;
  DprHeader h{1, 0, 9100, 1};
  EXPECT_EQ(DprPutDpram(h, 0, d, kCard), kErrWaitUsedUp);
  EXPECT_EQ(DprPutDpram(h, 5, d, kCard), kErrWaitUsedUp);
  EXPECT_EQ(DprTestPutDpram(kCard), kErrAreaBusy);
}

TEST_F(SimCard, ConcurrentCallsKeepTheLockBalanced) {
  ASSERT_EQ(DprResetHandshake(kCard), 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        DprLifeCount(kCard);
        DprSetHostFlag(static_cast<std::uint16_t>(i & 1), kCard);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(DprLockCount(kCard), 0);
  pbcard::ShmLock lock(firmware->shm());
  EXPECT_EQ(firmware->shm()->mem[kOffLockByte], 0);
  // Three threads count 200 times each, and the one-byte counter holds 600 mod 256 = 88. An update
  // made outside the lock could overwrite another thread's and leave less.
  EXPECT_EQ(firmware->shm()->mem[kOffLifeCounter], static_cast<std::uint8_t>(600));  // no lost update
}

}  // namespace
}  // namespace profibus
