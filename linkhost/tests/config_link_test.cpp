// The serial link settings of the link file, StoreBaudrate, the USB identification
// binding and the modem settings.
#include "settings/config_device.h"
#include "settings/config_link.h"
#include "links/usb/config_link_usb.h"
#include "settings/config_link_com.h"
#include "settings/config_modem.h"
#include "config_test_support.h"
#include "platform/profile.h"

namespace {

// Checks the settings objects of the links against device, link and modem files written by each
// test. A device section's typ selects the settings class and its nummer names the COM section
// that Read then looks up in the link file. StoreBaudrate and CheckAndStoreHardwareID go the other
// way and write to the files, so their tests read the file back or load a second object. The modem
// settings are built directly from a modem number.
class ConfigLinkTest : public ConfigFileTest {
 protected:
  // Reads the device section, lets CTavoConfigLink::Create choose the class and hands the result
  // over as the expected type T. The cast comes before release, so ownership moves from the base
  // pointer to the typed one. The caller still has to call Read on the link.
  template <class T>
  std::unique_ptr<T> LinkOf(const char* deviceName) {
    CTavoConfigDevice dev;
    dev.Read(deviceName);
    auto link = CTavoConfigLink::Create(nullptr, &dev);
    auto* typed = dynamic_cast<T*>(link.get());
    EXPECT_NE(typed, nullptr);
    link.release();
    return std::unique_ptr<T>(typed);
  }
};

TEST_F(ConfigLinkTest, AMissingComSectionGivesTheDefaults) {
  WriteFile(kTavoDeviceFileName, "[Dev]\ntyp=1\nnummer=4\n");
  // The device is on port 4 and the file has a section for port 3 alone, so its 9600 must not be
  // picked up.
  WriteFile(kTavoLinkFileName, "[COM3]\nBaudrate=9600\n");
  auto com = LinkOf<CTavoConfigLinkCom>("Dev");
  com->Read();
  EXPECT_EQ(com->GetNummer(), 4);
  EXPECT_EQ(com->GetBaudrate(), 19200);
  EXPECT_EQ(com->GetParitaet(), 0);
  EXPECT_EQ(com->GetDatenbits(), 8);
  EXPECT_EQ(com->GetStopbits(), 0);
  EXPECT_EQ(com->GetDialog(), 1);
  EXPECT_TRUE(com->GetLrc());
  EXPECT_EQ(com->GetKonverter(), 1);
  EXPECT_EQ(com->GetBlockanfangszeichen(), 0x01);
  EXPECT_EQ(com->GetBlockendezeichen(), 0x03);
  EXPECT_EQ(com->GetTrennzeichen(), 0x1D);
  EXPECT_EQ(com->GetPositiveQuittung(), 0x06);
  EXPECT_EQ(com->GetNegativeQuittung(), 0x15);
  EXPECT_EQ(com->GetAufforderungszeichen(), 0x05);
}

TEST_F(ConfigLinkTest, ReadsTheComSectionAsAnotherProgramWroteIt) {
  WriteFile(kTavoDeviceFileName, "[Dev]\ntyp=1\nnummer=3\n");
  // Keys as the port configuration tool writes them, "Parität" with byte 0xE4.
  WriteFile(kTavoLinkFileName,
            "[COM3]\nBaudrate=57600\nParit\xE4t=2\nDatenbits=7\nStopbits=2\nKonverter=257\nDialog=2\n"
            "Lrc=2\nTrennzeichen=286\nAufforderungszeichen=261\nBlockanfangszeichen=257\n"
            "Blockendezeichen=259\nPositiveQuittung=262\nNegativeQuittung=277\n");
  auto com = LinkOf<CTavoConfigLinkCom>("Dev");
  com->Read();
  EXPECT_EQ(com->GetBaudrate(), 57600);
  EXPECT_EQ(com->GetParitaet(), 2);
  EXPECT_EQ(com->GetDatenbits(), 7);
  EXPECT_EQ(com->GetStopbits(), 2);
  // 257 is 0x101, and the low byte gives 1.
  EXPECT_EQ(com->GetKonverter(), 1);
  EXPECT_EQ(com->GetDialog(), 2);
  // Lrc=2 turns the default true into false, so the flag needs more than a nonzero number.
  EXPECT_FALSE(com->GetLrc());
  // Character keys keep their low 8 bits.
  EXPECT_EQ(com->GetTrennzeichen(), 30);
  // 261 is 256 + 5, so 5 remains; in the same way 257 gives 1, 259 gives 3, 262 gives 6 and 277
  // gives 21.
  EXPECT_EQ(com->GetAufforderungszeichen(), 5);
  EXPECT_EQ(com->GetBlockanfangszeichen(), 1);
  EXPECT_EQ(com->GetBlockendezeichen(), 3);
  EXPECT_EQ(com->GetPositiveQuittung(), 6);
  EXPECT_EQ(com->GetNegativeQuittung(), 21);
}

// The low byte is taken as a signed 8-bit number: 129 is 0x81 and becomes 129 - 256 = -127, 255
// becomes -1, and 257 loses its upper byte and becomes 1.
TEST_F(ConfigLinkTest, KonverterKeepsItsLowByteAsSigned) {
  struct Case {
    const char* value;
    INT expected;
  };
  for (const Case& c : {Case{"257", 1}, Case{"129", -127}, Case{"1", 1}, Case{"255", -1}}) {
    SCOPED_TRACE(c.value);
    // The section has no typ, and LinkOf still has to get the COM settings class for it.
    WriteFile(kTavoDeviceFileName, "[Dev]\nnummer=2\n");
    WriteFile(kTavoLinkFileName, std::string("[COM2]\nKonverter=") + c.value + "\n");
    auto com = LinkOf<CTavoConfigLinkCom>("Dev");
    com->Read();
    EXPECT_EQ(com->GetKonverter(), c.expected);
  }
}

TEST_F(ConfigLinkTest, APortNumberAlreadySetIsKept) {
  WriteFile(kTavoDeviceFileName, "[Modem1]\ntyp=8\nnummer=7\n");
  WriteFile(kTavoLinkFileName, "[COM3]\nBaudrate=2400\n[COM7]\nBaudrate=4800\n");
  auto modem = LinkOf<CTavoConfigLinkModem>("Modem1");
  // Set before Read, port 3 wins over nummer=7 from the device section. It also decides which COM
  // section is used: 2400 comes from COM3, where COM7 would give 4800.
  modem->SetNummer(3);
  modem->Read();
  EXPECT_EQ(modem->GetNummer(), 3);
  EXPECT_EQ(modem->GetBaudrate(), 2400);
}

TEST_F(ConfigLinkTest, StoreBaudrateWritesTheComSection) {
  WriteFile(kTavoDeviceFileName, "[Dev]\nnummer=5\n");
  WriteFile(kTavoLinkFileName, "[COM5]\nBaudrate=19200\nParit\xE4t=0\n[COM6]\nBaudrate=9600\n");
  auto com = LinkOf<CTavoConfigLinkCom>("Dev");
  com->Read();
  com->StoreBaudrate(57600);
  // Storing changes the file and leaves the object alone; the new rate shows up after the next
  // Read.
  EXPECT_EQ(com->GetBaudrate(), 19200);
  // Compares the whole file: the one value changes, while the key with byte 0xE4, the order of the
  // lines and the COM6 section stay as they were. The CR LF pairs come from WriteFile.
  EXPECT_EQ(ReadFile(kTavoLinkFileName),
            "[COM5]\r\nBaudrate=57600\r\nParit\xE4t=0\r\n[COM6]\r\nBaudrate=9600\r\n");

  // The next start reads the stored rate; a port without a section gets one.
  auto again = LinkOf<CTavoConfigLinkCom>("Dev");
  again->Read();
  EXPECT_EQ(again->GetBaudrate(), 57600);
  // StoreBaudrate follows the current port number, so the rate now goes to COM9 and not to COM5.
  again->SetNummer(9);
  again->StoreBaudrate(38400);
  EXPECT_EQ(platform::profile_get_int(PathOf(kTavoLinkFileName), "COM9", "Baudrate", 0), 38400);
}

TEST_F(ConfigLinkTest, HardwareIdBinding) {
  WriteFile(kTavoDeviceFileName,
            "[DRIVER]\nownAddress=1\n[UsbA]\ntyp=9\nhardwareID=ABC\n[UsbB]\ntyp=9\nhardwareID=\n");
  // UsbB has the key with an empty value, which means not yet bound, and UsbA already holds "ABC".
  // The DRIVER section has no hardwareID key, which matters for the "X" checks below.
  auto usbB = LinkOf<CTavoConfigLinkUsb>("UsbB");
  usbB->Read();
  EXPECT_EQ(usbB->GetHardwareID(), "");

  // Held by another section, compared without case: not bound.
  EXPECT_FALSE(usbB->CheckAndStoreHardwareID("abc"));
  // Sections without the key read as "X": an "X" of any case is never stored.
  EXPECT_FALSE(usbB->CheckAndStoreHardwareID("X"));
  EXPECT_FALSE(usbB->CheckAndStoreHardwareID("x"));
  EXPECT_EQ(usbB->GetHardwareID(), "");

  EXPECT_TRUE(usbB->CheckAndStoreHardwareID("USB\\VID_1234&PID_0001\\77"));
  // A successful binding updates the object at once, without another Read, and the file as well.
  EXPECT_EQ(usbB->GetHardwareID(), "USB\\VID_1234&PID_0001\\77");
  EXPECT_EQ(platform::profile_get_string(PathOf(kTavoDeviceFileName), "UsbB", "hardwareID"),
            "USB\\VID_1234&PID_0001\\77");
  // Bound now: the same device is not bound a second time.
  EXPECT_FALSE(usbB->CheckAndStoreHardwareID("usb\\vid_1234&pid_0001\\77"));
}

TEST_F(ConfigLinkTest, HardwareIdThatIsNotPrintableIsNotStored) {
  WriteFile(kTavoDeviceFileName, "[UsbB]\ntyp=9\nhardwareID=\n");
  // Comparing the whole file later catches any stray write, not just a changed hardwareID.
  const std::string before = ReadFile(kTavoDeviceFileName);
  auto usbB = LinkOf<CTavoConfigLinkUsb>("UsbB");
  usbB->Read();
  // One character more than the longest text accepted at the end of this test, 499.
  const std::string tooLong(500, 'A');
  // A CR LF inside the text would end the value's line and let the rest form a section of its own.
  // Control characters, blanks or quotes at the ends, bytes outside printable ASCII and the empty
  // text are refused too.
  for (const char* id : {"ID\r\n[Injected]\r\nkey=1", "ID\n", "\tID", "", " ID", "ID ", "\"ID\"", "'ID'",
                         "ID\x7F", "ID\xE4", tooLong.c_str()}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(usbB->CheckAndStoreHardwareID(id));
  }
  EXPECT_FALSE(usbB->CheckAndStoreHardwareID(nullptr));
  EXPECT_EQ(ReadFile(kTavoDeviceFileName), before);
  EXPECT_EQ(usbB->GetHardwareID(), "");
  // The longest text the reader gives back whole is accepted.
  EXPECT_TRUE(usbB->CheckAndStoreHardwareID(std::string(499, 'A').c_str()));
  // A second object takes the text from the file, which shows that all 499 characters survive
  // writing and reading.
  auto again = LinkOf<CTavoConfigLinkUsb>("UsbB");
  again->Read();
  EXPECT_EQ(again->GetHardwareID(), std::string(499, 'A'));
}

TEST_F(ConfigLinkTest, ModemSettings) {
  // Until Read runs, the name is a placeholder, even though the modem number is already known.
  CTavoConfigModem unread(1);
  EXPECT_EQ(unread.GetName(), "no modem name");
  unread.Read();  // no file: the name is set, the defaults stay
  EXPECT_EQ(unread.GetName(), "MODEM_1");
  EXPECT_EQ(unread.GetPort(), 0);
  EXPECT_EQ(unread.GetDialTimeout(), 60);
  EXPECT_EQ(unread.GetResponseTime(), 4);
  EXPECT_EQ(unread.GetSilentDelay(), 2000);
  EXPECT_FALSE(unread.GetLogMessages());
  EXPECT_EQ(unread.GetInterfaceSection(), "undefined");

  // Modem number 0 stands for no modem: Read leaves the placeholder name in place.
  CTavoConfigModem none(0);
  none.Read();
  EXPECT_EQ(none.GetName(), "no modem name");

  // 250 characters are more than the settings keep; the check below expects the first 198.
  const std::string longText(250, 'P');
  WriteFile(kTavoModemFileName,
            "[GENERAL]\ndialtimeout=90\nresponsetime=6\nlogmessages=1\npredial=ATZ\npredial_2=ATE0\n"
            "postdial=ATO\nposthook=ATH\n[Modem_2]\nport=3\nserialdelay=10\nhookoffdelay=20\nsilentdelay=1500\n"
            "predial=" + longText + "\npostdial=X\n");
  CTavoConfigModem modem(2);
  modem.Read();
  // The name is in capitals while the file says "[Modem_2]"; the section is found all the same.
  EXPECT_EQ(modem.GetName(), "MODEM_2");
  EXPECT_EQ(modem.GetPort(), 3);
  EXPECT_EQ(modem.GetDialTimeout(), 90);
  EXPECT_EQ(modem.GetResponseTime(), 6);
  EXPECT_TRUE(modem.GetLogMessages());
  EXPECT_EQ(modem.GetSerialDelay(), 10);
  EXPECT_EQ(modem.GetHookOffDelay(), 20);
  EXPECT_EQ(modem.GetSilentDelay(), 1500);
  // predial and postdial stand in both sections and must not mix: the general getters answer "ATZ"
  // and "ATO", the modem's own ones the long text and "X".
  EXPECT_EQ(modem.GetGeneralPredial(), "ATZ");
  EXPECT_EQ(modem.GetGeneralPredial2(), "ATE0");
  EXPECT_EQ(modem.GetGeneralPostdial(), "ATO");
  EXPECT_EQ(modem.GetGeneralPosthook(), "ATH");
  EXPECT_EQ(modem.GetPredial(), longText.substr(0, 198));
  // predial_2 is set in GENERAL alone. The modem's own value stays empty and does not fall back to
  // "ATE0"; posthook behaves the same way.
  EXPECT_EQ(modem.GetPredial2(), "");
  EXPECT_EQ(modem.GetPostdial(), "X");
  EXPECT_EQ(modem.GetPosthook(), "");
}

}  // namespace
