// The telegram walker, the operand finder built on it, and the result reader.
// All three read only through the telegram's bounded reads, so a telegram whose
// lengths do not add up ends the walk at its bound (with the telegram's ERROR
// entry) instead of being read past.
#include "tavo_tel_parser.h"

#include "tavo_tel_codes.h"
#include "tel_log.h"

namespace {

constexpr WORD kAckQuitOk = TAVO_CMD_RESULT;
constexpr WORD kAckValue = TAVO_CMD_ACK;
constexpr WORD kReplyResultList = TAVO_CMD_QUIT_LIST;
constexpr WORD kResultOperand = TAVO_OP_QUIT_WORD;

}  // namespace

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
