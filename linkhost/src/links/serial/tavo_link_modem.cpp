// The modem link (see tavo_link_modem.h).
#include "links/serial/tavo_link_modem.h"
#include "linkhost/tavo_driver_results.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "settings/config_modem.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "device/tavo_device.h"
#include "tavo_error_log.h"

namespace {

// Line ends at index 200 and beyond stay in the text. Answers never get that far, so the limit
// matters only when a long sent text is logged.
constexpr size_t kStripLimit = 200;
// ReadModemAnswer stops one short of this, so an answer has at most 39 characters.
constexpr size_t kAnswerBuffer = 40;

}  // namespace

CTavoLinkModem::CTavoLinkModem(CTavoConfigLinkModem* settings, CTavoModem* modem, CTavoLinkComThreads threads)
    : CTavoLinkCom(settings, std::move(threads)), modem_(modem) {}

CTavoLinkModem::~CTavoLinkModem() = default;

std::string CTavoLinkModem::ModemName() const {
  const auto* s = ModemSettings();
  return s ? s->GetName() : std::string();
}

void CTavoLinkModem::Pause(INT ms) const {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void CTavoLinkModem::PurgeBoth() {
  Port().purge(platform::PURGE_TXABORT | platform::PURGE_RXABORT | platform::PURGE_TXCLEAR |
               platform::PURGE_RXCLEAR);
}

// Without a device the number is empty, and Dial then answers success without sending anything.
std::string CTavoLinkModem::GetDialNumber() const {
  const CTavoDevice* device = GetDevice();
  return device ? device->GetConfigDevice().GetDial() : std::string();
}

WORD CTavoLinkModem::Init() {
  if (auto* settings = GetComSettings()) {
    // The pool modem decides the COM port, so its number must be set before Read fetches the line
    // settings, and both must happen before the base Init uses them.
    settings->SetNummer(modem_ ? modem_->GetPort() : 0);
    settings->Read();
  }
  return CTavoLinkCom::Init();
}

WORD CTavoLinkModem::Exit() { return CTavoLinkCom::Exit(); }

// Removes the line ends a modem puts around its answer, so that callers can compare the bare text:
// "\r\nOK\r\n" becomes "OK".
void CTavoLinkModem::StripLineEnds(std::string& text) {
  std::string kept;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i < kStripLimit && (text[i] == '\r' || text[i] == '\n')) continue;
    kept += text[i];
  }
  text = kept;
}

// Works on a copy, so the caller's text keeps its line ends. With a modem named M1, sending
// "ATH0\r\n" on 5 March at 14:07:09 gives "1 05.03 14:07:09 M1 ->: ATH0"; tm_mon counts from 0,
// hence the + 1.
void CTavoLinkModem::LogModemLine(const char* arrow, const std::string& text) const {
  std::string shown = text;
  StripLineEnds(shown);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Two digits each ("%0.2d" and "%.2d" print the same).
  const std::string line =
      platform::format("1 %.2d.%.2d %.2d:%.2d:%.2d %s\r\n", local.tm_mday, local.tm_mon + 1, local.tm_hour,
                       local.tm_min, local.tm_sec, (ModemName() + arrow + shown).c_str());
  TavoLogWrite(line.c_str());
}

// A raw entry is a line of its own: the next entry starts on the next line.
void CTavoLinkModem::RawEntry(const char* message) const {
  TavoLogWrite((ModemName() + ": " + message + "\r\n").c_str());
}

// Answers 0 even when the write fails: the failure is only logged, and a command dialogue notices
// it by the missing answer.
WORD CTavoLinkModem::SendString(const std::string& text) {
  platform::SerialPort& port = Port();
  DWORD written = 0;
  if (!port.write(text.data(), static_cast<DWORD>(text.size()), &written)) {
    DWORD errors = 0;
    platform::SerialStatus status;
    if (port.clear_error(&errors, &status)) {
      TavoLogAt(platform::format("CTavoLinkModem::SendString: ClearCommError liefert folgenden errorCode: %u\nund "
                                     "%u Zeichen waren noch im Sendebuffer",
                                     static_cast<unsigned>(errors), static_cast<unsigned>(status.out_queue)), TAVO_LOG_ERROR, false, GetLogLinkNumber());
      // The error code is a bit mask, so a break can be reported together with other errors and is
      // tested on its own.
      if (errors & platform::CE_BREAK) {
        if (port.clear_break()) {
          TavoLogAt("CTavoLinkModem::SendString: ClearCommBreak erfolgreich durchgef\xFChrt", TAVO_LOG_DEBUG, false, GetLogLinkNumber());
        } else {
          TavoLogAt("CTavoLinkModem::SendString: Fehler bei ClearCommBreak", TAVO_LOG_ERROR, true, -1);
        }
      }
    } else {
      TavoLogAt("CTavoLinkModem::SendString: ClearCommError", TAVO_LOG_ERROR, true, -1);
    }
    return 0;
  }
  port.drain();
  if (const auto* s = ModemSettings(); s && s->GetLogMessages()) LogModemLine(" ->: ", text);
  return 0;
}

WORD CTavoLinkModem::RecModemChar(BYTE* character, DWORD* count, DWORD ms) {
  *count = 0;
  platform::SerialPort& port = Port();
  const DWORD rc = port.read_byte(character, ms);
  if (rc == ERROR_SUCCESS) {
    *count = 1;
    TavoLogAt("ReadFile() -> 1 Zeichen", TAVO_LOG_DEBUG, false, -1);
    return 0;
  }
  // A cancelled read counts as a time-out, so stopping the port is not reported as a communication
  // error.
  if (rc == WAIT_TIMEOUT || port.cancelled()) return TAVO_RC_LINE_TIMEOUT;
  DWORD errors = 0;
  platform::SerialStatus status;
  if (port.clear_error(&errors, &status) && lineError_) {
    TavoLogAt(platform::format("Empf\xE4nger: ClearCommError liefert folgenden errorCode: %u\nund %u Zeichen "
                                   "waren noch im Empfangspuffer",
                                   static_cast<unsigned>(errors), static_cast<unsigned>(status.in_queue)), TAVO_LOG_ERROR, false, GetLogLinkNumber());
  }
  lineError_ = true;
  return TAVO_RC_LINE_ERROR;
}

// Answers 0 in every case and leaves whatever arrived in *answer, even a partial text, so callers
// must judge the text itself.
WORD CTavoLinkModem::ReadModemAnswer(std::string* answer, size_t maxLength, int seconds) {
  answer->clear();
  // The deadline is taken on the monotonic clock: a change of the wall clock must
  // not end a dialogue early or stretch it.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds > 0 ? seconds : 0);
  int lineEnds = 0;
  bool pastDeadline = false;
  // Modems frame an answer with line ends on both sides, so the second one completes it. For
  // "\r\nOK\r\n" with line end 0x0A that is after six characters; with 0x0D the reading stops at
  // the second '\r' and leaves the last '\n' in the port.
  while (answer->size() + 1 < maxLength && lineEnds < 2) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    BYTE c = 0;
    DWORD count = 0;
    // The time left can be negative once the deadline has passed; cast to DWORD unclamped it would
    // become a very long wait.
    const WORD rc = RecModemChar(&c, &count, static_cast<DWORD>(left > 0 ? left : 0));
    readPending_ = rc == TAVO_RC_LINE_TIMEOUT;
    if (count == 1) {
      *answer += static_cast<char>(c);
      if (c == lineEnd_) ++lineEnds;
    }
    // A character that completes the answer still counts when it arrives right at the deadline.
    // Any other answer cut off by the deadline is kept for the caller but not logged.
    if (Clock::now() >= deadline && !(count == 1 && (answer->size() + 1 >= maxLength || lineEnds >= 2))) {
      pastDeadline = true;
      break;
    }
  }
  if (!pastDeadline) {
    if (const auto* s = ModemSettings(); s && s->GetLogMessages()) LogModemLine(" <-: ", *answer);
  }
  return 0;
}

// Sends a bare "AT" and accepts nothing but "OK". It also learns the modem's line end, so it has
// to run before the other commands read their answers.
WORD CTavoLinkModem::CheckModem(int seconds) {
  DWORD errors = 0;
  platform::SerialStatus status;
  Port().clear_error(&errors, &status);
  PurgeBoth();
  const auto* s = ModemSettings();
  Pause(s ? s->GetSerialDelay() : 0);
  SendString("AT\r\n");
  std::string answer;
  // Five characters are enough for "\r\nOK\r", whichever line end is currently set.
  ReadModemAnswer(&answer, 6, seconds);
  // An answer starting with "\r\n" makes '\n' the counted line end; a '\r' followed by anything
  // else makes it '\r'. An empty answer leaves the setting as it was.
  if (!answer.empty() && answer[0] == '\r') lineEnd_ = (answer.size() > 1 && answer[1] == '\n') ? 0x0A : 0x0D;
  StripLineEnds(answer);
  const WORD result = answer == "OK" ? TAVO_RC_OK : TAVO_RC_LINK_START;
  // Discards the rest of the answer, such as a final '\n', which would otherwise be read as the
  // start of the next one.
  PurgeBoth();
  Pause(s ? s->GetSerialDelay() : 0);
  return result;
}

// The "AT" is added here, so configured strings must not contain it: "H0" goes out as "ATH0\r\n".
// An empty command counts as success, which lets unset strings be skipped.
WORD CTavoLinkModem::SendCommand(const std::string& command, int seconds) {
  if (command.empty()) return 0;
  PurgeBoth();
  const auto* s = ModemSettings();
  Pause(s ? s->GetSerialDelay() : 0);
  SendString("AT" + command + "\r\n");
  std::string answer;
  ReadModemAnswer(&answer, kAnswerBuffer, seconds);
  StripLineEnds(answer);
  const WORD result = answer == "OK" ? TAVO_RC_OK : TAVO_RC_LINK_START;
  PurgeBoth();
  return result;
}

// The value must bring its own dial command: "DT123" goes out as "ATDT123\r\n".
WORD CTavoLinkModem::Dial(const std::string& number, int seconds) {
  if (number.empty()) return 0;
  PurgeBoth();
  const auto* s = ModemSettings();
  Pause(s ? s->GetSerialDelay() : 0);
  SendString("AT" + number + "\r\n");
  std::string answer;
  ReadModemAnswer(&answer, kAnswerBuffer, seconds);
  StripLineEnds(answer);
  // Modems may append the speed, so only the first seven characters are compared: "CONNECT 9600"
  // becomes "CONNECT" and passes, while "NO CARRIER" becomes "NO CARR" and fails.
  if (answer.size() > 7) answer.resize(7);
  return answer == "CONNECT" ? TAVO_RC_OK : TAVO_RC_LINK_START;
}

// Sends the text as it is, without "AT", line end or a wait for an answer, because after dialling
// it goes over the connection.
void CTavoLinkModem::SendPlain(const std::string& text) {
  if (text.empty()) return;
  PurgeBoth();
  const auto* s = ModemSettings();
  Pause(s ? s->GetSerialDelay() : 0);
  SendString(text);
  PurgeBoth();
}

WORD CTavoLinkModem::AfterOpenComPort() {
  const CTavoConfigModem* s = ModemSettings();
  if (!s) {
    RawEntry("CTavoLinkModem::AfterOpenComPort(): Modem doesn't response!");
    return TAVO_RC_LINK_START;
  }
  const int t = s->GetResponseTime();
  WORD rc = TAVO_RC_LINK_START;
  // With a response time of 2 seconds, a silent modem costs about 6.4 seconds (three tries and two
  // pauses of 200 ms) plus the serial delays.
  for (int attempt = 0; attempt < 3 && rc != 0; ++attempt) {
    if (attempt > 0) Pause(200);
    rc = CheckModem(t);
  }
  if (rc != 0) {
    RawEntry("CTavoLinkModem::AfterOpenComPort(): Modem doesn't response!");
    return TAVO_RC_LINK_START;
  }
  const struct {
    const std::string& command;
    const char* message;
  } steps[] = {
      {s->GetGeneralPredial(), "CTavoLinkModem::AfterOpenComPort(): Failure in global pre-dial string!"},
      {s->GetGeneralPredial2(), "CTavoLinkModem::AfterOpenComPort(): Failure in global pre-dial string 2!"},
      {s->GetPredial(), "CTavoLinkModem::AfterOpenComPort(): Failure in pre-dial string!"},
      {s->GetPredial2(), "CTavoLinkModem::AfterOpenComPort(): Failure in pre-dial string 2!"},
  };
  // The general strings come before the modem's own, and the first one not answered with "OK" ends
  // the start before anything is dialled.
  for (const auto& step : steps) {
    if (SendCommand(step.command, t) != 0) {
      RawEntry(step.message);
      return TAVO_RC_LINK_START;
    }
  }
  if (Dial(GetDialNumber(), s->GetDialTimeout()) != 0) {
    RawEntry("CTavoLinkModem::AfterOpenComPort(): Failure during dialing the number!");
    return TAVO_RC_LINK_START;
  }
  SendPlain(s->GetGeneralPostdial());
  SendPlain(s->GetPostdial());
  return 0;
}

void CTavoLinkModem::BeforeCloseComPort() {
  platform::SerialPort& port = Port();
  if (!port.is_open()) return;
  // The protocol threads' stop cancelled the port's calls; the dialogue needs it.
  port.reset_cancel();
  const CTavoConfigModem* s = ModemSettings();
  if (!s) return;
  // The modem takes "+++" as a switch to command mode only after a silence on the line; without
  // the pause it could pass as data.
  Pause(s->GetSilentDelay());
  SendString("+++");
  std::string answer;
  // The text is not checked, but reading it keeps the escape's "OK" from being taken as the answer
  // to "H0".
  ReadModemAnswer(&answer, kAnswerBuffer, 4);
  Pause(200);
  SendCommand("H0", s->GetResponseTime());
  Pause(s->GetHookOffDelay());
  // The result of "H0" is ignored, so the post-hook strings are sent even if hanging up was not
  // confirmed. A failure here skips the modem's own string.
  if (SendCommand(s->GetGeneralPosthook(), s->GetResponseTime()) != 0) {
    RawEntry("CTavoLinkModem::BeforeCloseComPort(): Failure in global post hook string!");
    return;
  }
  if (SendCommand(s->GetPosthook(), s->GetResponseTime()) != 0) {
    RawEntry("CTavoLinkModem::BeforeCloseComPort(): Failure in post hook string!");
  }
}
