// The COM port of the direct serial back end on platform/serial: opening with the
// settings file, line parameters, time-outs, handshake, reads and writes.
#include "pelkdriver/serial.h"

#include <cstdlib>
#include <string>

#include "line_log.h"
#include "platform/errors.h"
#include "platform/profile.h"

namespace nsKelvPelkDriver {

using namespace nsKelvUtilities;

// Brings up a COM port, moves bytes through it and shuts it down again, reporting results as
// return codes. Init runs OpenPort, which reads the settings, opens the port and then applies
// queues, line parameters, time-outs and handshake; a failure on the way leads to Exit. The port
// handle, the settings and the port number are shared state under one critical section, and the
// locking methods call each other while holding it, so it has to admit the same thread again. Exit
// and the methods that use the port test IsOpen first, so the line can be adjusted only after the
// open.
#define SERIAL_NAME(op) u"nsKelvPelkDriver::CSerial::" op

namespace {
// The port name for the platform layer: the name is ASCII ("\\.\COM3"); any other
// character cannot name a port and becomes "?".
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? char(c) : '?');
  return out;
}

}  // namespace

CSerial::CSerial() {
  m_pLogger = CDebugLogger::GetInstance();
  m_pUtilities = std::make_unique<CUtilities>();
  m_pCriticalSection = std::make_unique<CKelvCriticalSection>(u"Serial");
}

// The inner block ends the lock hold before the critical section is destroyed; without it the hold
// would release an object that no longer exists. Exit runs while the utilities are still there,
// because a failing purge needs them for its error text.
CSerial::~CSerial() {
  {
    CKelvLockHold hold(*m_pCriticalSection, SERIAL_NAME(u"~CSerial"));
    Exit();
    m_pUtilities.reset();
  }
  m_pCriticalSection.reset();
}

// The format must take the port number, the error code and the error text in that order. The
// return value is the system's own error code, so callers of the methods that use this can get
// such codes as well as PELK_ values. Call it directly after the failed port call, before anything
// else can change the last error.
std::int32_t CSerial::CallFailed(const TCHAR* name, const TCHAR* format) {
  std::u16string text;
  DWORD code = 0;
  m_pUtilities->GetLastErrorText(name, false, text, code);
  m_pLogger->Print(KELV_LEVEL_ERROR, name, format, std::int32_t(m_PortNumber), std::int32_t(code), text.c_str());
  return std::int32_t(code);
}

std::int32_t CSerial::Init(const TCHAR* portName, std::int32_t inQueue, std::int32_t outQueue,
                           const TCHAR* settingsFile) {
  if (!portName) return PELK_NULL_ARGUMENT;
  CKelvLockHold hold(*m_pCriticalSection, SERIAL_NAME(u"Init"));
  // Returning here, ahead of OpenPort, keeps a second Init from reaching the cleanup below, which
  // would close the working connection.
  if (IsOpen()) {
    m_pLogger->Print(KELV_LEVEL_DEBUG, SERIAL_NAME(u"Init"), u"COM-Port >%ld< already open", std::int32_t(m_PortNumber));
    return PELK_ALREADY_OPEN;
  }
  std::int32_t result = OpenPort(portName, inQueue, outQueue, settingsFile);
  // The port may already be open with only some settings applied, so it is closed again. If the
  // open itself failed, Exit finds nothing to do. The caller gets the code of the step that
  // failed, not that of Exit.
  if (result != PELK_OK) Exit();
  return result;
}

std::int32_t CSerial::OpenPort(const TCHAR* portName, std::int32_t inQueue, std::int32_t outQueue,
                               const TCHAR* settingsFile) {
  const TCHAR* name = SERIAL_NAME(u"Init");
  const std::u16string portText(portName);
  // The search accepts a prefix: in "\\.\COM3" it finds position 4, and the text from position 7
  // on, "3", is the number. The comparison is case-sensitive, so "com3" is refused.
  const size_t com = portText.find(u"COM");
  if (com == std::u16string::npos) {
    m_pLogger->Print(KELV_LEVEL_ERROR, name, u"COM-Port notation is wrong >%s<", portName);
    return PELK_INVALID_ARGUMENT;
  }
  const std::u16string number = portText.substr(com + 3);
  if (!m_pUtilities->IsNumericChars(number.c_str())) {
    m_pLogger->Print(KELV_LEVEL_ERROR, name, u"COM-Port is not numeric >%s<", number.c_str());
    return PELK_INVALID_ARGUMENT;
  }
  // Number and name are stored before the open, so that the messages of a failed open can already
  // name the port.
  m_PortNumber = std::int16_t(std::strtol(Narrow(number).c_str(), nullptr, 10));
  m_PortName = portText;
  // This has to precede SetParameter and SetTimeouts, which take their values from here. Without a
  // file it still resets the settings, and SetTimeouts then applies those defaults.
  ReadSettings(settingsFile);

  if (!m_Port.open(Narrow(portText))) {
    m_pLogger->Print(KELV_LEVEL_ERROR, name, u"CreateFile() COM-Port >%ld< error >%ld<", std::int32_t(m_PortNumber),
                     std::int32_t(platform::last_error()));
    return PELK_PORT_OPEN_FAILED;
  }
  if (!m_Port.setup_queues(DWORD(inQueue), DWORD(outQueue))) {
    // The code is fetched before logging, since the logger may itself change the last error.
    const std::int32_t code = std::int32_t(platform::last_error());
    m_pLogger->Print(KELV_LEVEL_ERROR, name, u"SetupComm() COM-Port >%ld< error >%ld<", std::int32_t(m_PortNumber),
                     code);
    return code;
  }
  // Without a settings file the line runs at 19200 baud with 8 data bits and no parity. The last 0
  // is the Win32 code for one stop bit, not a count.
  std::int32_t result = settingsFile ? SetParameter(m_Settings.BaudRate, m_Settings.ByteSize, m_Settings.Parity,
                                                    m_Settings.StopBits)
                                     : SetParameter(19200, 8, 0, 0);
  // Each step runs only if the one before succeeded, so the first error is what Init returns. The
  // purge comes after the line is configured and drops bytes that gathered before then.
  if (result == PELK_OK) result = SetTimeouts();
  if (result == PELK_OK) result = SetHandshake(1);
  if (result == PELK_OK)
    result = PurgeComm(platform::PURGE_TXABORT | platform::PURGE_RXABORT | platform::PURGE_TXCLEAR |
                       platform::PURGE_RXCLEAR);
  if (result == PELK_OK) result = CancelIo();
  return result;
}

// Can be called repeatedly: a closed port gives PELK_OK at once. Results of the single steps are
// ignored so that the close is reached even if one of them fails.
std::int32_t CSerial::Exit() {
  CKelvLockHold hold(*m_pCriticalSection, SERIAL_NAME(u"Exit"));
  if (!IsOpen()) return PELK_OK;
  m_Port.escape(platform::CLRDTR);
  m_Port.escape(platform::CLRRTS);
  // This and the purge must come before the close, because both return PELK_PORT_CLOSED without
  // acting once the port is shut.
  CancelIo();
  PurgeComm(platform::PURGE_TXABORT | platform::PURGE_RXABORT | platform::PURGE_TXCLEAR | platform::PURGE_RXCLEAR);
  m_Port.close();
  return PELK_OK;
}

std::int32_t CSerial::ReadSettings(const TCHAR* settingsFile) {
  CKelvLockHold hold(*m_pCriticalSection, SERIAL_NAME(u"ReadSettings"));
  // Starting from defaults keeps values of a previously read file from surviving into this one.
  m_Settings = CComPortSettings{};
  if (!settingsFile) return PELK_OK;
  // The value already in the field is passed as the fallback, so a key missing from the file
  // leaves the default in place.
  auto read = [&](const char16_t* section, const char16_t* key, std::int32_t& value) {
    value = std::int32_t(platform::GetPrivateProfileIntW(section, key, value, settingsFile));
  };
  read(u"COMPORT", u"BaudRate", m_Settings.BaudRate);
  read(u"COMPORT", u"Parity", m_Settings.Parity);
  read(u"COMPORT", u"StopBits", m_Settings.StopBits);
  read(u"COMPORT", u"ByteSize", m_Settings.ByteSize);
  read(u"TIMEOUTS", u"ReadIntervalTimeout", m_Settings.ReadIntervalTimeout);
  read(u"TIMEOUTS", u"ReadTotalTimeoutConstant", m_Settings.ReadTotalTimeoutConstant);
  read(u"TIMEOUTS", u"ReadTotalTimeoutMultiplier", m_Settings.ReadTotalTimeoutMultiplier);
  read(u"TIMEOUTS", u"WriteTotalTimeoutMultiplier", m_Settings.WriteTotalTimeoutMultiplier);
  // This key is spelled without "Total", unlike the write multiplier above. A file that says
  // WriteTotalTimeoutConstant is not matched and the default stays.
  read(u"TIMEOUTS", u"WriteTimeoutConstant", m_Settings.WriteTimeoutConstant);
  return PELK_OK;
}

// Changes the line of an open port without touching m_Settings, so values passed here are not
// remembered for a later open.
std::int32_t CSerial::SetParameter(std::int32_t baudRate, std::int32_t dataBits, std::int32_t parity,
                                   std::int32_t stopBits) {
  const TCHAR* name = SERIAL_NAME(u"SetParameter");
  CKelvLockHold hold(*m_pCriticalSection, name);
  if (!IsOpen()) return PELK_PORT_CLOSED;
  m_pLogger->Print(KELV_LEVEL_INFO, name,
                   u"Set COM-Port >%ld< parameter: Bautrate >%ld<, DataBits >%ld<, Parity >%ld<, StopBits >%ld<",
                   std::int32_t(m_PortNumber), baudRate, dataBits, parity, stopBits);
  platform::SerialSettings line;
  // The current state is read first and only some fields are replaced; the rest, such as the
  // handshake, go back unchanged.
  if (!m_Port.get_state(&line)) return CallFailed(name, u"GetCommState() COM-Port >%ld< error >%ld<, >%s<");
  line.baud_rate = DWORD(baudRate);
  line.byte_size = BYTE(dataBits);
  line.parity = BYTE(parity);
  line.stop_bits = BYTE(stopBits);
  // Parity checking follows the parity code: 0 turns it off, any other value turns it on.
  line.parity_check = parity != 0;
  if (!m_Port.set_state(line)) return CallFailed(name, u"SetCommState() COM-Port >%ld< error >%ld<, >%s<");
  return PELK_OK;
}

// The settings are in milliseconds and only the log shows seconds, so 1500 appears as 1.500.
std::int32_t CSerial::SetTimeouts() {
  const TCHAR* name = SERIAL_NAME(u"SetTimeouts");
  CKelvLockHold hold(*m_pCriticalSection, name);
  if (!IsOpen()) return PELK_PORT_CLOSED;
  const CComPortSettings& s = m_Settings;
  m_pLogger->Print(KELV_LEVEL_INFO, name,
                   u"Set COM-Port >%ld< timeouts: ReadIntervalTimeout >%.3f< sec, ReadTotalTimeoutConstant >%.3f< "
                   u"sec, ReadTotalTimeoutMultiplier >%.3f< sec, WriteTotalTimeoutMultiplier >%.3f< sec, "
                   u"WriteTimeoutConstant >%.3f< sec",
                   std::int32_t(m_PortNumber), s.ReadIntervalTimeout / 1000.0, s.ReadTotalTimeoutConstant / 1000.0,
                   s.ReadTotalTimeoutMultiplier / 1000.0, s.WriteTotalTimeoutMultiplier / 1000.0,
                   s.WriteTimeoutConstant / 1000.0);
  platform::SerialTimeouts timeouts;
  if (!m_Port.get_timeouts(&timeouts)) return CallFailed(name, u"GetCommTimeouts() COM-Port >%ld< error >%ld<, >%s<");
  // In the Win32 scheme a total time-out is the multiplier times the byte count plus the constant:
  // with 10 and 100, a read of 5 bytes may take 150 ms. A setting of -1 becomes the largest DWORD
  // here.
  timeouts.read_interval = DWORD(s.ReadIntervalTimeout);
  timeouts.read_total_multiplier = DWORD(s.ReadTotalTimeoutMultiplier);
  timeouts.read_total_constant = DWORD(s.ReadTotalTimeoutConstant);
  timeouts.write_total_multiplier = DWORD(s.WriteTotalTimeoutMultiplier);
  timeouts.write_total_constant = DWORD(s.WriteTimeoutConstant);
  // The log text of this failure names SetCommState, as the program has always written it.
  if (!m_Port.set_timeouts(timeouts)) return CallFailed(name, u"SetCommState() COM-Port >%ld< error >%ld<, >%s<");
  return PELK_OK;
}

// Mode 0 is no handshake, 1 is RTS/CTS, 2 is XON/XOFF and 3 is both. OpenPort uses 1.
std::int32_t CSerial::SetHandshake(std::int32_t mode) {
  const TCHAR* name = SERIAL_NAME(u"SetHandshake");
  CKelvLockHold hold(*m_pCriticalSection, name);
  if (!IsOpen()) return PELK_PORT_CLOSED;
  platform::SerialSettings line;
  if (!m_Port.get_state(&line)) return CallFailed(name, u"GetCommState() COM-Port >%ld< error >%ld<, >%s<");
  // Tested before the first field changes, so a wrong mode leaves the line as it was. A closed
  // port or a failed state query is reported ahead of it.
  if (mode < 0 || mode > 3) return PELK_E_INVALIDARG;
  const bool rtsCts = mode == 1 || mode == 3;
  const bool xonXoff = mode == 2 || mode == 3;
  line.outx_cts_flow = rtsCts;
  line.outx_dsr_flow = false;
  // DTR stays disabled and DSR is ignored in all four modes; only the RTS/CTS and XON/XOFF fields
  // depend on the mode.
  line.dtr_control = platform::DTR_CONTROL_DISABLE;
  line.out_x = xonXoff;
  line.in_x = xonXoff;
  line.rts_control = rtsCts ? platform::RTS_CONTROL_HANDSHAKE : platform::RTS_CONTROL_DISABLE;
  if (!m_Port.set_state(line)) return CallFailed(name, u"SetCommState() COM-Port >%ld< error >%ld<, >%s<");
  return PELK_OK;
}

std::int32_t CSerial::PurgeComm(std::uint32_t flags) {
  const TCHAR* name = SERIAL_NAME(u"PurgeComm");
  CKelvLockHold hold(*m_pCriticalSection, name);
  if (!IsOpen()) return PELK_PORT_CLOSED;
  m_pLogger->Print(KELV_LEVEL_TRACE, name, u"Purging COM-Port >%ld<", std::int32_t(m_PortNumber));
  if (!m_Port.purge(flags)) return CallFailed(name, u"PurgeComm() COM-Port >%ld< error >%ld<, >%s<");
  return PELK_OK;
}

std::int32_t CSerial::CancelIo() {
  const TCHAR* name = SERIAL_NAME(u"CancelIo");
  CKelvLockHold hold(*m_pCriticalSection, name);
  if (!IsOpen()) return PELK_PORT_CLOSED;
  m_pLogger->Print(KELV_LEVEL_TRACE, name, u"CancelIo COM-Port >%ld<", std::int32_t(m_PortNumber));
  // Reads and writes are synchronous and run on the caller's thread, so nothing of
  // this thread is pending here; the port's sticky cancel would end later calls too.
  return PELK_OK;
}

// The lock is held for the whole read, so a Write or Exit from another thread waits until data
// arrives or the time-out ends the read. PELK_OK does not promise data: look at the count, which
// can be 0.
std::int32_t CSerial::Read(unsigned char* buffer, std::uint32_t maxBytes, std::uint32_t* read) {
  const TCHAR* name = SERIAL_NAME(u"Read");
  if (!buffer || !read) return PELK_NULL_ARGUMENT;
  CKelvLockHold hold(*m_pCriticalSection, name);
  if (!IsOpen()) return PELK_PORT_CLOSED;
  *read = 0;
  DWORD got = 0;
  if (m_Port.read(buffer, DWORD(maxBytes), &got)) {
    std::u16string readable;
    m_pUtilities->ConvertNonPrintableString(buffer, std::int32_t(got), 1, readable);
    // Masking works on the readable text, so it follows the conversion, and it must precede the
    // Print or passwords would reach the log.
    readable = MaskPasswordRecords(readable);
    m_pLogger->Print(KELV_LEVEL_INFO, name, u"Data received >%s< from COM-Port >%ld<", readable.c_str(),
                     std::int32_t(m_PortNumber));
    *read = got;
    return PELK_OK;
  }
  DWORD errors = 0;
  platform::SerialStatus status;
  // After a failed read the port's error state is cleared. If that works, the result is PELK_OK
  // with whatever count the read reported, and no log line is written.
  if (!m_Port.clear_error(&errors, &status)) {
    const std::int32_t code = std::int32_t(platform::last_error());
    m_pLogger->Print(KELV_LEVEL_ERROR, name, u"ClearCommError() COM-Port >%ld< error >%ld<",
                     std::int32_t(m_PortNumber), code);
    return code;
  }
  *read = got;
  return PELK_OK;
}

// PELK_OK can also mean a partial write: if 4 of 10 bytes went out, the count is 4 and the caller
// has to compare it with the length.
std::int32_t CSerial::Write(const unsigned char* buffer, std::uint32_t length, std::uint32_t* written) {
  const TCHAR* name = SERIAL_NAME(u"Write");
  if (!buffer || !written) return PELK_NULL_ARGUMENT;
  CKelvLockHold hold(*m_pCriticalSection, name);
  if (!IsOpen()) return PELK_PORT_CLOSED;
  if (length == 0) return PELK_INVALID_ARGUMENT;
  *written = 0;
  std::u16string readable;
  m_pUtilities->ConvertNonPrintableString(buffer, std::int32_t(length), 1, readable);
  readable = MaskPasswordRecords(readable);
  m_pLogger->Print(KELV_LEVEL_INFO, name, u"Sending data >%s< to COM-Port >%ld<", readable.c_str(),
                   std::int32_t(m_PortNumber));
  DWORD sent = 0;
  if (!m_Port.write(buffer, DWORD(length), &sent)) {
    // Saved first, because clearing the error state and logging may replace the last error; the
    // caller gets the code of the write itself.
    const std::int32_t code = std::int32_t(platform::last_error());
    DWORD errors = 0;
    platform::SerialStatus status;
    if (!m_Port.clear_error(&errors, &status))
      m_pLogger->Print(KELV_LEVEL_ERROR, name, u"ClearCommError() COM-Port >%ld< error >%ld<",
                       std::int32_t(m_PortNumber), std::int32_t(platform::last_error()));
    else
      m_pLogger->Print(KELV_LEVEL_ERROR, name, u"ClearCommError() failed COM-Port >%ld< error >%ld<",
                       std::int32_t(m_PortNumber), code);
    return code;
  }
  *written = sent;
  if (sent == 0) {
    m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Could not write data to COM-Port >%ld<", std::int32_t(m_PortNumber));
    return PELK_NOTHING_WRITTEN;
  }
  return PELK_OK;
}

// Either pointer may be null to leave that part out. The lock is not taken here. On false, the
// settings may already have been filled if only the time-out query failed.
bool CSerial::GetLineState(platform::SerialSettings* settings, platform::SerialTimeouts* timeouts) const {
  if (!IsOpen()) return false;
  return (!settings || m_Port.get_state(settings)) && (!timeouts || m_Port.get_timeouts(timeouts));
}

}  // namespace nsKelvPelkDriver
