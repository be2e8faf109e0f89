// The device scan through the outside server: the stand-in server registered and
// started by activation, or not registered at all.
#include <filesystem>
#include <fstream>

#include "deploy_fixture.h"
#include "devices/pelk_devices.h"
#include "outside_server/outside_server.h"
#include "outside_server/simulated_devices.h"
#include "platform/apartment.h"

namespace deploytool_test {
namespace {

using outside_server::SimulatedDevice;

// Runs the device scan and the device functions against a simulated server that each test arranges
// for itself. A test registers the server, sets the devices it is to report and only then scans;
// without registration, activation fails. The outcome is read from the ini file, from the record
// buffer of EnumPelkDevices and from IsPelkDevicePort, which gives 1 for a label printer, 0 for
// another port and -1 when the devices cannot be listed. A scan that fails still ends with 0 and
// leaves the [devices] head alone in the file.
class DeviceScan : public DeployFixture {
 protected:
  void SetUp() override {
    DeployFixture::SetUp();
    platform::create_directories("C:\\out");
  }
  static void RegisterServer() {
    // A fatal failure returns from this helper only; the test that called it goes on.
    ASSERT_EQ(outside_server::RegisterServer(spooler_test::program_path("outside-commserver")), 0);
  }
};

TEST_F(DeviceScan, LabelPrintersGoIntoTheIniFile) {
  RegisterServer();
  ASSERT_TRUE(outside_server::SetSimulatedDevices(
      {{u"A", 2, 19}, {u"B", 1, 19}, {u"D", 2, 20}, {u"C", 2, std::nullopt}}));
  EXPECT_EQ(Run("-scandev C:\\out\\dev.ini"), 0);
  // Category 2 with type 19 is what gets listed. B has another category and D another type; C has
  // no type, which reads as 19, so it is listed too.
  EXPECT_EQ(ReadFile("C:\\out\\dev.ini"), "[devices]\r\nA=\r\nC=\r\n");
  EXPECT_TRUE(Trace().ends_with("entering scanDevices()\nleaving scanDevices()\n"));
}

TEST_F(DeviceScan, WithoutTheServerOnlyTheHead) {
  EXPECT_EQ(Run("-scandev C:\\out\\dev.ini"), 0);
  EXPECT_EQ(ReadFile("C:\\out\\dev.ini"), "[devices]\r\n");
  EXPECT_NE(Trace().find("Error in CoCreateInstance(...)"), std::string::npos);
  // Both start at 1, so the zeros below show that the failing call has set them.
  DWORD needed = 1, count = 1;
  EXPECT_EQ(deploytool::EnumPelkDevices(1, nullptr, 0, &needed, &count), 6u);
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(count, 0u);
  // The answer is -1 and not 0: without a server it is unknown whether A is a device port.
  EXPECT_EQ(deploytool::IsPelkDevicePort("A"), -1);
}

TEST_F(DeviceScan, AServerThatCannotListItsDevicesLeavesOnlyTheHead) {
  RegisterServer();
  // A device file without its count line: the server's GetDevice fails.
  {
    std::filesystem::create_directories(std::filesystem::path(outside_server::SimulatedDevicesPath()).parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the run starts the server.
    std::ofstream(outside_server::SimulatedDevicesPath(), std::ios::binary) << "no count";
  }
  EXPECT_EQ(Run("-scandev C:\\out\\dev.ini"), 0);
  EXPECT_EQ(ReadFile("C:\\out\\dev.ini"), "[devices]\r\n");
  EXPECT_NE(Trace().find("Error in pPelkInfo->GetDevice(...)"), std::string::npos) << Trace();
  EXPECT_EQ(deploytool::IsPelkDevicePort("A"), -1);
}

TEST_F(DeviceScan, RecordsBufferNegotiationAndNames) {
  RegisterServer();
  // "Drücker" and a name beyond the ANSI range keep each unit's low byte; the
  // count claims one device more than there are names. The n-th value of a key
  // belongs to device n, whatever keys the devices before it lacked.
  ASSERT_TRUE(outside_server::SetSimulatedDeviceList(
      outside_server::DeviceListText({{u"Dr\u00FCcker", 2, 7}, {u"\u0141x", std::nullopt, std::nullopt}}), 3));
  DWORD needed = 0, count = 0;
  // Level 2 is refused with 124; level 1 without a buffer gives 122 and the size it needs.
  EXPECT_EQ(deploytool::EnumPelkDevices(2, nullptr, 0, &needed, &count), 124u);
  EXPECT_EQ(deploytool::EnumPelkDevices(1, nullptr, 0, &needed, &count), 122u);
  // Three records, then the names with their NUL: 7 + 1 bytes for the first, 2 + 1 for the second
  // and 1 for the third, which has no name.
  const std::size_t expected = 3 * sizeof(deploytool::PelkDeviceRecord) + 8 + 3 + 1;
  EXPECT_EQ(needed, expected);
  EXPECT_EQ(count, 3u);
  // Elements of max_align_t keep the buffer aligned for the records; the added one makes up for
  // the division rounding down.
  std::vector<std::max_align_t> buf(expected / sizeof(std::max_align_t) + 1);
  EXPECT_EQ(deploytool::EnumPelkDevices(1, buf.data(), needed - 1, &needed, &count), 122u);
  // The size is passed by value before the call writes needed again, so the same variable can
  // serve for both.
  ASSERT_EQ(deploytool::EnumPelkDevices(1, buf.data(), needed, &needed, &count), 0u);
  const auto* r = reinterpret_cast<const deploytool::PelkDeviceRecord*>(buf.data());
  // The literal is in two parts because the c of "cker" would otherwise be read as a further hex
  // digit of \xFC.
  EXPECT_STREQ(r[0].name, "Dr\xFC" "cker");
  EXPECT_EQ(r[0].category, 2);
  EXPECT_EQ(r[0].type, 7);
  // U+0141 has the low byte 0x41, which is "A". This device has neither category nor type and gets
  // 0 and 19.
  EXPECT_STREQ(r[1].name, "Ax");
  EXPECT_EQ(r[1].category, 0);
  EXPECT_EQ(r[1].type, 19);
  EXPECT_STREQ(r[2].name, "");
}

TEST_F(DeviceScan, DevicePortsAndThePrinterList) {
  RegisterServer();
  ASSERT_TRUE(outside_server::SetSimulatedDevices({{u"TEST1", 2, 19}, {u"TEST2", 1, 19}}));
  EXPECT_EQ(deploytool::IsPelkDevicePort("TEST1"), 1);
  // Port names are compared with regard to case.
  EXPECT_EQ(deploytool::IsPelkDevicePort("test1"), 0);
  EXPECT_EQ(deploytool::IsPelkDevicePort("TEST2"), 0);
  // The script names the monitor's ports and is written before the monitor is added.
  monitor_.script("ports=TEST1,TEST2\n");
  ASSERT_TRUE(spooler_test::add_monitor(u"Test Monitor", u"testmon.so"));
  ASSERT_EQ(Run("-instprt P Lumo-80 TEST1 Q Lumo-58 TEST2"), 0);
  EXPECT_EQ(Run("-listprt C:\\out\\prt.ini"), 0);
  const std::string text = ReadFile("C:\\out\\prt.ini");
  // The Pelk line carries the answer of IsPelkDevicePort for the printer's port: 1 for TEST1, 0
  // for TEST2 with its category 1.
  EXPECT_NE(text.find("[P]\r\nmodel = Lumo-80\r\nport = TEST1\r\nPelk = 1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Q]\r\nmodel = Lumo-58\r\nport = TEST2\r\nPelk = 0\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace deploytool_test
