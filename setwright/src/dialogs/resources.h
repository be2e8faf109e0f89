// The port tool's dialog templates, control ids and language text numbers.
#pragma once
#include <string>

#include "platform/ui/dialog_template.h"
#include "trimpanel_shared/language_texts.h"

namespace setwright {

// Dialog templates.
inline constexpr int IDD_SETWRIGHT_DIALOG = 102;
inline constexpr int IDD_CHOOSE_NAME = 130;

// Port-name dialog.
inline constexpr int IDC_NAME_EDIT = 1015;
inline constexpr int IDC_NAME_LABEL = 1017;
inline constexpr int IDC_DEVICE_LABEL = 1020;
inline constexpr int IDC_DEVICE_LIST = 1021;

// Port dialog: the serial group.
inline constexpr int IDC_RADIO_SERIAL = 1003;
inline constexpr int IDC_GROUP_SERIAL = 1000;
inline constexpr int IDC_COM_LABEL = 1008;
inline constexpr int IDC_COM_LIST = 1006;
inline constexpr int IDC_BAUD_LABEL = 1007;
inline constexpr int IDC_BAUD_LIST = 1009;
// TCP/IP.
inline constexpr int IDC_RADIO_TCPIP = 1004;
inline constexpr int IDC_GROUP_TCPIP = 1001;
inline constexpr int IDC_IP_LABEL = 1011;
inline constexpr int IDC_IP_ADDRESS = 1010;
inline constexpr int IDC_RECV_PORT_LABEL = 1015;
inline constexpr int IDC_RECV_PORT = 1028;
inline constexpr int IDC_RECV_PORT_SPIN = 1017;
inline constexpr int IDC_HESK_ICON = 1031;
// Profibus.
inline constexpr int IDC_RADIO_PROFIBUS = 1005;
inline constexpr int IDC_GROUP_PROFIBUS = 1002;
inline constexpr int IDC_CARD_LABEL = 1016;
inline constexpr int IDC_CARD = 1018;
inline constexpr int IDC_CARD_SPIN = 1019;
inline constexpr int IDC_PB_ADDRESS_LABEL = 1013;
inline constexpr int IDC_PB_ADDRESS = 1012;
inline constexpr int IDC_PB_ADDRESS_SPIN = 1014;
// USB.
inline constexpr int IDC_RADIO_USB = 1022;
inline constexpr int IDC_GROUP_USB = 1023;
inline constexpr int IDC_RESET_ASSOCIATION = 1030;
inline constexpr int IDC_USB_ADDRESS_LABEL = 1024;
inline constexpr int IDC_USB_ADDRESS = 1025;
inline constexpr int IDC_USB_ADDRESS_SPIN = 1026;
// Both.
inline constexpr int IDC_COM_LOG = 1027;
inline constexpr int IDC_BACK = 4;

// Icons.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDI_NOTICE = 129;

// Language texts.
inline constexpr int TXT_TITLE = 150;
inline constexpr int TXT_SERIAL = 151;
inline constexpr int TXT_COM = 152;
inline constexpr int TXT_BAUD = 153;
inline constexpr int TXT_TCPIP = 154;
inline constexpr int TXT_IP_ADDRESS = 155;
inline constexpr int TXT_PROFIBUS = 156;
inline constexpr int TXT_PB_ADDRESS = 157;
inline constexpr int TXT_NAME_EXISTS = 158;
inline constexpr int TXT_NAME_EXISTS_CAPTION = 159;
inline constexpr int TXT_NAME_INVALID = 160;
inline constexpr int TXT_NAME_INVALID_CAPTION = 161;
inline constexpr int TXT_NAME_DIALOG = 162;
inline constexpr int TXT_NAME_LABEL = 163;
inline constexpr int TXT_NAME_OK = 164;
inline constexpr int TXT_OK = 169;
inline constexpr int TXT_CANCEL = 170;
inline constexpr int TXT_BACK = 173;
inline constexpr int TXT_CARD = 179;
inline constexpr int TXT_DEVICE_LUMO = 180;
inline constexpr int TXT_DEVICE_LUMO58 = 181;
inline constexpr int TXT_DEVICE_LABEL = 182;
inline constexpr int TXT_USB = 186;
inline constexpr int TXT_USB_ADDRESS = 187;
inline constexpr int TXT_COM_LOG = 188;
inline constexpr int TXT_RECV_PORT = 205;
inline constexpr int TXT_RESET_ASSOCIATION = 206;
inline constexpr int TXT_BAUD_CHANGED = 207;
inline constexpr int TXT_BAUD_CHANGED_CAPTION = 208;
inline constexpr int TXT_DEVICE_MIREX = 229;
inline constexpr int TXT_HESK_NOTICE = 230;

// Language text `number`.
inline std::string Text(int number) {
  std::string text;
  return LoadLanguageString(static_cast<unsigned>(number), text);
}

// Both dialogs' templates (texts are set from the language file when they open).
platform::ui::TemplateSet Templates();

}  // namespace setwright
