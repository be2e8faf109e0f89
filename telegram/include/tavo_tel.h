// The telegram: one device request or response in a buffer from the telegram
// pool, with the operations that write operands into it, frame it with its four
// header bytes, read it back and recognise acknowledgements.
//
// Byte layout (multi-byte values big-endian): byte 0 flag byte, byte 1
// sub-function letter, byte 2 own address, byte 3 link address, bytes 4-5 the
// command code, then its data. Bits 10-8 of a code are its type, which alone
// decides the data after it: 0 none, 1 two bytes, 2 four, 3 six, 6 a nested list
// (16-bit length counting every byte after it, ending with 0x4002), 7 a data block
// (16-bit length, the bytes, a zero pad byte when the length is odd); 4 and 5 are
// invalid.
//
// Reading never leaves the telegram: every read is bounded by the readable end
// (the data length, or the write cursor while a telegram is still being built and
// has no data length) and, inside a list, by the list's end, which is itself cut
// to the end of the enclosing list. A telegram that does not add up gets an ERROR
// entry and the read stops at the bound. At most 80 lists are open at a time.
//
// A telegram carries no lock: one thread works on it at a time, and it changes
// hands through the queues.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "platform/wintypes.h"
#include "tavo_queue.h"
#include "tavo_sync.h"

// Results of the telegram operations and conversions.
inline constexpr WORD TAVO_ERR_TEL_FULL = 2500;        // the write does not fit
inline constexpr WORD TAVO_ERR_NO_MEMORY = 106;        // no telegram or text buffer to be had
inline constexpr WORD TAVO_ERR_INVALID_STRING = 156;   // no telegram, or a string or text that does not add up
inline constexpr int TAVO_ERR_ALLOC = 202;             // AllocData: out of memory
inline constexpr int TAVO_ERR_TEXT_ALLOC = 6161;       // AllocTelText: out of memory

// Codes the library itself knows.
inline constexpr WORD TAVO_CODE_LIST_END = 0x4002;
inline constexpr WORD TAVO_CODE_SEQUENCE = 0x4601;

inline constexpr WORD TAVO_TEL_HEADER_SIZE = 4;
// The largest data size a 16-bit buffer size can hold with the header.
inline constexpr WORD TAVO_TEL_MAX_DATA_SIZE = 0xFFFF - TAVO_TEL_HEADER_SIZE;
// Lists open at a time, reading or writing.
inline constexpr int TAVO_TEL_MAX_DEPTH = 80;

// A buffer record: allocated size, bytes in use, the bytes. Used for telegram hex
// texts and for a telegram's own buffer.
struct TavoBuffer {
  WORD size = 0;
  WORD length = 0;
  BYTE* data = nullptr;
};

class CTavoTel : public CTavoQueueElement {
 public:
  // A telegram without buffer; the pool gives it one (CreateTel). Event telegrams
  // and queue markers live without.
  CTavoTel();
  ~CTavoTel() override;
  CTavoTel(const CTavoTel&) = delete;
  CTavoTel& operator=(const CTavoTel&) = delete;

  // ---- Writing. Each answers 0, or 2500 when the operand would not fit (the
  // telegram is then unchanged). Room is kept for the end codes of open lists.
  // A data block; length 0 takes `data` as a NUL-terminated text.
  WORD PutTCom(WORD code, const void* data, WORD length);
  WORD PutWCom(WORD code, WORD value);
  WORD PutLCom(WORD code, DWORD value);
  // Opens a nested list; 2500 when its code and length do not fit or 80 lists are open.
  WORD PutVComBegin(WORD code);
  // Closes the innermost open list with 0x4002 and fills in its length; 2500 when
  // the end code does not fit or no list is open.
  WORD PutVComEnd();
  WORD PutSequenceBegin();

  // Sets the data length to the write cursor and writes header bytes 0-3.
  void PrepareToSend(BYTE ownAddress, BYTE linkAddress);
  // Writes bytes 0-1 (big-endian word), 2 and 3; the cursors stay.
  void SetHeader(WORD word, BYTE byte2, BYTE byte3);
  // Reads bytes 0-1 as a big-endian word, then 2 and 3; a telegram without its
  // four header bytes gives zeros.
  void GetHeader(WORD* word, BYTE* byte2, BYTE* byte3) const;

  // ---- Reading. The callers place the read cursor; StartRead goes to byte 4.
  // Steps over the operand at the read cursor (code and data). False when the
  // operand is invalid (type 4 or 5: the cursor stays after its code) or does not
  // fit (the cursor goes to the bound).
  bool SkipCom();
  // Enters the list whose length field is at the read cursor. False, after an
  // ERROR entry, when the length field is missing or 80 lists are open; a list
  // that reaches past its bound is entered up to the bound.
  bool GetVOpBegin();
  // Leaves the innermost entered list: the read cursor goes to its end.
  void GetVOpEnd();
  // Reads the data block whose length field is at the read cursor as text into
  // `text` (capacity bytes, NUL included), with the pool's escape mode. Text that
  // would not fit is cut, with an ERROR entry; the cursor still ends after the
  // block. Answers the stored length.
  WORD GetTxt(char* text, size_t capacity);
  WORD GetTxt(std::string& text);
  // True for an acknowledgement (0x3103, 0x310F, 0x4100); fills result, status
  // and extra (each may be null) from the reply as its command code says.
  bool IsAck(WORD* result, WORD* status, WORD* extra);

  // Read cursor := byte 4, depth := 0.
  void StartRead();
  // Reads the big-endian word at the read cursor and steps over it. False, after
  // an ERROR entry, when it does not fit before the bound (the cursor goes there).
  bool GetWord(WORD* value);
  size_t ReadOffset() const { return read_; }
  // Places the read cursor; false (cursor unchanged) past the readable end.
  bool SetReadOffset(size_t offset);
  // Where reading must stop: the innermost entered list's end, else the readable end.
  size_t ReadLimit() const;
  // The data length, or the write cursor while the telegram has none.
  size_t ReadableEnd() const;
  int Depth() const { return depth_; }

  // ---- Send event: auto-reset, created on demand, deleted with the telegram.
  void CreateSendEvent();
  // Signals the send event; false when there is none or signalling fails.
  bool PostSendEvent();
  CTavoEvent* SendEvent() const { return sendEvent_.get(); }

  // ---- Buffer.
  // Takes a buffer of dataSize + 4 zeroed bytes (any old one is given back); the
  // cursors stand at byte 4. 0, or 202 when memory runs out or the size does not
  // fit in 16 bits.
  int AllocBuffer(WORD dataSize);
  // Gives the buffer back; buffer size and data length become 0.
  void FreeBuffer();
  BYTE* Buffer() { return buffer_.data; }
  const BYTE* Buffer() const { return buffer_.data; }
  WORD BufferSize() const { return buffer_.size; }
  WORD DataLength() const { return buffer_.length; }
  // False (nothing changed) when the length exceeds the buffer.
  bool SetDataLength(WORD length);
  size_t WriteOffset() const { return write_; }
  // Copies `count` raw telegram bytes in from byte 0; data length and write cursor
  // := count, read cursor := byte 4. False (nothing changed) when they do not fit.
  bool SetContent(const void* bytes, size_t count);

  // ---- Fields the servers set and read.
  SHORT eventCode = -1;                 // 0 for pool telegrams; link-internal events use others
  WORD addressWord = 0;                 // the "A" value of the COM string; bit 0 goes into byte 0
  BYTE linkByte = 2;                    // goes into byte 0 when framed
  SHORT sendResult = 0;                 // the link sender's outcome
  const char* clientName = nullptr;     // names held by the name registry, not owned
  const char* deviceName = nullptr;
  const char* queueName = nullptr;

 private:
  // Reports a read that does not fit and moves the cursor to the bound.
  void ReadPastEnd(const char* operation, size_t needed);
  // The bounded reads behind GetWord and the walks; `operation` names the caller
  // in the entry.
  bool TakeWord(WORD* value, const char* operation);
  bool Step(size_t count, const char* operation);
  void PutByte(BYTE b) { buffer_.data[write_++] = b; }
  void PutWord(WORD w) {
    PutByte(BYTE(w >> 8));
    PutByte(BYTE(w));
  }
  WORD WordAt(size_t offset) const { return WORD(buffer_.data[offset] << 8 | buffer_.data[offset + 1]); }
  // Reads the length field of a data block and steps over the block; the bytes to
  // turn into text are [*start, *start + *count).
  WORD TakeTextBlock(size_t* start, size_t* count);

  std::unique_ptr<CTavoEvent> sendEvent_;
  size_t write_ = 0;   // write cursor (offset into the buffer)
  size_t read_ = 0;    // read cursor
  TavoBuffer buffer_;  // size = buffer size, length = data length
  int depth_ = 0;
  // Per open list: reading, the offset just past it; writing, the offset of its length field.
  size_t listEnds_[TAVO_TEL_MAX_DEPTH] = {};
};
