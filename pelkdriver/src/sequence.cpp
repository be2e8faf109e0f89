// The link sequence of the direct serial line: enquiry, request frame, answer.
#include "pelkdriver/sequence.h"

#include <vector>

namespace nsKelvPelkDriver {

using namespace nsKelvUtilities;

#define SEQUENCE_NAME(op) u"nsKelvPelkDriver::CSequence::" op

namespace {
// Characters of a request or answer that the addresses take.
constexpr size_t kOwnAddress = 4;
constexpr size_t kDeviceAddress = 6;
constexpr size_t kAddressEnd = 8;

// A text too short for what the exchange reads from it: ends the step as an
// exception does.
struct ShortText {};
}  // namespace

CSequence::CSequence() {
  m_pLogger = CDebugLogger::GetInstance();
  m_pCriticalSection = std::make_unique<CKelvCriticalSection>(u"Sequence");
  m_pUtilities = std::make_unique<CUtilities>();
  m_pTelegram = std::make_unique<CTelegram>();
  m_pSerial = std::make_unique<CSerial>();
}

// Enter and Leave are called by hand so that the lock is left before its object is destroyed.
// Holding it first lets an operation still running on another thread finish.
CSequence::~CSequence() {
  m_pCriticalSection->Enter(SEQUENCE_NAME(u"~CSequence"));
  m_pSerial.reset();
  m_pTelegram.reset();
  m_pUtilities.reset();
  m_pCriticalSection->Leave(SEQUENCE_NAME(u"~CSequence"));
  m_pCriticalSection.reset();
}

// Runs `work` under the lock and turns an exception into -10004. No exception gets past this
// point, which is what makes the single Leave below sufficient. Steps nest: an exception in an
// inner step reaches the outer one as a plain result code.
template <typename Work>
std::int32_t CSequence::Step(const TCHAR* name, Work&& work) {
  m_pCriticalSection->Enter(name);
  std::int32_t result;
  try {
    result = work();
  } catch (...) {
    m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Exception");
    result = PELK_EXCEPTION;
  }
  m_pCriticalSection->Leave(name);
  return result;
}

std::int32_t CSequence::Init(const TCHAR* portName, const TCHAR* settingsFile) {
  return Step(SEQUENCE_NAME(u"Init"),
              [&] { return m_pSerial->Init(portName, kQueueSize, kQueueSize, settingsFile); });
}

std::int32_t CSequence::Exit() {
  return Step(SEQUENCE_NAME(u"Exit"), [&] { return m_pSerial->Exit(); });
}

std::int32_t CSequence::Send(const TCHAR* request, std::int32_t /*length*/) {
  // Without a request there is nothing to announce: the line is left alone.
  if (!request) return PELK_NULL_ARGUMENT;
  // The outer step keeps the lock across all three parts, so no other thread's bytes can get
  // between enquiry, frame and answer. Each part runs only after the one before gave 0.
  return Step(SEQUENCE_NAME(u"Send"), [&] {
    std::int32_t result = StartCommunication();
    if (result == PELK_OK) result = SendingData(request);
    if (result == PELK_OK) result = ReceivingData();
    // The result of the close is dropped so that the caller sees the code of the step that failed.
    if (result != PELK_OK) m_pSerial->Exit();
    return result;
  });
}

std::int32_t CSequence::Receive(std::u16string& answer, std::int32_t* length) {
  return Step(SEQUENCE_NAME(u"Receive"), [&] {
    answer = m_Answer.c_str();  // the text up to its first zero character
    if (length) *length = std::int32_t(answer.size());
    m_Answer.clear();
    return PELK_OK;
  });
}

std::int32_t CSequence::StartCommunication() {
  const TCHAR* name = SEQUENCE_NAME(u"StartCommunication");
  return Step(name, [&] {
    std::int32_t result = SendToComPort(m_pTelegram->GetEnqSign(), 1);
    if (result != PELK_OK) {
      m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Start communication failed with error: >%ld<", result);
      return result;
    }
    std::u16string text;
    result = ReadReceipt(1, text);
    if (result != PELK_OK) return result;
    // A NAK or a lone ENQ passes ReadReceipt as a control text and is refused here with -15204.
    return text == m_pTelegram->GetAckSign() ? PELK_OK : PELK_NOT_ACKNOWLEDGED;
  });
}

std::int32_t CSequence::SendingData(const TCHAR* request) {
  if (!request) return PELK_NULL_ARGUMENT;
  return Step(SEQUENCE_NAME(u"SendingData"), [&] {
    std::u16string data(request);
    // A request has at least its header; the addresses follow it.
    if (data.size() < kOwnAddress) throw ShortText{};
    // A request of only a header is filled up: "1234" becomes "12340000", and with the addresses
    // "01" and "05" it goes out as "12340105".
    if (data.size() < kAddressEnd) data.resize(kAddressEnd, u'0');
    // An address shorter than two characters overwrites only the places it has; the rest keeps the
    // caller's digits.
    for (size_t i = 0; i < 2 && i < m_SystembusOwn.size(); ++i) data[kOwnAddress + i] = m_SystembusOwn[i];
    for (size_t i = 0; i < 2 && i < m_SystembusDevice.size(); ++i) data[kDeviceAddress + i] = m_SystembusDevice[i];

    CSendString frame;
    m_pTelegram->BuildSendString(data, frame);
    // Built with the explicit count, because the LRC may be 0x00 and a text taken up to its first
    // zero would lose it.
    std::int32_t result = SendToComPort(std::u16string(frame.pBuffer.get(), size_t(frame.count)), frame.count);
    if (result != PELK_OK) return result;

    std::u16string text;
    // Room for two bytes, since ACK and ENQ may arrive together; if only the ACK comes, the port's
    // time-out ends the read with one byte.
    result = ReadReceipt(2, text);
    if (result != PELK_OK) return result;
    const std::u16string ack = m_pTelegram->GetAckSign();
    const std::u16string enq = m_pTelegram->GetEnqSign();
    if (text == ack) {
      // The device took the frame; its ENQ may follow after a pause.
      std::u16string next;
      result = ReadFromComPort(1, next);
      // Any failure while waiting for the ENQ, a silent line included, answers -15204 here and not
      // the code of the read.
      if (result != PELK_OK || next != enq) return PELK_NOT_ACKNOWLEDGED;
    } else if (text != ack + enq) {
      return PELK_NOT_ACKNOWLEDGED;
    }
    // This ACK grants the device's ENQ; the device sends its answer frame after it, so
    // ReceivingData must follow at once.
    return SendingPosReceipt();
  });
}

std::int32_t CSequence::ReceivingData() {
  return Step(SEQUENCE_NAME(u"ReceivingData"), [&] {
    m_Answer.clear();
    std::int32_t result = ReadFromComPort(kQueueSize, m_Answer);
    if (result != PELK_OK) return result;
    // The ACK goes out before the address is looked at, so an intact frame is acknowledged even
    // when its data turns out too short. A frame that fails the SOH and ETX check gets no ACK.
    result = SendingPosReceipt();
    if (result != PELK_OK) return result;
    // The answer names the device's address in its characters 4 and 5; an answer
    // too short to hold it leaves the address as it was.
    if (m_Answer.size() < kDeviceAddress) throw ShortText{};
    // An answer beginning "12340501" sets the device address to "05", which the next request
    // carries in characters 6 and 7.
    m_SystembusDevice = m_Answer.substr(kOwnAddress, 2);
    return PELK_OK;
  });
}

std::int32_t CSequence::SendingPosReceipt() {
  return Step(SEQUENCE_NAME(u"SendingPosReceipt"), [&] { return SendToComPort(m_pTelegram->GetAckSign(), 1); });
}

std::int32_t CSequence::SendToComPort(const std::u16string& text, std::int32_t count) {
  return Step(SEQUENCE_NAME(u"SendToComPort"), [&] {
    std::string bytes;
    // `count` is passed beside the text because it tells the conversion of a zero LRC at the end
    // of the frame.
    std::int32_t result = m_pTelegram->Convert_2_Driver(text.c_str(), count, bytes);
    if (result != PELK_OK) return result;
    std::uint32_t written = 0;
    // An empty conversion reaches the port as a write of no bytes (-10008).
    const unsigned char empty = 0;
    const unsigned char* data = bytes.empty() ? &empty : reinterpret_cast<const unsigned char*>(bytes.data());
    return m_pSerial->Write(data, std::uint32_t(bytes.size()), &written);
  });
}

std::int32_t CSequence::ReadFromComPort(std::int32_t maxBytes, std::u16string& text) {
  return Step(SEQUENCE_NAME(u"ReadFromComPort"), [&] {
    text.clear();
    std::vector<unsigned char> buffer(size_t(maxBytes) + 1, 0);
    std::uint32_t read = 0;
    std::int32_t result = m_pSerial->Read(buffer.data(), std::uint32_t(maxBytes), &read);
    // Tested before the result, so -10007 stands for every read that brought no byte, whatever
    // code the port gave. The port's own code gets through only when bytes came with it.
    if (read == 0) return PELK_NO_DATA;
    if (result != PELK_OK) return result;
    std::int32_t count = std::int32_t(read);
    return m_pTelegram->Convert_2_App(reinterpret_cast<const char*>(buffer.data()), &count, text);
  });
}

// Used where the device owes a control answer. A proper frame in its place passes with its data
// and is refused by the caller's comparison with ACK. It takes no lock itself; ReadFromComPort
// does.
std::int32_t CSequence::ReadReceipt(std::int32_t maxBytes, std::u16string& text) {
  std::int32_t result = ReadFromComPort(maxBytes, text);
  if (result == PELK_NO_DATA) return PELK_NO_RECEIPT;
  // Bytes that are neither a control answer nor a frame are no grant either.
  if (result == PELK_BAD_START_SIGN || result == PELK_BAD_END_SIGN || result == PELK_EXCEPTION)
    return PELK_NOT_ACKNOWLEDGED;
  return result;
}

std::u16string CSequence::GetSystembusOwn() {
  m_pCriticalSection->Enter(SEQUENCE_NAME(u"GetSystembusOwn"));
  std::u16string out = m_SystembusOwn;
  m_pCriticalSection->Leave(SEQUENCE_NAME(u"GetSystembusOwn"));
  return out;
}

void CSequence::SetSystembusOwn(const TCHAR* address) {
  if (!address) return;
  m_pCriticalSection->Enter(SEQUENCE_NAME(u"SetSystembusOwn"));
  // Longer texts are cut to the two characters the request has room for: "012" gives "01".
  m_SystembusOwn = std::u16string(address).substr(0, 2);
  m_pCriticalSection->Leave(SEQUENCE_NAME(u"SetSystembusOwn"));
}

std::u16string CSequence::GetSystembusDevice() {
  m_pCriticalSection->Enter(SEQUENCE_NAME(u"GetSystembusDevice"));
  std::u16string out = m_SystembusDevice;
  m_pCriticalSection->Leave(SEQUENCE_NAME(u"GetSystembusDevice"));
  return out;
}

void CSequence::SetSystembusDevice(const TCHAR* address) {
  if (!address) return;
  m_pCriticalSection->Enter(SEQUENCE_NAME(u"SetSystembusDevice"));
  // Holds until the next answer, whose characters 4 and 5 replace it.
  m_SystembusDevice = std::u16string(address).substr(0, 2);
  m_pCriticalSection->Leave(SEQUENCE_NAME(u"SetSystembusDevice"));
}

}  // namespace nsKelvPelkDriver
