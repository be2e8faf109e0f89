// An entry written through TavoLogAt names the caller's own file and line.
#include "tel_test_support.h"

namespace {

TEST_F(TelTest, AnEntryAtTheCallersPositionNamesItsFileAndLine) {
  const int line = __LINE__ + 1;
  TavoLogAt("here", TAVO_LOG_ERROR);
  const std::string expected = platform::format("log_at_test.cpp; %5d;   ERROR; here;", line);
  EXPECT_NE(LogText().find(expected), std::string::npos) << LogText();
}

}  // namespace
