// The telegram hex text (two upper-case hex digits per byte) in both directions,
// and the telegram entry of the log that shows its start.
#include "tavo_tel_converter.h"

#include <algorithm>
#include <new>
#include <string>

#include "tavo_tel_mgr.h"
#include "tel_hex.h"
#include "tel_log.h"

namespace {

// The value of a hex digit; -1 for anything else, lower-case letters included.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex characters the telegram entry shows.
constexpr size_t kLoggedChars = 100;

}  // namespace

// Takes the wanted room from length and sets size to match, whereas AllocData takes it from size
// and clears length. TavoTelToAscii therefore fills in both fields before calling an allocator
// passed to it.
int AllocTelText(TavoBuffer* record) {
  if (!record) return TAVO_ERR_TEXT_ALLOC;
  record->data = new (std::nothrow) BYTE[record->length]();
  if (!record->data) return TAVO_ERR_TEXT_ALLOC;
  record->size = record->length;
  return 0;
}

WORD CTavoTelConverter::TavoTelToAscii(const CTavoTel* tel, TavoBuffer* record,
                                       TavoTelTextAllocator allocator) {
  if (!tel || !record) return TAVO_ERR_INVALID_STRING;
  // The data length is capped by the real buffer, and a telegram without a buffer counts as 0
  // bytes, which gives an empty text and success.
  const size_t bytes = std::min<size_t>(tel->DataLength(), tel->Buffer() ? tel->BufferSize() : 0);
  const size_t chars = 2 * bytes;
  // 32767 bytes make 65534 characters and still fit; 32768 would make 65536 and are refused.
  if (chars > 0xFFFF) {
    // The record counts in 16 bits: a longer text would wrap its size.
    TAVO_TEL_ERROR("CTavoTelConverter::TavoTelToAscii(): telegram of %u bytes too long for a hex text",
                   unsigned(bytes));
    return TAVO_ERR_NO_MEMORY;
  }
  record->size = WORD(chars);
  int rc;
  if (allocator) {
    record->length = WORD(chars);
    rc = allocator(record);
  } else {
    rc = AllocData(record);
  }
  // The size is tested again because a caller's allocator may report less room than was asked for.
  if (rc != 0 || !record->data || record->size < chars) {
    TAVO_TEL_DEBUG("CTavoTelConverter::TavoTelToAscii(): out of memory");
    return TAVO_ERR_NO_MEMORY;
  }
  TavoHexEncode(tel->Buffer(), bytes, reinterpret_cast<char*>(record->data));
  // Set again after encoding, since AllocData has reset it to 0.
  record->length = WORD(chars);
  return 0;
}

WORD CTavoTelConverter::AsciiToTavoTel(const TavoBuffer* record, CTavoTel** tel) {
  if (!record || !tel) return TAVO_ERR_INVALID_STRING;
  *tel = nullptr;
  const size_t count = record->length;
  if (count > 0 && !record->data) return TAVO_ERR_INVALID_STRING;
  if (count & 1) {
    TAVO_TEL_DEBUG("CTavoTelConverter::AsciiToTavoTel(): odd buffer size");
    return TAVO_ERR_INVALID_STRING;
  }
  // The text includes the header, so its bytes go in from offset 0. TavoCreateTel adds header room
  // on top, which leaves the buffer larger than the content.
  CTavoTel* t = TavoCreateTel(1, WORD(count / 2));
  if (!t) {
    TAVO_TEL_DEBUG("CTavoTelConverter::AsciiToTavoTel(): out of memory");
    return TAVO_ERR_NO_MEMORY;
  }
  const WORD rc = AsciiToHex(reinterpret_cast<const char*>(record->data), count, t->Buffer(), t->BufferSize());
  if (rc != 0) {
    // The telegram is already registered in the pool, so it goes back through the pool's free
    // function; the caller's pointer stays null.
    TavoFreeTel(t);
    return rc;
  }
  // The conversion wrote straight into the buffer, so the telegram does not know its length until
  // now.
  t->SetDataLength(WORD(count / 2));
  *tel = t;
  return 0;
}

// Turns hex text into bytes, two characters each. It stops at the first bad character, and the
// bytes converted before it stay written, so the output is usable only when 0 is returned.
WORD CTavoTelConverter::AsciiToHex(const char* hex, size_t count, BYTE* bytes, size_t capacity) {
  if (count & 1) {
    TAVO_TEL_DEBUG("CTavoTelConverter::AsciiToHex(): odd buffer size");
    return TAVO_ERR_INVALID_STRING;
  }
  if (count / 2 > capacity || (count > 0 && (!hex || !bytes))) {
    TAVO_TEL_ERROR("CTavoTelConverter::AsciiToHex(): %u characters do not fit in %u bytes", unsigned(count),
                   unsigned(capacity));
    return TAVO_ERR_INVALID_STRING;
  }
  for (size_t i = 0; i < count; i += 2) {
    const int high = HexValue(hex[i]);
    const int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) {
      TAVO_TEL_DEBUG("CTavoTelConverter::AsciiToHex(): non-ascii char encountered");
      return TAVO_ERR_INVALID_STRING;
    }
    // The first character is the high half: "A7" gives 10 << 4 | 7 = 0xA7.
    bytes[i / 2] = BYTE(high << 4 | low);
  }
  return 0;
}

void TavoLogTel(const CTavoTel* tel) {
  const CTavoErrorLog* log = TavoLogGet();
  // Leaving early saves the conversion when no log is open to take the entry.
  if (!tel || !log || !log->IsOpen()) return;
  TavoBuffer hex;
  if (CTavoTelConverter::TavoTelToAscii(tel, &hex, nullptr) != 0) {
    TAVO_TEL_ERROR("CTavoErrorLog::Log(CTavoTel *pTel): TavoTelToAscii() failed");
    return;
  }
  std::string message = "Device ";
  message += tel->deviceName ? tel->deviceName : "unknown";
  message += ", Queue ";
  message += tel->queueName ? tel->queueName : "unknown";
  message += ": ";
  // The whole telegram is converted, but the entry shows at most its first 50 bytes.
  message.append(reinterpret_cast<const char*>(hex.data), std::min<size_t>(hex.length, kLoggedChars));
  FreeTelText(&hex);
  TavoLogString(message, __FILE__, __LINE__, true, 0, TAVO_LOG_NORMAL);
}
