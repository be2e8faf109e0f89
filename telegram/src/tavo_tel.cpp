// The telegram object: buffer, writing of operands with the room tests, framing,
// header access and the send event. Reading is in tavo_tel_read.cpp, the text of
// a data block in tavo_tel_text.cpp.
#include "tavo_tel.h"

#include <cstring>

#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"
#include "tel_log.h"

// Builds a telegram in one owned buffer: AllocBuffer comes first, the Put methods then append
// operands at write_, and PrepareToSend comes last, taking the length from write_ and filling the
// header. Open lists form a stack of depth_ entries, so each PutVComBegin needs its PutVComEnd
// before sending. Numbers are stored high byte first. Lengths and offsets count from the start of
// the header.
CTavoTel::CTavoTel() = default;

CTavoTel::~CTavoTel() { FreeBuffer(); }

// ---- Buffer ------------------------------------------------------------------------

int CTavoTel::AllocBuffer(WORD dataSize) {
  // The old buffer goes first, so a refused size or failed allocation leaves the telegram without
  // one.
  FreeBuffer();
  if (dataSize > TAVO_TEL_MAX_DATA_SIZE) {
    TAVO_TEL_ERROR("CTavoTel::AllocBuffer(): data size %u does not fit in a telegram", unsigned(dataSize));
    return TAVO_ERR_ALLOC;
  }
  TavoBuffer record;
  record.size = WORD(dataSize + TAVO_TEL_HEADER_SIZE);
  const int rc = AllocData(&record);
  if (rc != 0) return rc;
  // The pointer passes to buffer_, which FreeBuffer deletes later; the local record needs no
  // release.
  buffer_ = record;
  write_ = read_ = TAVO_TEL_HEADER_SIZE;
  depth_ = 0;
  return 0;
}

void CTavoTel::FreeBuffer() {
  FreeTelText(&buffer_);
  write_ = read_ = 0;
  depth_ = 0;
}

bool CTavoTel::SetDataLength(WORD length) {
  if (length > buffer_.size) return false;
  buffer_.length = length;
  return true;
}

bool CTavoTel::SetContent(const void* bytes, size_t count) {
  if (count > buffer_.size || (count > 0 && !bytes)) return false;
  if (count > 0) std::memcpy(buffer_.data, bytes, count);
  buffer_.length = WORD(count);
  // Later Put calls append behind the copied bytes, while reading starts after the header.
  write_ = count;
  read_ = TAVO_TEL_HEADER_SIZE;
  depth_ = 0;
  return true;
}

// ---- Writing -----------------------------------------------------------------------
// The room tests keep 2 bytes per open list for its end code. A value that would
// exactly reach the end of the buffer is refused too.

WORD CTavoTel::PutTCom(WORD code, const void* data, WORD length) {
  size_t len = length;
  // Length 0 with data means a NUL-terminated string: "abc" is stored as 3 bytes, without its NUL.
  if (len == 0 && data) len = std::strlen(static_cast<const char*>(data));
  TAVO_TEL_DEBUG("CTavoTel::PutTCom(%u,...) ...", unsigned(code));
  if (len > 0 && data) {
    if (CTavoErrorLog* log = TavoLogGet(); log && log->IsEnabled(TAVO_LOG_TRACE))
      log->logDump(data, DWORD(len), __FILE__, __LINE__, 0, TAVO_LOG_TRACE);
  }
  if (!buffer_.data || (len > 0 && !data) || len > 0xFFFF) return TAVO_ERR_TEL_FULL;
  // Refusing equality also leaves room for the pad byte. With write_ 10, one open list and 3 data
  // bytes the sum is 19, so the buffer needs 20: 4 for code and length, 3 data, 1 pad and 2 for
  // the end code.
  if (write_ + 4 + 2 * size_t(depth_) + len >= buffer_.size) return TAVO_ERR_TEL_FULL;
  PutWord(code);
  PutWord(WORD(len));
  if (len > 0) std::memcpy(buffer_.data + write_, data, len);
  write_ += len;
  // The pad byte is not counted in the length field, so a reader has to skip it for odd lengths.
  if (len & 1) PutByte(0);
  return 0;
}

WORD CTavoTel::PutWCom(WORD code, WORD value) {
  // Four bytes for this operand and four per open list: with write_ 20 and two open lists, 32 must
  // stay below the buffer size.
  if (!buffer_.data || write_ + 4 * (size_t(depth_) + 1) >= buffer_.size) return TAVO_ERR_TEL_FULL;
  PutWord(code);
  PutWord(value);
  return 0;
}

WORD CTavoTel::PutLCom(WORD code, DWORD value) {
  if (!buffer_.data || write_ + 4 * size_t(depth_) + 6 >= buffer_.size) return TAVO_ERR_TEL_FULL;
  PutWord(code);
  PutWord(WORD(value >> 16));
  PutWord(WORD(value));
  return 0;
}

WORD CTavoTel::PutVComBegin(WORD code) {
  TAVO_TEL_DEBUG("CTavoTel::PutVComBegin()");
  // depth_ indexes listEnds_, so the limit is tested before the new entry is stored.
  if (depth_ >= TAVO_TEL_MAX_DEPTH) {
    TAVO_TEL_ERROR("CTavoTel::PutVComBegin(): more than %d nested lists", TAVO_TEL_MAX_DEPTH);
    return TAVO_ERR_TEL_FULL;
  }
  if (!buffer_.data || write_ + 4 > buffer_.size) return TAVO_ERR_TEL_FULL;
  PutWord(code);
  // The stack holds the offset of the list's length field, not of its end.
  listEnds_[depth_++] = write_;
  write_ += 2;  // the length field, filled in by PutVComEnd
  return 0;
}

WORD CTavoTel::PutVComEnd() {
  TAVO_TEL_DEBUG("CTavoTel::PutVComEnd()");
  if (depth_ <= 0) {
    TAVO_TEL_ERROR("CTavoTel::PutVComEnd(): no open list");
    return TAVO_ERR_TEL_FULL;
  }
  // A refusal here leaves the list open and depth_ unchanged.
  if (!buffer_.data || write_ + 2 * (size_t(depth_) + 1) >= buffer_.size) return TAVO_ERR_TEL_FULL;
  PutWord(TAVO_CODE_LIST_END);
  const size_t field = listEnds_[--depth_];
  // The length covers the operands and the end code, but not the field itself. With the field at 8
  // and one 4-byte operand, write_ is 16 after the end code, giving 16 - 10 = 6. An empty list
  // gives 2, the case logged below.
  const WORD length = WORD((write_ - (field + 2)) & ~size_t(1));
  buffer_.data[field] = BYTE(length >> 8);
  buffer_.data[field + 1] = BYTE(length);
  if (length == 2) TAVO_TEL_DEBUG("CTavoTel::PutVComEnd(): V-cmd with count = 2 created");
  return 0;
}

WORD CTavoTel::PutSequenceBegin() {
  TAVO_TEL_DEBUG("CTavoTel::PutSequenceBegin()");
  return PutVComBegin(TAVO_CODE_SEQUENCE);
}

// ---- Header ------------------------------------------------------------------------

namespace {

// The sub-function letter of byte 1 by the type of the command code; 0 for the
// invalid types 4 and 5.
BYTE SubFunctionLetter(BYTE type) {
  static constexpr BYTE kLetters[8] = {'q', 'w', 'l', 'e', 0, 0, 'Q', 'T'};
  return kLetters[type & 7];
}

}  // namespace

void CTavoTel::PrepareToSend(BYTE ownAddress, BYTE linkAddress) {
  buffer_.length = WORD(write_);
  depth_ = 0;
  if (!buffer_.data || buffer_.size < TAVO_TEL_HEADER_SIZE) {
    TAVO_TEL_ERROR("CTavoTel::PrepareToSend(): telegram without buffer");
    return;
  }
  // Byte 4 is the high byte of the command code; its low three bits are the type.
  const BYTE command = buffer_.size > TAVO_TEL_HEADER_SIZE ? buffer_.data[4] : 0;
  TAVO_TEL_DEBUG("CTavoTel::PrepareToSend() %x", unsigned(command));
  const BYTE type = command & 7;
  // An invalid type is only logged; the header is still written, with 0 as its letter.
  if (type == 4 || type == 5) {
    TAVO_TEL_ERROR("CTavoTel::PrepareToSend(): unknown sub function");
    TavoLogTel(this);
  }
  const bool bit6 = (addressWord & 1) || (linkByte & 8);
  // Bit 7 is fixed, bit 6 comes from either flag and bits 3 to 5 hold the low three bits of
  // linkByte. A linkByte of 0x0A gives 0x80 | 0x40 | 0x10 = 0xD0.
  buffer_.data[0] = BYTE(0x80 | (bit6 ? 0x40 : 0) | ((linkByte & 7) << 3));
  buffer_.data[1] = SubFunctionLetter(type);
  buffer_.data[2] = ownAddress;
  buffer_.data[3] = linkAddress;
}

void CTavoTel::SetHeader(WORD word, BYTE byte2, BYTE byte3) {
  TAVO_TEL_DEBUG("CTavoTel::SetHeader()");
  if (!buffer_.data || buffer_.size < TAVO_TEL_HEADER_SIZE) {
    TAVO_TEL_ERROR("CTavoTel::SetHeader(): telegram without buffer");
    return;
  }
  buffer_.data[0] = BYTE(word >> 8);
  buffer_.data[1] = BYTE(word);
  buffer_.data[2] = byte2;
  buffer_.data[3] = byte3;
}

void CTavoTel::GetHeader(WORD* word, BYTE* byte2, BYTE* byte3) const {
  TAVO_TEL_DEBUG("CTavoTel::GetHeader()");
  const size_t end = ReadableEnd();
  // Bytes beyond the readable end count as 0, so a short or empty telegram yields zeros instead of
  // a read outside the buffer.
  auto byteAt = [&](size_t i) -> BYTE { return i < end ? buffer_.data[i] : 0; };
  if (word) *word = WORD(byteAt(0) << 8 | byteAt(1));
  if (byte2) *byte2 = byteAt(2);
  if (byte3) *byte3 = byteAt(3);
}

// ---- Send event ----------------------------------------------------------------------

void CTavoTel::CreateSendEvent() {
  TAVO_TEL_DEBUG("CTavoTel::CreateSendEvent()");
  // An existing event is kept, because replacing it would destroy one that a thread may be waiting
  // on.
  if (sendEvent_) {
    TAVO_TEL_LOG(TAVO_LOG_NORMAL, "CTavoTel::CreateSendEvent(): send event already created!");
    return;
  }
  sendEvent_ = std::make_unique<CTavoEvent>(false);
}

bool CTavoTel::PostSendEvent() {
  TAVO_TEL_DEBUG("CTavoTel::PostSendEvent()");
  // False also when no send event was created.
  return sendEvent_ && sendEvent_->Post();
}
