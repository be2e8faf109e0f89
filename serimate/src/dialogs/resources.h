// The program's resources: the three dialog templates (main dialog 102, language
// dialog 136, help dialog 137), their control ids, the picture numbers and the
// string table. Texts are Windows-1252.
#pragma once
#include <string>

#include "platform/ui/dialog_template.h"

namespace nsSerimate::res {

inline constexpr int IDD_SERIMATE_DIALOG = 102;
inline constexpr int IDD_SELECT_LANGUAGE = 136;
inline constexpr int IDD_STARTUP_HELP = 137;

inline constexpr int IDR_MAINFRAME = 128;     // the window icon
inline constexpr int IDI_MAIN = 128;          // the window icon
inline constexpr int IDB_WRITE = 130;         // on the Write button
inline constexpr int IDB_READ = 132;          // on the Read button
inline constexpr int IDB_LOGO = 133;
inline constexpr int IDB_SIDE_PANEL = 134;

// Main dialog.
inline constexpr int IDC_CLOSE = 1;
inline constexpr int IDC_SEPARATOR_TOP = 1000;
inline constexpr int IDC_SIDE_PANEL = 1001;
inline constexpr int IDC_SEPARATOR_MIDDLE = 1002;
inline constexpr int IDC_SEPARATOR_BOTTOM = -1;  // the frame without an id of its own
inline constexpr int IDC_READ = 1003;
inline constexpr int IDC_WRITE = 1004;
inline constexpr int IDC_LOGO = 1005;
inline constexpr int IDC_TEST = 1006;
inline constexpr int IDC_REBOOT = 1007;
inline constexpr int IDC_SET_PASSWORD = 1008;
inline constexpr int IDC_LANGUAGE = 1009;
inline constexpr int IDC_HELP = 1010;
inline constexpr int IDC_GROUP_INTERFACE = 1011;
inline constexpr int IDC_GROUP_TCPIP = 1012;
inline constexpr int IDC_GROUP_SYSTEMBUS = 1013;
inline constexpr int IDC_GROUP_PASSWORD = 1014;
inline constexpr int IDC_LABEL_PORT = 1015;
inline constexpr int IDC_LABEL_ADDRESS = 1016;
inline constexpr int IDC_LABEL_SUBNET = 1017;
inline constexpr int IDC_LABEL_GATEWAY = 1018;
inline constexpr int IDC_LABEL_BUS_ADDRESS = 1019;
inline constexpr int IDC_LABEL_BUS_TYPE = 1020;
inline constexpr int IDC_LABEL_BRIDGE = 1021;
inline constexpr int IDC_LABEL_SYSTEM_ID = 1022;
inline constexpr int IDC_LABEL_MODE_LEVEL = 1023;
inline constexpr int IDC_LABEL_PASSWORD = 1024;
inline constexpr int IDC_PROGRESS = 1025;
inline constexpr int IDC_PORT = 1026;
inline constexpr int IDC_ADDRESS = 1027;
inline constexpr int IDC_SUBNET = 1028;
inline constexpr int IDC_GATEWAY = 1029;
inline constexpr int IDC_BUS_ADDRESS = 1030;
inline constexpr int IDC_BUS_TYPE = 1031;
inline constexpr int IDC_BRIDGE = 1032;
inline constexpr int IDC_GROUP_MAC = 1033;
inline constexpr int IDC_SYSTEM_ID = 1034;
inline constexpr int IDC_MODE_LEVEL = 1035;
inline constexpr int IDC_PASSWORD = 1036;
inline constexpr int IDC_LABEL_MAC = 1037;
inline constexpr int IDC_MAC = 1038;
inline constexpr int IDC_LABEL_HOST_NAME = 1039;
inline constexpr int IDC_LABEL_NET_CONF = 1040;
inline constexpr int IDC_VERSION = 1041;
inline constexpr int IDC_HOST_NAME = 1042;
inline constexpr int IDC_NET_CONF = 1043;
inline constexpr int IDC_LABEL_DNS1 = 1044;
inline constexpr int IDC_DNS1 = 1045;
inline constexpr int IDC_LABEL_DNS2 = 1046;
inline constexpr int IDC_DNS2 = 1047;

// Language dialog and help dialog.
inline constexpr int IDC_LANGUAGE_LIST = 1038;
inline constexpr int IDC_HELP_LIST = 1039;

const platform::ui::TemplateSet& Templates();

// A text of the string table ("" for an unknown number).
std::string Text(int id);

}  // namespace nsSerimate::res
