// Reading a telegram: the bounded cursor primitives, stepping over operands,
// entering lists, and the recognition of acknowledgements.
//
// Every read checks the bytes it needs against the read limit (the innermost
// entered list's end, itself cut to the enclosing bound, or the readable end). A
// read that does not fit writes an ERROR entry and moves the cursor to the limit,
// so loops over a list always end.
#include <algorithm>

#include "tavo_tel.h"
#include "tavo_tel_codes.h"
#include "tel_log.h"

namespace {

// Acknowledgement and reply codes.
constexpr WORD kAckQuitOk = TAVO_CMD_RESULT;
constexpr WORD kAckQuitValue = TAVO_CMD_QUIT_VALUE;
constexpr WORD kAckValue = TAVO_CMD_ACK;
constexpr WORD kReplyStatusList = TAVO_CMD_STATUS_LIST;
constexpr WORD kReplyResultList = TAVO_CMD_QUIT_LIST;

}  // namespace

size_t CTavoTel::ReadableEnd() const {
  const size_t end = buffer_.length ? buffer_.length : write_;
  return std::min<size_t>(end, buffer_.data ? buffer_.size : 0);
}

size_t CTavoTel::ReadLimit() const {
  size_t end = ReadableEnd();
  if (depth_ > 0) end = std::min(end, listEnds_[depth_ - 1]);
  return end;
}

void CTavoTel::StartRead() {
  read_ = TAVO_TEL_HEADER_SIZE;
  depth_ = 0;
}

bool CTavoTel::SetReadOffset(size_t offset) {
  if (offset > ReadableEnd()) return false;
  read_ = offset;
  return true;
}

void CTavoTel::ReadPastEnd(const char* operation, size_t needed) {
  const size_t limit = ReadLimit();
  TAVO_TEL_ERROR("%s: telegram ends inside an operand (%u bytes wanted at %u, end at %u)", operation,
                 unsigned(needed), unsigned(read_), unsigned(limit));
  if (read_ < limit) read_ = limit;
}

bool CTavoTel::TakeWord(WORD* value, const char* operation) {
  if (read_ + 2 > ReadLimit()) {
    ReadPastEnd(operation, 2);
    return false;
  }
  if (value) *value = WordAt(read_);
  read_ += 2;
  return true;
}

bool CTavoTel::Step(size_t count, const char* operation) {
  if (read_ + count > ReadLimit()) {
    ReadPastEnd(operation, count);
    return false;
  }
  read_ += count;
  return true;
}

bool CTavoTel::GetWord(WORD* value) { return TakeWord(value, "CTavoTel::GetWord()"); }

bool CTavoTel::SkipCom() {
  static constexpr const char* kName = "CTavoTel::SkipCom()";
  TAVO_TEL_DEBUG("CTavoTel::SkipCom()");
  WORD code;
  if (!TakeWord(&code, kName)) return false;
  size_t count = 0;
  switch ((code >> 8) & 7) {
    case 0: return true;
    case 1: count = 2; break;
    case 2: count = 4; break;
    case 3: count = 6; break;
    case 6:
    case 7: {
      WORD length;
      if (!TakeWord(&length, kName)) return false;
      count = (size_t(length) + 1) & ~size_t(1);
      // A block of odd length that ends the telegram may come without its pad byte.
      if (read_ + count > ReadLimit() && read_ + length <= ReadLimit()) count = length;
      break;
    }
    default:
      TAVO_TEL_ERROR("CTavoTel::SkipCom(): unknown sub function %d", int(code));
      return false;
  }
  return Step(count, kName);
}

bool CTavoTel::GetVOpBegin() {
  static constexpr const char* kName = "CTavoTel::GetVOpBegin()";
  TAVO_TEL_DEBUG("CTavoTel::GetVOpBegin()");
  if (depth_ >= TAVO_TEL_MAX_DEPTH) {
    TAVO_TEL_ERROR("CTavoTel::GetVOpBegin(): more than %d nested lists", TAVO_TEL_MAX_DEPTH);
    return false;
  }
  WORD length;
  if (!TakeWord(&length, kName)) return false;
  const size_t limit = ReadLimit();
  size_t end = read_ + (length & ~1u);
  if (end > limit) {
    TAVO_TEL_ERROR("CTavoTel::GetVOpBegin(): list of %u bytes at %u reaches past the end at %u",
                   unsigned(length), unsigned(read_), unsigned(limit));
    end = limit;
  }
  listEnds_[depth_++] = end;
  return true;
}

void CTavoTel::GetVOpEnd() {
  TAVO_TEL_DEBUG("CTavoTel::GetVOpEnd()");
  if (depth_ <= 0) return;
  read_ = listEnds_[--depth_];
}

bool CTavoTel::IsAck(WORD* result, WORD* status, WORD* extra) {
  static constexpr const char* kName = "CTavoTel::IsAck()";
  TAVO_TEL_DEBUG("CTavoTel::IsAck()");
  StartRead();
  WORD code;
  if (!TakeWord(&code, kName)) return false;

  if (code == kAckQuitOk || code == kAckQuitValue || code == kAckValue) {
    // An acknowledgement without its value does not add up: not an acknowledgement.
    return TakeWord(result, kName);
  }

  if (code == kReplyStatusList || code == kReplyResultList) {
    if (!GetVOpBegin()) return false;
    while (read_ < ReadLimit()) {
      const size_t at = read_;
      WORD op;
      if (!TakeWord(&op, kName)) break;
      bool known = op == TAVO_CODE_LIST_END;
      WORD* target = nullptr;
      if (code == kReplyStatusList) {
        known = known || op == 0x3102 || op == 0x3104;
        if (op == 0x3104) target = status;
      } else {
        known = known || (op >= 0x4101 && op <= 0x4108);
        if (op == 0x4101) target = status;
        else if (op == 0x4102) target = result;
        else if (op == 0x4103) target = extra;
      }
      if (target) {
        if (!TakeWord(target, kName)) break;
        continue;
      }
      // Passed over, or unknown: step over it by its type so the next code is read
      // where it really starts.
      if (!known) TAVO_TEL_ERROR("CTavoTel::IsAck(): unknown tel content");
      read_ = at;
      SkipCom();
    }
    GetVOpEnd();
    return false;
  }

  TAVO_TEL_DEBUG("CTavoTel::IsAck(): neither LGW_QUIT_OK nor LGV_QUIT but %x", unsigned(code));
  return false;
}
