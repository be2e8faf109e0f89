// The port tool's dialog templates, control ids and language text numbers.
#pragma once
#include <string>

#include "platform/ui/dialog_template.h"
#include "trimpanel_shared/language_texts.h"

namespace setwright {

// Dialog templates.
inline constexpr int IDD_SETWRIGHT_DIALOG = 102;
// This number and the one above select a template from the set; the port dialog passes its own to
// the Dialog base class.
inline constexpr int IDD_CHOOSE_NAME = 130;

// The port dialog's icon (the window's big and small icon).
inline constexpr int IDI_PORT_TOOL = 128;
// The window-menu entry the port dialog adds below a separator (string 101); it
// gets the default handling of window-menu commands.
inline constexpr int IDM_ABOUTBOX = 16;
// The literal is split after \xFC because a hex escape takes in every hex digit that follows: "b"
// and "e" would otherwise become part of the character code. The "&" marks the "o" as the menu's
// access key. The port dialog adds the separator and the entry only when this text is not empty.
inline constexpr const char* kAboutBoxEntry = "Inf&o \xFC" "ber Setwright...";

// Port-name dialog.
inline constexpr int IDC_NAME_EDIT = 1015;
// 1015 and 1017 are used again in the port dialog for the receive port's label and spin control.
// This works because a control id only has to be unique within its own dialog.
inline constexpr int IDC_NAME_LABEL = 1017;
inline constexpr int IDC_DEVICE_LABEL = 1020;
inline constexpr int IDC_DEVICE_LIST = 1021;

// Port dialog: the serial group.
inline constexpr int IDC_RADIO_SERIAL = 1003;
// The box and its contents are greyed through kSerialControls in the port dialog. The radio button
// is not in that list, since it must stay clickable while another interface is chosen.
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
// Kept out of the TCP/IP control list because it has a condition of its own: it also needs the
// registry key that HeskInstalled looks for.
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
// This check box is never loaded from the port; its state is only read when the port is saved.
inline constexpr int IDC_RESET_ASSOCIATION = 1030;
inline constexpr int IDC_USB_ADDRESS_LABEL = 1024;
// The address and its spin control are enabled separately from the rest of the USB group, because
// they stay grey for the compact printer even while USB is active.
inline constexpr int IDC_USB_ADDRESS = 1025;
inline constexpr int IDC_USB_ADDRESS_SPIN = 1026;
// Both.
inline constexpr int IDC_COM_LOG = 1027;
// OnBack ends the dialog with this same value, 4, which lets the caller tell Back from OK (1) and
// Cancel (2).
inline constexpr int IDC_BACK = 4;

// Icons.
inline constexpr int IDR_MAINFRAME = 128;
// The port dialog's template names this image as the text "129", not through this constant, so a
// new number has to be entered there too.
inline constexpr int IDI_NOTICE = 129;

// Language texts.
inline constexpr PanelText TXT_TITLE = PanelText::PortToolTitle;
// These names are plain aliases, so a text is moved to another language entry by changing its
// right-hand side; the dialogs pass the alias to Text.
inline constexpr PanelText TXT_SERIAL = PanelText::SerialGroup;
inline constexpr PanelText TXT_COM = PanelText::ComPort;
inline constexpr PanelText TXT_BAUD = PanelText::BaudRate;
inline constexpr PanelText TXT_TCPIP = PanelText::TcpIpGroup;
inline constexpr PanelText TXT_IP_ADDRESS = PanelText::IpAddress;
inline constexpr PanelText TXT_PROFIBUS = PanelText::ProfibusGroup;
inline constexpr PanelText TXT_PB_ADDRESS = PanelText::ProfibusAddress;
inline constexpr PanelText TXT_NAME_EXISTS = PanelText::PortExists;
inline constexpr PanelText TXT_NAME_EXISTS_CAPTION = PanelText::PortExistsCaption;
inline constexpr PanelText TXT_NAME_INVALID = PanelText::PortNameInvalid;
inline constexpr PanelText TXT_NAME_INVALID_CAPTION = PanelText::PortNameInvalidCaption;
inline constexpr PanelText TXT_NAME_DIALOG = PanelText::NewPortCaption;
inline constexpr PanelText TXT_NAME_LABEL = PanelText::NewPortName;
inline constexpr PanelText TXT_NAME_OK = PanelText::NewPortNext;
inline constexpr PanelText TXT_OK = PanelText::OkButton;
inline constexpr PanelText TXT_CANCEL = PanelText::CancelButton;
inline constexpr PanelText TXT_BACK = PanelText::BackButton;
inline constexpr PanelText TXT_CARD = PanelText::ProfibusCard;
inline constexpr PanelText TXT_DEVICE_LUMO = PanelText::DeviceLumo;
inline constexpr PanelText TXT_DEVICE_LUMO58 = PanelText::DeviceLumo58;
inline constexpr PanelText TXT_DEVICE_LABEL = PanelText::DeviceLabel;
inline constexpr PanelText TXT_USB = PanelText::UsbGroup;
inline constexpr PanelText TXT_USB_ADDRESS = PanelText::UsbAddress;
inline constexpr PanelText TXT_COM_LOG = PanelText::ComLog;
inline constexpr PanelText TXT_RECV_PORT = PanelText::ReceivePort;
inline constexpr PanelText TXT_RESET_ASSOCIATION = PanelText::ResetAssociation;
// Shown with its caption while saving, when the chosen rate differs from the one loaded.
inline constexpr PanelText TXT_BAUD_CHANGED = PanelText::BaudChanged;
inline constexpr PanelText TXT_BAUD_CHANGED_CAPTION = PanelText::BaudChangedCaption;
inline constexpr PanelText TXT_DEVICE_MIREX = PanelText::DeviceMirex;
inline constexpr PanelText TXT_HESK_NOTICE = PanelText::HeskNotice;

// A language text.
inline std::string Text(PanelText text) { return LanguageText(text); }

// Both dialogs' templates (texts are set from the language file when they open).
platform::ui::TemplateSet Templates();

}  // namespace setwright
