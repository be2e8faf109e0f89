// Keyed maps: insert-only SetAt, owner checks, ordered iteration, and the
// iteration position after a change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavo_maps.h"

namespace {

// Drives the keyed maps with the addresses of these three integers, so the checks compare pointers
// and do not read the numbers. A walk starts with GetStartPosition and goes on with GetNextAssoc,
// which hands out one pair and sets the flag to whether another follows. The position belongs to
// the map, so a walk needs the map unchanged between the calls.
int A = 1, B = 2, C = 3;

TEST(TavoMaps, SetAtKeepsTheFirstValue) {
  CDeviceMap m;
  m.SetAt(7, &A);
  m.SetAt(7, &B);
  void* v = nullptr;
  ASSERT_TRUE(m.Lookup(7, v));
  EXPECT_EQ(v, &A);
  // Preset so that a failed lookup is seen to leave the output alone.
  void* untouched = &C;
  EXPECT_FALSE(m.Lookup(8, untouched));
  EXPECT_EQ(untouched, &C);
}

TEST(TavoMaps, IsValidHandle) {
  CTavoHandleMgr h;
  h.SetAt(7, &A);
  // A null owner asks just whether the key exists; a non-null pointer must equal the stored one.
  EXPECT_TRUE(h.IsValidHandle(7, nullptr));
  EXPECT_TRUE(h.IsValidHandle(7, &A));
  EXPECT_FALSE(h.IsValidHandle(7, &B));
  EXPECT_FALSE(h.IsValidHandle(8, nullptr));
  h.RemoveKey(7);
  EXPECT_FALSE(h.IsValidHandle(7, nullptr));
}

TEST(TavoMaps, TextKeysIterateByteOrderAndRemoveAnswers) {
  for (int lockFlag : {0, 1}) {
    CTavoMapStringToPtr m(lockFlag);
    m.SetAt("b", &B);
    m.SetAt("A", &A);
    m.SetAt("a", &C);
    m.Lock();
    std::vector<std::string> keys;
    ASSERT_TRUE(m.GetStartPosition());
    // GetNextAssoc clears it along with the last pair, so three keys give three rounds.
    bool more = true;
    while (more) {
      std::string key;
      void* value = nullptr;
      m.GetNextAssoc(more, key, value);
      keys.push_back(key);
    }
    m.Unlock();
    // Upper case sorts first: A is 0x41, a is 0x61, b is 0x62.
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "a", "b"}));
    EXPECT_FALSE(m.RemoveKey("zz"));
    EXPECT_EQ(m.GetCount(), 3u);
    EXPECT_TRUE(m.RemoveKey("a"));
    m.RemoveAll();
    EXPECT_EQ(m.GetCount(), 0u);
  }
}

TEST(TavoMaps, EmptyMapStartPositionLeavesThePosition) {
  CTavoHandleMgr h;
  h.SetAt(1, &A);
  h.SetAt(2, &B);
  ASSERT_TRUE(h.GetStartPosition());
  CTavoHandleMgr empty;
  EXPECT_FALSE(empty.GetStartPosition());
  // The non-empty map's walk is unaffected; handles come in numeric order.
  bool more = false;
  DWORD key = 0;
  void* value = nullptr;
  h.GetNextAssoc(more, key, value);
  EXPECT_EQ(key, 1u);
  EXPECT_TRUE(more);
  h.GetNextAssoc(more, key, value);
  EXPECT_EQ(key, 2u);
  EXPECT_EQ(value, &B);
  EXPECT_FALSE(more);
}

TEST(TavoMaps, InvalidPositionEndsTheWalk) {
  CDeviceMap m;
  bool more = true;
  DWORD key = 99;
  void* value = &C;
  m.GetNextAssoc(more, key, value);  // never set
  EXPECT_FALSE(more);
  EXPECT_EQ(key, 99u);

  m.SetAt(1, &A);
  m.SetAt(2, &B);
  ASSERT_TRUE(m.GetStartPosition());
  m.SetAt(3, &C);  // a change invalidates the position
  more = true;
  m.GetNextAssoc(more, key, value);
  EXPECT_FALSE(more);
  EXPECT_EQ(key, 99u);
}

}  // namespace
