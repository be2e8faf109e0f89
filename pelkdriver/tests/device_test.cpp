// The direct device against the simulated set-up target: open and close, the
// device's own queries, reads and writes of the device's items, and the reboot.
#include "pelkdriver/device.h"

#include <gtest/gtest.h>

#include "pelk_test_support.h"

using namespace nsKelvPelkDriver;
using nsKelvUtilities::CKelvIndexPointerMap;
using nsKelvUtilities::CTavoNet;
using nsKelvUtilities::TavoNetTelegramData;
using sim::LineFault;

namespace {

// The records of one answer as {command, value}, deleting them.
struct Record {
  std::string command, value;
  bool operator==(const Record&) const = default;
};
std::vector<Record> Take(CKelvIndexPointerMap& map) {
  CTavoNet codec;
  std::vector<Record> out;
  for (int i = 0; i < map.Size(); ++i) {
    std::int32_t index = 0;
    void* pointer = nullptr;
    if (map.Get(i, index, pointer) != 0) continue;
    auto* record = static_cast<TavoNetTelegramData*>(pointer);
    out.push_back({pelktest::Narrow(record->command), pelktest::Narrow(record->value)});
    codec.DeleteTavoNetTelegramData(&record);
  }
  map.Clear();
  return out;
}

class PelkDeviceTest : public ::testing::Test, public pelktest::TargetFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(started); }
  std::vector<Record> Exchange(const char16_t* request, std::int32_t expected = 0) {
    CKelvIndexPointerMap map(1);
    EXPECT_EQ(device.SendAndReceive(request, &map), expected) << pelktest::Narrow(request);
    return Take(map);
  }
  CDevice device;
};

TEST_F(PelkDeviceTest, OpenAndClose) {
  ASSERT_EQ(device.Open(u"Labeller", 3, nullptr), 0);
  EXPECT_TRUE(device.IsOpen());
  EXPECT_EQ(device.GetComPort(), 3);
  EXPECT_TRUE(log.Has("Device >Labeller< is open on COM-Port >3<"));
  EXPECT_EQ(device.Open(u"Other", 4, nullptr), PELK_DEVICE_OPEN);
  EXPECT_EQ(device.GetDeviceName(), u"Labeller");
  EXPECT_EQ(device.Close(), 0);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.Close(), 0);

  // A port that is not there.
  EXPECT_EQ(device.Open(u"Nowhere", 4, nullptr), PELK_PORT_OPEN_FAILED);
  EXPECT_TRUE(log.Has("Open() failed for device >Nowhere< on COM-Port >4<, ReturnCode >-15201<"));
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.Open(nullptr, 3, nullptr), PELK_NULL_ARGUMENT);

  // Closed: no request, no query.
  CKelvIndexPointerMap map(1);
  EXPECT_EQ(device.SendAndReceive(u"9077000001" u"0C0000", &map), PELK_PORT_CLOSED);
  EXPECT_EQ(device.GetTavoVersionFromDevice(), PELK_DEVICE_CLOSED);
  EXPECT_EQ(device.GetOSVersionFromDevice(), PELK_DEVICE_CLOSED);
  EXPECT_EQ(device.GetCodepageFromDevice(), PELK_DEVICE_CLOSED);
}

TEST_F(PelkDeviceTest, QueriesOfFirmwareSystemAndCodePage) {
  ASSERT_EQ(device.Open(u"Labeller", 3, nullptr), 0);
  EXPECT_EQ(device.GetTavoVersionFromDevice(), 0);
  EXPECT_EQ(device.GetTavoVersion(), 1300);
  EXPECT_EQ(device.GetOSVersionFromDevice(), 0);
  EXPECT_EQ(device.GetOSVersion(), u"LINUX");
  EXPECT_EQ(device.GetCodepageFromDevice(), 0);
  EXPECT_EQ(device.GetCodepage(), 8);
  // Each answer record is logged; the operating-system query names the device with "from".
  EXPECT_TRUE(log.Has("Received TavoNet-Command: >ST86<, Value >LINUX<, Dimension >< from device >Labeller<"))
      << log.text();
  EXPECT_TRUE(log.Has("Received TavoNet-Command: >GW0C<, Value >8<, Dimension >< for device >Labeller<"))
      << log.text();
  // The firmware request carries the PC's address and the device's as it named itself.
  EXPECT_EQ(target.Requests().front(), "90540100970C00017800");
  EXPECT_EQ(target.Requests().back(), "90770101010C0000");

  // A version without a point leaves the number 0; the exchange itself went well.
  model.SetText("970C", "899");
  EXPECT_EQ(device.GetTavoVersionFromDevice(), 0);
  EXPECT_EQ(device.GetTavoVersion(), 0);

  // No ST86 record in the answer: "---".
  model.FailWith(5, 1);
  EXPECT_EQ(device.GetOSVersionFromDevice(), 0);
  EXPECT_EQ(device.GetOSVersion(), u"---");
  // ... also after a failed exchange.
  model.SetText("7786", "QNX");
  EXPECT_EQ(device.GetOSVersionFromDevice(), 0);
  EXPECT_EQ(device.GetOSVersion(), u"QNX");
  target.SetFault(LineFault::NoAck, 1);
  EXPECT_EQ(device.GetOSVersionFromDevice(), PELK_NO_RECEIPT);
  EXPECT_EQ(device.GetOSVersion(), u"---");
  // The port is closed, the flag still open: requests fail until close and open.
  EXPECT_TRUE(device.IsOpen());
  EXPECT_EQ(device.GetCodepageFromDevice(), PELK_PORT_CLOSED);
  EXPECT_EQ(device.Close(), 0);
  ASSERT_EQ(device.Open(u"Labeller", 3, nullptr), 0);
  EXPECT_EQ(device.GetCodepageFromDevice(), 0);
}

TEST_F(PelkDeviceTest, VersionTexts) {
  struct Case {
    const char16_t* text;
    std::int32_t result;
    std::int16_t number;
  };
  const Case cases[] = {
      {u"13.00.05", 0, 1300}, {u"1.5", 0, 15},   {u"8.60", 0, 860},    {u"12.995", 0, 1299},
      {u"899", PELK_FAILED, 0}, {u"a.1", PELK_FAILED, 0}, {u"1.b", PELK_FAILED, 0}, {u"", PELK_FAILED, 0},
  };
  for (const Case& c : cases) {
    device.SetTavoVersion(u"9.99");
    EXPECT_EQ(device.SetTavoVersion(c.text), c.result) << pelktest::Narrow(c.text);
    EXPECT_EQ(device.GetTavoVersion(), c.number) << pelktest::Narrow(c.text);
  }
  EXPECT_EQ(device.SetTavoVersion(nullptr), PELK_NULL_ARGUMENT);
}

TEST_F(PelkDeviceTest, WritesAreReadBack) {
  ASSERT_EQ(device.Open(u"Labeller", 3, nullptr), 0);
  const char16_t* readNetwork = u"905100004601" u"0012" u"02A800000000" u"02A900000000" u"02AA00000000" u"4002";
  EXPECT_EQ(Exchange(readNetwork), (std::vector<Record>{{"LV01", "20"},
                                                         {"GLA8", std::to_string(std::int32_t(0xC0A8010A))},
                                                         {"GLA9", "-256"},
                                                         {"GLAA", std::to_string(std::int32_t(0xC0A80101))},
                                                         {"LX02", ""}}));
  // New address 10.0.0.7/255.0.0.0, gateway 10.0.0.1.
  EXPECT_EQ(Exchange(u"D05100004601" u"0012" u"02A80A000007" u"02A9FF000000" u"02AA0A000001" u"4002"),
            (std::vector<Record>{{"LW00", "0000"}}));
  EXPECT_EQ(model.Number("02A8"), 0x0A000007u);
  EXPECT_EQ(Exchange(readNetwork), (std::vector<Record>{{"LV01", "20"},
                                                         {"GLA8", std::to_string(0x0A000007)},
                                                         {"GLA9", std::to_string(std::int32_t(0xFF000000))},
                                                         {"GLAA", std::to_string(0x0A000001)},
                                                         {"LX02", ""}}));

  // The password record, as the set-up tool writes and reads it.
  const std::string record = "0012ABCD" "EF";
  std::u16string write = u"D051000096DD0012910C00529725";
  for (char c : sim::SetupModel::TextData(record)) write.push_back(char16_t(c));
  write += u"4002";
  EXPECT_EQ(Exchange(write.c_str()), (std::vector<Record>{{"LW00", "0000"}}));
  EXPECT_EQ(Exchange(u"9051000096DD000A910C005297250000" u"4002"),
            (std::vector<Record>{{"WVDD", "20"}, {"WW0C", "82"}, {"WT25", record}, {"LX02", ""}}));
  // The record crossed the line both ways, and its bytes are in no log line.
  EXPECT_FALSE(log.Has("30303132414243444546")) << log.text();
  EXPECT_TRUE(log.Has("9725000A********************4002"));

  // The system-bus address: the device answers under its new address from then on.
  EXPECT_EQ(Exchange(u"D06C00007280" u"00000009"), (std::vector<Record>{{"LW00", "0000"}}));
  EXPECT_EQ(Exchange(u"906C00007280" u"00000000"), (std::vector<Record>{{"SL80", "9"}}));
  EXPECT_EQ(device.GetSequence().GetSystembusDevice(), u"09");

  // A read-only item is refused and stays as it was.
  std::int32_t code = 0;
  auto refused = Exchange(u"D054000097200002" u"4142");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], (Record{"LW01", "3"}));
  EXPECT_EQ(model.Text("9720"), "00:11:22:33:44:55");
  TavoNetTelegramData lw01{u"LW01", u"3", u""};
  EXPECT_EQ(device.CheckLgwReturnLgwDebug(&lw01, &code), 0);
  EXPECT_EQ(code, 3);
}

TEST_F(PelkDeviceTest, ReturnValuesOfDeviceReplies) {
  struct Case {
    const char16_t* command;
    const char16_t* value;
    std::int32_t number;  // starts at 77
  };
  const Case cases[] = {
      {u"LW01", u"5", 5}, {u"LW01", u"", 0}, {u"LW03", u"12", 12}, {u"LW03", u"", 77}, {u"LW00", u"0000", 77},
      {u"SL80", u"9", 77},
  };
  std::int32_t number = 77;
  TavoNetTelegramData record{u"LW01", u"5", u""};
  EXPECT_EQ(device.CheckLgwReturnLgwDebug(&record, &number), PELK_PORT_CLOSED);
  ASSERT_EQ(device.Open(u"Labeller", 3, nullptr), 0);
  for (const Case& c : cases) {
    number = 77;
    record = {c.command, c.value, u""};
    EXPECT_EQ(device.CheckLgwReturnLgwDebug(&record, &number), 0);
    EXPECT_EQ(number, c.number) << pelktest::Narrow(c.command) << " " << pelktest::Narrow(c.value);
  }
  EXPECT_EQ(device.CheckLgwReturnLgwDebug(nullptr, &number), PELK_NULL_ARGUMENT);
}

TEST_F(PelkDeviceTest, RebootAndTheTargetComingBack) {
  ASSERT_EQ(device.Open(u"Labeller", 3, nullptr), 0);
  target.ClearRecords();
  // An open device is not rebooted: nothing goes out.
  EXPECT_EQ(device.Reboot(), PELK_DEVICE_OPEN);
  EXPECT_TRUE(target.Transcript().empty());
  ASSERT_EQ(device.Close(), 0);

  target.SetRebootSilence(std::chrono::milliseconds(1500));
  EXPECT_EQ(device.Reboot(), 0);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(target.Requests(), std::vector<std::string>{"D0710100A00A"});
  ASSERT_TRUE(testkit::WaitUntil([&] { return target.Reboots() == 1; }));

  // While it restarts it does not answer; then it does again.
  ASSERT_EQ(device.Open(u"Labeller", 3, nullptr), 0);
  if (target.Silent()) {
    EXPECT_EQ(device.GetTavoVersionFromDevice(), PELK_NO_RECEIPT);
  }
  EXPECT_TRUE(testkit::WaitUntil([&] {
    device.Close();
    return device.Open(u"Labeller", 3, nullptr) == 0 && device.GetTavoVersionFromDevice() == 0;
  }, 20000));
  EXPECT_EQ(device.GetTavoVersion(), 1300);
}

}  // namespace
