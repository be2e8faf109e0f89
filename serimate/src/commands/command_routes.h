// The command vocabulary between the dialog and the worker threads, and where the
// controller thread sends each command. Commands compare as whole texts without
// regard to letter case.
#pragma once
#include <cstdint>
#include <string_view>

#include "serimate_codes.h"

namespace nsSerimate::cmd {

// Names the command texts that threads exchange and declares the lookup from a text to its group
// and its route. The texts are the keys themselves: sender and receiver have to use the same
// constant, and the tables behind GroupOf list each of them in one group. RouteOf builds on
// GroupOf and adds the direction of the element that carries the command.
inline constexpr const TCHAR* ProcessBar_Reset = u"ProcessBar_Reset";
inline constexpr const TCHAR* ProcessBar_SetValue = u"ProcessBar_SetValue";
inline constexpr const TCHAR* ProcessBar_SetMarquee = u"ProcessBar_SetMarquee";
inline constexpr const TCHAR* ProcessBar_StepIt = u"ProcessBar_StepIt";
// Belongs to the Control group although its text lacks the "Control_" prefix; membership comes
// from the table, not from the spelling.
inline constexpr const TCHAR* SwitchControls = u"SwitchControls";
inline constexpr const TCHAR* DeviceName = u"Control_DeviceName";
// This text is the beginning of the next one, so a prefix compare would confuse the two commands.
inline constexpr const TCHAR* DeviceComPort = u"Control_DeviceComPort";
inline constexpr const TCHAR* DeviceComPortConfigFile = u"Control_DeviceComPortConfigFile";
inline constexpr const TCHAR* ButtonRead = u"Control_Button_ReadDeviceData";
inline constexpr const TCHAR* ButtonWrite = u"Control_Button_WriteDeviceData";
inline constexpr const TCHAR* ButtonReboot = u"Control_Button_Reboot";
inline constexpr const TCHAR* ButtonTest = u"Control_Button_Test";
inline constexpr const TCHAR* ButtonGetPasswd = u"Control_Button_GetPasswd";
inline constexpr const TCHAR* SetPasswd = u"Control_SetPasswd";
inline constexpr const TCHAR* Test = u"Control_Test";
inline constexpr const TCHAR* SetTcpIpAddress = u"Control_SetTcpIpAddress";
inline constexpr const TCHAR* SetTcpIpSubnet = u"Control_SetTcpIpSubnet";
inline constexpr const TCHAR* SetTcpIpGateway = u"Control_SetTcpIpGateway";
inline constexpr const TCHAR* SetHostName = u"Control_SetHostName";
inline constexpr const TCHAR* SetNetConf = u"Control_SetNetConf";
inline constexpr const TCHAR* SetDns1 = u"Control_SetDns1";
inline constexpr const TCHAR* SetDns2 = u"Control_SetDns2";
inline constexpr const TCHAR* SetSbusType = u"Control_SetSbusType";
inline constexpr const TCHAR* SetAddressBridge = u"Control_SetAddressBridge";
inline constexpr const TCHAR* SetSystemId = u"Control_SetSystemId";
inline constexpr const TCHAR* SetSystemBus = u"Control_SetSystemBus";
inline constexpr const TCHAR* SetMacAddress = u"Control_SetMacAddress";
// This command and the two below go to the dialog whatever their direction is.
inline constexpr const TCHAR* ReturnCode = u"ReturnCode";
inline constexpr const TCHAR* EndApplication = u"EndApplication";
inline constexpr const TCHAR* CancelApplication = u"CancelApplication";

// Whole-text compare, ASCII letters folded (the commands are ASCII).
bool Equals(std::u16string_view a, std::u16string_view b);

// None stands for a text that no table knows, including an empty one.
enum class Group { None, ProcessBar, Control, Dialog };
Group GroupOf(std::u16string_view command);

// Delete is the route of unknown commands, so such an element goes to no queue and no window.
enum class Route { Delete, ProcessBarQueue, WorkingDeviceQueue, Dialog };
// Where the controller thread sends a command with this direction.
Route RouteOf(std::u16string_view command, std::uint8_t direction);

}  // namespace nsSerimate::cmd
