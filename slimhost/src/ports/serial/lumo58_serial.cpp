// The compact printer's serial port on the platform's termios layer.
#include "ports/serial/lumo58_serial.h"

#include <atomic>

#include "common/slim_errors.h"
#include "common/slim_log.h"

namespace {
constexpr DWORD kAllPurge = platform::PURGE_TXABORT | platform::PURGE_RXABORT | platform::PURGE_TXCLEAR |
                            platform::PURGE_RXCLEAR;
}

// For a CLumo58Usb, its own destructor has already run Exit() by now; this closes only the serial
// handle.
CLumo58Serial::~CLumo58Serial() { port_.close(); }

// Values are shared by all ports of the process and step by 4: 0x1000, 0x1004, 0x1008. When the
// 32-bit counter wraps round to 0 that value is skipped, because 0 stands for a closed port.
DWORD CLumo58Serial::NextFileHandle() {
  static std::atomic<DWORD> next{0x1000};
  DWORD value = next.fetch_add(4);
  return value == 0 ? next.fetch_add(4) : value;
}

WORD CLumo58Serial::Init() {
  const WORD result = InitComPort(LUMO58_SET_INDUSTRY);
  if (result != SLIM_OK) SLIM_ERROR("CLumo58Serial::Init(): interface configuration error");
  return result;
}

// The configuration is read afresh at each open and must be in sets_ and checked before Set(),
// which takes its values from there. A failure after the open leaves the port open and fileHandle_
// set until Exit() or the destructor runs.
WORD CLumo58Serial::InitComPort(int set) {
  SLIM_DEBUG("CLumo58Serial::InitComPort()... working on set %d", set);
  const std::string name = "COM" + std::to_string(portNumber_);
  if (!port_.open(name)) {
    SLIM_DEBUG("CLumo58Serial::InitComPort(): could not open serial interface");
    return SLIM_ERR_PORT;
  }
  fileHandle_ = NextFileHandle();
  sets_ = ReadLumo58LinkSets(Lumo58LinkFilePath(), portNumber_);
  if (const WORD bad = ValidateLumo58LinkSets(sets_); bad != SLIM_OK) return bad;
  if (const WORD r = Set(set, -1); r != SLIM_OK) return r;
  if (!port_.set_timeouts(platform::SerialTimeouts{})) {
    SLIM_DEBUG("CLumo58Serial::InitComPort(): error setting timeout values");
    return SLIM_ERR_PORT;
  }
  if (!port_.set_event_mask(platform::EV_RXCHAR | platform::EV_RXFLAG)) {
    SLIM_DEBUG("CLumo58Serial::InitComPort(): error setting events with SetCommMask");
    return SLIM_ERR_PORT;
  }
  return SLIM_OK;
}

// Starts from the line's current state, so that fields not named here keep their values, then
// overlays the set. Set(2, 19200) gives 19200 baud with the set's own data bits, parity and stop
// bits, and leaves sets_ unchanged.
WORD CLumo58Serial::Set(int set, LONG rate) {
  if (set < 0 || set > 2) return SLIM_ERR_PORT;
  platform::SerialSettings s;
  if (!port_.get_state(&s)) {
    SLIM_DEBUG("CLumo58Serial::Set(): error while reading interface settings");
    return SLIM_ERR_PORT;
  }
  const Lumo58LinkSet& ls = sets_[static_cast<size_t>(set)];
  s.baud_rate = rate == -1 ? ls.rate : static_cast<DWORD>(rate);
  s.byte_size = ls.dataBits;
  s.parity = ls.parity;
  s.stop_bits = ls.stopBits;
  s.parity_check = ls.parity != 0;
  // The industrial set runs without hardware handshake even with rtsCts at 1, the value
  // ValidateLumo58LinkSets requires of it.
  const bool handshake = set != LUMO58_SET_INDUSTRY && ls.rtsCts != 0;
  s.outx_cts_flow = handshake;
  s.outx_dsr_flow = false;
  s.dtr_control = platform::DTR_CONTROL_ENABLE;
  s.rts_control = handshake ? platform::RTS_CONTROL_HANDSHAKE : platform::RTS_CONTROL_DISABLE;
  // As in a Win32 DCB, a line error then stops transfers until it is cleared, hence the
  // clear_error calls below and in Read and Write.
  s.abort_on_error = true;
  s.out_x = s.in_x = false;
  s.error_char = 0;
  SLIM_DEBUG("CLumo58Serial::Set() ... working on set %d -> parity: %s, RTS/CTS: %s, baudrate: %d", set,
             s.parity_check ? "ON" : "OFF", handshake ? "ON" : "OFF", static_cast<int>(s.baud_rate));
  if (!port_.set_state(s)) {
    SLIM_ERROR("CLumo58Serial::Set(): error while setting interface settings");
    return SLIM_ERR_PORT;
  }
  // Every completed write has left the line (Write waits for it), so only the
  // receive side holds anything stale; clearing the transmit side as well could
  // drop bytes the far end has not yet taken.
  port_.purge(platform::PURGE_RXABORT | platform::PURGE_RXCLEAR);
  DWORD errors = 0;
  port_.clear_error(&errors, nullptr);
  return SLIM_OK;
}

void CLumo58Serial::ClearBreak(DWORD errors, const char* who) {
  if (!(errors & platform::CE_BREAK)) return;
  if (port_.clear_break()) SLIM_DEBUG("%s: ClearCommBreak erfolgreich durchgef\xFChrt", who);
  else SLIM_ERROR("%s: Fehler bei ClearCommBreak", who);
}

// The answer is either the full count or 0. If 6 of 10 bytes go out in time, drain() is skipped,
// the rest is purged and the result is SLIM_ERR_TIMEOUT; a failing call, drain() included, gives
// SLIM_ERR_PORT.
DWORD CLumo58Serial::Write(const BYTE* bytes, DWORD count, DWORD timeout, WORD* result) {
  *result = SLIM_OK;
  platform::SerialTimeouts t;
  t.write_total_constant = timeout;
  DWORD written = 0;
  // The order matters: the time-out must be in force before the write, and drain() is waited for
  // only when the whole block was accepted. Set() relies on that wait when it changes the rate.
  if (!port_.set_timeouts(t) || !port_.write(bytes, count, &written) || (written == count && !port_.drain())) {
    DWORD errors = 0;
    platform::SerialStatus status;
    port_.clear_error(&errors, &status);
    SLIM_DEBUG("CLumo58Serial::Write(): ClearCommError() returns error code: %d and %d count chars were in send buffer",
               static_cast<int>(errors), static_cast<int>(status.out_queue));
    ClearBreak(errors, "CLumo58Serial::Write()");
    *result = SLIM_ERR_PORT;
    return 0;
  }
  if (written < count) {
    SLIM_DEBUG("CLumo58Serial::Write(): WriteFile -> timeout");
    port_.purge(platform::PURGE_TXABORT | platform::PURGE_TXCLEAR);
    *result = SLIM_ERR_TIMEOUT;
    return 0;
  }
  return written;
}

// A shortfall is an error here, not a short count: 3 bytes of 4 give SLIM_ERR_TIMEOUT and 0,
// though buffer may have been written to.
DWORD CLumo58Serial::Read(BYTE* buffer, DWORD count, DWORD timeout, WORD* result) {
  *result = SLIM_OK;
  DWORD got = 0;
  if (!port_.read_for(buffer, count, &got, timeout)) {
    DWORD errors = 0;
    platform::SerialStatus status;
    port_.clear_error(&errors, &status);
    SLIM_DEBUG("CLumo58Serial::Read(): ClearCommError() returns errorCode: %d and %d count chars were in send buffer",
               static_cast<int>(errors), static_cast<int>(status.out_queue));
    ClearBreak(errors, "CLumo58Serial::Read()");
    *result = SLIM_ERR_PORT;
    return 0;
  }
  if (got < count) {
    SLIM_DEBUG("CLumo58Serial::Read(): ReadFile -> timeout");
    *result = SLIM_ERR_TIMEOUT;
    return 0;  // a partial read counts as none: the caller asked for whole answers
  }
  return got;
}

WORD CLumo58Serial::Purge() {
  if (!port_.purge(kAllPurge)) SLIM_DEBUG("CLumo58Serial::Purge(): Error call ::PurgeComm()");
  return SLIM_OK;
}

WORD CLumo58Serial::Exit() {
  if (port_.is_open() && !port_.close()) SLIM_DEBUG("Lumo58Serial::Exit(): serial interface already closed");
  fileHandle_ = 0;
  return SLIM_OK;
}

// Asks the line itself, so a rate given to Set() shows up here. On failure *rate is left
// untouched.
WORD CLumo58Serial::GetBaudRate(DWORD* rate) {
  platform::SerialSettings s;
  if (!port_.get_state(&s)) {
    SLIM_DEBUG("CLumo58Serial::GetBaudRate(): error while reading interface settings");
    return SLIM_ERR_PORT;
  }
  *rate = s.baud_rate;
  SLIM_DEBUG("CLumo58Serial::GetBaudRate() -> %d baud (interface)", static_cast<int>(s.baud_rate));
  return SLIM_OK;
}

// Answers the configured rate, whatever the line runs at now; an index outside 0 to 2 gives 0.
DWORD CLumo58Serial::GetBaudRate(int set) {
  const DWORD rate = (set >= 0 && set <= 2) ? sets_[static_cast<size_t>(set)].rate : 0;
  SLIM_DEBUG("CLumo58Serial::GetBaudRate(%d) -> %d baud (configuration)", set, static_cast<int>(rate));
  return rate;
}

// Changes the live line only; sets_ keeps its value and the next Set() decides the handshake anew.
WORD CLumo58Serial::EnableRtsCts(bool on) {
  platform::SerialSettings s;
  if (!port_.get_state(&s)) {
    SLIM_DEBUG("CLumo58Serial::EnableRtsCts(): error while reading interface parameters");
    return SLIM_ERR_PORT;
  }
  s.outx_cts_flow = on;
  s.rts_control = on ? platform::RTS_CONTROL_HANDSHAKE : platform::RTS_CONTROL_DISABLE;
  if (!port_.set_state(s)) {
    SLIM_DEBUG("CLumo58Serial::EnableRtsCts(): error while setting interface parameters");
    return SLIM_ERR_PORT;
  }
  return SLIM_OK;
}
