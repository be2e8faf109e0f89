// The sender of the serial block protocol (see com_sender.h).
#include "links/serial/com_sender.h"

#include <algorithm>
#include <chrono>

#include "links/serial/com_protocol.h"
#include "platform/text.h"
#include "tavo_error_log.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"

namespace {

// The state decides which queue the sender waits on. The idle and terminal states take telegrams
// and requests from the send queue; the other three take the receiver's answers from the response
// queue, so new telegrams stay queued while a dialogue runs.
constexpr SHORT kIdle = 0;
constexpr SHORT kEnquiryOut = 1;
constexpr SHORT kBlockOut = 2;
constexpr SHORT kAnswering = 3;
constexpr SHORT kIdleDialog2 = 4;
constexpr SHORT kTerminal = 5;

constexpr LONG kEnquiryWaitMs = 500;
// Blocks sent without enquiry (Dialog 2): the wait for the device's acknowledgement,
// which the receiver reports at once; silence ends the wait here.
constexpr LONG kDialog2BlockWaitMs = 3200;
constexpr DWORD kPollMs = 200;
constexpr DWORD kTerminalPauseMs = 100;
// The drain loops end when a queue stays empty for this long, which gives the receiver a moment to
// finish putting an element back.
constexpr DWORD kDrainMs = 1;

// Returns null for an unknown state, and Handle then leaves out the log entry; EventName works the
// same way.
const char* StateName(SHORT state) {
  switch (state) {
    case kIdle: return "SND_WAIT_PC_MSG_EACK_ENAK_RESET";
    case kEnquiryOut: return "SND_WAIT_TAVO_EACK_ENAK";
    case kBlockOut: return "SND_WAIT_TAVO_MACK_MNAK";
    case kAnswering: return "SND_WAIT_PC_MACK_MNAK_RESET";
    case kIdleDialog2: return "SND_WAIT_PC_MSG_RESET";
    case kTerminal: return "SND_WAIT_TERM_MSG";
    default: return nullptr;
  }
}

const char* EventName(SHORT event) {
  switch (event) {
    case SND_EV_TEL: return "SND_EV_TEL";
    case SND_EV_TIMEOUT: return "SND_EV_TIMEOUT";
    case SND_EV_RESET: return "SND_EV_RESET";
    case SND_EV_PC_EACK: return "SND_EV_PC_EACK";
    case SND_EV_PC_MACK: return "SND_EV_PC_MACK";
    case SND_EV_PC_MNAK: return "SND_EV_PC_MNAK";
    case SND_EV_TAVO_EACK: return "SND_EV_TAVO_EACK";
    case SND_EV_TAVO_MACK: return "SND_EV_TAVO_MACK";
    default: return nullptr;
  }
}

}  // namespace

CComSender::CComSender() = default;

// FreeAsciiBuffer accepts the case that no text is held, so no test is needed here.
CComSender::~CComSender() { FreeAsciiBuffer(); }

void CComSender::SetLink(CTavoLinkCom* link) {
  link_ = link;
  // Links of kind 8 keep their configured rate: with baudFixed_ set, unanswered enquiries do not
  // start the search through other baud rates.
  if (link_ && link_->GetKind() == 8) baudFixed_ = true;
}

void CComSender::TerminateRequestPoster() {
  // A write blocked in the port (a line that takes nothing) ends at once.
  if (link_) link_->Port().cancel();
}

// A telegram still in transfer is ended with an error, so that it does not stay open once the port
// is closed.
void CComSender::CloseIo() {
  if (transfer_.Get()) Complete(TAVO_RC_TRANSFER);
}

int CComSender::LogLink() const { return link_ ? link_->GetLogLinkNumber() : -1; }

// Waits for one event, turns it into event_ and lets the current state handle it, until a stop. No
// element counts as a time-out, which is why the handlers work from event_ and use the element
// only where it is a telegram.
DWORD CComSender::Run() {
  TavoLogAt("CComSender::Run() ... set init state", TAVO_LOG_DEBUG);
  const CTavoConfigLinkCom* settings = link_->GetComSettings();
  if (link_->GetDeviceKind() == 4) {
    state_ = kTerminal;
    TavoLogAt("CComSender::Run() ... set init state: SND_WAIT_TERM_MSG", TAVO_LOG_DEBUG);
  } else if (settings->GetDialog() == 2) {
    state_ = kIdleDialog2;
    TavoLogAt("CComSender::Run() ... set init state: SND_WAIT_PC_MSG_RESET", TAVO_LOG_DEBUG);
  } else {
    state_ = kIdle;
    TavoLogAt("CComSender::Run() ... set init state: SND_WAIT_PC_MSG_EACK_ENAK_RESET", TAVO_LOG_DEBUG);
  }
  textHeld_ = false;
  waitLimit_ = -1;
  for (;;) {
    CTavoTel* element = WaitForEvent();
    if (element) {
      event_ = element->eventCode;
      TavoLogAt(platform::format("CComSender::Run() ... sndEvent=%u", static_cast<unsigned>(event_)), TAVO_LOG_DEBUG, false, -1);
    } else {
      event_ = SND_EV_TIMEOUT;
      TavoLogAt("CComSender::Run() ... sndEvent=SND_EV_TIMEOUT", TAVO_LOG_DEBUG);
    }
    link_->TraceSenderState(static_cast<WORD>(state_), static_cast<WORD>(event_));
    // The stop is checked before handling so that no new dialogue starts. A telegram just taken
    // from the queue is not in transfer_ yet and has to be failed separately; one already in
    // transfer is failed after it.
    if (IsTerminationRequested()) {
      if (element && element->eventCode == SND_EV_TEL) CTavoLinkQueue::Complete(element, TAVO_RC_TRANSFER);
      if (transfer_.Get()) Complete(TAVO_RC_TRANSFER);
      TavoLogAt("CComSender::Run() ... ShouldTerminate() -> rc=3", TAVO_LOG_DEBUG);
      return 3;
    }
    Handle(element);
  }
}

// Looks into the queue at least once, even with a limit of 0. With a limit of 500 ms and no answer
// the steps are about 200, 200 and 100 ms.
CTavoTel* CComSender::TakeResponse(LONG limit) {
  // In short steps, so that a stop request is seen; -1 waits without limit.
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(limit < 0 ? 0 : limit);
  CTavoTel* element = nullptr;
  for (;;) {
    DWORD step = kPollMs;
    if (limit >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      // The end may have passed since the last look, which makes the rest negative; without the
      // lower bound the cast would turn it into a huge wait.
      step = static_cast<DWORD>(std::clamp<long long>(left, 0, kPollMs));
    }
    element = link_->GetResponse(step);
    if (element || IsTerminationRequested()) return element;
    if (limit >= 0 && Clock::now() >= end) return nullptr;
  }
}

// Returns null for a time-out, a stop or the queue's marker. Run tests for the stop before it
// handles the result.
CTavoTel* CComSender::WaitForEvent() {
  CTavoTel* element = nullptr;
  switch (state_) {
    case kIdle:
    case kIdleDialog2:
      TavoLogAt("CComSender::Run() ... SND_WAIT_PC_MSG_EACK_NAK_RESET / SND_WAIT_PC_MSG_RESET", TAVO_LOG_DEBUG);
      while (!element && !IsTerminationRequested()) element = link_->GetSendTel(kPollMs);
      break;
    case kEnquiryOut:
    case kBlockOut:
      TavoLogAt("CComSender::Run() ... SND_WAIT_TAVO_EACK_ENAK / SND_WAIT_TAVO_MACK_MNAK / SND_WAIT_TERM_MACK_MNAK", TAVO_LOG_DEBUG);
      element = TakeResponse(waitLimit_);
      break;
    case kAnswering:
      TavoLogAt("CComSender::Run() ... SND_WAIT_PC_MACK_MNAK_RESET", TAVO_LOG_DEBUG);
      // There is no limit here because the receiver watches the line during a device's block and
      // reports the end of the dialogue in each case: acknowledgement, reset or time-out.
      element = TakeResponse(-1);
      break;
    case kTerminal:
      TavoLogAt("CComSender::Run() ... SND_WAIT_TERM_MSG", TAVO_LOG_DEBUG);
      while (!element && !IsTerminationRequested()) {
        element = link_->GetSendTel(kPollMs);
        if (!element) TerminationEvent().wait(kTerminalPauseMs);
      }
      break;
    default:
      TavoLogAt("CComSender::Run() ... error", TAVO_LOG_ERROR, true);
      ReportState();
      break;
  }
  // The send queue's marker only wakes the thread.
  if (element && link_->IsMarkerTel(element)) element = nullptr;
  return element;
}

void CComSender::Handle(CTavoTel* element) {
  TavoLogAt("CComSender::Run() ... first level switch", TAVO_LOG_DEBUG);
  if (const char* name = StateName(state_)) {
    TavoLogAt(std::string("CComSender::Run() ... ") + name, TAVO_LOG_DEBUG, false, -1);
  }
  if (const char* name = EventName(event_)) {
    TavoLogAt(std::string("CComSender::Run() ... ") + name, TAVO_LOG_DEBUG, false, -1);
  }
  switch (state_) {
    case kIdle: OnIdle(element, false); break;
    case kEnquiryOut: OnEnquiryOut(element); break;
    case kBlockOut: OnBlockOut(element); break;
    case kAnswering: OnAnswering(element); break;
    case kIdleDialog2: OnIdle(element, true); break;
    case kTerminal: OnTerminal(element); break;
    default: break;
  }
}

// The transfer begins before the conversion, so that Complete can end this telegram when the
// conversion fails. The caller then stays in its idle state. The send count starts again for each
// telegram.
bool CComSender::TakeForTransfer(CTavoTel* tel) {
  transfer_.Begin(tel);
  blockSends_ = 0;
  if (ConvertTelegram(tel)) return true;
  Complete(TAVO_RC_TRANSFER);
  return false;
}

void CComSender::SendEnquiry() {
  SendSerial(link_->GetComSettings()->GetAufforderungszeichen());
  // Two repeats after the first enquiry make three in all. Each is given 500 ms, so a silent
  // device costs about 1.5 seconds per baud rate.
  link_->RetryCounter() = 2;
  waitLimit_ = kEnquiryWaitMs;
}

// Serves both the first attempt and the repeats; the converted text is still held, so no new
// conversion is needed. Without dialog 2 a repeat begins with a new enquiry. The callers set
// waitLimit_ to -1 earlier, so the limit set here is the one that counts.
void CComSender::StartBlock(bool dialog2) {
  if (dialog2) {
    SendTel();
    link_->RetryCounter() = 3;
    waitLimit_ = kDialog2BlockWaitMs;
    state_ = kBlockOut;
  } else {
    SendEnquiry();
    state_ = kEnquiryOut;
  }
}

void CComSender::OnIdle(CTavoTel* element, bool dialog2) {
  waitLimit_ = -1;
  switch (event_) {
    case SND_EV_TEL:
      // On failure the telegram has already been completed, and the state is left as it is for the
      // next one.
      if (!TakeForTransfer(element)) return;
      StartBlock(dialog2);
      return;
    case SND_EV_RESET: Reset(); return;
    case SND_EV_PC_EACK:
      if (!dialog2) {
        // The device may now send its block. The receiver collects it, and the answering state
        // waits for its verdict.
        SendSerial(link_->GetComSettings()->GetPositiveQuittung());
        state_ = kAnswering;
        return;
      }
      break;
    default: break;
  }
  if (dialog2) {
    InvalidEvent();
  } else {
    TavoLogAt("CComSender::Run() ... send error", TAVO_LOG_ERROR, true);
    ReportState();
  }
}

void CComSender::OnEnquiryOut(CTavoTel* /*element*/) {
  const CTavoConfigLinkCom* settings = link_->GetComSettings();
  switch (event_) {
    case SND_EV_TAVO_EACK: {
      // An index other than -1 means a search is running and the device has answered at the rate
      // being tried, so that rate is stored. An answer at the configured rate leaves the settings
      // alone.
      if (baudIndex_ != -1) {
        if (const DWORD rate = BaudrateByIndex(baudIndex_)) settings->StoreBaudrate(static_cast<INT>(rate));
        baudIndex_ = -1;
      }
      // The device has been heard at this rate, so later unanswered enquiries fail without a new
      // search.
      baudFixed_ = true;
      SendTel();
      link_->RetryCounter() = 3;
      // The sender needs no limit of its own: the receiver changed to its acknowledgement state
      // when it posted this event, and reports a time-out from there.
      waitLimit_ = -1;
      state_ = kBlockOut;
      return;
    }
    case SND_EV_TIMEOUT: {
      // A device enquiry that crossed ours is not answered: drop the request for it.
      if (CTavoTel* waiting = link_->GetSendTel(kDrainMs)) {
        if (waiting->eventCode == SND_EV_PC_EACK) {
          TavoLogAt("PC_EACK aus SendeQueue gel\xF6scht", TAVO_LOG_ERROR, false, link_->GetLogLinkNumber());
        } else if (!link_->IsMarkerTel(waiting)) {
          // A telegram taken out by this look must go back to the head, or it would be lost. The
          // marker is dropped, as it carries nothing.
          ComPutSendHead(*link_, waiting);
        }
      }
      SHORT& counter = link_->RetryCounter();
      // Traced from 2: the first time-out leaves 1 and repeats, the second leaves 0 and repeats,
      // the third finds 0 and goes on to the baud rates or to failure.
      if (counter > 0) {
        --counter;
        SendSerial(settings->GetAufforderungszeichen());
        waitLimit_ = kEnquiryWaitMs;
        return;
      }
      if (!baudFixed_) {
        // The search steps through indexes 0, 1, 2 and so on until BaudrateByIndex gives 0. Each
        // rate gets its own three enquiries, since SendEnquiry resets the counter. A rate that
        // cannot be set is logged and the enquiry goes out all the same.
        baudIndex_ = baudIndex_ == -1 ? 0 : baudIndex_ + 1;
        if (const DWORD rate = BaudrateByIndex(baudIndex_)) {
          if (link_->SetBaudrate(rate) != 0) {
            TavoLogAt(platform::format("Sender: SetBaudrate(%d) failed", static_cast<int>(rate)), TAVO_LOG_DEBUG, true, -1);
          }
          SendEnquiry();
          return;
        }
      }
      TavoLogAt("Sender: PC ENQ error: no success after 3 ENQs", TAVO_LOG_DEBUG, true);
      Complete(TAVO_RC_TRANSFER);
      // After a search without success the configured rate is set again, and the next telegram
      // starts its search from the beginning.
      if (!baudFixed_) {
        baudIndex_ = -1;
        if (link_->SetBaudrate(static_cast<DWORD>(settings->GetBaudrate())) != 0) {
          TavoLogAt(platform::format("Sender: SetBaudrate(%d) with default failed", settings->GetBaudrate()), TAVO_LOG_ERROR, true, -1);
        }
      }
      waitLimit_ = -1;
      state_ = kIdle;
      return;
    }
    case SND_EV_PC_EACK:
      TavoLogAt("ENQ von TAVO ignorieren, da Sender schon sendet", TAVO_LOG_DEBUG, false, link_->GetLogLinkNumber());
      // The state and the retry count stay, and no enquiry is repeated; the wait for the device's
      // answer just starts anew.
      waitLimit_ = kEnquiryWaitMs;
      return;
    case SND_EV_RESET:
      Complete(TAVO_RC_TRANSFER);
      Reset();
      return;
    default:
      InvalidEvent();
      Complete(TAVO_RC_TRANSFER);
      waitLimit_ = -1;
      state_ = kIdle;
      return;
  }
}

void CComSender::OnBlockOut(CTavoTel* /*element*/) {
  const bool dialog2 = link_->GetComSettings()->GetDialog() == 2;
  waitLimit_ = -1;
  switch (event_) {
    case SND_EV_TAVO_MACK:
      Complete(0);
      // Answers left over from this dialogue are removed, or the next telegram's enquiry would
      // take one of them for its own.
      while (link_->GetResponse(kDrainMs)) {
      }
      state_ = dialog2 ? kIdleDialog2 : kIdle;
      return;
    case SND_EV_TIMEOUT:
      TavoLogAt("Fehlgeschlagen: Warten auf TAVO_MACK, da Telegramm versendet Sender 2 -> 1", TAVO_LOG_DEBUG, false, link_->GetLogLinkNumber());
      // A device that takes enquiries but never a block would keep the telegram,
      // and its client, for ever: the block goes out a bounded number of times.
      if (blockSends_ >= kMaxBlockSends) {
        TavoLogAt(platform::format("Sender: block not acknowledged after %d sends", blockSends_), TAVO_LOG_ERROR, false, link_->GetLogLinkNumber());
        Complete(TAVO_RC_TRANSFER);
        state_ = dialog2 ? kIdleDialog2 : kIdle;
        return;
      }
      // This sets both the new state and the new limit, replacing the -1 from the top of the
      // method.
      StartBlock(dialog2);
      return;
    case SND_EV_RESET:
      Complete(TAVO_RC_TRANSFER);
      Reset();
      return;
    default:
      InvalidEvent();
      Complete(TAVO_RC_TRANSFER);
      state_ = dialog2 ? kIdleDialog2 : kIdle;
      return;
  }
}

// The receiver judges the block; this state puts its verdict on the line. It leaves the dialogue
// on an acknowledgement, a reset, a time-out or an unexpected event.
void CComSender::OnAnswering(CTavoTel* /*element*/) {
  const CTavoConfigLinkCom* settings = link_->GetComSettings();
  waitLimit_ = -1;
  switch (event_) {
    case SND_EV_PC_MACK:
      SendSerial(settings->GetPositiveQuittung());
      state_ = kIdle;
      return;
    case SND_EV_PC_MNAK:
      SendSerial(settings->GetNegativeQuittung());
      TavoLogAt("Ein Nack mu\xDFte versendet werden", TAVO_LOG_DEBUG, false, link_->GetLogLinkNumber());
      // The state stays because the receiver may still get the repeated block, and its next
      // verdict has to find the sender here.
      return;
    case SND_EV_PC_EACK:
      SendSerial(settings->GetPositiveQuittung());
      TavoLogAt("Ein PC_EACK mu\xDFte gesendet werden", TAVO_LOG_DEBUG, false, link_->GetLogLinkNumber());
      // The device repeated its enquiry; the acknowledgement is repeated and the wait for the
      // block goes on.
      return;
    case SND_EV_TIMEOUT:
      TavoLogAt("Timeout Sender 3 -> 0, Reset() ausgel\xF6st", TAVO_LOG_ERROR, false, link_->GetLogLinkNumber());
      Reset();
      return;
    case SND_EV_RESET: Reset(); return;
    default:
      InvalidEvent();
      state_ = kIdle;
      return;
  }
}

// Requests from the receiver are answered on the line without changing the state, as a terminal
// has no dialogue to follow.
void CComSender::OnTerminal(CTavoTel* element) {
  const CTavoConfigLinkCom* settings = link_->GetComSettings();
  waitLimit_ = -1;
  switch (event_) {
    case SND_EV_PC_MACK: SendSerial(settings->GetPositiveQuittung()); return;
    case SND_EV_PC_MNAK:
      SendSerial(settings->GetNegativeQuittung());
      TavoLogAt("SND_TERM_NAK: Ein Nack mu\xDFte versendet werden", TAVO_LOG_ERROR, false, link_->GetLogLinkNumber());
      return;
    case SND_EV_TEL:
      // A terminal only receives: a telegram for it fails at once.
      InvalidEvent();
      // The telegram did not enter transfer_, so it is completed directly through the queue;
      // Complete would not reach it.
      CTavoLinkQueue::Complete(element, TAVO_RC_TRANSFER);
      return;
    default: InvalidEvent(); return;
  }
}

void CComSender::InvalidEvent() {
  TavoLogAt("CComSender::Run() ... invalid event", TAVO_LOG_ERROR, true);
  ReportState();
}

// Releases the converted text together with the telegram it belongs to. The test avoids the log
// entry that FreeAsciiBuffer writes when nothing is held.
void CComSender::Complete(SHORT result) {
  if (textHeld_) FreeAsciiBuffer();
  transfer_.Complete(result);
}

// Clears what an aborted dialogue has left in both queues. It does not complete a telegram in
// transfer: callers that may hold one do that first. The report comes first because it prints the
// state and event that led here.
void CComSender::Reset() {
  ReportState();
  while (CTavoTel* element = link_->GetSendTel(kDrainMs)) {
    if (element->eventCode == SND_EV_TEL) {
      // The first real telegram goes back and the loop must end, because the next look would
      // return the same telegram again.
      link_->PutSendTelHead(element);
      break;
    }
  }
  while (link_->GetResponse(kDrainMs)) {
  }
  waitLimit_ = -1;
  state_ = kIdle;
}

void CComSender::ReportState() {
  link_->DumpStateTrace();
  TavoLogAt(platform::format("Sender, Zustand %d:\nUnerwartetes Event %d", state_, event_), TAVO_LOG_ERROR, false, link_->GetLogLinkNumber());
}

bool CComSender::ConvertTelegram(CTavoTel* tel) {
  if (link_->GetComSettings()->GetKonverter() != 1) {
    TavoLogAt("Unbekannter Konverter ausgew\xE4hlt", TAVO_LOG_DEBUG, true);
    textHeld_ = false;
    return false;
  }
  // A text from an earlier telegram is freed before text_ is overwritten, as its memory could not
  // be reached afterwards.
  if (textHeld_) FreeAsciiBuffer();
  // textHeld_ becomes true only when the conversion succeeded, so text_ is neither sent nor freed
  // after a failure.
  textHeld_ = CTavoTelConverter::TavoTelToAscii(tel, &text_, nullptr) == 0;
  return textHeld_;
}

// textHeld_ decides whether text_ owns memory. Clearing it here keeps a second call from freeing
// the same text again.
void CComSender::FreeAsciiBuffer() {
  if (textHeld_) {
    FreeTelText(&text_);
  } else {
    TavoLogAt("CComSender::FreeAsciiBuffer(): buffer already freed", TAVO_LOG_DEBUG);
  }
  textHeld_ = false;
}

// The results of the writes are not examined: a block that did not get through shows itself by the
// missing acknowledgement, and OnBlockOut then repeats it.
void CComSender::SendTel() {
  TavoLogAt("SendTel() ...", TAVO_LOG_DEBUG);
  ++blockSends_;
  const CTavoConfigLinkCom* settings = link_->GetComSettings();
  SendSerial(settings->GetBlockanfangszeichen());
  WriteSerial(text_.data, text_.length);
  SendSerial(settings->GetBlockendezeichen());
  if (settings->GetLrc()) {
    // The check starts with the end character and leaves out the start character. XOR does not
    // depend on order, so "A1" with an end character of 0x03 gives 0x42 and then 0x73, the value
    // the receiver gets by adding the end character last.
    BYTE check = settings->GetBlockendezeichen();
    for (WORD i = 0; i < text_.length; ++i) check ^= text_.data[i];
    SendSerial(check);
  }
}

void CComSender::SendSerial(BYTE character) {
  const char shown = (character >= 32 && character <= 126) ? static_cast<char>(character) : '?';
  TavoLogAt(platform::format("SendSerial(0x%02X -> '%c') ...", static_cast<unsigned>(character), shown), TAVO_LOG_DEBUG, false, -1);
  // The address of the parameter may be passed because the port's write has finished with the
  // bytes when it returns.
  WriteSerial(&character, 1);
}

// Returns the number of bytes written, or 0 when the write failed or was ended by a stop. Nothing
// is repeated here; repeats belong to the protocol states.
DWORD CComSender::WriteSerial(const BYTE* bytes, DWORD count) {
  TavoLogAt("WriteFile() ...", TAVO_LOG_DEBUG);
  // The dump runs only when the trace level is enabled, so normal operation does not pay for it on
  // each write.
  if (CTavoErrorLog* log = TavoLogGet(); log && log->IsEnabled(TAVO_LOG_TRACE)) {
    TavoLogDumpAt(bytes, count, TAVO_LOG_TRACE);
  }
  platform::SerialPort& port = link_->Port();
  DWORD written = 0;
  // The port's write returns when the bytes are taken or its time limit ends: no
  // write is left pending, and a failed wait inside it comes back as a failed write.
  if (!port.write(bytes, count, &written)) {
    // A write ended by the stop is no line fault.
    if (port.cancelled()) return 0;
    DWORD errors = 0;
    platform::SerialStatus status;
    if (port.clear_error(&errors, &status)) {
      TavoLogAt(platform::format("Sender: ClearCommError liefert folgenden errorCode: %u\nund %u Zeichen waren "
                                     "noch im Sendebuffer",
                                     static_cast<unsigned>(errors), static_cast<unsigned>(status.out_queue)), TAVO_LOG_ERROR, false, link_->GetLogLinkNumber());
      // A break condition is lifted separately, after the error has been cleared and logged. The
      // failed bytes are still reported as not written.
      if (errors & platform::CE_BREAK) {
        if (port.clear_break()) {
          TavoLogAt("Sender: ClearCommBreak erfolgreich durchgef\xFChrt", TAVO_LOG_NORMAL, false, link_->GetLogLinkNumber());
        } else {
          TavoLogAt("Sender: Fehler bei ClearCommBreak", TAVO_LOG_ERROR, true);
        }
      }
    } else {
      TavoLogAt("ClearCommError", TAVO_LOG_ERROR, true);
    }
    return 0;
  }
  TavoLogAt(platform::format("WriteFile(%u) -> %u written", static_cast<unsigned>(count),
                                 static_cast<unsigned>(written)), TAVO_LOG_DEBUG, false, -1);
  return written;
}
