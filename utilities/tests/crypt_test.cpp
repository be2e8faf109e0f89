/*
 * Checks the frame that carries an enciphered password and the cipher beneath it. CryptText joins
 * a four-digit length, the password and a ten-digit random number and enciphers the result;
 * DecryptText reverses this in the caller's text and returns password and number. To reach the
 * parsing errors, one test writes clear frames by hand and enciphers them with the cipher and the
 * default key. The last test drives the cipher alone and relies on one operation serving both
 * directions.
 */
#include <gtest/gtest.h>

#include <random>

#include "kelv/crypt/crypt.h"
#include "kelv_test_support.h"
#include "tavonet_support.h"

using namespace nsKelvUtilities;

namespace {
std::string Hex(const std::u16string& text) {
  std::string out;
  char buffer[8];
  for (char16_t c : text) {
    // "%02X" sets a minimum width, so units below 256 give exactly two digits and the 17 of a
    // frame give 34. The buffer also has room for the four digits of a larger unit.
    std::snprintf(buffer, sizeof buffer, "%02X", unsigned(c));
    out += buffer;
  }
  return out;
}
}  // namespace

TEST(Crypt, FramesEnciphersAndReadsBack) {
  kelvtest::CapturedLog log;
  CCrypt crypt;
  std::u16string crypted;
  std::int32_t random = 42;
  ASSERT_EQ(crypt.CryptText(u"abc", crypted, &random), 0);
  EXPECT_EQ(random, 42);
  // Four digits of length, three letters and ten digits of random number make 17.
  ASSERT_EQ(crypted.size(), 17u);
  // Frozen once from the cipher with the default key: a change of register, bit
  // or byte order shows here.
  EXPECT_EQ(Hex(crypted), "CFCFCFCC9E9D9CCFCFCFCFCFCFCFCFCBCD");
  for (char16_t c : crypted) EXPECT_TRUE(c != 0 && c < 256);

  std::u16string password = u"old";
  std::int32_t back = 0;
  std::u16string copy = crypted;
  ASSERT_EQ(crypt.DecryptText(copy, password, &back), 0);
  EXPECT_EQ(password, u"abc");
  EXPECT_EQ(back, 42);
  EXPECT_EQ(copy, u"0003abc0000000042");  // the caller's text holds the clear frame

  // Another key setting reads the item of its own key.
  CCrypt other(u"another key!");
  std::u16string otherText;
  random = 42;
  ASSERT_EQ(other.CryptText(u"abc", otherText, &random), 0);
  ASSERT_EQ(other.DecryptText(otherText, password, &back), 0);
  EXPECT_EQ(password, u"abc");
  // The clear password must not show up in the log.
  EXPECT_TRUE(log.text().find("abc") == std::string::npos);
}

TEST(Crypt, DrawnRandomNumber) {
  kelvtest::CapturedLog log;
  CCrypt crypt;
  std::u16string first, second;
  std::int32_t r1 = 0, r2 = 0;
  // Two draws in the same second give the same number; retry when a second boundary fell between them.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Zero asks for a drawn number, and any other value is used as given. Without this reset a
    // retry would reuse the numbers of the previous attempt.
    r1 = r2 = 0;
    ASSERT_EQ(crypt.CryptText(u"pw", first, &r1), 0);
    ASSERT_EQ(crypt.CryptText(u"pw", second, &r2), 0);
    if (r1 == r2) break;
  }
  EXPECT_EQ(r1, r2);
  EXPECT_GE(r1, 0);
  EXPECT_LE(r1, 32767);
  std::u16string password;
  std::int32_t back = 0;
  ASSERT_EQ(crypt.DecryptText(first, password, &back), 0);
  EXPECT_EQ(back, r1);
}

TEST(Crypt, RefusedInputAndMalformedFrames) {
  kelvtest::CapturedLog log;
  CCrypt crypt;
  CVezOrori cipher;
  std::u16string crypted, password;
  std::int32_t random = 7;
  EXPECT_EQ(crypt.CryptText(u"", crypted, &random), KELV_EMPTY_TEXT);
  // A length of 10000 needs five digits, one more than the frame's length field has.
  EXPECT_EQ(crypt.CryptText(std::u16string(10000, u'x'), crypted, &random), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(crypt.CryptText(u"x", crypted, nullptr), KELV_NULL_ARGUMENT);
  std::u16string empty;
  EXPECT_EQ(crypt.DecryptText(empty, password, &random), KELV_EMPTY_TEXT);

  // A null line marks a frame that must be read successfully. In "0001abc0000000001" the length 1
  // makes "a" the password, so the random field starts at "bc" and is not numeric. In
  // "-003abc0000000042" the length counts as 3.
  struct Case {
    std::u16string clear;
    std::int32_t result;
    const char* line;
  } cases[] = {
      {u"abcdxyz0000000001", KELV_INVALID_ARGUMENT,
       "Could not detect length of the cryped text, text should be numeric >abcd<"},
      {u"0003abc00000000x1", KELV_INVALID_ARGUMENT,
       "Could not detect random value of the cryped text, text should be numeric >**********<"},
      {u"0001abc0000000001", KELV_INVALID_ARGUMENT, "Could not detect random value"},  // field inside the password
      {u"0003", KELV_INVALID_ARGUMENT, "Could not detect random value"},
      {u"9000abc0000000001", KELV_EXCEPTION, "Exception"},  // random field beyond the end
      {u"-003abc0000000042", 0, nullptr},                   // a signed length field counts by its size
  };
  for (auto& c : cases) {
    std::u16string text = c.clear;
    cipher.TransformString(CCrypt::kDefaultKey, text);  // encipher the frame as it stands
    // A failed read must reset both outputs; starting from 5 makes the reset to 0 visible.
    random = 5;
    EXPECT_EQ(crypt.DecryptText(text, password, &random), c.result) << kelvtest::N(c.clear);
    if (c.line) {
      EXPECT_FALSE(log.lines_with(c.line).empty()) << c.line;
      EXPECT_EQ(password, u"");
      EXPECT_EQ(random, 0);
    }
  }
  // Holds because the successful frame is the last case; a failing case added after it would leave
  // the password empty.
  EXPECT_EQ(password, u"abc");
}

TEST(VezOrori, KeyScheduleAndByteRule) {
  kelvtest::CapturedLog log;
  CVezOrori cipher;
  // Holds each value from 1 to 255 once, so a single pass covers every nonzero byte.
  std::u16string all;
  for (char16_t c = 1; c < 256; ++c) all.push_back(c);

  // The first pairs show that a key works as twelve characters: "abc" is repeated to fill them,
  // fourteen letters are cut to twelve, and a change in the twelfth still matters. A null b
  // compares with the fallback key instead.
  struct Pair {
    const char16_t *a, *b;
    bool same;
  } keys[] = {{u"abc", u"abcabcabcabc", true},
              {u"abcdefghijklmn", u"abcdefghijkl", true},
              {u"abcdefghijkl", u"abcdefghijkm", false},
              {u"", nullptr, true}};  // empty key: the fallback key
  for (const auto& k : keys) {
    std::u16string first = all, second = all;
    cipher.TransformString(k.a, first);
    if (k.b)
      cipher.TransformString(k.b, second);
    else
      CVezOrori(CVezOrori::DefaultFallbackKey()).TransformString(CVezOrori::DefaultFallbackKey().c_str(), second);
    EXPECT_EQ(first == second, k.same) << kelvtest::N(k.a);
    for (char16_t c : first) EXPECT_NE(c, 0);
    cipher.TransformString(k.a, first);
    EXPECT_EQ(first, all) << kelvtest::N(k.a);  // the same operation deciphers
  }
  std::u16string key = u"x";
  cipher.SetKey(u"");
  cipher.GetKey(key);
  EXPECT_EQ(key, u"");
  EXPECT_EQ(CVezOrori::DefaultFallbackKey().size(), 12u);

  std::u16string wide = u"\u4142", low = u"\u0042";
  cipher.TransformString(u"k", wide);
  cipher.TransformString(u"k", low);
  EXPECT_EQ(wide, low);  // the high byte is dropped
  std::u16string text = u"abc";
  // A null key does not lead to the fallback key: the text is emptied.
  cipher.TransformString(nullptr, text);
  EXPECT_EQ(text, u"");

  // Random texts and keys come back.
  std::mt19937 random(162);
  for (int round = 0; round < 200; ++round) {
    // The fixed seed makes a failing round repeatable. Keys avoid zero because they are passed as
    // terminated strings, which a zero would cut short. Text stays within 1 to 255, since a
    // dropped high byte could not come back.
    std::u16string k(random() % 20, u'a'), t(random() % 40, u'a');
    for (auto& c : k) c = char16_t(1 + random() % 0xFFFF);
    for (auto& c : t) c = char16_t(1 + random() % 255);
    std::u16string copy = t;
    cipher.TransformString(k.c_str(), copy);
    cipher.TransformString(k.c_str(), copy);
    EXPECT_EQ(copy, t);
  }
}
