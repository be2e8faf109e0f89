// Walkers over a telegram's codes. CTavoTelParser visits the command code and,
// for a nested-list command, every operand down through the nested lists (end
// codes included), calling OnCommand with the read cursor just after each code.
// CTavoTelGetOp finds one operand and hands out its 16-bit value;
// TavoTelGetResult takes the result out of an acknowledgement.
//
// The walks are bounded like every read of the telegram: a list that reaches past
// its bound is walked up to the bound, and a list that cannot be entered (no
// length field, or an 81st level) ends the walk after its ERROR entry.
// A walker object serves one thread and one walk at a time.
#pragma once
#include <optional>

#include "platform/wintypes.h"
#include "tavo_tel.h"

class CTavoTelParser {
 public:
  CTavoTelParser() = default;
  CTavoTelParser(const CTavoTelParser&) = delete;
  CTavoTelParser& operator=(const CTavoTelParser&) = delete;
  virtual ~CTavoTelParser() = default;

  // Walks the telegram from byte 4, calling OnCommand for each code.
  void Parse(CTavoTel* tel);
  // What the visitor does with a code. The cursor stands just after the code; for
  // a nested-list code a visitor must leave it there.
  virtual void OnCommand(WORD code);
  // Ends the walk after the current OnCommand.
  void StopParsing() { stop_ = true; }
  // 0-3 for types 0-3, 4 nested list (type 6), 5 data block (type 7), -1 for the
  // invalid types 4 and 5 (with an ERROR entry).
  static int GetCmdType(WORD code);

 protected:
  CTavoTel* Telegram() const { return tel_; }

 private:
  // Walks the list whose length field is at the read cursor; false ends the walk.
  bool WalkList();

  CTavoTel* tel_ = nullptr;
  bool stop_ = false;
};

class CTavoTelGetOp : public CTavoTelParser {
 public:
  CTavoTelGetOp() = default;
  ~CTavoTelGetOp() override = default;

  // True when the code occurs (the last occurrence decides); only then is the value
  // written: the operand's 2-byte value, or 0 for an operand of another kind.
  bool GetOp(CTavoTel* tel, WORD code, SHORT* value);
  bool GetOp(CTavoTel* tel, WORD code, WORD* value);
  void OnCommand(WORD code) override;

 private:
  WORD wanted_ = 0;
  bool found_ = false;
  SHORT value_ = 0;
};

// True for an acknowledgement: 0x3103 or 0x4100 (result := its value), or a
// 0x4600 list (result := the value of its operand 0x4102 when it has one, else
// left as it was). Any other code, 0x310F and 0x3600 included, gives false.
bool TavoTelGetResult(CTavoTel* tel, WORD* result);

// True when the telegram holds its command code and the command's data, and every
// operand down through nested lists ends within the telegram and within its
// enclosing list. An operand of an invalid type (4 or 5) ends the check: what
// follows it cannot be told apart, so the telegram is taken as it is. Checks a
// telegram from outside (a client's request) before it goes to a device.
bool TavoTelOperandsFit(const CTavoTel* tel);
// The command word (bytes 4 and 5); nothing when the telegram is shorter.
std::optional<WORD> TavoTelCommand(CTavoTel* tel);

// The result word of an acknowledgement as the result walker reads it: the value
// of 0x3103 or 0x4100, or operand 0x4102 of a 0x4600 list. `isAck` tells whether the
// telegram is an acknowledgement at all; a 0x4600 list without 0x4102 is one, but
// carries no word (nothing is answered).
std::optional<WORD> TavoTelResultWord(CTavoTel* tel, bool& isAck);
