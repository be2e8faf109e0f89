// Named mutexes: existence, ownership per thread, re-entrance, closing, any name,
// and a holder process that is killed.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "platform/named_mutex.h"
#include "platform/test_root.h"
#include "test_process.h"

namespace platform {
namespace {

DWORD wait_in_other_thread(NamedMutex& m, DWORD ms, bool release_after = true) {
  return std::async(std::launch::async, [&] {
           DWORD r = m.wait(ms);
           if (release_after && (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0)) m.release();
           return r;
         }).get();
}

TEST(NamedMutex, OwnershipIsPerThreadAndReentrant) {
  TestRoot root;
  NamedMutex first;
  bool existed = true;
  ASSERT_TRUE(first.create("OrvantaSetwright PRN1", true, &existed));
  EXPECT_FALSE(existed);
  EXPECT_EQ(last_error(), ERROR_SUCCESS);

  NamedMutex second;
  ASSERT_TRUE(second.create("OrvantaSetwright PRN1", true, &existed));
  EXPECT_TRUE(existed);
  EXPECT_EQ(last_error(), ERROR_ALREADY_EXISTS);

  EXPECT_EQ(wait_in_other_thread(second, 50), WAIT_TIMEOUT);
  EXPECT_EQ(second.wait(0), WAIT_OBJECT_0);  // the owner, through another handle
  EXPECT_TRUE(first.release());
  EXPECT_EQ(wait_in_other_thread(second, 50), WAIT_TIMEOUT);  // still held once
  EXPECT_TRUE(second.release());
  EXPECT_FALSE(second.release());
  EXPECT_EQ(last_error(), ERROR_NOT_OWNER);
  EXPECT_EQ(wait_in_other_thread(second, 5000), WAIT_OBJECT_0);

  // Names are case-sensitive.
  NamedMutex other_case;
  ASSERT_TRUE(other_case.create("orvantasetwright prn1", false, &existed));
  EXPECT_FALSE(existed);
}

TEST(NamedMutex, ClosingTheOwningHandleReleasesIt) {
  TestRoot root;
  NamedMutex waiter;
  ASSERT_TRUE(waiter.create("ORVANTA_LUMOEnumPrinters", false));
  {
    NamedMutex owner;
    ASSERT_TRUE(owner.open("ORVANTA_LUMOEnumPrinters"));
    ASSERT_EQ(owner.wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(wait_in_other_thread(waiter, 20), WAIT_TIMEOUT);
  }
  EXPECT_EQ(wait_in_other_thread(waiter, 5000), WAIT_OBJECT_0);

  waiter.close();
  NamedMutex gone;
  EXPECT_FALSE(gone.open("ORVANTA_LUMOEnumPrinters"));  // no handle left anywhere
  EXPECT_EQ(last_error(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(gone.wait(0), WAIT_FAILED);
  EXPECT_FALSE(gone.create("", false));
  EXPECT_EQ(last_error(), ERROR_INVALID_NAME);
}

TEST(NamedMutex, AnyNameIsSafeAndDistinct) {
  TestRoot root;
  const char* names[] = {"../../evil", "a/b", "a%2Fb", "..", "x\\y", "Port \xE4 1"};
  std::vector<std::unique_ptr<NamedMutex>> held;
  for (const char* n : names) {
    held.push_back(std::make_unique<NamedMutex>());
    bool existed = true;
    ASSERT_TRUE(held.back()->create(n, true, &existed)) << n;
    EXPECT_FALSE(existed) << n;  // no two names share a mutex
  }
  // Nothing was made outside the mutex folder.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root.path())) {
    std::string p = e.path().string();
    if (e.is_regular_file()) {
      EXPECT_EQ(p.find(root.path() + "/.platform/"), 0u) << p;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(root.path() + "/../evil.own"));
  // The UTF-16 form of a name is the same mutex.
  NamedMutex wide;
  bool existed = false;
  ASSERT_TRUE(wide.create(u"Port \u00E4 1", false, &existed));
  EXPECT_TRUE(existed);
}

TEST(NamedMutex, AKilledHolderFreesItForTheNextProcess) {
  TestRoot root;
  const std::string helper = testing::test_bin_dir() + "/platform_files_helper";
  testing::Child holder(helper, {"hold", "OrvantaSetwright COM3"});
  ASSERT_TRUE(holder.started());
  ASSERT_EQ(holder.read_line(), "owned");

  NamedMutex m;
  bool existed = false;
  ASSERT_TRUE(m.create("OrvantaSetwright COM3", true, &existed));
  EXPECT_TRUE(existed);  // another process holds it: not owned by us
  EXPECT_EQ(m.wait(100), WAIT_TIMEOUT);

  holder.kill_hard();
  ASSERT_NE(holder.wait_exit(), -1);
  EXPECT_EQ(m.wait(10000), WAIT_ABANDONED_0);
  ASSERT_TRUE(m.release());

  testing::Child next(helper, {"try", "OrvantaSetwright COM3", "10000"});
  EXPECT_EQ(next.read_line(), std::to_string(WAIT_OBJECT_0));  // released cleanly: not abandoned
  EXPECT_EQ(next.wait_exit(), 0);

  // A holder killed while nobody else had a handle: the mutex is gone, and the
  // next one of that name is new and free.
  testing::Child lone(helper, {"hold", "OrvantaSetwright COM4"});
  ASSERT_EQ(lone.read_line(), "owned");
  lone.kill_hard();
  ASSERT_NE(lone.wait_exit(), -1);
  NamedMutex fresh;
  ASSERT_TRUE(fresh.create("OrvantaSetwright COM4", false, &existed));
  EXPECT_FALSE(existed);
  EXPECT_EQ(fresh.wait(5000), WAIT_OBJECT_0);
}

}  // namespace
}  // namespace platform
