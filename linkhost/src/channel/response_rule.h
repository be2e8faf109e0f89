// Response rules: whether a telegram from the device answers a channel's pending
// request, and whether more answers to the same request follow.
//
// A rule keeps two lists of accepted response codes, each code marked "more to
// follow" or "final", and a set of condition codes: when the request holds every
// condition code, list 1 applies, otherwise list 0. Rules are written as short
// texts (ParseRule) and kept per channel by request key (CTavoResponseBehaviourMgr).
// A rule is read and changed only under its channel's lock.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "platform/wintypes.h"
#include "tavo_tel_parser.h"

class CTavoTel;

// Access word of a read request; 1 is a write request.
inline constexpr WORD TAVOTEL_ACCESS_READ = 0;
inline constexpr WORD TAVOTEL_ACCESS_WRITE = 1;

class CTavoResponseBehaviourDesc : public CTavoTelParser {
 public:
  using ResponseList = std::map<WORD, bool>;  // response code -> more to follow

  CTavoResponseBehaviourDesc() = default;
  ~CTavoResponseBehaviourDesc() override = default;

  // During Evaluate: counts the code when it is in the condition set.
  void OnCommand(WORD code) override;
  // True when `tel` answers the request (key, access word); `more` tells whether
  // further answers follow.
  virtual bool IsValidResponse(CTavoTel* tel, bool& more, WORD requestKey, WORD accessWord);

  // Adds the code to list 0 or 1; a code already present keeps its first flag.
  void AddExpectedResponse(WORD code, bool more, int list);
  void ClearExpectedResponses(int list);
  void AddCondition(WORD code);
  // Sets the condition flag for this request: true when every condition code
  // occurs in it (a code that occurs twice counts twice).
  void Evaluate(CTavoTel* request);

  const ResponseList& List(int list) const { return list == 1 ? list1_ : list0_; }
  const std::set<WORD>& Conditions() const { return conditions_; }
  bool ConditionFlag() const { return conditionFlag_; }
  // The list that decides: list 1 while the condition flag is set.
  const ResponseList& ActiveList() const { return conditionFlag_ ? list1_ : list0_; }

 protected:
  virtual bool IsValidResponseImpl(CTavoTel* tel, bool& more, WORD requestKey, WORD accessWord);

 private:
  ResponseList list0_;
  ResponseList list1_;
  std::set<WORD> conditions_;
  size_t conditionCounter_ = 0;
  bool conditionFlag_ = false;
};

// The rule of the status request 0x7602: a 0x7602 answer's status operand 0x7101
// decides whether more answers follow.
class CTavoResponseBehaviourDescSV02 : public CTavoResponseBehaviourDesc {
 public:
  ~CTavoResponseBehaviourDescSV02() override = default;
  bool IsValidResponse(CTavoTel* tel, bool& more, WORD requestKey, WORD accessWord) override;
};

// A channel's rules by key: a request command code, or 0x56050000 plus the table
// number of a 0x5605 request. Owns its rules.
class CTavoResponseBehaviourMgr {
 public:
  virtual ~CTavoResponseBehaviourMgr() = default;
  // Inserts; a key already present keeps its first rule (the new one is dropped).
  // True when the rule was inserted.
  bool Add(uint32_t key, std::unique_ptr<CTavoResponseBehaviourDesc> rule);
  CTavoResponseBehaviourDesc* Find(uint32_t key) const;
  size_t Size() const { return rules_.size(); }

 private:
  std::map<uint32_t, std::unique_ptr<CTavoResponseBehaviourDesc>> rules_;
};

// Fills `rule` from a rule text such as "9630;9202?9630F:9630T|9631F" and gives the
// request code it is for in `key`. False on a malformed text; what was added to the
// rule before the fault stays.
bool ParseRule(std::string_view text, CTavoResponseBehaviourDesc& rule, WORD& key);
