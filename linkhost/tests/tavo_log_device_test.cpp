// The server's log entries: an object lends its device's link address.
#include "config_test_support.h"
#include "device/tavo_log_device.h"

namespace {

class FakeSource : public CTavoLogSource {
 public:
  // The 3 comes back in the log entry as "Link-Nr.3".
  int GetLogLinkNumber() const override { return 3; }
};

using TavoLogDeviceTest = ConfigFileTest;

TEST_F(TavoLogDeviceTest, ObjectGivesTheLinkNumber) {
  OpenLog();
  FakeSource source;
  TavoLogAt("with object", TAVO_LOG_ERROR, false, &source, platform::SourcePosition::current("dir\\file.cpp", 12));
  // Clears any error code left from earlier calls before the second entry, whose text is checked
  // right up to its line end.
  platform::set_last_error(0);
  TavoLogAt(std::string("without object"), TAVO_LOG_ERROR, false, static_cast<const CTavoLogSource*>(nullptr),
            platform::SourcePosition::current("file.cpp", 13));
  const std::string log = ReadLog();
  EXPECT_NE(log.find("with object; Link-Nr.3"), std::string::npos);
  // The line end straight after the semicolon shows that nothing was appended for the null source.
  EXPECT_NE(log.find("without object;\r\n"), std::string::npos);
  EXPECT_EQ(log.find("without object; Link-Nr."), std::string::npos);
}

}  // namespace
