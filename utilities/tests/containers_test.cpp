/*
 * Exercises two lists and an index-to-pointer map with both storage types, 1 and 2, and pins down
 * their return codes, how they treat positions out of range and what happens to the caller's
 * out-arguments. The list tests receive the storage type as a test parameter, while the map test
 * loops over both types itself. Two helpers read a whole list through Size() and Get() into a
 * vector, so one comparison checks content, order and count. Many checks build on the state left
 * by the lines before them, so an edit added in the middle of a test shifts the later positions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelv/containers/kelvindexpointermap.h"
#include "kelv/containers/kelvpointerlist.h"
#include "kelv/containers/kelvstringlist.h"

using namespace nsKelvUtilities;

namespace {

// Not const, because the containers take void*. The tests mostly compare addresses; the differing
// values matter only where a sized copy is read back.
int a = 1, b = 2, c = 3, p = 4;

std::vector<void*> Entries(CKelvPointerList& list) {
  std::vector<void*> out;
  for (int i = 0; i < list.Size(); ++i) out.push_back(list.Get(i));
  return out;
}

std::vector<std::u16string> Strings(CKelvStringList& list) {
  std::vector<std::u16string> out;
  for (int i = 0; i < list.Size(); ++i) out.push_back(list.Get(i));
  return out;
}

using Strs = std::vector<std::u16string>;

}  // namespace

// Both storages must give the same results.
class PointerListTest : public testing::TestWithParam<int> {};

TEST_P(PointerListTest, PositionsAndCodes) {
  CKelvPointerList list(GetParam());
  ASSERT_EQ(list.Push_back(&a), 0);
  list.Push_back(&b);
  list.Push_back(&c);
  EXPECT_EQ(list.Push_back(nullptr), KELV_INVALID_ARGUMENT);

  // Presetting out tells a write from no write. With three entries, position 4 lies beyond the
  // size and nulls out, while position 3 equals the size, reports "not found" and leaves out
  // alone.
  void* out = &p;
  EXPECT_EQ(list.Get(4, out), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(out, nullptr);
  out = &p;
  EXPECT_EQ(list.Get(3, out), KELV_NOT_FOUND);
  EXPECT_EQ(out, &p);
  EXPECT_EQ(list.Get(-1, out), KELV_NOT_FOUND);
  EXPECT_EQ(list.Get(2, out), 0);
  EXPECT_EQ(out, &c);

  // Insert accepts positions out of range: 3 equals the size and appends, giving [a,b,c,p], and -5
  // goes to the front, giving [p,a,b,c,p].
  list.Insert(3, &p);
  list.Insert(-5, &p);
  EXPECT_EQ(Entries(list), (std::vector<void*>{&p, &a, &b, &c, &p}));
  EXPECT_EQ(list.Find(&p), 0);  // the first of two
  EXPECT_EQ(list.Find(&list), KELV_NOT_FOUND);
  EXPECT_EQ(list.Find(nullptr), KELV_INVALID_ARGUMENT);

  // Remove takes the position by reference and steps it back by one on success, so a loop that
  // increments afterwards lands on the element that moved up. A refused position stays as it was.
  int i = 0;
  ASSERT_EQ(list.Remove(i), 0);
  EXPECT_EQ(i, -1);
  i = 1;
  ASSERT_EQ(list.Remove(i), 0);  // [a,b,c,p] -> [a,c,p]
  EXPECT_EQ(i, 0);
  i = 3;
  EXPECT_EQ(list.Remove(i), KELV_NOT_FOUND);
  i = 4;
  EXPECT_EQ(list.Remove(i), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(i, 4);
  EXPECT_EQ(list.Replace(1, &b), 0);
  // The size itself is an invalid position for Replace, whereas Get and Remove answer "not found"
  // for it.
  EXPECT_EQ(list.Replace(3, &b), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(Entries(list), (std::vector<void*>{&a, &b, &p}));
  EXPECT_EQ(list.GetHead(), &a);
  EXPECT_EQ(list.GetTail(), &p);

  // Sorting goes by address, and the order of the globals in memory is not known here, so only
  // sortedness is checked. std::less gives a total order even for pointers to unrelated objects.
  list.Sort();
  auto sorted = Entries(list);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), std::less<void*>()));
  list.Clear();
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.GetHead(), nullptr);
}

TEST_P(PointerListTest, CopyAssignAndAppend) {
  CKelvPointerList target(GetParam()), empty(GetParam()), source(1);
  target.Push_back(&a);
  // An empty source changes nothing, neither through Copy nor through operator=, so &a survives
  // both calls.
  target.Copy(empty);
  target = empty;
  EXPECT_EQ(Entries(target), (std::vector<void*>{&a}));

  source.Push_back(&b);
  source.Push_back(&c);
  target = source;  // clears first
  EXPECT_EQ(Entries(target), (std::vector<void*>{&b, &c}));
  target += source;
  EXPECT_EQ(Entries(target), (std::vector<void*>{&b, &c, &b, &c}));

  CKelvPointerList copies(GetParam());
  // With a size given, Copy duplicates that many bytes of each entry into a new buffer, so the
  // size must fit what the entries point to. The buffers belong to the caller and are released
  // below as unsigned char arrays.
  copies.Copy(source, sizeof(int));
  ASSERT_EQ(copies.Size(), 2);
  for (int k = 0; k < 2; ++k) {
    auto* bytes = static_cast<unsigned char*>(copies.Get(k));
    EXPECT_NE(static_cast<void*>(bytes), source.Get(k));
    EXPECT_EQ(*reinterpret_cast<int*>(bytes), *static_cast<int*>(source.Get(k)));
    delete[] bytes;
  }
}

INSTANTIATE_TEST_SUITE_P(Storage, PointerListTest, testing::Values(1, 2));

TEST(KelvIndexPointerMap, IndexAndPositionAccess) {
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    CKelvIndexPointerMap map(type);
    // The indexes go in unsorted, 7, 3, 5, so that the ascending order checked further down cannot
    // come from insertion order. A second insert at 5 is refused.
    EXPECT_EQ(map.Insert(7, &a), 0);
    EXPECT_EQ(map.Insert(3, &b), 0);
    EXPECT_EQ(map.Insert(5, &c), 0);
    EXPECT_EQ(map.Insert(5, &p), KELV_INDEX_EXISTS);
    EXPECT_EQ(map.Insert(6, nullptr), KELV_INVALID_ARGUMENT);

    void* out = &p;
    EXPECT_EQ(map.Find(5, out), KELV_INVALID_ARGUMENT);  // greater than Size(), though present
    EXPECT_EQ(out, nullptr);
    // With three entries, 2 and 3 are within the limit Find puts on the index, so here the answer
    // depends on whether the index is present.
    EXPECT_EQ(map.Find(2, out), KELV_NOT_FOUND);
    EXPECT_EQ(map.Find(3, out), 0);
    EXPECT_EQ(out, &b);

    std::int32_t index = 0;
    // As in the lists, position 3 equals the size and leaves out alone; position 4 nulls it and
    // sets index to INT32_MIN.
    out = &p;
    EXPECT_EQ(map.Get(3, index, out), KELV_NOT_FOUND);
    EXPECT_EQ(out, &p);
    EXPECT_EQ(map.Get(4, index, out), KELV_INVALID_ARGUMENT);
    EXPECT_EQ(index, INT32_MIN);
    EXPECT_EQ(out, nullptr);
    // Only storage 1 is held to ascending order by position. The loop further down therefore
    // searches for index 5 instead of assuming where it sits.
    if (type == 1) {
      map.Get(0, index, out);
      EXPECT_EQ(index, 3);
      map.Get(1, index, out);
      EXPECT_EQ(index, 5);
      EXPECT_EQ(out, &c);  // the first pointer stayed
      map.Get(2, index, out);
      EXPECT_EQ(index, 7);
      EXPECT_EQ(out, &a);
    }

    void* replacement = &p;
    EXPECT_EQ(map.Replace(5, replacement), 0);
    void* stored = nullptr;
    for (int at = 0; at < map.Size(); ++at) {
      map.Get(at, index, out);
      if (index == 5) stored = out;
    }
    EXPECT_EQ(stored, &p) << "the replacement is stored under its index";
    // The pointer is passed by reference because Replace nulls it when the index is absent.
    void* missing = &p;
    EXPECT_EQ(map.Replace(99, missing), KELV_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);

    CKelvIndexPointerMap copy(1), empty(1);
    copy.Copy(map);
    EXPECT_EQ(copy.Size(), 3);
    copy.Copy(empty);
    EXPECT_EQ(copy.Size(), 3);

    int i = 0;
    EXPECT_EQ(map.Remove(i), 0);
    EXPECT_EQ(i, -1);
    // One of three entries is gone, so 2 now equals the size and 3 lies beyond it.
    i = 2;
    EXPECT_EQ(map.Remove(i), KELV_NOT_FOUND);
    i = 3;
    EXPECT_EQ(map.Remove(i), KELV_INVALID_ARGUMENT);
    map.Clear();
    EXPECT_TRUE(map.Empty());
    // The copy has entries of its own: removing from and clearing the source leaves its three in
    // place.
    EXPECT_EQ(copy.Size(), 3);
  }
}

class StringListTest : public testing::TestWithParam<int> {};

TEST_P(StringListTest, EditAndSearch) {
  CKelvStringList list(GetParam());
  EXPECT_EQ(list.GetHead(), u"");
  list.Push_back(u"a");
  list.Push_back(u"b");
  list.Push_back(u"c");
  EXPECT_EQ(list.Push_back(nullptr), KELV_INVALID_ARGUMENT);

  EXPECT_EQ(list.Replace(1, u"B"), 0);
  EXPECT_EQ(list.Replace(3, u"x"), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(Strings(list), (Strs{u"a", u"B", u"c"}));
  EXPECT_EQ(list.Find(u"b"), KELV_NOT_FOUND);  // letter case counts
  EXPECT_EQ(list.Find(u"B"), 1);
  EXPECT_EQ(list.Find(nullptr), KELV_INVALID_ARGUMENT);

  std::u16string out = u"keep";
  EXPECT_EQ(list.Get(3, out), KELV_NOT_FOUND);
  EXPECT_EQ(out, u"keep");
  EXPECT_EQ(list.Get(4, out), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(out, u"");

  int pos = 1;
  EXPECT_EQ(list.Remove(pos), 0);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(Strings(list), (Strs{u"a", u"c"}));
  pos = 4;
  EXPECT_EQ(list.Remove(pos), KELV_INVALID_ARGUMENT);
  pos = 2;
  EXPECT_EQ(list.Remove(pos), KELV_NOT_FOUND);
  // The cast selects the overload that removes by text. Null has its own code there, unlike in
  // Push_back and Find, which answer KELV_INVALID_ARGUMENT.
  EXPECT_EQ(list.Remove(static_cast<const TCHAR*>(nullptr)), KELV_NULL_ARGUMENT);
  EXPECT_EQ(list.Remove(u"zz"), KELV_NOT_FOUND);

  // The list is [a,c] at this point. -1 puts "front" first, which makes the size 3, so position 3
  // appends, and 7 is treated as the end too.
  list.Insert(-1, u"front");
  list.Insert(3, u"x");  // at the size: back
  list.Insert(7, u"z");
  EXPECT_EQ(Strings(list), (Strs{u"front", u"a", u"c", u"x", u"z"}));
  EXPECT_EQ(list.Remove(u"a"), 0);
  list.Sort();
  EXPECT_EQ(Strings(list), (Strs{u"c", u"front", u"x", u"z"}));
  EXPECT_EQ(list.GetTail(), u"z");

  TCHAR* data = nullptr;
  // GetData allocates the text with new[] and the caller frees it. The pointer must be null on
  // entry, hence the reset after delete[] below.
  ASSERT_EQ(list.GetData(1, &data), 0);
  EXPECT_EQ(std::u16string(data), u"front");
  EXPECT_EQ(list.GetData(1, &data), KELV_INVALID_ARGUMENT);  // out already set
  delete[] data;
  data = nullptr;
  EXPECT_EQ(list.GetData(9, &data), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(list.GetData(4, &data), KELV_NOT_FOUND);
  EXPECT_EQ(data, nullptr);
}

TEST_P(StringListTest, CopyAndOperators) {
  CKelvStringList list(GetParam()), other(1);
  other.Push_back(u"a");
  other.Push_back(u"");
  other.Push_back(u"b");
  list.Push_back(u"old");
  // The flag decides whether empty strings are taken over. Copy clears the target first, so "old"
  // disappears, but an empty source leaves the target untouched, as the vector case below shows.
  list.Copy(other, false);
  EXPECT_EQ(Strings(list), (Strs{u"a", u"b"}));
  list.Copy(other, true);
  EXPECT_EQ(Strings(list), (Strs{u"a", u"", u"b"}));
  list.Copy(std::vector<std::u16string>{}, true);
  EXPECT_EQ(list.Size(), 3);
  list.Copy(std::deque<std::u16string>{u"q", u""}, false);
  EXPECT_EQ(Strings(list), (Strs{u"q"}));

  // operator= appends without clearing first.
  CKelvStringList one(GetParam()), c(1);
  one.Push_back(u"a");
  c.Push_back(u"c");
  one = c;
  EXPECT_EQ(Strings(one), (Strs{u"a", u"c"}));
  one += c;
  EXPECT_EQ(Strings(one), (Strs{u"a", u"c", u"c"}));
}

INSTANTIATE_TEST_SUITE_P(Storage, StringListTest, testing::Values(1, 2));

TEST(KelvStringList, SetTypeSwitchesTheStorageSeen) {
  CKelvStringList list(1);
  list.Push_back(u"a");
  list.Push_back(u"b");
  // Each type has its own storage and switching moves nothing: the list looks empty under type 2,
  // and "a" and "b" reappear under type 1 without "q".
  list.SetType(2);
  EXPECT_EQ(list.Size(), 0);
  list.Push_back(u"q");
  list.SetType(1);
  EXPECT_EQ(Strings(list), (Strs{u"a", u"b"}));
}
