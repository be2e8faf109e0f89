// The printer definition file: its encodings and lines, the labelling-machine
// options, and the settings sent as registry commands in one block or one by one.
#include <gtest/gtest.h>

#include "device/printer_definition_file.h"
#include "log/monitor_logs.h"
#include "platform/files.h"
#include "tests/device_fixture.h"

using namespace lumopmon_test;

namespace {

class FakePrinterData : public PrinterDataReader {
 public:
  DWORD readPrinterData(std::u16string_view, std::u16string_view valueName, BYTE*, DWORD, bool* openFailed) override {
    *openFailed = !printerExists;
    if (!printerExists) return 1801;
    return hasId && valueName == u"OrvantaID" ? 0 : 2;
  }
  bool printerExists = true;
  bool hasId = true;
};

class SettingsTest : public DeviceTest {
 protected:
  LumoDevice& device(LogThread* logger = nullptr) {
    LumoDevice& d = openDevice(80160, logger);
    d.setPrinterDataReader(&printerData_);
    return d;
  }
  void writeFile(const std::string& content, std::u16string_view printer = u"Lumo 80") {
    char path[1024];
    ASSERT_TRUE(GetPrinterCfgFile(printer, path, sizeof path, true));
    ASSERT_TRUE(platform::write_file_atomic(std::string(path), content));
  }
  // The request data of each telegram sent.
  std::vector<std::string> sentData() {
    std::vector<std::string> out;
    for (const ServerCall& c : requests()) out.push_back(dataHex(c));
    return out;
  }
  FakePrinterData printerData_;
};

}  // namespace

TEST(DefinitionFile, EncodingsAndLines) {
  struct Case {
    std::string content;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"A=1\r\nB=\xE4\n", {u"A=1", u"B=\u00E4"}},                         // Latin-1, CR LF
      {"\xEF\xBB\xBF" "A=\xC3\xA4\r\n", {u"A=\u00E4"}},                   // UTF-8 mark
      {std::string("\xFF\xFE" "A\0=\0\x20\x20\n\0", 10), {u"A=\u2020"}},  // UTF-16 LE mark
      {"A=1\n\nB=2", {u"A=1", u"", u"B=2"}},
      {std::string(300, 'x'), {std::u16string(259, u'x'), std::u16string(41, u'x')}},
  };
  for (const Case& c : cases) {
    auto lines = definitionFileLines(c.content);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, c.lines);
  }
  EXPECT_FALSE(definitionFileLines("\xFE\xFF\0A"));

  std::u16string_view key, value;
  for (std::u16string_view ignored : {u"", u";A=1", u"=1", u"no value"}) {
    EXPECT_FALSE(splitDefinitionLine(ignored, &key, &value));
  }
  ASSERT_TRUE(splitDefinitionLine(u"GT01_NAME=a=b", &key, &value));
  EXPECT_EQ(key, u"GT01_NAME");
  EXPECT_EQ(value, u"a=b");
}

TEST_F(SettingsTest, OptionsFromTheFile) {
  LumoDevice& d = device();
  writeFile(
      "CONFIG_AUTOMATENABLAUF_ENABLED=1\r\nCONFIG_REMOTE_BETRIEBSART=2x\r\nCONFIG_MIREXP_LABELLING_POS=3\r\n"
      "CONFIG_LAYOUT_NR=12\r\nCONFIG_LOGO_NR=40\r\nGL5F_DRUCK_GESCHW=150\r\n");
  EXPECT_EQ(d.readConfAutomatenablauf(u"Lumo 80"), 0);
  EXPECT_TRUE(d.isAutomat());
  EXPECT_EQ(d.remoteMode(), 2);
  EXPECT_EQ(d.labellingPosition(), 3);
  EXPECT_EQ(d.layoutNumber(), 12);
  EXPECT_EQ(d.logoNumber(), 40);
  writeFile("GL5F=1\n");
  EXPECT_EQ(d.readConfAutomatenablauf(u"Lumo 80"), 0);
  EXPECT_FALSE(d.isAutomat()) << "the flag is reset at each reading";
  EXPECT_EQ(d.logoNumber(), 40) << "the other options keep their values";
  EXPECT_EQ(d.readConfAutomatenablauf(u"No such printer"), 2000);
  EXPECT_TRUE(requests().empty());
}

TEST_F(SettingsTest, OneByOneValuesAndRounding) {
  struct Case {
    const char* line;
    std::vector<std::string> sent;
  } cases[] = {
      {"GL5F_DRUCK_GESCHW=150", {"02 5F 00 00 00 96"}},
      {"GL2A_DRUCKBILD_OFFSET_VERT=0.5", {"02 2A 00 00 00 01"}},
      {"GL2A_DRUCKBILD_OFFSET_VERT=-0.4", {"02 2A 00 00 00 00"}},
      {"GL2A_DRUCKBILD_OFFSET_VERT=-2.5", {"02 2A FF FF FF FD"}},
      {"GL2A_DRUCKBILD_OFFSET_VERT=2.5", {"02 2A 00 00 00 03"}},
      {"GL2A_DRUCKBILD_OFFSET_VERT=-1e30", {"02 2A 80 00 00 00"}},  // held at the 32-bit limit
      {"GW9B_180GRAD_ETIKET=1", {"01 9B 00 01"}},
      {"WL20=7", {"82 20 00 00 00 07"}},
      {"GT01_NAME=abc", {"07 01 00 03 61 62 63 00"}},
      {"EL10_X=384", {}},
      {"EL0D=3", {}},
      {"XV01=1", {}},
      {"GQ01=1", {}},
  };
  LumoDevice& d = device();
  for (const Case& c : cases) {
    table_.calls.clear();
    writeFile(std::string(c.line) + "\r\n");
    EXPECT_EQ(d.SendRegistryCommands(u"Lumo 80", 0), 0) << c.line;
    EXPECT_EQ(sentData(), c.sent) << c.line;
  }
}

TEST_F(SettingsTest, BlockForm) {
  struct Case {
    const char* file;
    std::string sent;  // the whole telegram
  } cases[] = {
      {"; comment only\r\n", "D0 51 00 00 46 01 00 02 40 02"},
      // The labelling machine's mode goes last: 5 for remote mode 0, 4 for 1, none for 2.
      {"CONFIG_AUTOMATENABLAUF_ENABLED=1\nCONFIG_REMOTE_BETRIEBSART=0\nGW9B=1\n",
       "D0 51 00 00 46 01 00 0A 01 9B 00 01 01 15 00 05 40 02"},
      {"CONFIG_AUTOMATENABLAUF_ENABLED=1\nCONFIG_REMOTE_BETRIEBSART=1\n",
       "D0 51 00 00 46 01 00 06 01 15 00 04 40 02"},
      {"CONFIG_AUTOMATENABLAUF_ENABLED=1\nCONFIG_REMOTE_BETRIEBSART=2\nGW9B=1\n",
       "D0 51 00 00 46 01 00 06 01 9B 00 01 40 02"},
      // A command that sends nothing still takes its value: the later ones keep theirs.
      {"GD01=3\nGX01=9\nGL5F=150\n", "D0 51 00 00 46 01 00 08 02 5F 00 00 00 96 40 02"},
  };
  for (const Case& c : cases) {
    device_.reset();
    LumoDevice& d = device();
    writeFile(c.file);
    EXPECT_EQ(d.SendRegistryCommands(u"Lumo 80", 1), 0) << c.file;
    auto sent = requests();
    ASSERT_EQ(sent.size(), 1u) << c.file;
    EXPECT_EQ(telHex(sent[0]), c.sent) << c.file;
    EXPECT_TRUE(d.configurationBlockSent());
  }
  // One by one the mode is not sent.
  device_.reset();
  LumoDevice& d = device();
  writeFile("CONFIG_AUTOMATENABLAUF_ENABLED=1\nCONFIG_REMOTE_BETRIEBSART=0\n");
  EXPECT_EQ(d.SendRegistryCommands(u"Lumo 80", 0), 0);
  EXPECT_TRUE(requests().empty());
}

TEST_F(SettingsTest, ABlockLargerThanATelegramIsSentWholeOrNotAtAll) {
  LumoDevice& d = device();
  auto keys = [](int n) {
    std::string file;
    for (int i = 0; i < n; ++i) file += "GL5F=" + std::to_string(i) + "\n";
    return file;
  };
  writeFile(keys(60));  // 360 bytes: more than 200, within the server's 900
  EXPECT_EQ(d.SendRegistryCommands(u"Lumo 80", 1), 0);
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(telBytes(requests()[0]).size(), 4u + 4 + 60 * 6 + 2) << "every operand is in the telegram";

  table_.calls.clear();
  writeFile(keys(200));  // 1200 bytes: more than the server carries
  EXPECT_EQ(d.SendRegistryCommands(u"Lumo 80", 1), 2000);
  EXPECT_TRUE(requests().empty()) << "nothing half-written is acknowledged";
  EXPECT_FALSE(d.configurationBlockSent());
  EXPECT_EQ(d.SendRegistryCommands(u"Lumo 80", 0), 0);
  EXPECT_EQ(requests().size(), 200u) << "one by one instead";
}

// The port log is written in one code page, Windows-1252: printer names, commands
// and values from the definition file too.
TEST_F(SettingsTest, NonAsciiNamesAndValuesAreLoggedInTheLogsCodePage) {
  const std::string path = logFilePath("P1");
  ASSERT_FALSE(path.empty());
  std::string text;
  {
    LogThread log(path);
    log.setLevel(LOG_DEBUG);
    ASSERT_TRUE(log.start());
    LumoDevice& d = device(&log);
    writeFile("GT01_NAME=K\xE4se\r\n", u"Dr\u00FCcker \u00C4");
    EXPECT_EQ(d.SendRegistryCommands(u"Dr\u00FCcker \u00C4", 0), 0);
    device_.reset();
    log.stop();
  }
  ASSERT_TRUE(platform::read_whole_file(path, &text));
  EXPECT_NE(text.find("LumoDevice::SendRegistryCommands(\"Dr\xFC" "cker \xC4\", 0)"), std::string::npos) << text;
  EXPECT_NE(text.find("sending command: GT01 data: K\xE4se"), std::string::npos) << text;
  EXPECT_EQ(text.find("\xC3"), std::string::npos) << "no UTF-8 in the log";
}

TEST_F(SettingsTest, RefusalsSendNothing) {
  LumoDevice& d = device();
  writeFile("GL5F=1\n");
  printerData_.hasId = false;
  EXPECT_EQ(d.SendRegistryCommands(u"Lumo 80", 1), 2000);
  printerData_.printerExists = false;
  EXPECT_EQ(d.SendRegistryCommands(u"Lumo 80", 1), 2000);
  printerData_ = FakePrinterData{};
  writeFile(std::string("\xFE\xFF\0G", 4));
  EXPECT_EQ(d.SendRegistryCommands(u"Lumo 80", 1), 2000);
  EXPECT_EQ(d.sendCommand(u"?GL5F", u"1"), 2000);
  EXPECT_TRUE(requests().empty());
  table_.replies = {nack(5, 0x4601, 0)};
  EXPECT_EQ(d.sendCommand(u"!GL5F", u"1"), 2000) << "a negative acknowledgement";
  EXPECT_EQ(dataHex(requests().at(0)), "02 5F 00 00 00 01");
}

TEST(CommandNames, ClassBitsAndLists) {
  struct Case {
    const char16_t* name;
    WORD bits;
  } cases[] = {{u"A", 0x1000}, {u"d", 0x5000}, {u"E", 0x6000}, {u"G", 0}, {u"L", 0x4000}, {u"M", 0xD000},
               {u"P", 0x3000}, {u"S", 0x7000}, {u"V", 0xB000}, {u"w", 0x8000}, {u"X", 0xA000}, {u"Z", 0}};
  for (const Case& c : cases) EXPECT_EQ(LumoDevice::commandClassOf(c.name), c.bits) << char(c.name[0]);
  std::u16string list;
  LumoDevice::appendListItem(&list, u"GL5F");
  LumoDevice::appendListItem(&list, nullptr);
  LumoDevice::appendListItem(&list, u"GW9B");
  EXPECT_EQ(list, u"GL5F|GW9B");
}

// Each refusal leaves its own line in the port log.
TEST_F(SettingsTest, RefusalsAreLoggedWithTheirTexts) {
  TestLog log;
  LumoDevice& d = device(log.get());
  char missing[1024];
  ASSERT_TRUE(GetPrinterCfgFile(u"No such printer", missing, sizeof missing, false));
  writeFile("GL5F=1\nGV01=1\n");
  EXPECT_EQ(d.SendRegistryCommands(u"Lumo 80", 1), 0);
  EXPECT_EQ(d.readConfAutomatenablauf(u""), 2000);
  EXPECT_EQ(d.readConfAutomatenablauf(u"No such printer"), 2000);
  printerData_.hasId = false;
  EXPECT_EQ(d.SendRegistryCommands(u"Lumo 80", 1), 2000);
  printerData_.printerExists = false;
  EXPECT_EQ(d.SendRegistryCommands(u"Lumo 80", 1), 2000);
  EXPECT_EQ(d.sendCommand(u"?GL5F", u"1"), 2000);
  // Every command but the list's begin and end takes a value: GL5F finds none left.
  EXPECT_EQ(d.sendCommand(u"LV01|GV02|GX03|GQ04|GL5F|LX02", u"1|2|3"), 0);
  device_.reset();
  const std::string text = log.text();
  for (const std::string& line : {
           std::string("LumoDevice::SendRegistryCommands(\"Lumo 80\", 1)"),
           std::string("No Block commands allowed in the registry!!!"),
           std::string("sending block command: LV01|GL5F|LX02 data: 1"),
           std::string("telMaxSize=900"),
           std::string("GetPrinterCfgFile() failed!"),
           std::string("LumoDevice::readConfAutomatenablauf(\"No such printer\")"),
           "Can't open printer definition file '" + std::string(missing) + "'!",
           std::string("GetPrinterData (OrvantaID) failed with rc=2"),
           std::string("OpenPrinter() failed with rc=1801"),
           std::string("Can't send a read command!"),
           std::string("Ignoring command: GV02"),
           std::string("Ignoring command: GX03"),
           std::string("Ignoring command: GQ04"),
           std::string("Parameter mismatch! Too few parameters..."),
       })
    EXPECT_NE(text.find("; " + line + "\r\n"), std::string::npos) << line << "\n" << text;
}
