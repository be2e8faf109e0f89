// The device list, EnumPorts' sizes and packing, and opening, converting and
// closing port handles.
#include <cstring>
#include <filesystem>

#include "platform/errors.h"
#include "port/device_list.h"
#include "tests/port_job_fixture.h"

using namespace lumopmon_test;

// Reaches a port's signature words, to spoil them as a stray handle would.
class PortTestAccess {
 public:
  static DWORD* signature(LumoPortMonitor* port) { return port->signature_; }
  static DWORD call(LumoPortMonitor* port, DWORD op) { return port->call(op); }
};

namespace {

std::size_t wbytes(const char16_t* s) { return 2 * (std::char_traits<char16_t>::length(s) + 1); }

class PortList : public PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    mainDevice("DRIVER");
    mainDevice("LUMO1", "2", "19");
    mainDevice("MIREX", "2", "4");
    mainDevice("OTHER", "2", "7");  // a device, but no port
    mainDevice("driver");
    mainDevice("Debug");
    mainDevice("BOTH");  // defaults 2 and 19
    compactDevice("SMALL");
    compactDevice("BOTH");
  }
};

TEST_F(PortList, DeviceListReadsBothFilesInOrder) {
  DWORD needed = 0, count = 0;
  EXPECT_EQ(TAVODRVEnumDevices(2, nullptr, 0, &needed, &count), 124u);
  EXPECT_EQ(TAVODRVEnumDevices(1, nullptr, 0, &needed, &count), 122u);
  const char16_t* names[] = {u"LUMO1", u"MIREX", u"OTHER", u"BOTH", u"SMALL", u"BOTH"};
  std::size_t expected = 0;
  for (const char16_t* n : names) expected += sizeof(TAVODRVInfo) + wbytes(n);
  EXPECT_EQ(needed, expected);
  EXPECT_EQ(count, 0u);

  std::vector<BYTE> buffer(needed - 1, 0xEE);
  EXPECT_EQ(TAVODRVEnumDevices(1, buffer.data(), needed - 1, &needed, &count), 122u);
  EXPECT_EQ(needed, expected);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buffer[0], 0xEE);  // no records written
  buffer.resize(needed);
  ASSERT_EQ(TAVODRVEnumDevices(1, buffer.data(), needed, &needed, &count), 0u);
  ASSERT_EQ(count, 6u);
  auto* records = reinterpret_cast<const TAVODRVInfo*>(buffer.data());
  const DWORD categories[] = {2, 2, 2, 2, 4, 4};
  const DWORD types[] = {19, 4, 7, 19, 58, 58};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(std::u16string(records[i].name), names[i]);
    EXPECT_EQ(records[i].category, categories[i]);
    EXPECT_EQ(records[i].type, types[i]);
  }
  // The names stand right behind the records.
  EXPECT_EQ(reinterpret_cast<const BYTE*>(records[0].name), buffer.data() + 6 * sizeof(TAVODRVInfo));
}

TEST_F(PortList, EnumPortsPacksRecordsUpAndStringsDown) {
  const char16_t* ports[] = {u"LUMO1", u"MIREX", u"BOTH", u"SMALL", u"BOTH"};
  const char16_t* descriptions[] = {u"Orvanta Lumo-80/160 Port", u"Orvanta Mirex-x Port", u"Orvanta Lumo-80/160 Port",
                                    u"Orvanta Lumo-58 Port", u"Orvanta Lumo-58 Port"};
  const char16_t* monitors[] = {u"Orvanta Lumo-80/160 Port Monitor", u"Orvanta Mirex-x Port Monitor",
                                u"Orvanta Lumo-80/160 Port Monitor", u"Orvanta Lumo-58 Port Monitor",
                                u"Orvanta Lumo-58 Port Monitor"};
  for (DWORD level : {1u, 2u}) {
    SCOPED_TRACE(level);
    std::size_t expected = 0;
    for (int i = 0; i < 5; ++i) {
      expected += level == 1 ? sizeof(PORT_INFO_1W) + wbytes(ports[i])
                             : sizeof(PORT_INFO_2W) + wbytes(ports[i]) + wbytes(descriptions[i]) + wbytes(monitors[i]);
    }
    DWORD needed = 0, count = 7;
    platform::set_last_error(0);
    EXPECT_FALSE(LumoPortMonitor::EnumPorts(nullptr, nullptr, level, nullptr, 0, &needed, &count));
    EXPECT_EQ(platform::last_error(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, expected);
    EXPECT_EQ(count, 0u);
    std::vector<BYTE> buffer(needed + 8, 0xEE);  // room to spare: strings go to the very end
    ASSERT_TRUE(LumoPortMonitor::EnumPorts(nullptr, nullptr, level, buffer.data(), needed + 8, &needed, &count));
    ASSERT_EQ(count, 5u);
    const BYTE* end = buffer.data() + buffer.size();
    for (int i = 0; i < 5; ++i) {
      if (level == 1) {
        auto* info = reinterpret_cast<const PORT_INFO_1W*>(buffer.data()) + i;
        EXPECT_EQ(std::u16string(info->pName), ports[i]);
        end -= wbytes(ports[i]);
        EXPECT_EQ(reinterpret_cast<const BYTE*>(info->pName), end);
      } else {
        auto* info = reinterpret_cast<const PORT_INFO_2W*>(buffer.data()) + i;
        EXPECT_EQ(std::u16string(info->pPortName), ports[i]);
        EXPECT_EQ(std::u16string(info->pMonitorName), monitors[i]);
        EXPECT_EQ(std::u16string(info->pDescription), descriptions[i]);
        EXPECT_EQ(info->fPortType, PORT_TYPE_WRITE);
        EXPECT_EQ(info->Reserved, 0u);
        end -= wbytes(ports[i]) + wbytes(monitors[i]) + wbytes(descriptions[i]);
        EXPECT_EQ(reinterpret_cast<const BYTE*>(info->pDescription), end);
      }
    }
    EXPECT_EQ(end, buffer.data() + 8 + (level == 1 ? 5 * sizeof(PORT_INFO_1W) : 5 * sizeof(PORT_INFO_2W)));
  }
}

TEST_F(PortList, EnumPortsRefusals) {
  std::u16string server = u"\\\\server";
  BYTE buffer[4096];
  DWORD needed = 9, count = 9;
  platform::set_last_error(77);
  EXPECT_FALSE(LumoPortMonitor::EnumPorts(nullptr, server.data(), 1, buffer, sizeof buffer, &needed, &count));
  EXPECT_EQ(platform::last_error(), 77u);  // not set
  EXPECT_EQ(needed + count, 0u);
  EXPECT_FALSE(LumoPortMonitor::EnumPorts(nullptr, nullptr, 3, buffer, sizeof buffer, &needed, &count));
  EXPECT_EQ(platform::last_error(), ERROR_INVALID_LEVEL);
  EXPECT_EQ(TAVODRVEnumDevices(2, buffer, sizeof buffer, &needed, &count), 124u);
  EXPECT_EQ(needed + count, 0u);
  const std::string log = logOnceItHolds(moduleLog(), "TAVODRVEnumDevices was called with an unsupported level: 2");
  for (const char* line : {"pName!=NULL", "Invalid level!"}) EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(PortTest, EnumPortsWithoutPorts) {
  mainDevice("OTHER", "2", "7");
  BYTE buffer[64];
  DWORD needed = 9, count = 9;
  EXPECT_FALSE(LumoPortMonitor::EnumPorts(nullptr, nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(platform::last_error(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, 0u);
  EXPECT_TRUE(LumoPortMonitor::EnumPorts(nullptr, nullptr, 2, buffer, sizeof buffer, &needed, &count));
  EXPECT_EQ(count, 0u);
}

TEST_F(PortList, OpenPortByNameAndCategory) {
  struct Row {
    const char16_t* name;
    LONG category;
  } rows[] = {{u"LUMO1", 80160}, {u"MIREX", 1}, {u"SMALL", 58}, {u"BOTH", 58}, {u"OTHER", 80160}, {u"NOWHERE", 80160}};
  for (const Row& row : rows) {
    HANDLE h = open(row.name);
    auto* port = LumoPortMonitor::ConvertPortHandle(h);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->deviceCategory(), row.category) << std::string(row.name, row.name + 3);
  }
  HANDLE first = open(u"LUMO1");
  EXPECT_EQ(open(u"LUMO1"), first);
  EXPECT_NE(open(u"lumo1"), first);  // names compare with case
}

TEST_F(PortTest, PortsWithNamesBeyondAsciiKeepTheirOwnLogs) {
  LumoPortMonitor* south = LumoPortMonitor::ConvertPortHandle(open(u"S\u00fcd"));
  LumoPortMonitor* north = LumoPortMonitor::ConvertPortHandle(open(u"S\u00f6d"));
  ASSERT_TRUE(south && north);
  EXPECT_NE(south->portLog()->filePath(), north->portLog()->filePath());
  EXPECT_TRUE(south->portLog()->filePath().ends_with("\\S\xFC" "d.log")) << south->portLog()->filePath();
}

TEST_F(PortList, HandlesOutsideThePortListAreNeverRead) {
  HANDLE h = open(u"LUMO1");
  DWORD notAPort[16] = {};
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), static_cast<HANDLE>(notAPort)}) {
    EXPECT_EQ(LumoPortMonitor::ConvertPortHandle(bad), nullptr);
    DWORD n = 5;
    BYTE byte = 0;
    EXPECT_FALSE(LumoPortMonitor::WritePort(bad, &byte, 1, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(LumoPortMonitor::EndDocPort(bad));
    EXPECT_FALSE(LumoPortMonitor::ClosePort(bad));
  }
  DWORD read = 7;
  BYTE buffer[8];
  EXPECT_FALSE(LumoPortMonitor::ReadPort(h, buffer, sizeof buffer, &read));
  EXPECT_EQ(read, 0u);
  EXPECT_TRUE(LumoPortMonitor::ClosePort(h));
  EXPECT_EQ(LumoPortMonitor::ConvertPortHandle(h), nullptr);  // freed and gone from the list
  EXPECT_FALSE(LumoPortMonitor::ClosePort(h));
  EXPECT_NE(logOnceItHolds(moduleLog(), "hPort is NULL!"), "");
}

TEST_F(PortList, SpoiledSignatureIsRefusedWithItsLogLine) {
  HANDLE h = open(u"LUMO1");
  DWORD* words = PortTestAccess::signature(static_cast<LumoPortMonitor*>(h));
  struct Row {
    int word;
    const char* line;
  } rows[] = {{0, "Signature not found!"}, {1, "Illegal signature found!"}, {2, "Illegal signature found!"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    DWORD kept = words[row.word];
    words[row.word] ^= 0x20;
    EXPECT_FALSE(LumoPortMonitor::ClosePort(h));  // one line, written before the log is emptied
    words[row.word] = kept;
    std::string log = logOnceItHolds(moduleLog(), row.line);
    EXPECT_NE(log, "");
    std::filesystem::resize_file(platform::to_native_path(moduleLog()->filePath()), 0);
  }
  EXPECT_TRUE(LumoPortMonitor::ClosePort(h));  // whole again
}

TEST_F(PortList, UnknownOperationKeepsTheLastResultAndReleasesTheCaller) {
  HANDLE h = open(u"LUMO1");  // its open answered TRUE
  auto* port = static_cast<LumoPortMonitor*>(h);
  EXPECT_EQ(PortTestAccess::call(port, 1400), 1u);
  EXPECT_NE(logOnceItHolds(port->portLog(), "Unknown opcode found in worker thread: 1400"), "");
  DWORD read = 3;
  BYTE byte;
  EXPECT_FALSE(LumoPortMonitor::ReadPort(h, &byte, 1, &read));  // the worker goes on
  EXPECT_EQ(PortTestAccess::call(port, 1400), 0u);
}

TEST_F(PortTest, AddPortExIsNotSupported) {
  platform::set_last_error(0);
  EXPECT_FALSE(LumoPortMonitor::AddPortEx(nullptr, nullptr, 1, nullptr, nullptr));
  EXPECT_EQ(platform::last_error(), ERROR_NOT_SUPPORTED);
}

}  // namespace
