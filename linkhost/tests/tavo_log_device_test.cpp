// The server's logging function: an object lends its device's link address.
#include "config_test_support.h"
#include "device/tavo_log_device.h"

namespace {

class FakeSource : public CTavoLogSource {
 public:
  int GetLogLinkNumber() const override { return 3; }
};

using TavoLogDeviceTest = ConfigFileTest;

TEST_F(TavoLogDeviceTest, ObjectGivesTheLinkNumber) {
  OpenLog();
  FakeSource source;
  TavoLogDevice("with object", "dir\\file.cpp", 12, false, &source, TAVO_LOG_ERROR);
  platform::set_last_error(0);
  TavoLogDevice(std::string("without object"), "file.cpp", 13, false, nullptr, TAVO_LOG_ERROR);
  const std::string log = ReadLog();
  EXPECT_NE(log.find("with object; Link-Nr.3"), std::string::npos);
  EXPECT_NE(log.find("without object;\r\n"), std::string::npos);
  EXPECT_EQ(log.find("without object; Link-Nr."), std::string::npos);
}

}  // namespace
