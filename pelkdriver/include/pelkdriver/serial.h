// CSerial: the COM port of the direct serial back end. It opens one port by its
// Windows name ("\\.\COM3"), applies the line parameters and time-outs of the
// settings file "COMPortSettings.ini" (read only; a missing file, section or key
// gives the default of that key), switches the line to RTS/CTS handshake, reads
// and writes synchronously under those time-outs, and closes the port.
//
// Results: 0, the negative codes of pelk_codes.h, or a positive Win32 error code
// of a failing port call. Every operation but the open test takes the re-entrant
// "Serial" lock; the link sequence is the only caller, from one thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "kelv/core/utilities.h"
#include "kelv/log/debuglogger.h"
#include "kelv/sync/kelvcriticalsection.h"
#include "pelkdriver/pelk_codes.h"
#include "platform/serial.h"

namespace nsKelvPelkDriver {

// The settings of the port, with the defaults that stand when the file has none.
struct CComPortSettings {
  // [COMPORT]
  std::int32_t BaudRate = 19200;
  std::int32_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::int32_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
  std::int32_t ByteSize = 8;
  // [TIMEOUTS], in ms
  std::int32_t ReadIntervalTimeout = 100;
  std::int32_t ReadTotalTimeoutConstant = 1000;
  std::int32_t ReadTotalTimeoutMultiplier = 0;
  std::int32_t WriteTotalTimeoutMultiplier = 0;
  std::int32_t WriteTimeoutConstant = 1000;
};

class CSerial {
 public:
  CSerial();
  CSerial(const CSerial&) = delete;
  CSerial& operator=(const CSerial&) = delete;
  virtual ~CSerial();

  // Opens and sets up the port. `settingsFile` null: every setting takes its
  // default and the line runs at 19200 baud, 8 data bits, no parity, one stop bit.
  std::int32_t Init(const TCHAR* portName, std::int32_t inQueue, std::int32_t outQueue, const TCHAR* settingsFile);
  // Closes the port; 0 also when it is not open.
  std::int32_t Exit();
  std::int32_t Read(unsigned char* buffer, std::uint32_t maxBytes, std::uint32_t* read);
  std::int32_t Write(const unsigned char* buffer, std::uint32_t length, std::uint32_t* written);
  std::int32_t SetParameter(std::int32_t baudRate, std::int32_t dataBits, std::int32_t parity, std::int32_t stopBits);
  std::int32_t SetTimeouts();
  // 0 none, 1 RTS/CTS, 2 XON/XOFF, 3 both; another mode answers E_INVALIDARG.
  std::int32_t SetHandshake(std::int32_t mode);
  std::int32_t PurgeComm(std::uint32_t flags);
  std::int32_t CancelIo();
  std::int32_t ReadSettings(const TCHAR* settingsFile);

  bool IsOpen() const { return m_Port.is_open(); }
  const CComPortSettings& GetSettings() const { return m_Settings; }
  std::int16_t GetPortNumber() const { return m_PortNumber; }
  const std::u16string& GetPortName() const { return m_PortName; }
  // The line settings and time-outs as the port has them now (for tests and logs).
  bool GetLineState(platform::SerialSettings* settings, platform::SerialTimeouts* timeouts) const;

 private:
  std::int32_t OpenPort(const TCHAR* portName, std::int32_t inQueue, std::int32_t outQueue,
                        const TCHAR* settingsFile);
  // The Win32 error of the last failing call, with its system text; logged with `format`.
  std::int32_t CallFailed(const TCHAR* name, const TCHAR* format);

  nsKelvUtilities::CDebugLogger* m_pLogger = nullptr;
  std::unique_ptr<nsKelvUtilities::CUtilities> m_pUtilities;
  std::unique_ptr<nsKelvUtilities::CKelvCriticalSection> m_pCriticalSection;
  platform::SerialPort m_Port;
  CComPortSettings m_Settings;
  std::u16string m_PortName;
  std::int16_t m_PortNumber = -1;
};

}  // namespace nsKelvPelkDriver
