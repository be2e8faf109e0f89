/*
 * Checks the text conversions of CInterface against literal bytes: towards the application,
 * towards the driver, and into file text with or without a byte order mark. A CapturedLog lives
 * through each test, so the singleton logger is set up before the first conversion and destroyed
 * at the end. Buffers handed out through a pointer go back through CUtilities::FreeBuffer, while
 * the file conversions fill strings the caller owns.
 */
#include "kelv/core/interface.h"

#include <gtest/gtest.h>

#include <string>

#include "kelv_test_support.h"

using namespace nsKelvUtilities;

TEST(CInterface, ToTheApplication) {
  kelvtest::CapturedLog log;
  CInterface face;
  CUtilities u;
  // As a source, 99999 passes the bytes C3 BC on unchanged; as a target it is refused with 87.
  // From 65001 to 1252 the mark EF BB BF is dropped and C3 BC becomes the single byte FC.
  struct Case {
    int source, target;
    const char* input;
    std::int32_t result;
    const char* output;  // null: no buffer
  } cases[] = {{99999, 65001, "\xC3\xBC", 0, "\xC3\xBC"},
               {65001, 1252, "\xEF\xBB\xBF\xC3\xBC", 0, "\xFC"},
               {1252, 65001, "\xFC", 0, "\xC3\xBC"},
               {1252, 65001, "", 0, nullptr},
               {1252, 99999, "a", 87, nullptr}};
  for (const auto& c : cases) {
    char* out = nullptr;
    EXPECT_EQ(face.Convert_2_App(c.source, c.target, c.input, &out), c.result) << c.source << "->" << c.target;
    if (c.output) {
      ASSERT_NE(out, nullptr);
      EXPECT_STREQ(out, c.output);
    } else {
      EXPECT_EQ(out, nullptr);
    }
    // Also runs for the cases without a buffer, so FreeBuffer is given a pointer to null there.
    u.FreeBuffer(&out);
  }
  TCHAR* wide = nullptr;
  EXPECT_EQ(face.Convert_2_App(99999, "\xFC" "A", &wide), 0);
  EXPECT_EQ(std::u16string(wide), u"\u00FCA");
  u.FreeBuffer(&wide);
  EXPECT_EQ(face.Convert_2_App(65001, "\xEF\xBB\xBF\xE2\x82\xAC", &wide), 0);
  EXPECT_EQ(std::u16string(wide), u"\u20AC");
  u.FreeBuffer(&wide);
  EXPECT_EQ(face.Convert_2_App(1200, u"\uFEFFAB", &wide), 0);
  EXPECT_EQ(std::u16string(wide), u"AB");
  u.FreeBuffer(&wide);
  // Wide text can carry one byte per character: EF BB BF C3 BC is decoded as UTF-8, giving U+00FC
  // without the mark.
  EXPECT_EQ(face.Convert_2_App(65001, u"\u00EF\u00BB\u00BF\u00C3\u00BC", &wide), 0);
  EXPECT_EQ(std::u16string(wide), u"\u00FC");
  u.FreeBuffer(&wide);
  EXPECT_EQ(face.Convert_2_App(99999, u"AB", &wide), 87);  // not a page the system knows
  EXPECT_EQ(wide, nullptr);
  EXPECT_EQ(face.Convert_2_App(99999, u"\uFEFFAB", &wide), KELV_NOT_ONE_BYTE);  // not binary wide text
  EXPECT_EQ(wide, nullptr);
  EXPECT_EQ(face.Convert_2_App(1252, static_cast<const char*>(nullptr), &wide), KELV_INVALID_ARGUMENT);
}

TEST(CInterface, ToTheDriverAndFiles) {
  kelvtest::CapturedLog log;
  CInterface face;
  CUtilities u;
  char* out = nullptr;
  std::int32_t n = -1;
  EXPECT_EQ(face.Convert_2_Driver(0, u"ABC\u00FC", 4, &out, &n), 0);
  EXPECT_STREQ(out, "ABC\xFC");
  EXPECT_EQ(n, 4);
  u.FreeBuffer(&out);
  // Preset so that the check after the next two calls shows that neither a refused nor an empty
  // conversion sets the count.
  n = -1;
  EXPECT_EQ(face.Convert_2_Driver(0, u"ABC", 0, &out, &n), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(face.Convert_2_Driver(0, u"", 1, &out, &n), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(n, -1);

  std::string file;
  EXPECT_EQ(face.Convert_2_File(true, 1252, 65001, "\xFC", file), 0);
  EXPECT_EQ(file, "\xEF\xBB\xBF\xC3\xBC");
  EXPECT_EQ(face.Convert_2_File(false, 1252, 65001, "\xFC", file), 0);
  EXPECT_EQ(file, "\xC3\xBC");
  EXPECT_EQ(face.Convert_2_File(false, -13001, 65001, "\xFC", file), 0);
  EXPECT_EQ(file, "\xFC");
  // Empty text is refused, and the string keeps FC from the conversion before.
  EXPECT_EQ(face.Convert_2_File(false, 1252, 1252, "", file), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(file, "\xFC");

  // Both outputs start with a known text: 1200 and 1201 fill the wide one, 65001 the narrow one.
  std::u16string w = u"w";
  std::string s = "s";
  EXPECT_EQ(face.Convert_2_File(true, 1200, u"A", w, s), 0);
  EXPECT_EQ(w, u"\uFEFFA");
  EXPECT_EQ(s, "s");
  EXPECT_EQ(face.Convert_2_File(true, 1201, u"A", w, s), 0);
  EXPECT_EQ(w, u"\uFFFEA");
  EXPECT_EQ(face.Convert_2_File(true, 65001, u"\u00FC", w, s), 0);
  EXPECT_EQ(s, "\xEF\xBB\xBF\xC3\xBC");
  EXPECT_EQ(face.Convert_2_File(true, -13001, u"A", w, s), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(face.Convert_2_File(true, 1200, nullptr, w, s), KELV_NULL_ARGUMENT);
}
