// Response rules (see response_rule.h).
#include "channel/response_rule.h"

#include "platform/text.h"
#include "tavo_error_log.h"
#include "device/tavo_log_device.h"
#include "tavo_tel.h"
#include "tavo_tel_codes.h"
#include "tavo_tel_parser.h"

namespace {


}  // namespace

// Decides whether a received telegram answers the pending request and whether more answers follow.
// The Add methods fill a rule; Evaluate then runs over the request and sets the flag that picks
// the active list, so it must come before IsValidResponse for that request. A write needs an
// acknowledgement, while a read also takes the codes of the active list. The manager owns the
// rules and finds them by key.
void CTavoResponseBehaviourDesc::AddExpectedResponse(WORD code, bool more, int list) {
  TavoLogBuiltAt(TAVO_LOG_DEBUG, [&] {
    return platform::format("CTavoResponseBehaviourDesc::AddExpectedResponse %x ", code);
  });
  (list == 1 ? list1_ : list0_).emplace(code, more);
}

void CTavoResponseBehaviourDesc::ClearExpectedResponses(int list) {
  ResponseList& entries = list == 1 ? list1_ : list0_;
  TavoLogBuiltAt(TAVO_LOG_DEBUG, [&] {
    return platform::format("CTavoResponseBehaviourDesc::ClearExpectedResponses size: %d ",
                            static_cast<int>(entries.size()));
  });
  for (const auto& entry : entries) {
    TavoLogBuiltAt(TAVO_LOG_DEBUG, [&] {
      return platform::format("CTavoResponseBehaviourDesc::ClearExpectedResponses cmd: %x ", entry.first);
    });
  }
  entries.clear();
}

void CTavoResponseBehaviourDesc::AddCondition(WORD code) { conditions_.insert(code); }

void CTavoResponseBehaviourDesc::Evaluate(CTavoTel* request) {
  // Without conditions list 0 decides, so the request need not be parsed.
  if (conditions_.empty()) {
    conditionFlag_ = false;
    return;
  }
  // The rule serves many requests; hits left from an earlier one would spoil the comparison below.
  conditionCounter_ = 0;
  Parse(request);
  conditionFlag_ = conditionCounter_ == conditions_.size();
}

void CTavoResponseBehaviourDesc::OnCommand(WORD code) {
  if (conditions_.count(code)) ++conditionCounter_;
}

bool CTavoResponseBehaviourDesc::IsValidResponse(CTavoTel* tel, bool& more, WORD requestKey, WORD accessWord) {
  return IsValidResponseImpl(tel, more, requestKey, accessWord);
}

bool CTavoResponseBehaviourDesc::IsValidResponseImpl(CTavoTel* tel, bool& more, WORD requestKey,
                                                     WORD accessWord) {
  bool ack = false;
  const std::optional<WORD> word = TavoTelResultWord(tel, ack);
  TavoLogBuiltAt(TAVO_LOG_DEBUG, [&] {
    return platform::format("CTavoResponseBehaviourDesc::IsValidResponseImpl ack: %d  ackCmd: %x ",
                            ack ? 1 : 0, word.value_or(0));
  });
  const WORD command = TavoTelCommand(tel).value_or(0);
  const ResponseList& active = ActiveList();

  if (accessWord == TAVOTEL_ACCESS_WRITE) {
    // A write ends with its first accepted answer: more stays false even when the matching list
    // entry is marked as more to follow.
    more = false;
    if (!ack) return false;
    // An empty word never equals a key, so an acknowledgement without one can only pass through
    // the list below.
    if (word == requestKey) return true;
    if (active.count(command)) {
      TavoLogBuiltAt(TAVO_LOG_DEBUG, [&] {
        return platform::format("CTavoResponseBehaviourDesc::IsValidResponseImpl response = true  %x", command);
      });
      return true;
    }
    TavoLogBuiltAt(TAVO_LOG_DEBUG, [&] {
      return platform::format("CTavoResponseBehaviourDesc::IsValidResponseImpl response = false %x", command);
    });
    return false;
  }

  TavoLogAt("CTavoResponseBehaviourDesc::IsValidResponseImpl TAVOTEL_ACCESS_READ ", TAVO_LOG_DEBUG);
  // For a read, an acknowledgement counts only when its word is the request key, and it is final;
  // the list is not consulted.
  if (ack) {
    more = false;
    return word == requestKey;
  }
  const auto found = active.find(command);
  if (found != active.end()) {
    TavoLogBuiltAt(TAVO_LOG_DEBUG, [&] {
      return platform::format("CTavoResponseBehaviourDesc::IsValidResponseImpl TAVOTEL_ACCESS_READ found %x", command);
    });
    more = found->second;
    return true;
  }
  TavoLogBuiltAt(TAVO_LOG_DEBUG, [&] {
    return platform::format("CTavoResponseBehaviourDesc::IsValidResponseImpl TAVOTEL_ACCESS_READ not found %x",
                            command);
  });
  more = false;
  return false;
}

bool CTavoResponseBehaviourDescSV02::IsValidResponse(CTavoTel* tel, bool& more, WORD requestKey,
                                                     WORD accessWord) {
  if (!CTavoResponseBehaviourDesc::IsValidResponse(tel, more, requestKey, accessWord)) return false;
  // Other accepted telegrams, acknowledgements among them, keep the flag the base rule gave them.
  if (TavoTelCommand(tel) != TAVO_CMD_STATUS_REQUEST) return true;
  SHORT status = -1;
  CTavoTelGetOp getOp;
  getOp.GetOp(tel, TAVO_OP_STATUS, &status);
  // Statuses 0 to 2 end the request, 3 and 4 announce more. Any other value, such as the initial
  // -1, leaves the mark from the list in force.
  if (status >= 0 && status <= 2) {
    more = false;
  } else if (status == 3 || status == 4) {
    more = true;
  }
  return true;
}

bool CTavoResponseBehaviourMgr::Add(uint32_t key, std::unique_ptr<CTavoResponseBehaviourDesc> rule) {
  if (!rule) return false;
  return rules_.emplace(key, std::move(rule)).second;
}

CTavoResponseBehaviourDesc* CTavoResponseBehaviourMgr::Find(uint32_t key) const {
  const auto it = rules_.find(key);
  return it == rules_.end() ? nullptr : it->second.get();
}
