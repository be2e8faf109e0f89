// The telegram pool and the name registry: start and stop counting, creating
// and freeing, the report of telegrams still held at the stop, and names added
// from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tel_test_support.h"

namespace {

// Drives the process-wide pool, log and name registry, which TavoTelMgrInit brings up and
// TavoTelMgrExit takes down together. Plain TEST cases that use these globals run the start and
// stop themselves under a TestRoot, while the TEST_F cases find a pool already running. Because
// the state is global, every start here is paired with a stop; one left over would break the null
// checks at the head of another test. Pool checks compare GetCount with a value taken beforehand,
// so telegrams that already exist do not matter.
TEST(TelPool, StartsAndStopsByCount) {
  platform::TestRoot root;
  EXPECT_EQ(TavoTelMgrGet(), nullptr);
  TavoTelMgrInit();
  TavoTelMgrInit();
  CTavoTelMgr* pool = TavoTelMgrGet();
  ASSERT_NE(pool, nullptr);
  EXPECT_NE(TavoLogGet(), nullptr);
  EXPECT_NE(TavoNameMgrGet(), nullptr);
  EXPECT_EQ(pool->GetEscapeMode(), 1);

  // Two starts need two stops: the first only lowers the count from 2 to 1, so the same pool
  // stays, and the second takes down all three objects.
  TavoTelMgrExit();
  EXPECT_EQ(TavoTelMgrGet(), pool);
  TavoTelMgrExit();
  EXPECT_EQ(TavoTelMgrGet(), nullptr);
  EXPECT_EQ(TavoLogGet(), nullptr);
  EXPECT_EQ(TavoNameMgrGet(), nullptr);
  TavoTelMgrExit();  // nothing left to stop
  EXPECT_EQ(TavoTelMgrGet(), nullptr);

  TavoTelMgrInit();  // starts all three anew
  EXPECT_NE(TavoTelMgrGet(), nullptr);
  EXPECT_NE(TavoLogGet(), nullptr);
  EXPECT_NE(TavoNameMgrGet(), nullptr);
  TavoTelMgrExit();
  EXPECT_EQ(TavoTelMgrGet(), nullptr);

  // Without a pool there are no telegrams.
  EXPECT_EQ(TavoCreateTel(1, 4), nullptr);
}

using TelPoolTest = TelTest;

TEST_F(TelPoolTest, CreateRegistersAndFreeUnregisters) {
  CTavoTelMgr* pool = TavoTelMgrGet();
  const size_t before = pool->GetCount();
  const char* client = TavoNameMgrGet()->AddName("spoolgate");
  const char* device = TavoNameMgrGet()->AddName("PRN1");
  CTavoTel* tel = CreateTel(client, device, 0x8001, 0);
  ASSERT_NE(tel, nullptr);
  EXPECT_TRUE(pool->IsRegistered(tel));
  EXPECT_EQ(pool->GetCount(), before + 1);
  // The buffer size includes the 4 header bytes, so 0 data bytes give 4. Both cursors start just
  // behind the header.
  EXPECT_EQ(tel->BufferSize(), 4);
  EXPECT_EQ(tel->ReadOffset(), 4u);
  EXPECT_EQ(tel->WriteOffset(), 4u);
  EXPECT_EQ(tel->DataLength(), 0);
  EXPECT_EQ(tel->Depth(), 0);
  EXPECT_EQ(tel->eventCode, 0);
  EXPECT_EQ(tel->addressWord, 0x8001);
  // These compare pointers, not text: the telegram keeps the registry's own pointers.
  EXPECT_EQ(tel->clientName, client);
  EXPECT_EQ(tel->deviceName, device);
  EXPECT_EQ(tel->queueName, nullptr);
  FreeTel(tel);
  EXPECT_EQ(pool->GetCount(), before);

  // Freeing a telegram the pool never made deletes it and removes nothing.
  TavoFreeTel(new CTavoTel);
  FreeTel(nullptr);
  EXPECT_EQ(pool->GetCount(), before);
}

TEST_F(TelPoolTest, SizesThatWouldWrapAreRefused) {
  TelPtr largest(TavoCreateTel(1, TAVO_TEL_MAX_DATA_SIZE));
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->BufferSize(), 0xFFFF);
  // With the 4 header bytes added, 65532 becomes 65536 and would wrap to 0 in a WORD, and 65535
  // would wrap to 3. The largest accepted size ends exactly at 0xFFFF.
  for (WORD size : {WORD(65532), WORD(65535)}) {
    EXPECT_EQ(TavoCreateTel(1, size), nullptr) << size;
  }
  EXPECT_TRUE(HasEntry(TAVO_LOG_ERROR, "CTavoTel::AllocBuffer(): data size 65532 does not fit in a telegram"));

  // A refused allocation leaves the telegram without a buffer but usable, so a later request for
  // 10 bytes succeeds with 10 + 4 = 14.
  CTavoTel bare;
  EXPECT_EQ(bare.AllocBuffer(65535), TAVO_ERR_ALLOC);
  EXPECT_EQ(bare.Buffer(), nullptr);
  EXPECT_EQ(bare.AllocBuffer(10), 0);
  EXPECT_EQ(bare.BufferSize(), 14);
  bare.FreeBuffer();
  EXPECT_EQ(bare.BufferSize(), 0);
  EXPECT_EQ(bare.DataLength(), 0);
}

TEST_F(TelPoolTest, CreateAndFreeFromSeveralThreads) {
  CTavoTelMgr* pool = TavoTelMgrGet();
  const size_t before = pool->GetCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::vector<CTavoTel*> held;
      for (int i = 0; i < 300; ++i) {
        held.push_back(TavoCreateTel(WORD(t), WORD(i % 50)));
        // Frees the oldest telegram in every third round, so creating and freeing overlap between
        // threads. Of 300 telegrams, 100 go here and 200 after the loop.
        if (i % 3 == 0) {
          FreeTel(held.front());
          held.erase(held.begin());
        }
      }
      for (CTavoTel* tel : held) FreeTel(tel);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(pool->GetCount(), before);
}

TEST(TelPool, ReportsTelegramsStillHeldAtTheStop) {
  platform::TestRoot root;
  platform::create_directories("C:\\logs");
  TavoTelMgrInit();
  TavoLogOpen("PoolExit", TAVO_LOG_NORMAL, true, false, "C:\\logs\\");
  CTavoTel* a = CreateTel(nullptr, TavoNameMgrGet()->AddName("PRN1"), 1, 8);
  CTavoTel* b = TavoCreateTel(1, 4);
  // Code and value fill the 4 bytes behind the header, giving a data length of 8 and the hex text
  // D077000041010001. The other telegram gets no content, so its entry ends in empty text.
  a->PutWCom(0x4101, 1);
  a->PrepareToSend(0, 0);
  b->queueName = TavoNameMgrGet()->AddName("Q");
  TavoTelMgrExit();
  EXPECT_EQ(TavoTelMgrGet(), nullptr);

  // Left as they were: still usable, so they can be freed here.
  EXPECT_EQ(a->DataLength(), 8);
  std::string text;
  platform::read_whole_file("C:\\logs\\PoolExit.log", &text);
  const size_t report = text.find("  ERROR; CTavoTelMgr::~CTavoTelMgr(): Remaining telegrams:;");
  const size_t entryA = text.find(" NORMAL; Device PRN1, Queue unknown: D077000041010001;");
  const size_t entryB = text.find(" NORMAL; Device unknown, Queue Q: ;");
  ASSERT_NE(report, std::string::npos) << text;
  ASSERT_NE(entryA, std::string::npos) << text;
  ASSERT_NE(entryB, std::string::npos) << text;
  // Heap addresses decide which entry comes first, so the heading is only required to precede the
  // earlier one.
  EXPECT_LT(report, std::min(entryA, entryB));
  EXPECT_EQ(entryA < entryB, a < b);  // in address order

  // The pool is gone, so the buffer and then the object are released by hand.
  for (CTavoTel* tel : {a, b}) {
    tel->FreeBuffer();
    delete tel;
  }
}

TEST(TelNames, OneStableCopyPerNameFromAnyThread) {
  CTavoNameMgr names;
  const char* x1 = names.AddName("x");
  // The temporary string dies with this statement, so the pointer must refer to the registry's own
  // copy.
  const char* x2 = names.AddName(std::string("x"));
  EXPECT_EQ(x1, x2);
  EXPECT_NE(names.AddName("X"), x1);  // names are kept as given
  EXPECT_STREQ(x1, "x");
  EXPECT_STREQ(x2, "x");
  EXPECT_EQ(names.AddName(nullptr), nullptr);

  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::vector<const char*>> handed(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Every thread adds every name: each is stored once, whoever comes first.
      for (int i = 0; i < kThreads * kEach; ++i) {
        const char* p = names.AddName("dev" + std::to_string(i));
        // Each thread keeps only its own slice, for example dev500 to dev999 for thread 1. It
        // writes only to its own vector, so no lock is needed.
        if (i / kEach == t) handed[t].push_back(p);
      }
    });
  }
  for (auto& th : threads) th.join();
  // The 2 are "x" and "X"; the null name added nothing.
  EXPECT_EQ(names.GetCount(), size_t(2 + kThreads * kEach));
  EXPECT_EQ(names.AddName("dev7"), handed[0][7]);
  std::set<const char*> distinct;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      EXPECT_EQ(std::string(handed[t][i]), "dev" + std::to_string(t * kEach + i));
      distinct.insert(handed[t][i]);
    }
  }
  // 2000 different pointers show that no two names share storage.
  EXPECT_EQ(distinct.size(), size_t(kThreads * kEach));
  EXPECT_STREQ(x1, "x");  // earlier names did not move
}

TEST(TelNames, CreatedOnceAndKeptUntilTheStop) {
  platform::TestRoot root;
  EXPECT_EQ(TavoNameMgrGet(), nullptr);
  CTavoNameMgr* names = TavoNameMgrCreate();
  EXPECT_EQ(TavoNameMgrCreate(), names);
  TavoTelMgrInit();
  EXPECT_EQ(TavoNameMgrGet(), names);  // the start keeps the existing registry
  TavoTelMgrExit();
  EXPECT_EQ(TavoNameMgrGet(), nullptr);
}

}  // namespace
