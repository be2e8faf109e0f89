// The device settings and the device-section part of the link settings: defaults,
// the tavotyp rule, the bridge flags and the link settings class by link type.
#include "settings/config_device.h"
#include "settings/config_link.h"
#include "links/profibus/config_link_pb.h"
#include "links/tcp/config_link_tcp.h"
#include "links/usb/config_link_usb.h"
#include "settings/config_link_com.h"
#include "config_test_support.h"

namespace {

using ConfigDeviceTest = ConfigFileTest;

// The file holds only another section, whose typ=5 must not leak in: the values are the built-in
// defaults and the type stays serial. The name still changes to the requested one, although its
// section is missing.
TEST_F(ConfigDeviceTest, AMissingSectionGivesTheDefaults) {
  WriteFile(kTavoDeviceFileName, "[Other]\ntyp=5\n");
  CTavoConfigDevice dev;
  EXPECT_EQ(dev.GetName(), "unknown device");
  dev.Read("Lumo1");
  EXPECT_EQ(dev.GetName(), "Lumo1");
  EXPECT_EQ(dev.GetBereich(), 2);
  EXPECT_EQ(dev.GetTavotyp(), 1);
  EXPECT_EQ(dev.GetTyp(), TAVO_LINK_SERIAL);
  EXPECT_EQ(dev.GetVersion(), 0);
  EXPECT_FALSE(dev.IsBridge());
  EXPECT_FALSE(dev.GetAedvSave());
  EXPECT_EQ(dev.GetAedvSize(), 2000000);
  EXPECT_EQ(dev.GetDial(), "");
  EXPECT_TRUE(dev.GetForceOpenDevice());
  EXPECT_FALSE(dev.GetAliveMsgAutoAck());

  // It opens as a serial device on port -1, which no port open accepts.
  auto link = CTavoConfigLink::Create(nullptr, &dev);
  auto* com = dynamic_cast<CTavoConfigLinkCom*>(link.get());
  ASSERT_NE(com, nullptr);
  com->Read();
  EXPECT_EQ(com->GetNummer(), -1);
  EXPECT_EQ(com->GetId(), 0);
  EXPECT_EQ(com->GetTyp(), TAVO_LINK_SERIAL);
}

// The section [lumo1] is found as LUMO1, and BEREICH is accepted as a key in capitals. Each value
// differs from its default, so a key that was not found would show up.
TEST_F(ConfigDeviceTest, ReadsTheSectionWithoutRegardToCase) {
  WriteFile(kTavoDeviceFileName,
            "[lumo1]\nBEREICH=3\ntavotyp=19\ntyp=5\nversion=76000\naedvsave=1\naedvsize=5000\n"
            "dial=0049 123\nforceOpenDevice=0\naliveMsgAutoAck=1\n");
  CTavoConfigDevice dev;
  dev.Read("LUMO1");
  EXPECT_EQ(dev.GetBereich(), 3);
  EXPECT_EQ(dev.GetTavotyp(), 19);
  EXPECT_EQ(dev.GetTyp(), TAVO_LINK_TCPIP);
  EXPECT_EQ(dev.GetVersion(), 76000);
  EXPECT_TRUE(dev.GetAedvSave());
  EXPECT_EQ(dev.GetAedvSize(), 5000);
  EXPECT_EQ(dev.GetDial(), "0049 123");
  EXPECT_FALSE(dev.GetForceOpenDevice());
  EXPECT_TRUE(dev.GetAliveMsgAutoAck());
}

// Device type and link kind can differ. With tavotyp=5 and typ=1 the device is a scanner while its
// link is serial, and tavotyp=7 with typ=2 gives a height gauge on Profibus. Tavotyp 6 without a
// typ key sets both to terminal; 4 and 19 leave typ in force for both.
TEST_F(ConfigDeviceTest, TavotypForcesTheLinkType) {
  struct Case {
    const char* section;
    INT deviceType;
    INT linkKind;
  };
  const Case cases[] = {
      {"tavotyp=6\n", TAVO_LINK_TERMINAL, TAVO_LINK_TERMINAL},
      {"tavotyp=5\ntyp=1\n", TAVO_LINK_SCANNER, TAVO_LINK_SERIAL},
      {"tavotyp=7\ntyp=2\n", TAVO_LINK_HEIGHT_GAUGE, TAVO_LINK_PROFIBUS},
      {"tavotyp=4\ntyp=2\n", TAVO_LINK_PROFIBUS, TAVO_LINK_PROFIBUS},
      {"tavotyp=19\ntyp=9\n", TAVO_LINK_USB, TAVO_LINK_USB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    WriteFile(kTavoDeviceFileName, std::string("[Dev]\n") + c.section);
    CTavoConfigDevice dev;
    dev.Read("Dev");
    EXPECT_EQ(dev.GetTyp(), c.deviceType);
    auto link = CTavoConfigLink::Create(nullptr, &dev);
    link->Read();
    EXPECT_EQ(link->GetTyp(), c.linkKind);
  }
}

// IsBridge wins when both keys are present: bridge=1 with IsBridge=0 gives false. Alone, bridge
// takes its place, but bridge=2 gives false, so a value that is merely non-zero does not count as
// set.
TEST_F(ConfigDeviceTest, BridgeIsTheDefaultOfIsBridge) {
  struct Case {
    const char* section;
    bool bridge;
  };
  for (const Case& c : {Case{"bridge=1\n", true}, Case{"bridge=1\nIsBridge=0\n", false},
                        Case{"IsBridge=1\n", true}, Case{"bridge=2\n", false}}) {
    SCOPED_TRACE(c.section);
    WriteFile(kTavoDeviceFileName, std::string("[Dev]\n") + c.section);
    CTavoConfigDevice dev;
    dev.Read("Dev");
    EXPECT_EQ(dev.IsBridge(), c.bridge);
  }
}

// Types 2, 5, 8, 9 and -1 have classes of their own; 1, 3 and the unknown 42 fall back to
// CTavoConfigLinkCom, which still reports the type it was given.
TEST_F(ConfigDeviceTest, CreatePicksTheClassByLinkType) {
  struct Case {
    INT typ;
    // A plain function pointer is enough because the lambdas capture nothing.
    bool (*is)(CTavoConfigLink*);
  };
  // The fallback cases compare typeid, because a dynamic_cast to CTavoConfigLinkCom would also
  // accept a class derived from it.
  const Case cases[] = {
      {2, [](CTavoConfigLink* l) { return dynamic_cast<CTavoConfigLinkPb*>(l) != nullptr; }},
      {5, [](CTavoConfigLink* l) { return dynamic_cast<CTavoConfigLinkTcp*>(l) != nullptr; }},
      {8, [](CTavoConfigLink* l) { return dynamic_cast<CTavoConfigLinkModem*>(l) != nullptr; }},
      {9, [](CTavoConfigLink* l) { return dynamic_cast<CTavoConfigLinkUsb*>(l) != nullptr; }},
      {-1, [](CTavoConfigLink* l) { return dynamic_cast<CTavoConfigLinkBridge*>(l) != nullptr; }},
      {1, [](CTavoConfigLink* l) { return typeid(*l) == typeid(CTavoConfigLinkCom); }},
      {3, [](CTavoConfigLink* l) { return typeid(*l) == typeid(CTavoConfigLinkCom); }},
      {42, [](CTavoConfigLink* l) { return typeid(*l) == typeid(CTavoConfigLinkCom); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typ);
    // The same section is rewritten for each case, so Read must take the values from the file as
    // it stands now and not from an earlier case.
    WriteFile(kTavoDeviceFileName, "[Dev]\ntyp=" + std::to_string(c.typ) + "\n");
    CTavoConfigDevice dev;
    dev.Read("Dev");
    auto link = CTavoConfigLink::Create(nullptr, &dev);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(c.is(link.get()));
    EXPECT_EQ(link->GetTyp(), c.typ);
    EXPECT_EQ(link->GetDeviceName(), "Dev");
  }
  // Without a device Create still returns an object and not null: the CTavoConfigLinkCom class
  // with type 0.
  auto none = CTavoConfigLink::Create(nullptr, nullptr);
  ASSERT_NE(none, nullptr);
  const CTavoConfigLink& made = *none;
  EXPECT_EQ(typeid(made), typeid(CTavoConfigLinkCom));
  EXPECT_EQ(none->GetTyp(), 0);
}

// The address in [Tcp] has 22 characters. A buffer of 20 holds 19 of them and the terminating
// zero, so the end of the name is cut off. The static_casts rely on Create choosing the class by
// typ, as the test above checks.
TEST_F(ConfigDeviceTest, LinkKeysOfEachKind) {
  WriteFile(kTavoDeviceFileName,
            "[Tcp]\ntyp=5\nid=12\nipAddr=printer-hall-3.example\nempfPort=10046\n"
            "[Pb]\ntyp=2\nid=4\nkarte=2\n"
            "[Usb]\ntyp=9\nhardwareID=ABC-1\nusbMode=1\n"
            "[Br]\ntyp=-1\nid=3\nUsedBridge=Master\n"
            "[TcpDefault]\ntyp=5\n");
  CTavoConfigDevice dev;
  dev.Read("Tcp");
  auto tcp = CTavoConfigLink::Create(nullptr, &dev);
  tcp->Read();
  EXPECT_EQ(tcp->GetId(), 12);
  // ipAddr is read through a buffer of 20 characters.
  EXPECT_EQ(static_cast<CTavoConfigLinkTcp*>(tcp.get())->GetIpAddr(), "printer-hall-3.exam");
  EXPECT_EQ(static_cast<CTavoConfigLinkTcp*>(tcp.get())->GetEmpfPort(), 10046);

  // With nothing but typ in the section, the address is the text "0", not an empty string, and the
  // port is 10045.
  CTavoConfigDevice dflt;
  dflt.Read("TcpDefault");
  auto tcpDefault = CTavoConfigLink::Create(nullptr, &dflt);
  tcpDefault->Read();
  EXPECT_EQ(static_cast<CTavoConfigLinkTcp*>(tcpDefault.get())->GetIpAddr(), "0");
  EXPECT_EQ(static_cast<CTavoConfigLinkTcp*>(tcpDefault.get())->GetEmpfPort(), 10045);

  CTavoConfigDevice pbDev;
  pbDev.Read("Pb");
  auto pb = CTavoConfigLink::Create(nullptr, &pbDev);
  pb->Read();
  EXPECT_EQ(pb->GetId(), 4);
  EXPECT_EQ(static_cast<CTavoConfigLinkPb*>(pb.get())->GetKarte(), 2);
  // Read takes over the karte number but sets no card object, so GetCard is still null here.
  EXPECT_EQ(static_cast<CTavoConfigLinkPb*>(pb.get())->GetCard(), nullptr);

  CTavoConfigDevice usbDev;
  usbDev.Read("Usb");
  auto usb = CTavoConfigLink::Create(nullptr, &usbDev);
  usb->Read();
  EXPECT_EQ(static_cast<CTavoConfigLinkUsb*>(usb.get())->GetHardwareID(), "ABC-1");
  EXPECT_EQ(static_cast<CTavoConfigLinkUsb*>(usb.get())->GetUsbMode(), 1);

  CTavoConfigDevice brDev;
  brDev.Read("Br");
  auto br = CTavoConfigLink::Create(nullptr, &brDev);
  br->Read();
  EXPECT_EQ(br->GetId(), 3);
  EXPECT_EQ(static_cast<CTavoConfigLinkBridge*>(br.get())->GetUsedBridge(), "Master");
}

TEST_F(ConfigDeviceTest, ReadLogsTheValuesItFound) {
  // The log has to be open before Read, which writes these lines while it runs.
  OpenLog();
  // 4294967295 is 2^32 - 1, the bits of a 32-bit -1, and the log shows the type as that unsigned
  // number. The bridge flag is still logged as 0, because it comes from the bridge keys and not
  // from the type.
  WriteFile(kTavoDeviceFileName, "[Dev]\nbereich=3\ntyp=4294967295\ndial=123\n");
  CTavoConfigDevice dev;
  dev.Read("Dev");
  const std::string log = ReadLog();
  EXPECT_NE(log.find("CTavoConfigDevice::Read(Dev):;"), std::string::npos);
  EXPECT_NE(log.find("... from file '" + PathOf(kTavoDeviceFileName) + "';"), std::string::npos);
  EXPECT_NE(log.find("... bereich         = 3;"), std::string::npos);
  EXPECT_NE(log.find("... typ             = 4294967295;"), std::string::npos);
  EXPECT_NE(log.find("... (is)bridge      = 0;"), std::string::npos);
  EXPECT_NE(log.find("... dial            = '123';"), std::string::npos);
  EXPECT_NE(log.find("... aliveMsgAutoAck = 0;"), std::string::npos);
}

}  // namespace
