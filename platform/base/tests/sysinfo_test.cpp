/*
 * Checks the reported Windows version, the version table of modules, the language number taken
 * from a locale name, and the making, printing and parsing of GUIDs.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/sysinfo.h"

using namespace platform;

TEST(OsVersion, DefaultsToWindows7FamilyAndIsConfigurable) {
  set_os_version(std::nullopt);
  // The default of 6.1 can be checked only when the environment does not name another version.
  if (!getenv("ORVANTA_OS_VERSION")) {
    EXPECT_EQ(os_version().major, 6u);
    EXPECT_EQ(os_version().minor, 1u);
  }
  OsVersion xp;
  xp.major = 5;
  xp.minor = 1;
  set_os_version(xp);
  EXPECT_EQ(os_version().major, 5u);
  set_os_version(std::nullopt);
}

TEST(ModuleVersion, ComesFromTheBuildTable) {
  auto v = module_version("LinkHost");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->text().find('.') != std::string::npos, true);
  EXPECT_FALSE(module_version("nothing-like-this").has_value());
}

TEST(UiLanguage, PrimaryLanguageOfALocale) {
  const std::vector<std::pair<const char*, WORD>> rows = {
      {"de_CH.UTF-8", 7}, {"de", 7}, {"es_ES", 10}, {"fr_FR@euro", 12}, {"it_IT", 16},
      {"pt_BR.UTF-8", 22}, {"en_US", 9}, {"C", 0}, {"POSIX", 0}, {"", 0}};
  // Territory, encoding and modifier do not count, so de_CH.UTF-8 and de both give 7; C, POSIX and
  // an empty name give 0.
  for (const auto& [locale, id] : rows) EXPECT_EQ(primary_language_of_locale(locale), id) << locale;
}

TEST(Guid, TextFormAndParsing) {
  Guid g{0x12AB34CD, 0x0001, 0xBEEF, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
  EXPECT_EQ(guid_to_string(g), "{12AB34CD-0001-BEEF-0011-223344556677}");
  EXPECT_EQ(guid_from_string("{12ab34cd-0001-beef-0011-223344556677}"), g);
  EXPECT_EQ(guid_from_string("12AB34CD-0001-BEEF-0011-223344556677"), g);
  // Three refused forms follow: a last group of 11 digits instead of 12, a G that is no hex digit,
  // and a plus sign where a dash belongs.
  EXPECT_FALSE(guid_from_string("{12AB34CD-0001-BEEF-0011-22334455667}"));
  EXPECT_FALSE(guid_from_string("{12AB34CD-0001-BEEF-0011-22334455667G}"));
  EXPECT_FALSE(guid_from_string("{12AB34CD+0001-BEEF-0011-223344556677}"));
}

TEST(Guid, CreatedGuidsAreDistinctVersion4) {
  std::set<Guid> seen;
  for (int i = 0; i < 100; ++i) {
    Guid g = create_guid();
    // The top four bits of data3 hold the version, and the top two bits of data4[0] are binary 10,
    // the variant, so that byte lies between 0x80 and 0xBF.
    EXPECT_EQ(g.data3 >> 12, 4);
    EXPECT_EQ(g.data4[0] & 0xC0, 0x80);
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 100u);
}
