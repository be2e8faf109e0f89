// Byte strings: counts, embedded NULs, the trailing zeros and the owner.
#include "platform/bstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace platform {
namespace {

TEST(Bstr, HoldsBytesWithEmbeddedNulsAndCount) {
  const char bytes[] = {'C', '4', '\0', 1, 0, 2, 3};
  BSTR s = bstr_alloc_bytes(bytes, sizeof bytes);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(bstr_byte_len(s), sizeof bytes);
  EXPECT_EQ(std::memcmp(s, bytes, sizeof bytes), 0);
  EXPECT_EQ(s[sizeof bytes], 0);  // zero after the data
  // The count sits in the four bytes before the data, little-endian as on the target.
  std::uint32_t prefix;
  std::memcpy(&prefix, s - 4, 4);
  EXPECT_EQ(prefix, sizeof bytes);
  bstr_free(s);
}

TEST(Bstr, NullDataGivesZeroedBytesAndNullHandleIsEmpty) {
  BSTR s = bstr_alloc_bytes(nullptr, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(bstr_byte_len(s), 5u);
  EXPECT_EQ(std::string(s, 5), std::string(5, '\0'));
  bstr_free(s);

  BSTR empty = bstr_alloc_bytes("", 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(bstr_byte_len(empty), 0u);
  EXPECT_EQ(empty[0], 0);
  bstr_free(empty);

  EXPECT_EQ(bstr_byte_len(nullptr), 0u);
  bstr_free(nullptr);
}

TEST(Bstr, CountTooLargeIsRefused) { EXPECT_EQ(bstr_alloc_bytes(nullptr, 0xFFFFFFFFu), nullptr); }

TEST(Bstr, OwnerFreesAndHandsOver) {
  UniqueBstr a(bstr_alloc_bytes("abc", 3));
  EXPECT_EQ(a.byte_len(), 3u);
  UniqueBstr b(std::move(a));
  EXPECT_FALSE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(std::string(b.get(), 3), "abc");

  BSTR* slot = b.put();  // frees "abc"
  EXPECT_EQ(*slot, nullptr);
  *slot = bstr_alloc_bytes("xy", 2);
  EXPECT_EQ(b.byte_len(), 2u);

  BSTR raw = b.release();
  EXPECT_FALSE(b);
  bstr_free(raw);
}

}  // namespace
}  // namespace platform
