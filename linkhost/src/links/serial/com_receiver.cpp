// The receiver of the serial block protocol (see com_receiver.h).
#include "links/serial/com_receiver.h"

#include <algorithm>
#include <chrono>

#include "links/serial/com_protocol.h"
#include "settings/config_driver.h"
#include "platform/errors.h"
#include "platform/notifier.h"
#include "platform/text.h"
#include "device/tavo_device.h"
#include "tavo_error_log.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"
#include "tavo_tel_codes.h"

namespace {

// Every handler first sets waitLimit_ back to kCharWaitMs and a state that needs another limit
// overrides it afterwards, so a special limit holds for one read unless it is set again.
constexpr LONG kCharWaitMs = 500;
constexpr LONG kBlockAckWaitMs = 3200;
constexpr LONG kGaugeSilenceMs = 40;
constexpr DWORD kPollMs = 200;

char Shown(BYTE c) { return (c >= 32 && c <= 126) ? static_cast<char>(c) : '?'; }

// Without a configuration driver the own address falls back to 1. The value is narrowed to one
// byte, which is what PrepareToSend is given.
BYTE OwnAddress() {
  const CTavoConfigDriver* driver = TavoConfigDriverGet();
  return static_cast<BYTE>(driver ? driver->GetOwnAddress() : 1);
}

}  // namespace

CComReceiver::CComReceiver() = default;
CComReceiver::~CComReceiver() = default;

// Cancelling the port ends a read that is already blocking, so Run reaches its termination check
// without waiting out the read's limit.
void CComReceiver::TerminateRequestPoster() {
  if (link_) link_->Port().cancel();
}

int CComReceiver::LogLink() const { return link_ ? link_->GetLogLinkNumber() : -1; }

// A deliver_ that has been set replaces the link as the target; a telegram goes to one of the two
// and is not touched here afterwards.
void CComReceiver::Hand(CTavoTel* tel) {
  if (deliver_) {
    deliver_(tel);
  } else {
    link_->ForwardReceivedTel(tel);
  }
}

// Each cycle reads with the limit that the previous Handle left in waitLimit_. Only the time-out
// code sets timedOut_: after a line error the handler runs with timedOut_ false, lineError_ true
// and the previous character still in character_, so states that store or compare characters have
// to look at lineError_ first.
DWORD CComReceiver::Run() {
  Begin();
  for (;;) {
    oldCharacter_ = character_;
    // The handler overwrites waitLimit_ at once, so the limit that applied to this read is kept
    // for ReportState.
    readLimit_ = waitLimit_;
    timedOut_ = RecSerial(&character_, waitLimit_) == TAVO_RC_LINE_TIMEOUT;
    link_->TraceReceiverState(static_cast<WORD>(state_), character_, timedOut_, lineError_);
    // The stop is checked between read and handling. A read cut short by the stop comes back as a
    // time-out, and handling it would post protocol events for a silence that did not happen.
    if (IsTerminationRequested()) return 0;
    Handle();
  }
}

// The check value and the retry count are not set here: the state that accepts a start character
// or an enquiry sets them. lineError_ is cleared because otherwise it stays set until state 15 has
// seen silence.
void CComReceiver::Begin() {
  switch (link_->GetDeviceKind()) {
    case 3: state_ = 20; break;
    case 4: state_ = 30; break;
    case 6: state_ = 40; break;
    default: state_ = 10; break;
  }
  timedOut_ = false;
  lineError_ = false;
  length_ = 0;
  waitLimit_ = kCharWaitMs;
}

// Does the same bookkeeping as one cycle of Run, in the same order, but takes the result of the
// read from the caller. It has no way to report a line error, so lineError_ stays as it was.
void CComReceiver::Feed(BYTE character, bool timedOut) {
  oldCharacter_ = character_;
  readLimit_ = waitLimit_;
  if (!timedOut) character_ = character;
  timedOut_ = timedOut;
  link_->TraceReceiverState(static_cast<WORD>(state_), character_, timedOut_, lineError_);
  Handle();
}

// The ranges must match the states the handlers really use. A state outside them is only reported
// and not changed, so the machine would stay in it.
void CComReceiver::Handle() {
  if (state_ >= 10 && state_ <= 15) {
    HandleDevice();
  } else if (state_ == 20 || state_ == 21) {
    HandleScanner();
  } else if (state_ >= 30 && state_ <= 32) {
    HandleTerminal();
  } else if (state_ == 40 || state_ == 41) {
    HandleGauge();
  } else {
    ReportState();
  }
}

// Does no bounds check: callers either test length_ < kTextLimit or have just set length_ to 0.
// With that limit the last index written is 65534 and length_ ends at 65535, the largest value a
// WORD holds; one more would wrap it to 0.
void CComReceiver::Store(bool withCheck) {
  text_[length_++] = character_;
  if (withCheck) check_ ^= character_;
}

// Removes events up to the first real telegram. That telegram goes back to the head, so it keeps
// its place and is not lost; events queued behind it remain.
void CComReceiver::DropSendQueueEvents(bool logEach) {
  while (CTavoTel* element = link_->GetSendTel(queueWaitMs_)) {
    if (element->eventCode == SND_EV_TEL) {
      link_->PutSendTelHead(element);
      return;
    }
    if (logEach) TavoLogAt("Inhalt aus PendSendQueue verworfen", TAVO_LOG_ERROR, false, LogLink());
  }
}

// Empties the response queue whatever the events are, until one wait of queueWaitMs_ brings
// nothing.
void CComReceiver::DropResponses(bool logEach) {
  while (link_->GetResponse(queueWaitMs_)) {
    if (logEach) TavoLogAt("Inhalt aus PendResponseQueue verworfen", TAVO_LOG_ERROR, false, LogLink());
  }
}

void CComReceiver::HandleDevice() {
  const CTavoConfigLinkCom* s = link_->GetComSettings();
  const BYTE c = character_;
  waitLimit_ = kCharWaitMs;
  switch (state_) {
    case 10:
      // Silence is the normal condition of an idle line, so no event is posted and the state
      // stays.
      if (timedOut_) return;
      if (c == s->GetAufforderungszeichen()) {
        // An idle sender waits on the send queue alone, so this request has to reach it there.
        // Later answers within the dialogue are posted as responses, which is where the sender
        // then waits.
        ComAskEvent(*link_, SND_EV_PC_EACK);
        // The count covers the whole dialogue opened by this enquiry. With check errors only,
        // blocks one to three are refused (3, 2, 1 left before each) and the fourth finds 0 and
        // ends in a reset.
        blockRetries_ = 3;
        state_ = 11;
      } else if (c == s->GetPositiveQuittung()) {
        if (s->GetDialog() == 2) {
          // Blocks go without enquiry on this line: an acknowledgement can only be
          // that of the server's block.
          ComPostEvent(*link_, SND_EV_TAVO_MACK);
          return;
        }
        // The receiver is not told when the sender puts out an enquiry. An acknowledgement in idle
        // is therefore taken as the answer to one, and this event makes the sender write its
        // block.
        ComPostEvent(*link_, SND_EV_TAVO_EACK);
        // The limit starts before the sender has written the block, so it has to cover the
        // transmission as well as the device's answer.
        waitLimit_ = kBlockAckWaitMs;
        state_ = 12;
      }
      return;
    case 11:
      if (timedOut_) {
        // The sender waits without limit while it answers a device. This event is what brings it
        // back to idle when no block follows.
        ComPostEvent(*link_, SND_EV_TIMEOUT);
        TavoLogAt("Timeout Empf\xE4nger 11 -> 10, Sender erh\xE4lt Event Timeout", TAVO_LOG_NORMAL, false, LogLink());
        state_ = 10;
      } else if (c == s->GetBlockanfangszeichen()) {
        // Text and check start afresh with each start character, so a repeated block replaces the
        // refused one. The start character itself is not part of the check.
        length_ = 0;
        check_ = 0;
        state_ = 13;
      } else if (c == s->GetAufforderungszeichen()) {
        // The device repeats its enquiry: it missed our acknowledgement.
        TerminationEvent().wait(100);
        TavoLogAt("Sleep(100) eingebaut: Taskwechsel provozieren", TAVO_LOG_DEBUG, false, LogLink());
        // After the pause, stale responses are cleared so that the sender does not act on an
        // answer meant for the earlier enquiry.
        DropResponses(true);
        platform::beep(1000, 20);
        TavoLogAt("Sleep(100) eingebaut: Taskwechsel provozieren", TAVO_LOG_DEBUG, false, LogLink());
        ReportState();
        // The head of the send queue shows whether the sender has taken the first request. If
        // PC_EACK is still there, it is put back and will be sent in its turn; a second one would
        // acknowledge twice. Otherwise the sender is already answering and gets the new request as
        // a response. Whatever was taken out goes back to the head.
        CTavoTel* element = link_->GetSendTel(queueWaitMs_);
        if (element && element->eventCode == SND_EV_PC_EACK) {
          TavoLogAt("Sender konnte PC_EACK noch nicht versenden", TAVO_LOG_ERROR, false, LogLink());
        } else {
          ComPostEvent(*link_, SND_EV_PC_EACK);
          TavoLogAt(platform::format("ENQ\t->\tres. PC_EACK\t-> REC_WAIT_TAVO_STX_EACK_ENAK, telPtr->GetType()=%d",
                               element ? element->eventCode : -1), TAVO_LOG_DEBUG, false, LogLink());
        }
        if (element) ComPutSendHead(*link_, element);
      } else if (c == s->GetPositiveQuittung()) {
        // The device yields to our enquiry that crossed its own.
        if (CTavoTel* element = link_->GetSendTel(queueWaitMs_)) {
          if (element->eventCode != SND_EV_PC_EACK) {
            TavoLogAt("Receiver: PC_EACK l\xF6schen gescheitert", TAVO_LOG_ERROR, false, LogLink());
            ComPutSendHead(*link_, element);
          }
        }
        ComPostEvent(*link_, SND_EV_TAVO_EACK);
        waitLimit_ = kBlockAckWaitMs;
        state_ = 12;
      } else {
        ComPostEvent(*link_, SND_EV_RESET);
        // ReportState prints state_, so it must run before the state changes; the same order holds
        // wherever a state reports and then leaves.
        ReportState();
        // The next read has no limit: the machine sits in idle until the device sends something.
        waitLimit_ = -1;
        TavoLogAt(platform::format("Unerwartetes Zeichen %c (%.2x) Empf\xE4nger Zustand 11 -> 10, oldChar = %c (%.2x)",
                             Shown(c), static_cast<unsigned>(c), Shown(oldCharacter_),
                             static_cast<unsigned>(oldCharacter_)), TAVO_LOG_ERROR, false, LogLink());
        state_ = 10;
      }
      return;
    // In this phase the sender waits without a limit of its own, so each path has to post an event
    // before going back to idle.
    case 12:
      if (timedOut_) {
        ComPostEvent(*link_, SND_EV_TIMEOUT);
        TavoLogAt("Timeout 12 -> 10, Kein ACK oder NACK auf Telegramm vom TAVO erhalten", TAVO_LOG_ERROR, false, LogLink());
      } else if (c == s->GetPositiveQuittung()) {
        ComPostEvent(*link_, SND_EV_TAVO_MACK);
      } else {
        // A negative acknowledgement also lands here, as it has no test of its own. Reporting it
        // as a time-out makes the sender repeat the block, up to its own limit of sends.
        ComPostEvent(*link_, SND_EV_TIMEOUT);
        TavoLogAt("Unerwartetes Zeichen, Empf\xE4nger 12 -> 10, dem Sender wird Timeout mitgeteilt", TAVO_LOG_NORMAL, false, LogLink());
        ReportState();
      }
      state_ = 10;
      return;
    case 13:
      if (timedOut_) {
        TavoLogAt("Zeichen verloren, NACK versendet, warten auf STX (15)", TAVO_LOG_ERROR, false, LogLink());
        ComPostEvent(*link_, SND_EV_PC_MNAK);
        --blockRetries_;
        state_ = 15;
      } else if (c == s->GetAufforderungszeichen() && !lineError_) {
        TavoLogAt("OVERRUN  -> !eventOverrun", TAVO_LOG_DEBUG, false, LogLink());
        ComPostEvent(*link_, SND_EV_RESET);
        ReportState();
        state_ = 10;
      } else if (lineError_) {
        TavoLogAt(platform::format("OVERRUN\t->REC_r-- %d\t-> REC_WAIT_TAVO_STX", blockRetries_), TAVO_LOG_ERROR, false, LogLink());
        --blockRetries_;
        state_ = 15;
      } else if (c >= 0x20 && c <= 0x7F && length_ < kTextLimit) {
        Store(true);
      } else if (c == s->GetBlockendezeichen()) {
        if (s->GetLrc()) {
          // The end character is included in the check. For the text "A1" and an end character of
          // 0x03: 0x41 ^ 0x31 = 0x70, then 0x70 ^ 0x03 = 0x73, which is the character state 14
          // expects. SendTel builds the same value.
          check_ ^= c;
          state_ = 14;
        } else {
          // The acknowledgement is requested before the text is converted, so the device does not
          // wait for the delivery. It also means the block counts as received even when the
          // conversion fails.
          ComPostEvent(*link_, SND_EV_PC_MACK);
          ForwardReceivedText();
          state_ = 10;
        }
      } else if (c == s->GetBlockanfangszeichen()) {
        TavoLogAt("Nichts machen, da vermutlich STX empfangen 13 -> 13", TAVO_LOG_DEBUG, false, LogLink());
      } else {
        TavoLogAt(platform::format("Anzahl Zeichen %d buffer %s", static_cast<int>(length_),
                             std::string(reinterpret_cast<const char*>(text_.data()), length_).c_str()), TAVO_LOG_DEBUG, false, LogLink());
        TavoLogAt(platform::format("Unerwartetes Zeichen %c (%.2x) Empf\xE4nger Zustand 13 -> 11", Shown(c),
                             static_cast<unsigned>(c)), TAVO_LOG_DEBUG, false, LogLink());
        // The sender is told nothing here. It stays in its answering state while state 11 waits
        // for a new start character, and the time-out of state 11 releases it if none comes.
        DropSendQueueEvents(true);
        DropResponses(true);
        state_ = 11;
      }
      return;
    case 14:
      if (timedOut_) {
        TavoLogAt("LRC-Zeichen verloren, NACK versendet, warten auf STX (15)", TAVO_LOG_DEBUG, false, LogLink());
        ComPostEvent(*link_, SND_EV_PC_MNAK);
        --blockRetries_;
        state_ = 15;
      } else if (c == check_ && lineError_) {
        TavoLogAt("OVERRUN\t-> REC_r--\t-> REC_WAIT_TAVO_STX", TAVO_LOG_ERROR, false, LogLink());
        --blockRetries_;
        state_ = 15;
      } else if (c == check_) {
        TavoLogAt("OVERRUN\t-> !eventOverrun", TAVO_LOG_DEBUG, false, LogLink());
        ComPostEvent(*link_, SND_EV_PC_MACK);
        ForwardReceivedText();
        state_ = 10;
      } else if (blockRetries_ > 0) {
        TavoLogAt(platform::format("LRC not ok oder OVERRUN -> req. PC_MNAK,REC_r--\t-> Zustand 11 eventOverrun = %d",
                             lineError_ ? 1 : 0), TAVO_LOG_DEBUG, false, LogLink());
        ComPostEvent(*link_, SND_EV_PC_MNAK);
        --blockRetries_;
        state_ = 11;
      } else {
        ComPostEvent(*link_, SND_EV_RESET);
        ReportState();
        state_ = 10;
      }
      return;
    // Recovery reads and discards whatever still arrives, a start character included, until the
    // line has been silent for one limit. Only then are the error flag and the partial text
    // cleared and the sender reset, so the rest of a damaged block cannot be taken for a new one.
    case 15:
      if (timedOut_) {
        TavoLogAt("15->11 T_OUT -> res. PC_MNAK", TAVO_LOG_DEBUG, false, LogLink());
        length_ = 0;
        lineError_ = false;
        check_ = 0;
        ComPostEvent(*link_, SND_EV_RESET);
        state_ = 10;
      }
      return;
    default: return;
  }
}

// A scanner gets no answer of any kind: no event is posted, and a damaged text is simply dropped.
// Leftover text needs no clearing on the error paths because the next start character sets length_
// to 0.
void CComReceiver::HandleScanner() {
  const CTavoConfigLinkCom* s = link_->GetComSettings();
  const BYTE c = character_;
  waitLimit_ = kCharWaitMs;
  if (state_ == 20) {
    if (!timedOut_ && c == s->GetBlockanfangszeichen()) {
      length_ = 0;
      state_ = 21;
    }
    return;
  }
  if (timedOut_) {
    TavoLogAt("Scannerempfangsfehler:\nTimeout beim lesen der Daten", TAVO_LOG_DEBUG, false, LogLink());
    ReportState();
    state_ = 20;
  } else if (c >= 0x18 && c <= 0x7F && length_ < kTextLimit) {
    Store(false);
  } else if (c == s->GetBlockendezeichen()) {
    ForwardReceivedText();
    // A start character inside a text, handled below, drops that text but does not open a new one;
    // characters are then ignored until the next start character in state 20.
    state_ = 20;
  } else if (c == s->GetBlockanfangszeichen()) {
    TavoLogAt("Scannerempfangsfehler:\nUnerwartetes STX empfangen", TAVO_LOG_DEBUG, false, LogLink());
    ReportState();
    state_ = 20;
  } else {
    TavoLogAt(platform::format("Scannerempfangsfehler:\nEmpfangenes Zeichen: %c", Shown(c)), TAVO_LOG_DEBUG, false, LogLink());
    ReportState();
    state_ = 20;
  }
}

void CComReceiver::HandleTerminal() {
  const CTavoConfigLinkCom* s = link_->GetComSettings();
  const BYTE c = character_;
  const bool dialog2 = s->GetDialog() == 2;
  waitLimit_ = kCharWaitMs;
  switch (state_) {
    case 30:
      if (timedOut_) {
        ReportState();
      } else if (c == s->GetBlockanfangszeichen()) {
        length_ = 0;
        check_ = 0;
        state_ = 31;
      } else if (c == s->GetPositiveQuittung()) {
        if (dialog2) {
          ComPostEvent(*link_, SND_EV_PC_MACK);
        } else {
          // Outside dialog 2 a lone acknowledgement character is data: it is delivered as a text
          // of length one.
          length_ = 0;
          Store(false);
          ForwardReceivedText();
        }
      } else if (c == s->GetAufforderungszeichen()) {
        // The terminal sender reads the send queue alone, so acknowledgements are asked for there.
        // After this the read has no limit, as the terminal may stay quiet for long.
        ComAskEvent(*link_, SND_EV_PC_MACK);
        waitLimit_ = -1;
      } else {
        waitLimit_ = -1;
      }
      return;
    case 31:
      if (timedOut_) {
        TavoLogAt("Empfangsfehler:\nTimeout beim lesen der Daten", TAVO_LOG_ERROR, false, LogLink());
        ReportState();
        // The end character is tested before the text range, the reverse of the device protocol.
        // That lets 0x03 be accepted as text below whenever it is not the configured end
        // character.
        state_ = 30;
      } else if (c == s->GetBlockendezeichen()) {
        if (s->GetLrc()) {
          check_ ^= c;
          state_ = 32;
        } else {
          // Without a check character the block is acknowledged only in dialog 2; with one, state
          // 32 always answers with an acknowledgement or a refusal.
          if (dialog2) ComAskEvent(*link_, SND_EV_PC_MACK);
          ForwardReceivedText();
          state_ = 30;
        }
      } else if ((c >= 0x18 && c <= 0x7F && length_ < kTextLimit) || (c == 0x03 && length_ < kTextLimit)) {
        Store(true);
      } else {
        TavoLogAt(platform::format("Terminal-Empfangsfehler:\nEmpfangenes Zeichen: %c", Shown(c)), TAVO_LOG_ERROR, false, LogLink());
        ReportState();
        state_ = 30;
      }
      return;
    case 32:
      if (timedOut_) {
        TavoLogAt("LRC-Zeichen verloren, NACK versendet, warten auf STX (15)", TAVO_LOG_DEBUG, false, LogLink());
        ComAskEvent(*link_, SND_EV_PC_MNAK);
      } else if (c == check_) {
        ComAskEvent(*link_, SND_EV_PC_MACK);
        ForwardReceivedText();
      } else {
        ComAskEvent(*link_, SND_EV_PC_MNAK);
      }
      // Refusals are not counted. After each outcome the terminal has to begin again with a start
      // character.
      state_ = 30;
      return;
    default: return;
  }
}

// The gauge sends no framing, so a time-out in state 41 is the normal end of a message and not an
// error. A non-printable character inside a message discards the text collected so far.
void CComReceiver::HandleGauge() {
  const BYTE c = character_;
  const bool printable = !timedOut_ && c >= 0x20 && c <= 0x7E;
  waitLimit_ = kCharWaitMs;
  if (state_ == 40) {
    if (printable) {
      length_ = 0;
      Store(false);
      // The short limit must be set again after each stored character. With the default limit the
      // end of a message would be noticed after 500 ms of silence instead of 40.
      waitLimit_ = kGaugeSilenceMs;
      state_ = 41;
    }
    return;
  }
  if (timedOut_) {
    ForwardReceivedText();
    state_ = 40;
  } else if (printable && length_ < kTextLimit) {
    Store(false);
    waitLimit_ = kGaugeSilenceMs;
  } else {
    TavoLogAt(platform::format("Hohenmesserfehler:\nEmpfangenes Zeichen: %c", Shown(c)), TAVO_LOG_ERROR, false, LogLink());
    ReportState();
    state_ = 40;
  }
}

// *character is written only on success; the callers rely on the old value staying after a
// time-out or an error.
WORD CComReceiver::RecSerial(BYTE* character, LONG ms) {
  platform::SerialPort& port = link_->Port();
  BYTE byte = 0;
  DWORD rc = 0;
  if (ms < 0) {
    // Without limit: in short steps, so that a stop request is seen.
    do {
      rc = port.read_byte(&byte, kPollMs);
    } while (rc == WAIT_TIMEOUT && !IsTerminationRequested());
  } else {
    rc = port.read_byte(&byte, static_cast<DWORD>(ms));
  }
  if (rc == ERROR_SUCCESS) {
    // A character proves that the line is back, so a later hang-up is logged again.
    lineLost_ = false;
    *character = byte;
    TavoLogAt(platform::format("ReadFile() -> 1 Zeichen: 0x%02X ('%c')", static_cast<unsigned>(byte), Shown(byte)), TAVO_LOG_DEBUG, false, -1);
    return 0;
  }
  // A read ended by the stop brings no character: it is a time-out, not the old
  // character read again.
  if (rc == WAIT_TIMEOUT || port.cancelled() || IsTerminationRequested()) {
    TavoLogAt("RecSerial() -> LNK_TIMEOUT_E", TAVO_LOG_NORMAL, false, link_->GetLogLinkNumber());
    return TAVO_RC_LINE_TIMEOUT;
  }
  // Has to be sorted out before the error is cleared below, because that path reports a line error
  // at once and without waiting.
  if (rc == ERROR_BROKEN_PIPE) return WaitOnLostLine(ms);
  DWORD errors = 0;
  platform::SerialStatus status;
  if (!port.clear_error(&errors, &status)) {
    TavoLogAt("ClearCommError", TAVO_LOG_ERROR, true, link_->GetLogLinkNumber());
    TavoLogAt("RecSerial() -> LNK_TIMEOUT_E", TAVO_LOG_NORMAL, false, link_->GetLogLinkNumber());
    return TAVO_RC_LINE_TIMEOUT;
  }
  // lineError_ doubles as the log guard: repeated errors are logged once until the flag is
  // cleared.
  if (!lineError_) {
    TavoLogAt(platform::format("Empf\xE4nger: ClearCommError liefert folgenden errorCode: %u\nund %u Zeichen waren noch im "
                         "Empfangspuffer",
                         static_cast<unsigned>(errors), static_cast<unsigned>(status.in_queue)), TAVO_LOG_ERROR, false, LogLink());
  }
  lineError_ = true;
  return TAVO_RC_LINE_ERROR;
}

WORD CComReceiver::WaitOnLostLine(LONG ms) {
  // The far end has hung up: every read fails at once and no character can come.
  // Handled as a line error, each failed read would hand the last character to the
  // states again, at full speed, and could answer the sender's enquiry and block
  // for a device that is gone. The line is silent instead: the read waits out its
  // limit (a stop ends the wait), so the protocol's time-outs end the dialogue and
  // the telegram in transfer fails.
  if (!lineLost_) {
    TavoLogAt(platform::format("Empf\xE4nger: Leitung getrennt (Fehler %u), Lesen endet mit Timeout",
                               static_cast<unsigned>(ERROR_BROKEN_PIPE)), TAVO_LOG_ERROR, false, LogLink());
    lineLost_ = true;
  }
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  while (!IsTerminationRequested() && !link_->Port().cancelled()) {
    DWORD step = kPollMs;
    if (ms >= 0) {
      // The remaining time is cut into steps so that a cancelled port is noticed soon: a limit of
      // 500 ms is waited as about 200, 200 and 100 ms.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) break;
      step = static_cast<DWORD>(std::min<long long>(left, kPollMs));
    }
    TerminationEvent().wait(step);
  }
  return TAVO_RC_LINE_TIMEOUT;
}

// Scanner, terminal and gauge texts are wrapped as they are in a new telegram; device blocks
// already describe a telegram and go through the converter. On failure the text is logged and
// dropped, and the protocol state is not affected.
void CComReceiver::ForwardReceivedText() {
  const INT kind = link_->GetDeviceKind();
  CTavoDevice* device = link_->GetDevice();
  if (kind == 3 || kind == 4 || kind == 6) {
    if (length_ == 0) {
      TavoLogAt("CComReceiver::ForwardReceivedText(): empty text not delivered", TAVO_LOG_DEBUG, false, LogLink());
      return;
    }
    // The cut keeps the size within a WORD: kMaxForwardText is 65535 - 44 = 65491, and 65491 + 40
    // = 65531. Adding 40 to an uncut 65535 would wrap to 39.
    WORD count = length_;
    if (count > kMaxForwardText) {
      TavoLogAt(platform::format("CComReceiver::ForwardReceivedText(): text of %u characters cut to %u",
                           static_cast<unsigned>(count), static_cast<unsigned>(kMaxForwardText)), TAVO_LOG_ERROR, false, LogLink());
      count = kMaxForwardText;
    }
    const WORD size = static_cast<WORD>(count + 40);
    CTavoTel* tel = device ? device->CreateTel(1, size) : CreateTel(nullptr, link_->GetDeviceName(), 1, size);
    if (!tel) {
      TavoLogAt("Kein Telegramm erhalten", TAVO_LOG_ERROR, true, LogLink());
      return;
    }
    if (tel->PutTCom(kind == 4 ? TAVO_CODE_TERMINAL_TEXT : TAVO_CODE_SCANNER_TEXT, text_.data(), count) != 0) {
      TavoLogAt("Kein Telegramm erhalten", TAVO_LOG_ERROR, true, LogLink());
      // The telegram has not been handed on yet, so it must be freed here.
      FreeTel(tel);
      return;
    }
    const INT address = link_->GetSettings() ? link_->GetSettings()->GetId() : 0;
    tel->PrepareToSend(static_cast<BYTE>(address), OwnAddress());
    Hand(tel);
    return;
  }
  if (link_->GetComSettings()->GetKonverter() != 1) {
    TavoLogAt("Unbekannter Konverter ausgew\xE4hlt", TAVO_LOG_ERROR, true, LogLink());
    return;
  }
  // The record points straight into text_ without a copy. The capacity of 65536 does not fit the
  // WORD field and is given as 65535.
  TavoBuffer record{static_cast<WORD>(text_.size() > 0xFFFF ? 0xFFFF : text_.size()), length_, text_.data()};
  CTavoTel* tel = nullptr;
  if (CTavoTelConverter::AsciiToTavoTel(&record, &tel) != 0 || !tel) {
    TavoLogAt("HexBuffer konnte nicht erstellt werden", TAVO_LOG_ERROR, true, LogLink());
    return;
  }
  Hand(tel);
}

// Prints readLimit_ because waitLimit_ already belongs to the next read when a handler calls this.
// The state trace is dumped after the log entry.
void CComReceiver::ReportState() {
  if (timedOut_) {
    TavoLogAt(platform::format("Empf\xE4nger, Zustand %d:\nTIMEOUT (%d)", state_, static_cast<int>(readLimit_)), TAVO_LOG_ERROR, false, LogLink());
  } else {
    TavoLogAt(platform::format("Empf\xE4nger, Zustand %d: Unerwartes Zeichen '%c' (0x%02x)", state_, Shown(character_),
                         static_cast<unsigned>(character_)), TAVO_LOG_ERROR, false, LogLink());
  }
  link_->DumpStateTrace();
}
