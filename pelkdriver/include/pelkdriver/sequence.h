// CSequence: one request and its answer over the half-duplex direct serial line.
// Every frame is announced with ENQ and granted with ACK:
//
//   PC ENQ; device ACK; PC frame; device ACK ENQ (the ENQ may come later);
//   PC ACK; device answer frame; PC ACK.
//
// The PC never sends NAK and never retries; a failed exchange closes the port, and
// every later exchange fails with -15001 until the port is opened again.
//
// Request data (between SOH and ETX) is hexadecimal text: characters 0-3 the
// header, 4-5 the own system-bus address ("01"), 6-7 the device's ("00" until an
// answer names it: characters 4-5 of every answer), then the items. Callers put
// "00" "00" in places 4-7; the sequence writes the addresses there.
//
// Every operation holds the re-entrant "Sequence" lock for its whole run (lock
// order: "Sequence" before "Serial") and blocks its thread for the port's time-outs.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "kelv/core/utilities.h"
#include "kelv/log/debuglogger.h"
#include "kelv/sync/kelvcriticalsection.h"
#include "pelkdriver/pelk_codes.h"
#include "pelkdriver/serial.h"
#include "pelkdriver/telegram.h"

namespace nsKelvPelkDriver {

class CSequence {
 public:
  // The driver queue sizes the port is opened with, and the most answer bytes read.
  static constexpr std::int32_t kQueueSize = 2048;

  CSequence();
  CSequence(const CSequence&) = delete;
  CSequence& operator=(const CSequence&) = delete;
  virtual ~CSequence();

  std::int32_t Init(const TCHAR* portName, const TCHAR* settingsFile);
  std::int32_t Exit();
  // One whole exchange, answer included. `length` is not used.
  std::int32_t Send(const TCHAR* request, std::int32_t length = 0);
  // The answer of the last exchange (empty when there is none); the answer is
  // handed out once. Always 0.
  std::int32_t Receive(std::u16string& answer, std::int32_t* length = nullptr);

  std::u16string GetSystembusOwn();
  void SetSystembusOwn(const TCHAR* address);
  std::u16string GetSystembusDevice();
  void SetSystembusDevice(const TCHAR* address);

  bool IsPortOpen() const { return m_pSerial && m_pSerial->IsOpen(); }
  const CSerial& GetSerial() const { return *m_pSerial; }

 private:
  std::int32_t StartCommunication();
  std::int32_t SendingData(const TCHAR* request);
  std::int32_t ReceivingData();
  std::int32_t SendingPosReceipt();
  std::int32_t SendToComPort(const std::u16string& text, std::int32_t count);
  // Reads up to `maxBytes` once and strips them into `text`: -10007 when no byte came.
  std::int32_t ReadFromComPort(std::int32_t maxBytes, std::u16string& text);
  // A read of a control answer: no byte gives -15205, bytes that are no control
  // text and no frame give -15204, a failing port its own code.
  std::int32_t ReadReceipt(std::int32_t maxBytes, std::u16string& text);
  template <typename Work>
  std::int32_t Step(const TCHAR* name, Work&& work);

  nsKelvUtilities::CDebugLogger* m_pLogger = nullptr;
  std::unique_ptr<nsKelvUtilities::CKelvCriticalSection> m_pCriticalSection;
  std::unique_ptr<nsKelvUtilities::CUtilities> m_pUtilities;
  std::unique_ptr<CTelegram> m_pTelegram;
  std::unique_ptr<CSerial> m_pSerial;
  std::u16string m_SystembusOwn = u"01";
  std::u16string m_SystembusDevice = u"00";
  std::u16string m_Answer;
};

}  // namespace nsKelvPelkDriver
