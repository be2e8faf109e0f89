/*
 * Checks which decimal separator follows from the locale variables, from the override variable and
 * from a value set in code. Each table row runs under its own EnvGuard, so the environment is back
 * as it was before the next row.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/locale_numbers.h"

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  void set(const char* name, const char* value) {
    // Only the first set of a name saves the old value; saving again would store the test's own
    // value as the one to restore. A nullopt records that the name was unset, so the destructor
    // unsets it again.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(DecimalSeparator, OverrideEnvironmentAndLocale) {
  struct Case {
    const char* lcAll;
    const char* lang;
    const char* setting;
    char expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, '.'},
      {"C", nullptr, nullptr, '.'},
      {"de_DE.UTF-8", nullptr, nullptr, ','},
      {nullptr, "fr_FR.UTF-8", nullptr, ','},
      {"en_US.UTF-8", "de_DE.UTF-8", nullptr, '.'},  // LC_ALL comes first
      {"de_DE.UTF-8", nullptr, ".", '.'},             // the setting wins
  };
  for (const Case& c : cases) {
    EnvGuard env;
    env.set("LC_ALL", c.lcAll);
    // Cleared for every row, so that a value from the machine running the tests cannot decide the
    // rows that leave LC_ALL unset.
    env.set("LC_NUMERIC", nullptr);
    env.set("LANG", c.lang);
    env.set("ORVANTA_DECIMAL_SEPARATOR", c.setting);
    EXPECT_EQ(platform::user_decimal_separator(), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lang ? c.lang : "-");
  }
  platform::set_user_decimal_separator(',');
  EXPECT_EQ(platform::user_decimal_separator(), ',');
  platform::set_user_decimal_separator(std::nullopt);
}

}  // namespace
