// The records the controller posts to the main dialog (message 0x0401): each
// carries a command and its parameter text; the dialog applies it and frees it.
//
// Every parameter except a password is used through a buffer of 50 characters:
// a longer one is cut to its first 49 (and the cut logged). A command that needs
// a parameter and comes without one is logged and ignored.
#include <cstdlib>

#include "commands/command_routes.h"
#include "dialogs/ip_address_text.h"
#include "dialogs/resources.h"
#include "dialogs/serimate_dlg.h"
#include "kelv/kelv_codes.h"
#include "platform/text.h"

namespace nsSerimate {

using namespace res;

namespace {

constexpr size_t kParameterMax = 49;
// Nine characters reach at most 999999999, which still fits a 32-bit int.
constexpr size_t kProgressDigits = 9;
constexpr int kProgressStep = 10;

// Reading stops at the first character that is no digit, so "12x" gives 12, and a text without a
// number gives 0.
long Number(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// Folds ASCII letters only and turns every character from 128 up into '?', giving the plain key
// under which m_Applied counts a command.
std::string Lower(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : (c < 128 ? c : '?'));
  return out;
}

}  // namespace

// Tells how many records with this command have been handled, 0 if none. It folds ASCII case as
// Lower does, so the spelling of the caller need not match that of the sender.
int CSerimateDlg::Applied(const std::string& command) const {
  std::string key;
  for (char c : command) key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  auto it = m_Applied.find(key);
  return it == m_Applied.end() ? 0 : it->second;
}

void CSerimateDlg::OnMessageGui(GuiEventData* record) {
  if (!record) return;
  // Takes ownership before the next check, so the record is freed on every way out, including when
  // the dialog is closing or the command is missing.
  std::unique_ptr<GuiEventData> owned(record);
  if (m_Closing || !owned->pParam1) return;
  const std::u16string command = owned->pParam1.get();
  if (owned->pParam2) {
    const std::u16string parameter = owned->pParam2.get();
    ApplyCommand(command, &parameter);
  } else {
    ApplyCommand(command, nullptr);
  }
  // Counts each command that ApplyCommand returned from, even one it did not know or ignored for
  // lack of a parameter.
  ++m_Applied[Lower(command)];
}

void CSerimateDlg::StepProgress() {
  const auto [lo, hi] = range(IDC_PROGRESS);
  int next = pos(IDC_PROGRESS) + kProgressStep;
  // Wraps past the end and keeps the overshoot: with a range of 0 to 100 and a position of 95,
  // next is 105 and becomes 5. Exactly 100 stays. The max keeps the divisor at 1 or more when the
  // range is empty.
  if (next > hi) next = lo + (next - hi) % std::max(hi - lo, 1);
  set_pos(IDC_PROGRESS, next);
}

void CSerimateDlg::ApplyCommand(const std::u16string& command, const std::u16string* parameter) {
  using cmd::Equals;
  if (Equals(command, cmd::ProcessBar_StepIt)) {
    StepProgress();
    return;
  }
  if (Equals(command, cmd::ProcessBar_Reset)) {
    set_pos(IDC_PROGRESS, 0);
    return;
  }
  // Handled ahead of the length check below, so a password is never cut. Without a parameter
  // nothing happens and nothing is logged.
  if (Equals(command, cmd::SetPasswd)) {
    if (parameter) set_text(IDC_PASSWORD, platform::utf16_to_cp1252(*parameter));
    return;
  }
  // Lists the commands that need a parameter. A new one must be added here as well as to the chain
  // below, or it is dropped before it gets there.
  const bool known =
      Equals(command, cmd::ProcessBar_SetValue) || Equals(command, cmd::ProcessBar_SetMarquee) ||
      Equals(command, cmd::SetTcpIpAddress) || Equals(command, cmd::SetTcpIpSubnet) ||
      Equals(command, cmd::SetTcpIpGateway) || Equals(command, cmd::SetDns1) || Equals(command, cmd::SetDns2) ||
      Equals(command, cmd::SetHostName) || Equals(command, cmd::SetMacAddress) || Equals(command, cmd::SetNetConf) ||
      Equals(command, cmd::SetSbusType) || Equals(command, cmd::SetSystemBus) ||
      Equals(command, cmd::SetAddressBridge) || Equals(command, cmd::SetSystemId) ||
      Equals(command, cmd::SwitchControls) || Equals(command, cmd::ReturnCode);
  // Needs no parameter, so it has to come before the check for a missing one.
  if (Equals(command, cmd::EndApplication)) {
    end_dialog(platform::ui::IDOK_BUTTON);
    return;
  }
  if (!known) return;
  if (!parameter) {
    m_pLogger->Print(nsKelvUtilities::KELV_LEVEL_INFO, u"CSerimateDlg::OnMessageGui", u"Command >%s< without parameter ignored",
                     command.c_str());
    return;
  }
  std::u16string value = *parameter;
  if (value.size() > kParameterMax) {
    m_pLogger->Print(nsKelvUtilities::KELV_LEVEL_INFO, u"CSerimateDlg::OnMessageGui", u"Parameter of >%s< cut to %ld characters",
                     command.c_str(), static_cast<std::int32_t>(kParameterMax));
    value.resize(kParameterMax);
  }
  const std::string text = platform::utf16_to_cp1252(value);

  if (Equals(command, cmd::ProcessBar_SetValue)) {
    set_pos(IDC_PROGRESS, static_cast<int>(Number(text.substr(0, kProgressDigits))));
  } else if (Equals(command, cmd::ProcessBar_SetMarquee)) {
    // Only the exact text "1" starts the marquee timer; any other value stops it.
    m_Marquee = text == "1";
    if (m_Marquee) {
      set_timer(kMarqueeTimer, kMarqueeIntervalMs);
    } else {
      kill_timer(kMarqueeTimer);
    }
  } else if (Equals(command, cmd::SetTcpIpAddress) || Equals(command, cmd::SetTcpIpSubnet) ||
             Equals(command, cmd::SetTcpIpGateway) || Equals(command, cmd::SetDns1) ||
             Equals(command, cmd::SetDns2)) {
    const int id = Equals(command, cmd::SetTcpIpAddress)   ? IDC_ADDRESS
                   : Equals(command, cmd::SetTcpIpSubnet)  ? IDC_SUBNET
                   : Equals(command, cmd::SetTcpIpGateway) ? IDC_GATEWAY
                   : Equals(command, cmd::SetDns1)         ? IDC_DNS1
                                                           : IDC_DNS2;
    // The 64-bit read followed by the cast accepts an address written as a signed or an unsigned
    // number: "-1062731775" and "3232235521" both show 192.168.0.1.
    set_text(id, IpAddressText(static_cast<std::uint32_t>(std::strtoll(text.c_str(), nullptr, 10))));
  } else if (Equals(command, cmd::SetHostName)) {
    set_text(IDC_HOST_NAME, text);
  } else if (Equals(command, cmd::SetMacAddress)) {
    set_text(IDC_MAC, text);
  } else if (Equals(command, cmd::SetNetConf) || Equals(command, cmd::SetSbusType) ||
             Equals(command, cmd::SetSystemBus)) {
    const int id = Equals(command, cmd::SetNetConf)    ? IDC_NET_CONF
                   : Equals(command, cmd::SetSbusType) ? IDC_BUS_TYPE
                                                       : IDC_BUS_ADDRESS;
    const long index = Number(text);
    // An index outside the list becomes -1, which means no selection, so a bad value does not
    // leave the previous entry standing.
    set_cur_sel(id, index >= 0 && index < count(id) ? static_cast<int>(index) : -1);
  } else if (Equals(command, cmd::SetAddressBridge) || Equals(command, cmd::SetSystemId)) {
    const int id = Equals(command, cmd::SetAddressBridge) ? IDC_BRIDGE : IDC_SYSTEM_ID;
    // Shown unsigned by the same cast as the addresses: "-1" appears as 4294967295.
    set_text(id, std::to_string(static_cast<std::uint32_t>(std::strtoll(text.c_str(), nullptr, 10))));
  } else if (Equals(command, cmd::SwitchControls)) {
    SetUserInterface(static_cast<int>(Number(text)));
  } else if (Equals(command, cmd::ReturnCode)) {
    // A failure code also resets the controls; code 0 passes through DisplayMessage without
    // effect.
    DisplayMessage(static_cast<std::int32_t>(Number(text)), true);
  }
}

}  // namespace nsSerimate
