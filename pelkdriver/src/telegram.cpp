// The frame of the direct serial line: building, line bytes both ways, checking.
#include "pelkdriver/telegram.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace nsKelvPelkDriver {

using namespace nsKelvUtilities;

// Wraps data into line frames of SOH, data, ETX and a check character, and unwraps received ones.
// Outgoing data passes through BuildSendString and then Convert_2_Driver; incoming bytes enter
// Convert_2_App, which hands the widened text to StripReceiveString. The conversions treat a zero
// as the end of text, so a check character of zero gets special handling on both ways. Failures
// come back as return codes, with exceptions in the receiving and converting methods turned into
// PELK_EXCEPTION.
#define TELEGRAM_NAME(op) u"nsKelvPelkDriver::CTelegram::" op

CTelegram::CTelegram() {
  m_pLogger = CDebugLogger::GetInstance();
  try {
    m_pUtilities = std::make_unique<CUtilities>();
    m_pInterface = std::make_unique<CInterface>();
    m_pTavoNet = std::make_unique<CTavoNet>();
    // Created last, so if this exists, the three objects above exist too. After an exception it
    // stays null, which is why the destructor tests it.
    m_pCriticalSection = std::make_unique<CKelvCriticalSection>(u"Telegram");
  } catch (...) {
    m_pLogger->Print(KELV_LEVEL_ERROR, TELEGRAM_NAME(u"CTelegram"), u"Exception");
  }
}

CTelegram::~CTelegram() {
  if (m_pCriticalSection) m_pCriticalSection->Enter(TELEGRAM_NAME(u"~CTelegram"));
  m_pTavoNet.reset();
  m_pInterface.reset();
  m_pUtilities.reset();
  if (m_pCriticalSection) m_pCriticalSection->Leave(TELEGRAM_NAME(u"~CTelegram"));
  m_pCriticalSection.reset();
}

// The data must hold no zero character, because the frame count would stop there.
std::int32_t CTelegram::BuildSendString(const std::u16string& data, CSendString& frame) {
  const size_t size = data.size() + 4;  // SOH, ETX, LRC and a terminator
  // The array starts zeroed, which supplies both the terminator and a zero LRC that is never
  // copied in.
  frame.pBuffer = std::make_unique<TCHAR[]>(size);
  std::u16string text = data + m_Etx;
  // The check covers the data and ETX but not SOH, which is therefore inserted only afterwards.
  const TCHAR lrc = CalculateLRC(text);
  if (lrc != 0) text.push_back(lrc);
  text.insert(text.begin(), m_Soh[0]);
  std::copy(text.begin(), text.end(), frame.pBuffer.get());
  // The count ends at the first zero character; a zero LRC stays part of the frame.
  frame.count = std::int32_t(std::char_traits<TCHAR>::length(frame.pBuffer.get()));
  // For "AB" the LRC is 0x41 ^ 0x42 ^ 0x03 = 0: the length finds 4 characters and the count
  // becomes 5.
  if (lrc == 0) frame.count += 1;
  return PELK_OK;
}

TCHAR CTelegram::CalculateLRC(const std::u16string& text) {
  TCHAR lrc = 0;
  for (TCHAR c : text) lrc = TCHAR(lrc ^ c);
  return lrc;
}

std::int32_t CTelegram::Convert_2_Driver(const TCHAR* text, std::int32_t count, std::string& bytes) {
  bytes.clear();
  const TCHAR* name = TELEGRAM_NAME(u"Convert_2_Driver");
  try {
    char* converted = nullptr;
    std::int32_t length = 0;
    std::int32_t result = m_pInterface->Convert_2_Driver(0, text, count, &converted, &length);
    // Takes over the converted array before any return, so it is freed on each path, even if the
    // assign below throws.
    std::unique_ptr<char[]> owned(converted);
    // An empty conversion with result 0 returns success with no bytes, so callers should look at
    // the bytes too.
    if (result != 0 || !converted || length <= 0) return result;
    // A zero LRC ends the converted text early: carry it onto the line.
    const std::int32_t byteCount = count == length + 1 ? count : length;
    // Filled with zeros first: with count 5 and length 4, the copy leaves the fifth byte as the
    // zero LRC.
    bytes.assign(size_t(byteCount), '\0');
    std::memcpy(bytes.data(), converted, size_t(length));
    return PELK_OK;
  } catch (...) {
    m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Exception");
    bytes.clear();
    return PELK_EXCEPTION;
  }
}

std::int32_t CTelegram::Convert_2_App(const char* buffer, std::int32_t* count, std::u16string& text) {
  text.clear();
  if (!buffer || !count) return PELK_NULL_ARGUMENT;
  const TCHAR* name = TELEGRAM_NAME(u"Convert_2_App");
  try {
    // Bytes beyond kMaxReceive are dropped, and a negative count is treated as 0.
    const std::int32_t n = std::clamp(*count, std::int32_t(0), kMaxReceive);
    // The extra byte guarantees a terminator even for a full buffer; the conversion below is given
    // no length and needs it.
    std::vector<char> work(size_t(kMaxReceive) + 1, '\0');
    std::memcpy(work.data(), buffer, size_t(n));
    TCHAR* wide = nullptr;
    int widened = 0;
    std::int32_t result = m_pTavoNet->ConvertBinaryByte2BinaryWide(work.data(), &wide, &widened);
    std::unique_ptr<TCHAR[]> owned(wide);
    if (result != 0) return result;
    *count = widened;
    // The text ends at the first zero byte: a frame whose LRC was 0x00 arrives
    // without it.
    const std::u16string received = wide ? std::u16string(wide) : std::u16string();
    return StripReceiveString(received, text);
  } catch (...) {
    m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Exception");
    text.clear();
    return PELK_EXCEPTION;
  }
}

std::u16string CTelegram::Readable(const std::u16string& text) {
  std::u16string out;
  m_pUtilities->ConvertNonPrintableString(text.c_str(), std::int32_t(text.size()), out);
  return out;
}

std::int32_t CTelegram::StripReceiveString(const std::u16string& received, std::u16string& data) {
  data.clear();
  const TCHAR* name = TELEGRAM_NAME(u"StripReceiveString");
  try {
    if (received.empty()) return PELK_OK;
    const TCHAR first = received[0];
    if (first == m_Enq[0] || first == m_Ack[0] || first == m_Nak[0]) {
      data = received;  // control answers such as ACK ENQ
      return PELK_OK;
    }
    if (first != m_Soh[0]) {
      m_pLogger->Print(KELV_LEVEL_ERROR, name,
                       u"Telegram frame not correct: expected start telegram sign >%s<, received start telegram "
                       u"sign >%s<",
                       Readable(m_Soh).c_str(), Readable(received.substr(0, 1)).c_str());
      return PELK_BAD_START_SIGN;
    }
    // SOH alone has no next-to-last character to look at.
    if (received.size() < 2) throw std::out_of_range("frame of one character");
    const size_t last = received.size() - 1;
    // This test must come before the one for a final ETX. "AA" has LRC 0x03, so its frame ends in
    // two ETX characters, and the other order would leave one in the data. For SOH A ETX B, last
    // is 3 and the data is the one character "A".
    if (received[last - 1] == m_Etx[0]) {
      data = received.substr(1, last - 2);
      const TCHAR expected = CalculateLRC(data + m_Etx);
      // A differing check character is only logged; the data is still returned with PELK_OK.
      if (received[last] != expected)
        m_pLogger->Print(KELV_LEVEL_DEBUG, name, u"Telegram check character >0x%02lX< differs from >0x%02lX<",
                         std::uint32_t(received[last]), std::uint32_t(expected));
      return PELK_OK;
    }
    // The form left when a zero LRC was cut off: SOH A B ETX yields "AB". No check character is
    // left to compare.
    if (received[last] == m_Etx[0]) {
      data = received.substr(1, last - 1);
      return PELK_OK;
    }
    m_pLogger->Print(KELV_LEVEL_ERROR, name,
                     u"Telegram frame not correct: expected end telegram sign >%s<, received end telegram sign "
                     u">%s<",
                     Readable(m_Etx).c_str(), Readable(received.substr(last - 1, 1)).c_str());
    return PELK_BAD_END_SIGN;
  } catch (...) {
    m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Exception");
    data.clear();
    return PELK_EXCEPTION;
  }
}

}  // namespace nsKelvPelkDriver
