// The telegram walker, the operand finder built on it, and the result reader.
// All three read only through the telegram's bounded reads, so a telegram whose
// lengths do not add up ends the walk at its bound (with the telegram's ERROR
// entry) instead of being read past.
#include "tavo_tel_parser.h"

#include <algorithm>

#include "tavo_tel_codes.h"
#include "tel_log.h"

namespace {

constexpr WORD kAckQuitOk = TAVO_CMD_RESULT;
constexpr WORD kAckValue = TAVO_CMD_ACK;
constexpr WORD kReplyResultList = TAVO_CMD_QUIT_LIST;
constexpr WORD kResultOperand = TAVO_OP_QUIT_WORD;

// How far one operand checked by TavoTelOperandsFit reaches.
struct OperandEnd {
  bool fits = true;     // false: it runs past its bound
  bool opaque = false;  // an invalid type: nothing after it can be checked
  size_t next = 0;      // where the next operand starts
};

WORD WordIn(const BYTE* bytes, size_t at) { return WORD(bytes[at] << 8 | bytes[at + 1]); }

// The operand at `at`, which must end by `bound`; lists are checked inside.
OperandEnd CheckOperand(const BYTE* bytes, size_t at, size_t bound, int depth) {
  if (at + 2 > bound) return {false, false, bound};
  const WORD code = WordIn(bytes, at);
  at += 2;
  size_t count = 0;
  switch ((code >> 8) & 7) {
    case 0: count = 0; break;
    case 1: count = 2; break;
    case 2: count = 4; break;
    case 3: count = 6; break;
    case 6:
    case 7: {
      if (at + 2 > bound) return {false, false, bound};
      const size_t length = WordIn(bytes, at);
      at += 2;
      if (at + length > bound) return {false, false, bound};
      if (((code >> 8) & 7) == 6) {
        if (depth >= TAVO_TEL_MAX_DEPTH) return {true, true, bound};
        for (size_t p = at; p < at + length;) {
          const OperandEnd inner = CheckOperand(bytes, p, at + length, depth + 1);
          if (!inner.fits || inner.opaque) return {inner.fits, inner.opaque, bound};
          p = inner.next;
        }
      }
      // The pad byte of an odd length may be missing where the bound ends.
      count = std::min(length + (length & 1), bound - at);
      break;
    }
    default: return {true, true, bound};
  }
  if (at + count > bound) return {false, false, bound};
  return {true, false, at + count};
}

}  // namespace

bool TavoTelOperandsFit(const CTavoTel* tel) {
  if (!tel || !tel->Buffer()) return false;
  const size_t end = tel->ReadableEnd();
  const OperandEnd command = CheckOperand(tel->Buffer(), TAVO_TEL_HEADER_SIZE, end, 0);
  if (!command.fits) {
    TAVO_TEL_ERROR("TavoTelOperandsFit(): an operand runs past the telegram's %u bytes", unsigned(end));
  }
  return command.fits;
}

int CTavoTelParser::GetCmdType(WORD code) {
  switch ((code >> 8) & 7) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 6: return 4;
    case 7: return 5;
    default:
      TAVO_TEL_ERROR("CTavoTelParser::GetCmdType(): unknown TavoNet command %d", int(code));
      return -1;
  }
}

void CTavoTelParser::OnCommand(WORD) {}

void CTavoTelParser::Parse(CTavoTel* tel) {
  TAVO_TEL_DEBUG("CTavoTelParser::Parse()");
  stop_ = false;
  tel_ = tel;
  if (!tel) return;
  tel->StartRead();
  WORD code;
  if (!tel->GetWord(&code)) return;
  OnCommand(code);
  if (stop_) return;
  if (GetCmdType(code) == 4) WalkList();
}

bool CTavoTelParser::WalkList() {
  if (!tel_->GetVOpBegin()) return false;
  while (tel_->ReadOffset() < tel_->ReadLimit()) {
    const size_t at = tel_->ReadOffset();
    WORD code;
    if (!tel_->GetWord(&code)) break;
    OnCommand(code);
    if (stop_) return false;
    if (GetCmdType(code) == 4) {
      if (!WalkList()) return false;
    } else {
      tel_->SetReadOffset(at);
      tel_->SkipCom();
    }
  }
  tel_->GetVOpEnd();
  return true;
}

bool CTavoTelGetOp::GetOp(CTavoTel* tel, WORD code, SHORT* value) {
  TAVO_TEL_DEBUG("CTavoTelGetOp::GetOp()");
  wanted_ = code;
  found_ = false;
  value_ = 0;
  Parse(tel);
  if (found_ && value) *value = value_;
  return found_;
}

bool CTavoTelGetOp::GetOp(CTavoTel* tel, WORD code, WORD* value) {
  SHORT v;
  const bool found = GetOp(tel, code, &v);
  if (found && value) *value = WORD(v);
  return found;
}

void CTavoTelGetOp::OnCommand(WORD code) {
  if (code != wanted_) return;
  found_ = true;
  value_ = 0;  // an operand of another kind has no 2-byte value
  WORD v;
  if (GetCmdType(code) == 1 && Telegram()->GetWord(&v)) value_ = SHORT(v);
}

bool TavoTelGetResult(CTavoTel* tel, WORD* result) {
  TAVO_TEL_DEBUG("TavoTelGetResult()");
  if (!tel) return false;
  tel->StartRead();
  WORD code;
  if (!tel->GetWord(&code)) return false;
  if (code == kAckQuitOk || code == kAckValue) {
    WORD v;
    if (!tel->GetWord(&v)) return false;
    if (result) *result = v;
    return true;
  }
  if (code != kReplyResultList) return false;
  // A 0x4600 list is an acknowledgement; its 0x4102 operand, when there is one,
  // carries the result.
  if (!tel->GetVOpBegin()) return true;
  while (tel->ReadOffset() < tel->ReadLimit()) {
    const size_t at = tel->ReadOffset();
    WORD op;
    if (!tel->GetWord(&op)) break;
    if (op == kResultOperand) {
      WORD v;
      if (tel->GetWord(&v)) {
        if (result) *result = v;
      }
      return true;
    }
    if (op == TAVO_CODE_LIST_END) continue;
    tel->SetReadOffset(at);
    tel->SkipCom();
  }
  return true;
}
