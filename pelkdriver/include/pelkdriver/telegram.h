// CTelegram: the frame of the direct serial line. A request travels as
//
//   SOH (0x01) | data (hexadecimal digits) | ETX (0x03) | LRC
//
// where the LRC is the exclusive-or of every data character and the ETX; it goes
// on the line also when it is 0x00. ENQ (0x05), ACK (0x06) and NAK (0x15) travel
// alone, unframed. There is no length field and no escaping: a received frame is
// recognised by SOH first and ETX last or next-to-last, and its LRC is not used
// to refuse it (a mismatch is only logged).
//
// The object does no input or output: the link sequence hands it every text it
// sends and every block of bytes it receives, under the link sequence's own lock.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "kelv/core/interface.h"
#include "kelv/core/utilities.h"
#include "kelv/codec/tavonet.h"
#include "kelv/log/debuglogger.h"
#include "kelv/sync/kelvcriticalsection.h"
#include "pelkdriver/pelk_codes.h"

namespace nsKelvPelkDriver {

// A frame built for sending: the characters SOH + data + ETX + LRC followed by at
// least one zero character, and the number of characters to send (the LRC counts
// also when it is zero).
struct CSendString {
  std::unique_ptr<TCHAR[]> pBuffer;
  std::int32_t count = 0;
  std::u16string Text() const { return pBuffer ? std::u16string(pBuffer.get(), size_t(count)) : std::u16string(); }
};

class CTelegram {
 public:
  // The most bytes one received block may hold.
  static constexpr std::int32_t kMaxReceive = 2048;

  CTelegram();
  CTelegram(const CTelegram&) = delete;
  CTelegram& operator=(const CTelegram&) = delete;
  virtual ~CTelegram();

  // Builds the frame of `data` into `frame`. Always 0.
  std::int32_t BuildSendString(const std::u16string& data, CSendString& frame);
  // The exclusive-or of every character of `text` (0 for an empty text).
  TCHAR CalculateLRC(const std::u16string& text);
  // The first `count` characters of `text` as line bytes in the PC's ANSI code
  // page. The conversion stops at the first zero character; when `count` is one
  // more than what it gave, the zero (a zero LRC at the end of a frame) goes on the
  // line as a 0x00 byte. Empty `bytes` after a failed or empty conversion.
  std::int32_t Convert_2_Driver(const TCHAR* text, std::int32_t count, std::string& bytes);
  // Received bytes to text: `*count` bytes of `buffer` (at most kMaxReceive) are
  // widened one to one, cut at the first 0x00 and checked and stripped with
  // StripReceiveString into `text`. `*count` comes back as the number of
  // characters before the strip. -10003 for a null buffer or count.
  std::int32_t Convert_2_App(const char* buffer, std::int32_t* count, std::u16string& text);
  // Checks a received text and gives its data part: control texts (starting with
  // ENQ, ACK or NAK) pass whole; a frame gives what lies between SOH and ETX.
  // -15202 without SOH first, -15203 without ETX last or next-to-last, -10004
  // (logged "Exception") for SOH alone.
  std::int32_t StripReceiveString(const std::u16string& received, std::u16string& data);

  const TCHAR* GetEnqSign() const { return m_Enq; }
  const TCHAR* GetAckSign() const { return m_Ack; }
  const TCHAR* GetNakSign() const { return m_Nak; }
  const TCHAR* GetSohSign() const { return m_Soh; }
  const TCHAR* GetEtxSign() const { return m_Etx; }

 private:
  std::u16string Readable(const std::u16string& text);

  nsKelvUtilities::CDebugLogger* m_pLogger = nullptr;
  std::unique_ptr<nsKelvUtilities::CUtilities> m_pUtilities;
  std::unique_ptr<nsKelvUtilities::CInterface> m_pInterface;
  std::unique_ptr<nsKelvUtilities::CTavoNet> m_pTavoNet;
  std::unique_ptr<nsKelvUtilities::CKelvCriticalSection> m_pCriticalSection;
  TCHAR m_Soh[2] = {0x01, 0};
  TCHAR m_Etx[2] = {0x03, 0};
  TCHAR m_Enq[2] = {0x05, 0};
  TCHAR m_Ack[2] = {0x06, 0};
  TCHAR m_Nak[2] = {0x15, 0};
};

}  // namespace nsKelvPelkDriver
