// The configuration text reader and the server device list.
#include <gtest/gtest.h>

#include "config/pelk_config_parser.h"
#include "config/pelk_devices.h"
#include "serimate_test_support.h"

namespace {

using nsSerimate::CPelkConfigParser;
using nsSerimate::PelkConfigParams;
using smtest::Narrow;
using smtest::Wide;

// result is the position of the '|' that ends the found value, the text's length when the last
// value has none, or -10002. In "name|Dev1|addr|5|" the value Dev1 fills positions 5 to 8, so the
// result is 9.
struct FindCase {
  std::string text, key;
  int start;
  bool para;
  int result;
  std::string value;  // "<kept>" when untouched
};

TEST(PelkConfigParser, FindsValuesByKeyPiece) {
  // Keys match in either case. The second row starts at 9, where the first search ended, and no
  // longer finds "name": a result can be passed on as the next start. A start below zero or past
  // the end gives -10002, and an empty value is still a success.
  const FindCase cases[] = {
      {"name|Dev1|addr|5|", "NAME", 0, false, 9, "Dev1"},
      {"name|Dev1|addr|5|", "name", 9, false, -10002, "<kept>"},
      {"name|Dev1|addr|5", "addr", 0, false, 16, "5"},           // last value without '|'
      {"name|Dev1|addr", "addr", 0, false, -10002, "<kept>"},      // no '|' behind the key
      {"x|connparamsect|C1|", "SECT", 0, false, 18, "C1"},          // found inside a longer key
      {"", "name", 0, false, -10002, "<kept>"},
      {"name|a|", "name", -1, false, -10002, "<kept>"},
      {"name|a|", "name", 8, false, -10002, "<kept>"},
      {"PARA02|Name|Lab|PARA02|x|1|", "name", 0, true, 15, "Lab"},
      {"name|Lab|PARA02|x|1|", "name", 0, true, -10002, "<kept>"},  // only behind PARA02|
      {"PARA02|name||", "name", 0, true, 12, ""},
  };
  CPelkConfigParser parser;
  for (const auto& c : cases) {
    // Set afresh for each row, so that "<kept>" afterwards proves that a failed search leaves the
    // caller's string alone.
    std::u16string value = u"<kept>";
    const auto result = c.para ? parser.FindValueOfParaKey(Wide(c.text), Wide(c.key), value, c.start)
                               : parser.FindValueOfKey(Wide(c.text), Wide(c.key), value, c.start);
    EXPECT_EQ(result, c.result) << c.text << " / " << c.key;
    EXPECT_EQ(Narrow(value), c.value) << c.text << " / " << c.key;
  }
}

TEST(PelkConfigParser, CollectsUniqueSectionsAndNames) {
  CPelkConfigParser parser;
  nsKelvUtilities::CKelvStringList sections(0), names(0);
  // Section A occurs twice but is listed once, in order of first appearance. The second name, y,
  // belongs to that repeated A and is still collected, so names are made unique by their own text
  // and not per section.
  ASSERT_EQ(parser.GetAllDeviceNames(u"SECT|A|name|x|SECT|B|SECT|A|name|y|", u"SECT", sections, names), 0);
  ASSERT_EQ(sections.Size(), 2);
  EXPECT_EQ(Narrow(sections.Get(0)), "A");
  EXPECT_EQ(Narrow(sections.Get(1)), "B");
  EXPECT_EQ(names.Size(), 2);
  EXPECT_EQ(parser.GetAllUniqueValuesOfKey(u"", u"SECT", sections), -10002);
}

TEST(PelkConfigParser, ConfigParamsAcceptCategoriesAndFillDefaults) {
  struct Case {
    std::string text;
    int result;
  };
  // Categories 7 and 2 pass and 3 gives -12003. A missing category and a missing or empty name all
  // give -10002.
  const Case cases[] = {
      {"PARA02|name|Lab|PARA02|devcategory|7|", 0},
      {"PARA02|name|Lab|PARA02|devcategory|2|", 0},
      {"PARA02|name|Lab|PARA02|devcategory|3|", -12003},
      {"PARA02|name|Lab|", -10002},
      {"PARA02|name||PARA02|devcategory|7|", -10002},
      {"", -10002},
  };
  CPelkConfigParser parser;
  for (const auto& c : cases) {
    PelkConfigParams params;
    EXPECT_EQ(parser.GetConfigParams(Wide(c.text), params), c.result) << c.text;
  }
  // A fresh record, so that no value from the table above can pass for a default.
  PelkConfigParams params;
  // The address record before the name record is not read.
  ASSERT_EQ(parser.GetConfigParams(u"PARA02|address|9|PARA02|name|Lab|PARA02|devcategory|7|", params), 0);
  EXPECT_EQ(Narrow(params.name), "Lab");
  EXPECT_EQ(Narrow(params.address), "0");
  // The default "1" counts as not in use in the device list below, so a device needs an explicit
  // deviceState of 0 to be listed.
  EXPECT_EQ(Narrow(params.deviceState), "1");
  EXPECT_EQ(Narrow(params.TextConvert), "0");
  EXPECT_EQ(Narrow(params.connparamsect), "");
  EXPECT_EQ(Narrow(params.IsUnicodeDevice), "0");
}

TEST(PelkConfigParser, KeepsLongValuesWhole) {
  CPelkConfigParser parser;
  PelkConfigParams params;
  // 400 characters show that the value is not cut to a fixed buffer.
  const std::string name(400, 'n');
  ASSERT_EQ(parser.GetConfigParams(Wide("PARA02|name|" + name + "|PARA02|devcategory|7|"), params), 0);
  EXPECT_EQ(params.name.size(), 400u);
}

struct DeviceListTest : ::testing::Test {
  smtest::CapturedLog log;
  smtest::FakeConfigSource config;
};

// A, D and E have state 0 and an accepted category, so they are listed by name as a, b, c and not
// in section order. B is refused for category 5, and C is passed over for state 1.
TEST_F(DeviceListTest, ListsAcceptedDevicesInUseSortedWithConnections) {
  config.config = "SECT|A|SECT|B|SECT|C|SECT|D|SECT|E|";
  config.para["A"] = "PARA02|name|b|PARA02|deviceState|0|PARA02|devcategory|2|PARA02|connparamsect|CA|";
  config.para["B"] = "PARA02|name|Other|PARA02|address|4|PARA02|devcategory|5|";
  config.para["C"] = "PARA02|name|Idle|PARA02|deviceState|1|PARA02|devcategory|7|";
  config.para["D"] = "PARA02|name|a|PARA02|address|3|PARA02|deviceState|0|PARA02|devcategory|7|"
                     "PARA02|connparamsect|CD|";
  config.para["E"] = "PARA02|name|c|PARA02|deviceState|0|PARA02|devcategory|7|";
  config.conn["CA"] = "PARA02|Remotehostip|192.168.001.010|PARA02|Port|5000|PARA02|LocaleHostIPConn|xyz|";
  config.conn["CD"] = "PARA02|Remotehostname|host-d|PARA02|UseDHCP|1|";
  nsSerimate::CPelkDevices devices(&config);
  nsSerimate::PelkDeviceList list;
  ASSERT_EQ(devices.PelkDevices(list), 0);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(Narrow(list[0]->name), "a");
  EXPECT_EQ(Narrow(list[0]->address), "3");
  EXPECT_EQ(Narrow(list[0]->remoteHostName), "host-d");
  EXPECT_EQ(Narrow(list[0]->useDhcp), "1");
  EXPECT_EQ(Narrow(list[1]->name), "b");
  EXPECT_EQ(Narrow(list[1]->address), "0");
  EXPECT_EQ(Narrow(list[1]->remoteHostIp), "192.168.1.10");
  EXPECT_EQ(Narrow(list[1]->localHostIp), "");  // no address
  EXPECT_EQ(Narrow(list[1]->port), "5000");
  EXPECT_EQ(list[1]->value3, -999);
  EXPECT_EQ(Narrow(list[2]->name), "c");
  // A refused category is logged with the device's name, while a device that is merely not in use
  // leaves no such line.
  EXPECT_TRUE(log.Has("Other"));
  EXPECT_FALSE(log.Has("Idle<"));
  EXPECT_EQ(config.calls.front(), "open Serimate");
  EXPECT_EQ(config.calls.back(), "close");
}

// A client that cannot open and a configuration without sections (an empty text,
// as a failed read gives) both end the same way.
TEST_F(DeviceListTest, FailedOpenOrEmptyConfigurationEmptiesTheListAndStillCloses) {
  struct Case {
    std::int32_t openResult;
    const char* configuration;
    std::int32_t result;
    const char* line;
  };
  for (const Case& c : {Case{-12001, "SECT|A|", -12001, "Error >-12001<"}, Case{0, "", -10002, "Error >-10002<"}}) {
    smtest::FakeConfigSource source;
    source.openResult = c.openResult;
    source.config = c.configuration;
    // Device A would be accepted, so in the first case only the failed open can explain the empty
    // list.
    source.para["A"] = "PARA02|name|a|PARA02|deviceState|0|PARA02|devcategory|7|";
    nsSerimate::CPelkDevices devices(&source);
    nsSerimate::PelkDeviceList list;
    // The entry already in the list shows that a failure clears old content.
    list.push_back(std::make_unique<nsSerimate::PelkDeviceData>());
    EXPECT_EQ(devices.PelkDevices(list), c.result) << c.line;
    EXPECT_TRUE(list.empty()) << c.line;
    EXPECT_TRUE(log.Has(c.line));
    EXPECT_EQ(source.calls.back(), "close") << c.line;
  }
}

TEST_F(DeviceListTest, WrapperInSerialModeHasNoServerAndNoList) {
  nsSerimate::CTavoDevice device(nsSerimate::kModeSerial);
  EXPECT_TRUE(device.GetDeviceList().empty());
  EXPECT_EQ(device.OpenNative(u"", 3, u"x.ini"), -10008);
  // The null name is reported before the mode is looked at: the same device gives -10008 for an
  // empty name.
  EXPECT_EQ(device.OpenNative(nullptr, 3, u"x.ini"), -10003);
}

}  // namespace
