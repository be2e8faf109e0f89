// Byte-counted strings: lengths, embedded NULs, null strings, ownership.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/bstr.h"

using namespace platform;

TEST(Bstr, KeepsByteLengthAndEmbeddedNuls) {
  const char bytes[] = {'C', '3', 'A', '0', '\0', 'x', '\0'};
  BSTR s = SysAllocStringByteLen(bytes, 7);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(7u, SysStringByteLen(s));
  EXPECT_EQ(3u, SysStringLen(s));
  EXPECT_EQ(0, std::memcmp(s, bytes, 7));
  EXPECT_EQ(0, reinterpret_cast<const char*>(s)[7]);  // terminated after the data
  SysFreeString(s);

  BSTR t = SysAllocString(u"abc");
  EXPECT_EQ(3u, SysStringLen(t));
  EXPECT_EQ(u'\0', t[3]);
  SysFreeString(t);
  BSTR zeros = SysAllocStringLen(nullptr, 2);
  EXPECT_EQ(u'\0', zeros[0]);
  SysFreeString(zeros);
}

TEST(Bstr, NullCountsAsEmpty) {
  EXPECT_EQ(nullptr, SysAllocString(nullptr));
  EXPECT_EQ(0u, SysStringLen(nullptr));
  EXPECT_EQ(0u, SysStringByteLen(nullptr));
  SysFreeString(nullptr);
  Bstr b;
  EXPECT_TRUE(b.text().empty());
}

TEST(Bstr, OwnerCopiesAndFrees) {
  Bstr a = Bstr::from_bytes(std::string_view("a\0b", 3));
  Bstr b = a;
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a.bytes(), b.bytes());
  BSTR raw = b.detach();
  EXPECT_EQ(nullptr, b.get());
  SysFreeString(raw);
  *a.put() = SysAllocString(u"new");
  EXPECT_EQ(u"new", a.text());
}

// Assignments as a template makes them where the string's type does not depend
// on the template's parameters. Each frees the string it replaces: a string left
// behind shows as a leak in the sanitizer build.
template <class Tag>
std::u16string AssignInTemplate(Bstr& text, const Bstr& other, Tag) {
  text = other;
  const Bstr& same = text;
  text = same;
  std::u16string seen(text.text());
  text = Bstr(u"moved");
  seen += u"/";
  seen += text.text();
  text = {};
  return seen;
}

TEST(Bstr, AssignmentsInATemplateFreeWhatTheyReplace) {
  Bstr text(u"first");
  const Bstr other(u"second");
  EXPECT_EQ(u"second/moved", AssignInTemplate(text, other, 0));
  EXPECT_EQ(nullptr, text.get());
  EXPECT_EQ(u"second", other.text());
}

TEST(Bstr, LengthsTooLargeToCountAreRefused) {
  EXPECT_EQ(nullptr, SysAllocStringByteLen(nullptr, 0xFFFFFFFFu));
  EXPECT_EQ(nullptr, SysAllocStringLen(nullptr, 0x7FFFFFFFu));
}
