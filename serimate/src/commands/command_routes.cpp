/*
 * Decides by table lookup which queue or window a command text goes to. RouteOf first asks GroupOf
 * for the command's group, which scans three fixed tables with the case-folding Equals, and then
 * combines the group with the direction. Nothing here keeps state, so the answer depends on the
 * arguments alone.
 */
#include "commands/command_routes.h"

#include <algorithm>

#include "commands/command_data_element.h"

namespace nsSerimate::cmd {

namespace {

// Folds A to Z by arithmetic and so does not depend on the locale; other characters must match
// exactly.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

// A command missing from all three tables gets Group::None and is routed to Delete, so a new
// command constant needs an entry here as well.
constexpr const TCHAR* kProcessBar[] = {ProcessBar_Reset, ProcessBar_SetValue, ProcessBar_SetMarquee,
                                        ProcessBar_StepIt};
constexpr const TCHAR* kControl[] = {SwitchControls,  DeviceName,       DeviceComPort, DeviceComPortConfigFile,
                                     ButtonRead,      ButtonWrite,      ButtonReboot,  ButtonTest,
                                     ButtonGetPasswd, SetPasswd,        Test,          SetTcpIpAddress,
                                     SetTcpIpSubnet,  SetTcpIpGateway,  SetHostName,   SetNetConf,
                                     SetDns1,         SetDns2,          SetSbusType,   SetAddressBridge,
                                     SetSystemId,     SetSystemBus,     SetMacAddress};
constexpr const TCHAR* kDialog[] = {EndApplication, ReturnCode, CancelApplication};

template <size_t N>
bool In(const TCHAR* const (&group)[N], std::u16string_view command) {
  return std::any_of(std::begin(group), std::end(group), [&](const TCHAR* c) { return Equals(c, command); });
}

}  // namespace

bool Equals(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

Group GroupOf(std::u16string_view command) {
  if (In(kProcessBar, command)) return Group::ProcessBar;
  if (In(kControl, command)) return Group::Control;
  if (In(kDialog, command)) return Group::Dialog;
  return Group::None;
}

// The direction matters for the first two groups only: "processbar_stepit" with direction 1 gives
// ProcessBarQueue, with direction 0 Dialog. A value other than 1 counts as toward the dialog.
Route RouteOf(std::u16string_view command, std::uint8_t direction) {
  switch (GroupOf(command)) {
    case Group::ProcessBar:
      return direction == kToWorker ? Route::ProcessBarQueue : Route::Dialog;
    case Group::Control:
      return direction == kToWorker ? Route::WorkingDeviceQueue : Route::Dialog;
    case Group::Dialog:
      return Route::Dialog;
    case Group::None:
      break;
  }
  return Route::Delete;
}

}  // namespace nsSerimate::cmd
