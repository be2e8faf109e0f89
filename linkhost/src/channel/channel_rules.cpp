// Rule sets of the channels (see channel_rules.h).
#include "channel/channel_rules.h"

#include <memory>

#include "platform/text.h"
#include "tavo_error_log.h"
#include "device/tavo_log_device.h"
#include "tavo_tel.h"
#include "tavo_tel_parser.h"
#include "tavo_tel_codes.h"
#include "tavo_tel_parser.h"

namespace {

// Builds the rules that say which responses a request may get, and picks the rule for a given
// request. AddChannelRules parses the fixed texts of one channel, while BuildDbRules probes the
// device and adds one rule per database table. Both fill a manager that owns the rules under
// numeric keys. RuleForRequest looks a rule up by command or table and evaluates it against the
// request, or refits the caller's default rule.
struct BuiltInRule {
  int channel;
  const char* text;
  bool statusRule;  // the 0x7602 rule with its status test
};

const BuiltInRule kBuiltInRules[] = {
    {0, "3601;3103F|3600F", false},
    {0, "3106;3601F", false},
    {0, "9630;9202?9630F:9630T|9631F", false},
    {0, "7601;7601T|7600F|7100F", false},
    {0, "7602;7602T|7600F|7100F", true},
    {0, "7610;7610T|7600F|7100F", false},
    {0, "6600;6600F|660BT|660CT|660DF", false},
    {0, "6610;6610F|6614T|6615T|6616F", false},
    {2, "D106;D100F|D607F|D608F", false},
    {4, "7180;7780T", false},
};

constexpr LONG kDbProbeTimeout = 20000;
constexpr WORD kDbProbeDataSize = 200;

// Condition codes of the database rules by table number; the second code of rows
// 0, 11 and 12 is left out when the device answers the probe with 0.
const WORD kDbRuleRows[TAVO_DB_RULE_ROWS][2] = {
    {0x0219, 0x021A}, {0x022F, 0}, {0x025C, 0}, {0x0261, 0}, {0x021E, 0}, {0x021C, 0},
    {0x0253, 0},      {0x0252, 0}, {0x0272, 0}, {0x0291, 0}, {0x020C, 0}, {0x0219, 0x021A},
    {0x0219, 0x021A}, {0x02AD, 0}, {0x02C5, 0}, {0x9213, 0x9214}, {0x02C7, 0}, {0x02C8, 0},
};

bool IsShortenedRow(int row) { return row == 0 || row == 11 || row == 12; }

}  // namespace

void AddChannelRules(int channel, CTavoResponseBehaviourMgr& mgr) {
  for (const BuiltInRule& built : kBuiltInRules) {
    if (built.channel != channel) continue;
    std::unique_ptr<CTavoResponseBehaviourDesc> rule =
        built.statusRule ? std::make_unique<CTavoResponseBehaviourDescSV02>()
                         : std::make_unique<CTavoResponseBehaviourDesc>();
    WORD key = 0;
    if (!ParseRule(built.text, *rule, key)) {
      TavoLogAt(platform::format("AddChannelRules(): malformed rule '%s'", built.text), TAVO_LOG_ERROR);
      // A malformed text costs only its own rule; the remaining ones are still added.
      continue;
    }
    mgr.Add(key, std::move(rule));
  }
}

CTavoResponseBehaviourDesc* RuleForRequest(CTavoResponseBehaviourMgr& mgr, CTavoResponseBehaviourDesc& defaultRule,
                                           CTavoTel* request) {
  // A request whose command cannot be read is handled as command 0.
  const WORD command = TavoTelCommand(request).value_or(0);
  std::optional<uint32_t> key = command;
  // Database requests share one command, so the table number selects the rule: table 3 looks up
  // TAVO_DB_RULE_KEY_BASE + 3. If the table cannot be read, the key is dropped and the default
  // rule applies.
  if (command == TAVO_CMD_DB_REQUEST) {
    SHORT table = 0;
    CTavoTelGetOp getOp;
    if (getOp.GetOp(request, TAVO_OP_DB_TABLE, &table)) {
      key = TAVO_DB_RULE_KEY_BASE + static_cast<uint32_t>(static_cast<int32_t>(table));
    } else {
      key.reset();
    }
  }
  if (key) {
    if (CTavoResponseBehaviourDesc* rule = mgr.Find(*key)) {
      // The stored rule is evaluated afresh for each request. The returned pointer still belongs
      // to mgr.
      rule->Evaluate(request);
      return rule;
    }
  }
  // The caller's one default rule is rewritten on each use, so what it says holds only until the
  // next request that falls back to it. It expects the request's own command as the response.
  defaultRule.ClearExpectedResponses(0);
  defaultRule.AddExpectedResponse(command, false, 0);
  return &defaultRule;
}

bool BuildDbRules(CTavoRuleProbeDevice& device, CTavoResponseBehaviourMgr& mgr) {
  CTavoTel* probe = device.CreateTel(TAVOTEL_ACCESS_READ, kDbProbeDataSize);
  if (!probe) {
    TavoLogAt("BuildDbRules(): out of telegrams", TAVO_LOG_ERROR);
    return false;
  }
  probe->PutWCom(TAVO_CMD_DB_PROBE, 0x0000);
  int channel = 0;
  const WORD sent = device.Send(&channel, probe, -1);
  if (sent != 0) {
    TavoLogAt(platform::format("BuildDbRules(): probe not sent, error %u", sent), TAVO_LOG_ERROR);
    return false;
  }

  CTavoTel* answer = nullptr;
  bool more = false;
  const WORD received = device.Receive(channel, &answer, &more, kDbProbeTimeout);
  const bool gotAnswer = received == 0 && answer != nullptr;
  // A final answer has released the channel, and it may already carry another
  // client's request; in every other case the probe still holds it.
  if (!gotAnswer || more) device.AbortChannel(channel);
  if (!gotAnswer) {
    TavoLogAt(platform::format("BuildDbRules(): no answer to the probe, error %u", received), TAVO_LOG_ERROR);
    return false;
  }

  SHORT value = -1;
  CTavoTelGetOp getOp;
  // Short rows need a value that was read and is 0; an answer without one keeps the full rows.
  // With 0, row 0 has the condition 0x0219 alone, while row 15 keeps both 0x9213 and 0x9214.
  const bool shortRows = getOp.GetOp(answer, TAVO_CMD_DB_PROBE, &value) && value == 0;
  // Freed only now, after GetOp has read the value out of it.
  device.FreeTel(answer);

  // Reached only once the probe was answered, so a false result leaves mgr without any change.
  for (int row = 0; row < TAVO_DB_RULE_ROWS; ++row) {
    auto rule = std::make_unique<CTavoResponseBehaviourDesc>();
    rule->AddCondition(kDbRuleRows[row][0]);
    if (kDbRuleRows[row][1] != 0 && !(shortRows && IsShortenedRow(row))) rule->AddCondition(kDbRuleRows[row][1]);
    rule->AddExpectedResponse(TAVO_CMD_DB_REQUEST, false, 1);
    rule->AddExpectedResponse(TAVO_CMD_DB_REQUEST, true, 0);
    rule->AddExpectedResponse(0x5600, false, 0);
    rule->AddExpectedResponse(0x5100, false, 0);
    mgr.Add(TAVO_DB_RULE_KEY_BASE + row, std::move(rule));
  }
  return true;
}
