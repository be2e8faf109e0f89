// The port dialog: which interfaces and controls it offers, how its fields load
// from and save to the port's sections, the baud-rate warning and the notice icon.
#include <gtest/gtest.h>

#include "dialogs/setwright_dlg.h"
#include "ini/port_record.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tests/setwright_fixture.h"

using namespace setwright;

namespace {

class PortDialogTest : public SetwrightTest {
 protected:
  // Opens the dialog for `port` (device type as the application hands it).
  std::unique_ptr<CSetwrightDlg> Open(const std::string& port, int deviceType = DEVICE_TYPE_NONE,
                                      bool newPort = false) {
    auto dlg = std::make_unique<CSetwrightDlg>(ui_, security_);
    dlg->m_portName = port;
    dlg->m_windowTitle = "T150 " + port;
    dlg->m_deviceType = deviceType;
    dlg->m_newPort = newPort;
    EXPECT_TRUE(dlg->create());
    return dlg;
  }
  std::string Key(const char* file, const char* section, const char* key) {
    return platform::profile_get_string(mgr_.GetConfigFilePath(file), section, key, "<none>");
  }

  CLumoSecurityMgr security_;
};

TEST_F(PortDialogTest, NewSerialPortThenReopenedUnchanged) {
  auto dlg = Open("P", DEVICE_TYPE_LUMO, true);
  EXPECT_EQ(dlg->caption(), "T150 P");
  EXPECT_TRUE(dlg->visible(IDC_BACK));
  EXPECT_EQ(dlg->check(IDC_RADIO_SERIAL), 1);
  EXPECT_EQ(dlg->text(IDC_BAUD_LIST), "19200");
  EXPECT_EQ(dlg->text(IDC_COM_LIST), "COM 1");
  ASSERT_TRUE(dlg->input_select(IDC_COM_LIST, 2));
  ASSERT_TRUE(dlg->input_select(IDC_BAUD_LIST, 2));
  ui_.answer_box(platform::IDOK);
  ASSERT_TRUE(dlg->input_click(platform::ui::IDOK_BUTTON));
  EXPECT_EQ(dlg->result(), platform::ui::IDOK_BUTTON);
  ASSERT_EQ(ui_.boxes().size(), 1u);
  EXPECT_EQ(ui_.boxes()[0].text, "T207");
  EXPECT_EQ(ui_.boxes()[0].caption, "T208");
  EXPECT_EQ(ReadRaw(kDeviceFile),
            Crlf("[P]\nid=1\ntyp=1\nnummer=3\nkarte=1\nipAddr=0.0.0.0\nempfPort=10045\naedvsave=0\nbereich=2\n"
                 "tavotyp=19\nusbMode=1\nversion=76000\n"));
  EXPECT_EQ(Key(kLinkFile, "COM3", "Baudrate"), "38400");

  // Reopened from the files, OK without a change: the Profibus address field was
  // filled from nummer, so id becomes 3; the rate is unchanged, so no box.
  auto again = Open("P");
  EXPECT_FALSE(again->visible(IDC_BACK));
  EXPECT_EQ(again->text(IDC_COM_LIST), "COM 3");
  EXPECT_EQ(again->text(IDC_BAUD_LIST), "38400");
  ASSERT_TRUE(again->input_click(platform::ui::IDOK_BUTTON));
  EXPECT_EQ(ui_.boxes().size(), 1u);
  EXPECT_EQ(Key(kDeviceFile, "P", "id"), "3");
}

// The window menu: Close, a separator and the tool's entry, which does nothing
// (the default handling); Close closes as the close box does.
TEST_F(PortDialogTest, WindowMenuHoldsTheToolsEntry) {
  auto dlg = Open("P", DEVICE_TYPE_LUMO, true);
  ui_.answer_menu(IDM_ABOUTBOX);
  EXPECT_EQ(dlg->input_window_menu(), IDM_ABOUTBOX);
  ASSERT_EQ(ui_.menus().size(), 1u);
  const auto& items = ui_.menus()[0].menu.items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, platform::ui::kWindowMenuClose);
  EXPECT_EQ(items[1].id, 0);
  EXPECT_EQ(items[2].id, IDM_ABOUTBOX);
  EXPECT_EQ(items[2].text, "Inf&o \xFC" "ber Setwright...");
  EXPECT_FALSE(dlg->ended());
  EXPECT_EQ(dlg->layout().icon, IDI_PORT_TOOL);
  ASSERT_NE(ui_.templates().find_image(IDI_PORT_TOOL), nullptr);

  ui_.answer_menu(platform::ui::kWindowMenuClose);
  dlg->input_window_menu();
  EXPECT_EQ(dlg->result(), platform::ui::IDCANCEL_BUTTON);
}

TEST_F(PortDialogTest, InterfacesOfferedByDeviceTypeAndSystem) {
  WriteRaw(kDeviceFile, "[L]\ntyp=2\nnummer=5\n[U]\ntyp=9\n[M]\ntavotyp=4\ntyp=5\nipAddr=10.1.2.300\n");
  WriteRaw(kDeviceFile58, "[S]\ntyp=9\n");
  struct Row {
    const char* port;
    unsigned major, minor;
    bool serial, tcp, profibus, usb;  // radios enabled
    int chosen;                       // interface shown at the start
  } rows[] = {
      {"L", 5, 1, true, true, true, true, IFACE_PROFIBUS},
      {"L", 6, 1, true, true, false, true, IFACE_SERIAL},  // no Profibus from 6.0 on
      {"U", 4, 0, true, true, true, false, IFACE_SERIAL},  // no USB on NT 4
      {"U", 5, 1, true, true, true, true, IFACE_USB},
      {"S", 5, 1, true, false, false, true, IFACE_USB},
      {"M", 5, 1, true, true, false, false, IFACE_TCPIP},
      {"none", 5, 1, false, false, false, false, IFACE_SERIAL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.port) + " on " + std::to_string(row.major) + "." + std::to_string(row.minor));
    SetOs(row.major, row.minor);
    auto dlg = Open(row.port);
    EXPECT_EQ(dlg->enabled(IDC_RADIO_SERIAL), row.serial);
    EXPECT_EQ(dlg->enabled(IDC_RADIO_TCPIP), row.tcp);
    EXPECT_EQ(dlg->enabled(IDC_RADIO_PROFIBUS), row.profibus);
    EXPECT_EQ(dlg->enabled(IDC_RADIO_USB), row.usb);
    // A group's controls are shown only when its radio is enabled; serial always.
    EXPECT_TRUE(dlg->visible(IDC_COM_LIST));
    EXPECT_EQ(dlg->visible(IDC_IP_ADDRESS), row.tcp);
    EXPECT_EQ(dlg->visible(IDC_PB_ADDRESS), row.profibus);
    EXPECT_EQ(dlg->visible(IDC_USB_ADDRESS), row.usb);
    EXPECT_EQ(dlg->m_interface, row.chosen);
    // Only the chosen (and offered) group can be edited.
    EXPECT_EQ(dlg->enabled(IDC_COM_LIST), row.serial && row.chosen == IFACE_SERIAL);
    EXPECT_EQ(dlg->enabled(IDC_IP_ADDRESS), row.chosen == IFACE_TCPIP);
    dlg->destroy();
  }
}

TEST_F(PortDialogTest, CompactPrinterOffersItsRatesAndNoUsbAddress) {
  auto dlg = Open("S", DEVICE_TYPE_LUMO58, true);
  ASSERT_EQ(dlg->count(IDC_BAUD_LIST), 3);
  EXPECT_EQ(dlg->item_text(IDC_BAUD_LIST, 1), "57600");
  EXPECT_EQ(dlg->text(IDC_BAUD_LIST), "115200");
  ASSERT_TRUE(dlg->input_click(IDC_RADIO_USB));
  EXPECT_TRUE(dlg->enabled(IDC_RESET_ASSOCIATION));
  EXPECT_FALSE(dlg->enabled(IDC_USB_ADDRESS));
  EXPECT_FALSE(dlg->enabled(IDC_USB_ADDRESS_SPIN));
  ASSERT_TRUE(dlg->input_click(platform::ui::IDOK_BUTTON));
  EXPECT_EQ(ReadRaw(kDeviceFile58), Crlf("[S]\nnummer=1\ntyp=9\naedvsave=0\n"));
  EXPECT_EQ(Key(kLinkFile58, "COM1", "BaudrateInd"), "115200");
  EXPECT_EQ(ReadRaw(kDeviceFile), "");
}

TEST_F(PortDialogTest, EachInterfaceSavesItsFields) {
  // Profibus: address 7 typed, card stepped from 1 to 2.
  auto pb = Open("PB", DEVICE_TYPE_LUMO, true);
  ASSERT_TRUE(pb->input_click(IDC_RADIO_PROFIBUS));
  ASSERT_TRUE(pb->input_text(IDC_PB_ADDRESS, "7"));
  pb->input_spin(IDC_CARD_SPIN, 1);
  EXPECT_EQ(pb->text(IDC_CARD), "2");
  EXPECT_FALSE(pb->input_char(IDC_CARD, '-'));
  ASSERT_TRUE(pb->input_click(IDC_COM_LOG));
  ASSERT_TRUE(pb->input_click(platform::ui::IDOK_BUTTON));
  EXPECT_EQ(Key(kDeviceFile, "PB", "typ"), "2");
  EXPECT_EQ(Key(kDeviceFile, "PB", "nummer"), "7");
  EXPECT_EQ(Key(kDeviceFile, "PB", "id"), "7");
  EXPECT_EQ(Key(kDeviceFile, "PB", "karte"), "2");
  EXPECT_EQ(Key(kDeviceFile, "PB", "aedvsave"), "1");
  EXPECT_EQ(Key(kLinkFile, "COM7", "Baudrate"), "19200");

  // TCP/IP on a labelling machine: address and receive port (clamped to its range).
  auto tcp = Open("M", DEVICE_TYPE_MIREX, true);
  ASSERT_TRUE(tcp->input_click(IDC_RADIO_TCPIP));
  ASSERT_TRUE(tcp->input_text(IDC_IP_ADDRESS, "192.168.0.7"));
  ASSERT_TRUE(tcp->input_text(IDC_RECV_PORT, "99999"));
  ASSERT_TRUE(tcp->input_click(platform::ui::IDOK_BUTTON));
  EXPECT_EQ(Key(kDeviceFile, "M", "typ"), "5");
  EXPECT_EQ(Key(kDeviceFile, "M", "ipAddr"), "192.168.0.7");
  EXPECT_EQ(Key(kDeviceFile, "M", "empfPort"), "32000");
  EXPECT_EQ(Key(kDeviceFile, "M", "tavotyp"), "4");
  EXPECT_EQ(mgr_.GetPortDeviceType("M"), DEVICE_TYPE_MIREX);

  // USB with the device association reset.
  WriteRaw(kDeviceFile, "[U]\ntyp=9\nhardwareID=USB\\VID_1\n");
  auto usb = Open("U");
  ASSERT_TRUE(usb->input_click(IDC_RESET_ASSOCIATION));
  ASSERT_TRUE(usb->input_click(platform::ui::IDOK_BUTTON));
  EXPECT_EQ(Key(kDeviceFile, "U", "typ"), "9");
  EXPECT_EQ(Key(kDeviceFile, "U", "nummer"), "1");
  EXPECT_EQ(Key(kDeviceFile, "U", "id"), "1");
  EXPECT_EQ(Key(kDeviceFile, "U", "hardwareID"), "");
}

TEST_F(PortDialogTest, ValuesOutsideTheListsAndAPortInNoFile) {
  // nummer 17 has no COM entry: saved as serial it becomes nummer 0, [COM0].
  // 4800 is no entry of the rate list: the stored rate is kept, without a warning.
  WriteRaw(kDeviceFile, "[P]\ntyp=1\nnummer=17\n");
  WriteRaw(kLinkFile, "[COM17]\nBaudrate=4800\n");
  auto dlg = Open("P");
  EXPECT_EQ(dlg->cur_sel(IDC_COM_LIST), -1);
  EXPECT_EQ(dlg->cur_sel(IDC_BAUD_LIST), -1);
  ASSERT_TRUE(dlg->input_click(platform::ui::IDOK_BUTTON));
  EXPECT_TRUE(ui_.boxes().empty());
  EXPECT_EQ(Key(kDeviceFile, "P", "nummer"), "0");
  EXPECT_EQ(Key(kLinkFile, "COM0", "Baudrate"), "4800");

  // A name in no device file: nothing can be chosen, OK still writes a serial port.
  auto none = Open("Q");
  EXPECT_FALSE(none->enabled(IDC_COM_LIST));
  EXPECT_FALSE(none->visible(IDC_RADIO_TCPIP));
  none->on_ok();
  EXPECT_EQ(Key(kDeviceFile, "Q", "typ"), "1");
  EXPECT_EQ(Key(kDeviceFile, "Q", "tavotyp"), "19");
  EXPECT_EQ(Key(kLinkFile, "COM1", "Baudrate"), "19200");
}

TEST_F(PortDialogTest, NoticeIconOnlyWhileTcpIpIsChosen) {
  auto plain = Open("T", DEVICE_TYPE_LUMO, true);
  ASSERT_TRUE(plain->input_click(IDC_RADIO_TCPIP));
  EXPECT_FALSE(plain->visible(IDC_HESK_ICON));
  plain->destroy();

  HKEY key = nullptr;
  ASSERT_EQ(platform::reg_create_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Orvanta\\HESK", KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  platform::reg_close_key(key);
  auto dlg = Open("T", DEVICE_TYPE_LUMO, true);
  EXPECT_FALSE(dlg->visible(IDC_HESK_ICON));
  ASSERT_TRUE(dlg->input_click(IDC_RADIO_TCPIP));
  EXPECT_TRUE(dlg->visible(IDC_HESK_ICON));
  ui_.answer_box(platform::IDOK);
  ASSERT_TRUE(dlg->input_click(IDC_HESK_ICON));
  ASSERT_EQ(ui_.boxes().size(), 1u);
  EXPECT_EQ(ui_.boxes()[0].text, "T230");
  EXPECT_EQ(ui_.boxes()[0].caption, "T");
  ASSERT_TRUE(dlg->input_click(IDC_RADIO_SERIAL));
  EXPECT_FALSE(dlg->visible(IDC_HESK_ICON));
}

TEST_F(PortDialogTest, AccessLevelZeroOffersNothing) {
  security_.m_nLevel = 0;
  auto dlg = Open("P", DEVICE_TYPE_LUMO, true);
  for (int radio : {IDC_RADIO_SERIAL, IDC_RADIO_TCPIP, IDC_RADIO_PROFIBUS, IDC_RADIO_USB})
    EXPECT_FALSE(dlg->enabled(radio)) << radio;
  EXPECT_FALSE(dlg->enabled(IDC_COM_LIST));
}

}  // namespace
