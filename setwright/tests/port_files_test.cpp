// The device and link files as the port tool writes them, byte for byte, and as
// the servers' settings readers then read them; the port lists; section removal.
#include <gtest/gtest.h>

#include "ini/port_record.h"
#include "ports/link_sets.h"
#include "settings/config_device.h"
#include "settings/config_link.h"
#include "settings/config_link_com.h"
#include "links/profibus/config_link_pb.h"
#include "links/tcp/config_link_tcp.h"
#include "links/usb/config_link_usb.h"
#include "tests/port_files_fixture.h"

namespace {

// The keys that follow Baudrate in a full serial section, in the order they are written. \xE4 is
// one byte, so the key name is Latin-1 and not UTF-8. The characters are stored as decimal
// numbers: Trennzeichen=29 is read back below as 0x1D.
const std::string kComKeys =
    "Parit\xE4t=0\nDatenbits=8\nStopbits=0\nKonverter=1\nDialog=1\nLrc=1\nTrennzeichen=29\n"
    "Aufforderungszeichen=5\nBlockanfangszeichen=1\nBlockendezeichen=3\nPositiveQuittung=6\nNegativeQuittung=21\n";

// Reads a port the way the server does. The device entry is read first because the factory is
// given it to create the link; only then does the link read its own settings. `dev` stays with the
// caller, who can check the device values as well.
std::unique_ptr<CTavoConfigLink> ServerLinkOf(const char* port, CTavoConfigDevice& dev) {
  // The settings classes the server's link kinds register.
  RegisterProfibusLinkSettings();
  RegisterTcpLinkSettings();
  RegisterUsbLinkSettings();
  dev.Read(port);
  auto link = CTavoConfigLink::Create(nullptr, &dev);
  link->Read();
  return link;
}

TEST_F(PortFilesTest, NewSerialPortIsWrittenInKeyOrderAndReadByTheServer) {
  // Only the number, address and rate are set here. The other values expected in the file, such as
  // id=1 and empfPort=10045, are defaults for a new port.
  PortRecord r;
  r.nummer = 3;
  r.ipAddr = "0.0.0.0";
  r.baudrate = 38400;
  WritePortRecord(mgr_, "P", DEVICE_TYPE_LUMO, r);
  // Comparing the whole file fixes the order of the keys and the CR LF line ends too, so an added
  // or moved key fails here.
  EXPECT_EQ(ReadRaw(kDeviceFile),
            Crlf("[P]\nid=1\ntyp=1\nnummer=3\nkarte=1\nipAddr=0.0.0.0\nempfPort=10045\naedvsave=0\nbereich=2\n"
                 "tavotyp=19\nusbMode=1\nversion=76000\n"));
  // The link section is named after the port number and not the port name: nummer=3 gives [COM3],
  // while the device section is [P].
  EXPECT_EQ(ReadRaw(kLinkFile), Crlf("[COM3]\nBaudrate=38400\n" + kComKeys));

  CTavoConfigDevice dev;
  auto link = ServerLinkOf("P", dev);
  EXPECT_EQ(dev.GetTyp(), TYP_SERIAL);
  EXPECT_EQ(dev.GetTavotyp(), 19);
  EXPECT_EQ(dev.GetBereich(), 2);
  EXPECT_EQ(dev.GetVersion(), 76000);
  EXPECT_FALSE(dev.GetAedvSave());
  // The cast shows that the factory picked the serial class for this device entry. It is an ASSERT
  // because the lines below dereference the pointer.
  auto* com = dynamic_cast<CTavoConfigLinkCom*>(link.get());
  ASSERT_NE(com, nullptr);
  EXPECT_EQ(com->GetNummer(), 3);
  EXPECT_EQ(com->GetBaudrate(), 38400);
  EXPECT_EQ(com->GetParitaet(), 0);
  EXPECT_EQ(com->GetDatenbits(), 8);
  EXPECT_EQ(com->GetStopbits(), 0);
  EXPECT_EQ(com->GetKonverter(), 1);
  EXPECT_EQ(com->GetDialog(), 1);
  EXPECT_TRUE(com->GetLrc());
  EXPECT_EQ(com->GetTrennzeichen(), 0x1D);
  EXPECT_EQ(com->GetAufforderungszeichen(), 0x05);
  EXPECT_EQ(com->GetBlockanfangszeichen(), 0x01);
  EXPECT_EQ(com->GetBlockendezeichen(), 0x03);
  EXPECT_EQ(com->GetPositiveQuittung(), 0x06);
  // The file's decimal 21 is 0x15 here: 1 * 16 + 5.
  EXPECT_EQ(com->GetNegativeQuittung(), 0x15);

  // Read back by the tool itself: the values it started from.
  PortRecord back = ReadPortRecord(mgr_, "P", DEVICE_TYPE_LUMO);
  EXPECT_EQ(back.nummer, 3);
  EXPECT_EQ(back.baudrate, 38400);
  EXPECT_EQ(back.ipAddr, "0.0.0.0");
}

TEST_F(PortFilesTest, EveryInterfaceReadsBackThroughTheServer) {
  struct Row {
    const char* port;
    int deviceType;
    PortRecord record;
    const char* linkSection;
  };
  // The three records have different numbers (1, 7 and 2), so each port gets a link section of its
  // own and none overwrites another's.
  PortRecord usb;
  usb.typ = TYP_USB;
  usb.nummer = 1;
  usb.aedvsave = 1;
  PortRecord pb;
  pb.typ = TYP_PROFIBUS;
  pb.id = 7;
  pb.nummer = 7;
  pb.karte = 2;
  PortRecord tcp;
  tcp.typ = TYP_TCPIP;
  tcp.nummer = 2;
  tcp.ipAddr = "192.168.10.20";
  tcp.empfPort = 10046;
  const Row rows[] = {
      {"U", DEVICE_TYPE_LUMO, usb, "COM1"},
      {"PB", DEVICE_TYPE_LUMO, pb, "COM7"},
      {"T", DEVICE_TYPE_MIREX, tcp, "COM2"},
  };
  // All three ports are written before one is read, so this also shows that a write keeps the
  // sections already in the shared files.
  for (const Row& row : rows) WritePortRecord(mgr_, row.port, row.deviceType, row.record);

  CTavoConfigDevice devU, devPb, devT;
  auto* u = dynamic_cast<CTavoConfigLinkUsb*>(ServerLinkOf("U", devU).release());
  ASSERT_NE(u, nullptr);
  std::unique_ptr<CTavoConfigLink> keepU(u);
  EXPECT_EQ(u->GetTyp(), TYP_USB);
  EXPECT_EQ(u->GetId(), 1);
  EXPECT_EQ(u->GetUsbMode(), 1);
  EXPECT_TRUE(devU.GetAedvSave());

  auto pbLink = ServerLinkOf("PB", devPb);
  auto* p = dynamic_cast<CTavoConfigLinkPb*>(pbLink.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetId(), 7);
  EXPECT_EQ(p->GetKarte(), 2);

  auto tLink = ServerLinkOf("T", devT);
  auto* t = dynamic_cast<CTavoConfigLinkTcp*>(tLink.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetIpAddr(), "192.168.10.20");
  EXPECT_EQ(t->GetEmpfPort(), 10046);
  // The type comes from the deviceType argument of the write and not from the record, which holds
  // no Mirex value here.
  EXPECT_EQ(devT.GetTavotyp(), TAVOTYP_MIREX);

  EXPECT_EQ(mgr_.GetPortDeviceType("T"), DEVICE_TYPE_MIREX);
  EXPECT_EQ(mgr_.GetPortDeviceType("U"), DEVICE_TYPE_LUMO);
  // One link section per interface, each with the full serial set.
  for (const Row& row : rows) {
    // No record sets a rate, so the default 19200 is expected. A search is used instead of a
    // comparison because the file holds all three sections; matching the header together with its
    // keys ties the full set to the right section.
    EXPECT_NE(ReadRaw(kLinkFile).find(Crlf(std::string("[") + row.linkSection + "]\nBaudrate=19200\n" + kComKeys)),
              std::string::npos)
        << row.linkSection;
  }
}

// The compact printer has its own two files, with fewer device keys and three groups of serial
// keys in one link section: plain, Pix and Ind.
TEST_F(PortFilesTest, CompactPrinterPortWritesThreeSetsTheServerAccepts) {
  PortRecord r;
  r.typ = TYP_USB;
  r.nummer = 1;
  // The record's rate goes into the Ind group only. The other two keep 9600 and 115200 whatever is
  // chosen, and 57600 differs from both, so a mix-up of groups would show.
  r.baudrate = 57600;
  WritePortRecord(mgr_, "P", DEVICE_TYPE_LUMO58, r);
  EXPECT_EQ(ReadRaw(kDeviceFile58), Crlf("[P]\nnummer=1\ntyp=9\naedvsave=0\n"));
  EXPECT_EQ(ReadRaw(kLinkFile58),
            Crlf("[COM1]\nBaudrate=9600\nParit\xE4t=0\nDatenbits=8\nStopbits=0\nRtsCts=1\n"
                 "BaudratePix=115200\nParit\xE4tPix=0\nDatenbitsPix=8\nStopbitsPix=0\nRtsCtsPix=1\n"
                 "BaudrateInd=57600\nParit\xE4tInd=1\nDatenbitsInd=8\nStopbitsInd=0\nRtsCtsInd=1\n"));
  // ReadRaw gives an empty string for a missing file, so this checks that nothing was put into the
  // other device file.
  EXPECT_EQ(ReadRaw(kDeviceFile), "");
  EXPECT_EQ(mgr_.GetPortDeviceType("P"), DEVICE_TYPE_LUMO58);

  Lumo58LinkSets sets = ReadLumo58LinkSets(mgr_.GetConfigFilePath(kLinkFile58), 1);
  EXPECT_EQ(ValidateLumo58LinkSets(sets), 0);
  EXPECT_EQ(sets[LUMO58_SET_INDUSTRY].rate, 57600u);
  EXPECT_EQ(sets[LUMO58_SET_INDUSTRY].parity, 1);
  EXPECT_EQ(sets[LUMO58_SET_PIXEL].rate, 115200u);
  // The tool takes the rate back from the Ind group, the same one it wrote it to.
  EXPECT_EQ(ReadPortRecord(mgr_, "P", DEVICE_TYPE_LUMO58).baudrate, 57600);
}

TEST_F(PortFilesTest, HardwareIdIsClearedOnlyWhenAsked) {
  // The value has backslashes, an ampersand and a space, which must come through a rewrite of the
  // section unchanged.
  WriteRaw(kDeviceFile, "[P]\ntyp=9\nhardwareID=USB\\VID_1234&PID_0001\\ 7\n");
  PortRecord r;
  r.typ = TYP_USB;
  WritePortRecord(mgr_, "P", DEVICE_TYPE_LUMO, r);
  // The line ends on both sides pin the whole line, so a shortened or extended value would not
  // match.
  EXPECT_NE(ReadRaw(kDeviceFile).find("\r\nhardwareID=USB\\VID_1234&PID_0001\\ 7\r\n"), std::string::npos);
  r.resetHardwareId = true;
  WritePortRecord(mgr_, "P", DEVICE_TYPE_LUMO, r);
  // A reset empties the value but leaves the key in place.
  EXPECT_NE(ReadRaw(kDeviceFile).find("\r\nhardwareID=\r\n"), std::string::npos);
  // A new port that is reset gets the key between usbMode and version.
  WritePortRecord(mgr_, "N", DEVICE_TYPE_LUMO, r);
  EXPECT_NE(ReadRaw(kDeviceFile).find("usbMode=1\r\nhardwareID=\r\nversion=76000\r\n"), std::string::npos);
}

TEST_F(PortFilesTest, PortListsByKindWithoutTheServersSections) {
  // Sorting goes by tavotyp: 4 counts as Mirex, while 19 or no such key counts as Lumo. The driver
  // and Debug sections belong to no port.
  std::string dev = "[Lumo Port 1]\nnummer=1\n[M]\ntavotyp=4\n[driver]\nx=1\n[Debug]\ny=1\n[T19]\ntavotyp=19\n";
  // Far more section names than a 2048-byte list holds: the last one still counts.
  for (int i = 0; i < 40; ++i) dev += "[" + std::string(60, 'x') + std::to_string(i) + "]\ntavotyp=4\n";
  // The 40 names before this one take 10 * 61 + 30 * 62 = 2470 characters, so "Last" lies beyond
  // the first 2048.
  dev += "[Last]\nnummer=2\n";
  WriteRaw(kDeviceFile, dev);
  // The upper-case DRIVER shows that the reserved names are skipped in either case, and in this
  // file too.
  WriteRaw(kDeviceFile58, "[S]\nnummer=1\n[DRIVER]\nz=1\n");
  // The three port sets below are filled by this call.
  mgr_.ListPorts();
  EXPECT_EQ(mgr_.LumoPorts(), (std::set<std::string>{"Last", "Lumo Port 1", "T19"}));
  EXPECT_EQ(mgr_.Lumo58Ports(), (std::set<std::string>{"S"}));
  // The 40 generated sections and "M".
  EXPECT_EQ(mgr_.MirexPorts().size(), 41u);
  EXPECT_TRUE(mgr_.MirexPorts().count("M"));

  EXPECT_TRUE(mgr_.PortExists("Last"));
  // PortExists compares the case as well, while PortExistsAnyCase does not. Both refuse the
  // reserved sections, however they are spelled.
  EXPECT_FALSE(mgr_.PortExists("lumo port 1"));
  EXPECT_TRUE(mgr_.PortExistsAnyCase("LUMO PORT 1"));
  EXPECT_FALSE(mgr_.PortExists("driver"));
  EXPECT_FALSE(mgr_.PortExistsAnyCase("DEBUG"));
  EXPECT_EQ(mgr_.GetPortDeviceType("S"), DEVICE_TYPE_LUMO58);
  EXPECT_EQ(mgr_.GetPortDeviceType("none"), DEVICE_TYPE_NONE);
}

// Works on bytes in memory, without a file. A section runs from its header up to the next line
// that begins with "[", or to the end. The blank line before [B] therefore belongs to A: it goes
// with A and stays when B is removed. Names must match in case, so "b" changes nothing.
TEST(RemoveSectionBytes, DropsExactlyOneSection) {
  const std::string file = "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n[DRIVER]\r\nz=3\r\n";
  struct Row {
    const char* name;
    std::string in;
    std::string out;
  } rows[] = {
      {"B", file, "[A]\r\nx=1\r\n\r\n[DRIVER]\r\nz=3\r\n"},
      {"b", file, file},
      {"A", file, "[B]\r\ny=2\r\n[DRIVER]\r\nz=3\r\n"},
      {"DRIVER", file, "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
      // A "[" inside a value starts no section.
      {"B", "[A]\r\nv=[B]\r\n[B]\r\ny=2\r\n", "[A]\r\nv=[B]\r\n"},
      // Lines ended by LF alone, and a header without its "]".
      {"B", "[A]\nx=1\n[B]\ny\n[C]\n", "[A]\nx=1\n[C]\n"},
      {"B", "[A]\r\n[B", "[A]\r\n[B"},
      {"B", "", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(RemoveSectionBytes(row.in, row.name), row.out) << row.name << " in " << row.in;
}

TEST_F(PortFilesTest, RemovalKeepsEveryOtherByteOfALargeFile) {
  std::string before, after;
  for (int i = 0; i < 40; ++i) {
    std::string section = "[Port " + std::to_string(i) + "]\nid=1\nnote=" + std::string(1500, 'n') + "\n";
    before += section;
    // "Port 15" begins with the name of "Port 1", which must stay, so a match on the start of a
    // name would be caught.
    if (i != 15) after += section;
  }
  WriteRaw(kDeviceFile, before);
  // With CR LF the sections take 10 * 1523 + 30 * 1524 = 60950 bytes, above the 56384 asked for
  // here.
  ASSERT_GT(ReadRaw(kDeviceFile).size(), 28192u * 2);
  WriteRaw(kLinkFile, "[COM3]\nBaudrate=9600\n");
  ASSERT_TRUE(mgr_.RemovePortSection("Port 15"));
  EXPECT_EQ(ReadRaw(kDeviceFile), Crlf(after));
  // Removing a port touches its device entry only; link sections stay.
  EXPECT_EQ(ReadRaw(kLinkFile), Crlf("[COM3]\nBaudrate=9600\n"));

  WriteRaw(kDeviceFile58, "[S]\nnummer=1\n[DRIVER]\nz=1\n");
  // The other device file still exists and has no "S", so the port has to be found in the compact
  // printer's file.
  ASSERT_TRUE(mgr_.RemovePortSection("S"));
  EXPECT_EQ(ReadRaw(kDeviceFile58), Crlf("[DRIVER]\nz=1\n"));
  // No device file: nothing to remove, and no file is made.
  platform::delete_file(mgr_.GetConfigFilePath(kDeviceFile));
  EXPECT_FALSE(mgr_.RemovePortSection("Port 1"));
  EXPECT_FALSE(platform::file_exists(mgr_.GetConfigFilePath(kDeviceFile)));
}

}  // namespace
