// The rule sets of a device's channels: the rules each channel builds when it is
// made, the database rules channel 1 builds on its first request (after asking the
// device which table layout it has), and the choice of the rule for a request.
// All of it runs under the owning channel's lock.
#pragma once
#include <cstdint>

#include "platform/wintypes.h"
#include "tavo_tel_codes.h"
#include "channel/response_rule.h"

class CTavoTel;

inline constexpr uint32_t TAVO_DB_RULE_KEY_BASE = 0x56050000u;
inline constexpr int TAVO_DB_RULE_ROWS = 18;

// Registers the built-in rules of channel `channel` (0 to 4) in `mgr`; channels 1
// and 3 have none.
void AddChannelRules(int channel, CTavoResponseBehaviourMgr& mgr);

// The rule for a request: the manager's rule for its key (evaluated against the
// request), or else `defaultRule`, set up to accept the request's own command as
// the final answer. The key is the command, for a 0x5605 request 0x56050000 plus its
// table number (operand 0x5101; without it the default rule applies).
CTavoResponseBehaviourDesc* RuleForRequest(CTavoResponseBehaviourMgr& mgr, CTavoResponseBehaviourDesc& defaultRule,
                                           CTavoTel* request);

// What building the database rules needs of the device. The device implements it:
// telegrams from the pool, a request on a channel and its answer, and the abort
// that frees the channel again.
class CTavoRuleProbeDevice {
 public:
  virtual ~CTavoRuleProbeDevice() = default;
  virtual CTavoTel* CreateTel(WORD addressWord, WORD dataSize) = 0;
  virtual void FreeTel(CTavoTel* tel) = 0;
  // Sends the request on the channel its command selects (written to `channel`),
  // waiting up to `timeout` ms (-1 endless) for the channel. Takes the telegram in
  // every case. 0 when sent.
  virtual WORD Send(int* channel, CTavoTel* tel, LONG timeout) = 0;
  // An answer on the channel within `timeout` ms: 0 with the telegram (the caller
  // frees it) and the more flag; nonzero without one. A final answer (more 0)
  // releases the channel.
  virtual WORD Receive(int channel, CTavoTel** tel, bool* more, LONG timeout) = 0;
  // Abandons the channel's pending request: 1 when nothing was pending, else 0.
  virtual WORD AbortChannel(int channel) = 0;
};

// Asks the device (request 0x0103 on channel 0, answer within 20000 ms) and
// registers the 18 database rules in `mgr`. False when the probe found no answer:
// nothing is registered and the next request tries again. The probe's channel is
// never left held: unless the final answer was read, it is aborted.
bool BuildDbRules(CTavoRuleProbeDevice& device, CTavoResponseBehaviourMgr& mgr);
