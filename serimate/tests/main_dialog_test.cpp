// The main dialog on the headless back end: its start in both modes, the
// commands each button sends, the records it applies, its user-interface modes
// by firmware, its messages and the settings it saves on Close.
#include <gtest/gtest.h>

#include "dialog_test_support.h"
#include "dialogs/pictures.h"
#include "platform/debug_output.h"

namespace {

using namespace nsSerimate::res;
using smtest::Command;
using smtest::kFolder;

using MainDialogTest = smtest::DialogFixture;

// The start test walks this list and expects just the port list and Read to be enabled at idle. A
// control left out, such as Close or the progress bar, is not covered by that check.
const std::vector<int> kAllFields = {IDC_PORT,      IDC_READ,        IDC_WRITE,      IDC_REBOOT,  IDC_SET_PASSWORD,
                                     IDC_ADDRESS,   IDC_SUBNET,      IDC_GATEWAY,    IDC_HOST_NAME, IDC_NET_CONF,
                                     IDC_DNS1,      IDC_DNS2,        IDC_BUS_ADDRESS, IDC_BRIDGE, IDC_SYSTEM_ID,
                                     IDC_BUS_TYPE,  IDC_MAC,         IDC_MODE_LEVEL, IDC_PASSWORD};

// No Driver setting is written here, and the dialog then comes up in serial mode. Settings have to
// be written before Open, because the dialog takes them in as it starts. The saved port is a
// zero-based list index, so "3" selects "COM 4".
TEST_F(MainDialogTest, DriverModeListsNinePortsAndReadsTheSavedOne) {
  Setting("CONFIGURATION", "ComPort", "3");
  auto& d = Open();
  EXPECT_EQ(d.GetDeviceMode(), nsSerimate::kModeSerial);
  ASSERT_EQ(d.count(IDC_PORT), 9);
  EXPECT_EQ(d.item_text(IDC_PORT, 0), "COM 1");
  EXPECT_EQ(d.item_text(IDC_PORT, 8), "COM 9");
  EXPECT_EQ(d.cur_sel(IDC_PORT), 3);
  EXPECT_EQ(d.text(IDC_LABEL_PORT), "COM - Port");
  EXPECT_EQ(d.text(IDC_VERSION), "V2.2");
  EXPECT_EQ(d.text(IDC_CLOSE), "Close");
  // The entries have the indexes 0 to 32, so 32 is the highest bus address that can be selected
  // and 33 selects nothing.
  EXPECT_EQ(d.count(IDC_BUS_ADDRESS), 33);
  EXPECT_EQ(d.count(IDC_NET_CONF), 3);
  EXPECT_EQ(d.cur_sel(IDC_NET_CONF), -1);
  EXPECT_FALSE(d.visible(IDC_TEST));
  // Idle: only the port list and Read.
  for (int id : kAllFields) EXPECT_EQ(d.enabled(id), id == IDC_PORT || id == IDC_READ) << id;

  d.set_text(IDC_ADDRESS, "10.0.0.1");
  ASSERT_TRUE(d.input_click(IDC_READ));
  EXPECT_EQ(d.sent, (std::vector<Command>{{"Control_DeviceName", "COM 4"},
                                          {"Control_DeviceComPort", "4"},
                                          {"Control_DeviceComPortConfigFile", kFolder + "COMPortSettings.ini"},
                                          {"Control_Button_ReadDeviceData", "<none>"}}));
  EXPECT_EQ(d.text(IDC_ADDRESS), "0.0.0.0");  // cleared before the read
}

// The PELK driver setting switches the dialog to server mode, where the names handed to Open
// replace the fixed COM entries. They are given unsorted so that the order in the list shows the
// sorting.
TEST_F(MainDialogTest, ServerModeListsTheServersDevicesSorted) {
  Setting("DRIVER", "Driver", "PELK");
  auto& d = Open({"Mirex 2", "Lumo 1", "Mirex 1"});
  EXPECT_EQ(d.GetDeviceMode(), nsSerimate::kModeServer);
  EXPECT_EQ(d.text(IDC_LABEL_PORT), "Tavo devices");
  ASSERT_EQ(d.count(IDC_PORT), 3);
  EXPECT_EQ(d.item_text(IDC_PORT, 0), "Lumo 1");
  EXPECT_EQ(d.item_text(IDC_PORT, 2), "Mirex 2");
  // With no saved port the first entry is selected.
  EXPECT_EQ(d.cur_sel(IDC_PORT), 0);
  ASSERT_TRUE(d.input_select(IDC_PORT, 2));
  ASSERT_TRUE(d.input_click(IDC_READ));
  // Stops the test before the indexing below could run past a shorter list. The port number is
  // again index plus one: entry 2 gives "3".
  ASSERT_EQ(d.sent.size(), 4u);
  EXPECT_EQ(d.sent[0], (Command{"Control_DeviceName", "Mirex 2"}));
  EXPECT_EQ(d.sent[1], (Command{"Control_DeviceComPort", "3"}));
}

TEST_F(MainDialogTest, ReadWithoutAChosenPortSaysSoAndSendsNothing) {
  Setting("CONFIGURATION", "ComPort", "9");  // outside the list: nothing selected
  auto& d = Open();
  EXPECT_EQ(d.cur_sel(IDC_PORT), -1);
  // The answer is queued before the click, because the message box opens and is answered while the
  // click is being handled.
  ui.answer_box(platform::IDOK);
  ASSERT_TRUE(d.input_click(IDC_READ));
  EXPECT_TRUE(d.sent.empty());
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Wrong parameter.");
  EXPECT_EQ(ui.boxes()[0].caption, "Serimate");
}

TEST_F(MainDialogTest, WriteSendsTheFieldsInOrder) {
  auto& d = Open();
  // Write is disabled at idle, so a mode that enables it has to come first.
  Post("SwitchControls", "3");
  d.set_text(IDC_ADDRESS, "192.168.1.1");
  d.set_text(IDC_SUBNET, "255.255.255.255");
  d.set_text(IDC_GATEWAY, "0.0.0.0");
  d.set_text(IDC_HOST_NAME, "labeller-7");
  d.set_cur_sel(IDC_BUS_TYPE, 2);
  d.set_text(IDC_BRIDGE, "12");
  d.set_text(IDC_SYSTEM_ID, "4294967295");
  d.set_cur_sel(IDC_BUS_ADDRESS, 32);
  d.set_cur_sel(IDC_NET_CONF, 1);
  d.set_text(IDC_DNS1, "10.0.0.2");
  // An empty address field is still sent, as 0, so the device gets a value for it and the command
  // list keeps its length.
  d.set_text(IDC_DNS2, "");
  ASSERT_TRUE(d.input_click(IDC_WRITE));
  // The whole vector is compared, so the order counts too: the write command comes last, after the
  // field values it concerns.
  EXPECT_EQ(d.sent, (std::vector<Command>{{"Control_SetTcpIpAddress", "-1062731519"},
                                          {"Control_SetTcpIpSubnet", "-1"},
                                          {"Control_SetTcpIpGateway", "0"},
                                          {"Control_SetHostName", "labeller-7"},
                                          {"Control_SetSbusType", "2"},
                                          {"Control_SetAddressBridge", "12"},
                                          {"Control_SetSystemId", "4294967295"},
                                          {"Control_SetSystemBus", "32"},
                                          {"Control_SetNetConf", "1"},
                                          {"Control_SetDns1", "167772162"},
                                          {"Control_SetDns2", "0"},
                                          {"Control_Button_WriteDeviceData", "<none>"}}));
}

// The host name is checked before anything is sent, so one bad character leaves the command list
// empty, with no half-written set of fields.
TEST_F(MainDialogTest, WriteWithAnUmlautInTheHostNameIsRefusedAndResets) {
  auto& d = Open();
  Post("SwitchControls", "3");
  Post("Control_SetTcpIpAddress", "-1062731519");
  Post("Control_SetSystemBus", "5");
  // The umlaut is one byte, not UTF-8. The hex escape ends at the "t", which is not a hex digit.
  d.set_text(IDC_HOST_NAME, "Ger\xE4t");
  ui.answer_box(platform::IDOK);
  ASSERT_TRUE(d.input_click(IDC_WRITE));
  EXPECT_TRUE(d.sent.empty());
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text,
            "Wrong character: Only characters from the english language (no umlauts, \x80 etc.) are allowed.");
  EXPECT_FALSE(d.enabled(IDC_WRITE));  // back in mode 0
  EXPECT_EQ(d.text(IDC_ADDRESS), "0.0.0.0");
  EXPECT_EQ(d.cur_sel(IDC_BUS_ADDRESS), 0);
  EXPECT_EQ(d.text(IDC_HOST_NAME), "Ger\xE4t");  // not one of the cleared fields
}

TEST_F(MainDialogTest, PasswordIsSentWholeUpToSevenCharacters) {
  auto& d = Open();
  Post("SwitchControls", "3");
  // The eighth character is dropped on input, so the button later sends exactly what the field
  // shows.
  ASSERT_TRUE(d.input_text(IDC_PASSWORD, "abcdefgh"));
  EXPECT_EQ(d.text(IDC_PASSWORD), "abcdefg");
  ASSERT_TRUE(d.input_click(IDC_SET_PASSWORD));
  ASSERT_TRUE(d.input_text(IDC_PASSWORD, ""));
  ASSERT_TRUE(d.input_click(IDC_SET_PASSWORD));
  ASSERT_TRUE(d.input_click(IDC_REBOOT));
  EXPECT_EQ(d.sent, (std::vector<Command>{{"Control_Button_GetPasswd", "abcdefg"},
                                          {"Control_Button_GetPasswd", ""},
                                          {"Control_Button_Reboot", "<none>"}}));
}

// The device mode survives this refusal, unlike the one for the host name, so Write stays enabled.
// The field values are cleared all the same.
TEST_F(MainDialogTest, PasswordWithAnUmlautIsRefusedWithoutReset) {
  auto& d = Open();
  Post("SwitchControls", "3");
  Post("Control_SetTcpIpAddress", "1");
  ASSERT_TRUE(d.input_text(IDC_PASSWORD, "p\xF6w"));
  ui.answer_box(platform::IDOK);
  ASSERT_TRUE(d.input_click(IDC_SET_PASSWORD));
  EXPECT_TRUE(d.sent.empty());
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_TRUE(d.enabled(IDC_WRITE));  // the mode stays
  EXPECT_EQ(d.text(IDC_ADDRESS), "0.0.0.0");
}

// Each row posts one record and checks the control it fills: edit fields by their text, lists by
// their selected index. The rows run in order on one dialog, so a row can build on the state an
// earlier one left.
TEST_F(MainDialogTest, RecordsFillTheFields) {
  auto& d = Open();
  struct Case {
    const char* command;
    const char* parameter;
    int id;
    std::string text;
    int sel;
  };
  // Signed numbers turn back into addresses: -256 is 0xFFFFFF00, or 255.255.255.0. Text that is no
  // number counts as 0, command names match in any case, and -1 as a system id shows as
  // 4294967295. Bus address 33 follows 32, so it has to drop an existing selection.
  const Case cases[] = {
      {"Control_SetTcpIpAddress", "-1062731519", IDC_ADDRESS, "192.168.1.1", -1},
      {"control_settcpipsubnet", "-256", IDC_SUBNET, "255.255.255.0", -1},
      {"Control_SetTcpIpGateway", "167772161", IDC_GATEWAY, "10.0.0.1", -1},
      {"Control_SetDns1", "-1", IDC_DNS1, "255.255.255.255", -1},
      {"Control_SetDns2", "abc", IDC_DNS2, "0.0.0.0", -1},
      {"Control_SetHostName", "host-1", IDC_HOST_NAME, "host-1", -1},
      {"Control_SetMacAddress", "00:11:22:33:44:55", IDC_MAC, "00:11:22:33:44:55", -1},
      {"Control_SetNetConf", "2", IDC_NET_CONF, "", 2},
      {"Control_SetSbusType", "1", IDC_BUS_TYPE, "", 1},
      {"Control_SetSystemBus", "32", IDC_BUS_ADDRESS, "", 32},
      {"Control_SetSystemBus", "33", IDC_BUS_ADDRESS, "", -1},
      {"Control_SetAddressBridge", "7", IDC_BRIDGE, "7", -1},
      {"Control_SetSystemId", "-1", IDC_SYSTEM_ID, "4294967295", -1},
      {"Control_SetPasswd", "secret1", IDC_PASSWORD, "secret1", -1},
  };
  for (const auto& c : cases) {
    Post(c.command, c.parameter);
    // A sel of -1 alone does not mean "compare the text": the row for bus address 33 expects -1 as
    // a real result, so the kind of control decides as well.
    if (c.sel == -1 && d.control(c.id)->tmpl.kind == platform::ui::ControlKind::Edit)
      EXPECT_EQ(d.text(c.id), c.text) << c.command << " " << c.parameter;
    else
      EXPECT_EQ(d.cur_sel(c.id), c.sel) << c.command << " " << c.parameter;
  }
  // Both bus address records count, including the one whose value selected nothing, and the lookup
  // ignores case.
  EXPECT_EQ(d.Applied("CONTROL_SETSYSTEMBUS"), 2);
  // A value is used through a 50-character buffer; a missing one changes nothing.
  Post("Control_SetHostName", std::string(60, 'h').c_str());
  // Of the 60 characters 49 remain, which leaves room for the terminator.
  EXPECT_EQ(d.text(IDC_HOST_NAME), std::string(49, 'h'));
  Post("Control_SetHostName");
  EXPECT_EQ(d.text(IDC_HOST_NAME), std::string(49, 'h'));
  // An unknown command is dropped without a message to the user.
  Post("NoSuchCommand", "1");
  EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(MainDialogTest, ReturnCodesShowTheirTextsThenResetAndClear) {
  // The capture starts before the dialog opens and lasts for the whole test, so the log line
  // checked at the end falls within it.
  platform::ScopedDebugCapture capture;
  Setting("LOGGING", "Type", "1");
  auto& d = Open();
  Post("SwitchControls", "3");
  // Code 0 means success: no box, and the mode and fields stay as they are.
  Post("ReturnCode", "0");
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_TRUE(d.enabled(IDC_WRITE));

  ui.answer_box(platform::IDOK);
  // A bridge value other than 0 makes the clearing after the error visible.
  Post("Control_SetAddressBridge", "9");
  Post("ReturnCode", "-15205");
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Timeout serial communication.\nConnection ok, device switched on ?");
  EXPECT_EQ(ui.boxes()[0].style, platform::MB_OK);
  EXPECT_FALSE(d.enabled(IDC_WRITE));
  EXPECT_EQ(d.text(IDC_BRIDGE), "0");

  ui.answer_box(platform::IDOK);
  // A code without a text of its own falls back to a general message that carries the number. The
  // boxes add up over the test, so this one is at index 1.
  Post("ReturnCode", "-10004");
  ASSERT_EQ(ui.boxes().size(), 2u);
  EXPECT_EQ(ui.boxes()[1].text, "Error TavoNet/PELK: >-10004<");
  EXPECT_NE(capture.text().find("Uncategorised error occured >-10004<"), std::string::npos);
}

// The mode sets which fields could be edited, and the firmware then takes away those the device
// does not support. The rows sit on both sides of the two limits: 1299 and 1300, 899 and 900.
TEST_F(MainDialogTest, ModesFollowTheFirmwareOfTheDevice) {
  Setting("DRIVER", "Driver", "PELK");
  auto& d = Open();
  // The flags in each case follow this order, so both have to change together.
  const std::initializer_list<int> ids = {IDC_WRITE, IDC_ADDRESS, IDC_HOST_NAME, IDC_NET_CONF, IDC_DNS1,
                                          IDC_BUS_ADDRESS, IDC_BRIDGE, IDC_BUS_TYPE, IDC_MAC, IDC_PASSWORD};
  struct Case {
    const char* mode;
    std::int16_t firmware;
    std::vector<bool> enabled;
  };
  // In mode 3, firmware 1299 loses host name, network configuration and DNS; 899 also loses
  // bridge, bus type and MAC. With 1300, mode 4 lacks host name and DNS, mode 5 the host name, and
  // mode 6 the addresses.
  const Case cases[] = {
      {"3", 1300, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"3", 1299, {1, 1, 0, 0, 0, 1, 1, 1, 1, 1}},
      {"3", 899, {1, 1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"4", 1300, {1, 1, 0, 1, 0, 1, 1, 1, 1, 1}},
      {"5", 1300, {1, 1, 0, 1, 1, 1, 1, 1, 1, 1}},
      {"6", 1300, {1, 0, 1, 1, 0, 1, 1, 1, 1, 1}},
      {"6", 900, {1, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
      {"2", 1300, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // The firmware is set before the post, because it is looked up while the mode switches.
    proxy->firmware = c.firmware;
    // The count runs on over all cases, so each case compares with its own starting value.
    const int waits = ui.wait_cursor_shows();
    Post("SwitchControls", c.mode);
    EXPECT_EQ(Enabled(ids), c.enabled) << "mode " << c.mode << " firmware " << c.firmware;
    EXPECT_FALSE(d.visible(IDC_TEST));
    // The wait cursor shows while the controls switch, and only then.
    EXPECT_EQ(ui.wait_cursor_shows(), waits + 1);
    EXPECT_FALSE(ui.wait_cursor_shown());
  }
  // Mode 0 leaves the network configuration as it is and resets the bus fields.
  proxy->firmware = 1300;
  // Mode 3 with firmware 1300 enables the network configuration, which is disabled at start; only
  // from there can the test tell "left as it is" from "disabled".
  Post("SwitchControls", "3");
  Post("Control_SetMacAddress", "00:11");
  Post("Control_SetSystemBus", "4");
  Post("SwitchControls", "0");
  EXPECT_TRUE(d.enabled(IDC_NET_CONF));
  EXPECT_EQ(d.text(IDC_MAC), "");
  EXPECT_EQ(d.cur_sel(IDC_BUS_ADDRESS), 0);
  EXPECT_EQ(d.cur_sel(IDC_MODE_LEVEL), 0);
  // An unknown mode only hides the Test button.
  Post("SwitchControls", "3");
  Post("SwitchControls", "7");
  EXPECT_TRUE(d.enabled(IDC_WRITE));
}

// Choosing an entry switches the mode without a command from outside. The order 2, 0, 1 makes each
// step change a field: address off, address on with DNS off, then DNS on.
TEST_F(MainDialogTest, NetworkConfigurationChoosesTheMode) {
  Setting("DRIVER", "Driver", "PELK");
  auto& d = Open();
  Post("SwitchControls", "3");
  ASSERT_TRUE(d.input_select(IDC_NET_CONF, 2));  // DHCP: no addresses
  EXPECT_FALSE(d.enabled(IDC_ADDRESS));
  EXPECT_TRUE(d.enabled(IDC_HOST_NAME));
  ASSERT_TRUE(d.input_select(IDC_NET_CONF, 0));  // fixed addresses only
  EXPECT_TRUE(d.enabled(IDC_ADDRESS));
  EXPECT_FALSE(d.enabled(IDC_DNS1));
  ASSERT_TRUE(d.input_select(IDC_NET_CONF, 1));
  EXPECT_TRUE(d.enabled(IDC_DNS1));
}

// Marquee mode runs on a timer, which has to be gone once the mode is switched off.
TEST_F(MainDialogTest, ProgressBarFollowsItsCommands) {
  auto& d = Open();
  Post("ProcessBar_SetMarquee", "1");
  EXPECT_TRUE(d.Marquee());
  EXPECT_EQ(d.timers().count(nsSerimate::CSerimateDlg::kMarqueeTimer), 1u);
  Post("ProcessBar_SetMarquee", "0");
  EXPECT_FALSE(d.Marquee());
  EXPECT_TRUE(d.timers().empty());
  Post("ProcessBar_SetValue", "0000000050");  // the first nine digits: 5
  EXPECT_EQ(d.pos(IDC_PROGRESS), 5);
  // One step adds 10, so 5 becomes 15.
  Post("ProcessBar_StepIt");
  EXPECT_EQ(d.pos(IDC_PROGRESS), 15);
  // Cut to nine digits this is 123456789, still above the range, so the bar stops at 100.
  Post("ProcessBar_SetValue", "1234567890");
  EXPECT_EQ(d.pos(IDC_PROGRESS), 100);
  Post("ProcessBar_Reset");
  EXPECT_EQ(d.pos(IDC_PROGRESS), 0);
}

// Only the Close button saves the port. EndApplication ends with the same OK result, so the result
// alone does not tell whether the setting was written.
TEST_F(MainDialogTest, CloseSavesThePortAndOtherEndingsDoNot) {
  {
    auto& d = Open();
    ASSERT_TRUE(d.input_select(IDC_PORT, 4));
    ASSERT_TRUE(d.input_click(IDC_CLOSE));
    EXPECT_EQ(d.result(), platform::ui::IDOK_BUTTON);
    EXPECT_EQ(Setting("CONFIGURATION", "ComPort"), "4");
  }
  // Overwrites the saved 4 with a value that neither later run selects, so a wrong save of 6 or 7
  // would show.
  Setting("CONFIGURATION", "ComPort", "1");
  {
    auto& d = Open();
    ASSERT_TRUE(d.input_select(IDC_PORT, 6));
    d.on_cancel();  // Escape or the close box
    EXPECT_EQ(d.result(), platform::ui::IDCANCEL_BUTTON);
    // This replaces the fixture's dialog, so the lines below go through dlg and no longer through
    // the earlier reference d.
    Open();
    ASSERT_TRUE(dlg->input_select(IDC_PORT, 7));
    Post("EndApplication");
    EXPECT_EQ(dlg->result(), platform::ui::IDOK_BUTTON);
  }
  EXPECT_EQ(Setting("CONFIGURATION", "ComPort"), "1");
}

TEST_F(MainDialogTest, GermanSettingGivesGermanTexts) {
  Setting("CONFIGURATION", "Language", "Deutsch");
  Setting("DRIVER", "Driver", "PELK");
  auto& d = Open();
  // The language name is kept in lower case, whatever the case in the settings.
  EXPECT_EQ(d.GetCurrentLanguage(), "deutsch");
  EXPECT_EQ(d.text(IDC_CLOSE), "Beenden");
  EXPECT_EQ(d.text(IDC_LABEL_PORT), "Tavo Ger\xE4te");
  EXPECT_EQ(d.text(IDC_REBOOT), "Neustart des Ger\xE4tes");
  EXPECT_EQ(d.item_text(IDC_NET_CONF, 0), "Fixe Adressen");
  ui.answer_box(platform::IDOK);
  Post("ReturnCode", "-10004");
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Fehler TavoNet/PELK: >-10004<");
}

TEST_F(MainDialogTest, RecordsLeftUnappliedAreFreedWithTheDialog) {
  Open();
  for (int i = 0; i < 3; ++i) {
    // The record is built by hand and only queued, whereas Post in the other tests also gets its
    // record applied.
    auto record = std::make_unique<nsSerimate::GuiEventData>();
    record->count = 1;
    // Ten characters and the terminating zero.
    record->pParam1.reset(new char16_t[11]{u'R', u'e', u't', u'u', u'r', u'n', u'C', u'o', u'd', u'e', 0});
    ASSERT_TRUE(dlg->PostGuiEvent(nsSerimate::SM_WM_GUI_EVENT, record));
  }
  dlg.reset();  // no boxes, and the leak check sees nothing left
  EXPECT_TRUE(ui.boxes().empty());
}

// Each pixel has its own red value, so a result pixel tells which source pixel it came from.
TEST(SidePanelTest, StretchedOnlyWhenTheFrameIsTallerThanThePicture) {
  platform::ui::RgbImage picture(2, 2);
  picture.at(0, 0) = {1, 0, 0};
  picture.at(1, 0) = {2, 0, 0};
  picture.at(0, 1) = {3, 0, 0};
  picture.at(1, 1) = {4, 0, 0};
  // Taller: scaled to the frame (each source pixel twice in both directions).
  const auto tall = nsSerimate::PaintSidePanel(picture, 4, 4);
  EXPECT_EQ(tall.at(3, 3).r, 4);
  EXPECT_EQ(tall.at(1, 2).r, 3);
  // Not taller: copied from the top-left corner; what the picture does not cover stays plain.
  const auto same = nsSerimate::PaintSidePanel(picture, 3, 2);
  EXPECT_EQ(same.at(1, 1).r, 4);
  EXPECT_EQ(same.at(2, 0), (platform::ui::Rgb{240, 240, 240}));
  EXPECT_EQ(nsSerimate::SidePanelPicture().width, 108);
  EXPECT_EQ(nsSerimate::SidePanelPicture().height, 450);
  EXPECT_EQ(nsSerimate::LogoPicture().width, 155);
}

}  // namespace
