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
constexpr DWORD kDrainMs = 1;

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

CComSender::~CComSender() { FreeAsciiBuffer(); }

void CComSender::SetLink(CTavoLinkCom* link) {
  link_ = link;
  if (link_ && link_->GetKind() == 8) baudFixed_ = true;
}

void CComSender::TerminateRequestPoster() {
  // A write blocked in the port (a line that takes nothing) ends at once.
  if (link_) link_->Port().cancel();
}

void CComSender::CloseIo() {
  if (transfer_.Get()) Complete(TAVO_RC_TRANSFER);
}

void CComSender::Log(const char* text, int line, int level, bool box, bool linkNumber) {
  TavoLog(text, __FILE__, line, box, linkNumber && link_ ? link_->GetLogLinkNumber() : -1, level);
}

DWORD CComSender::Run() {
  Log("CComSender::Run() ... set init state", __LINE__, TAVO_LOG_DEBUG, false, false);
  const CTavoConfigLinkCom* settings = link_->GetComSettings();
  if (link_->GetDeviceKind() == 4) {
    state_ = kTerminal;
    Log("CComSender::Run() ... set init state: SND_WAIT_TERM_MSG", __LINE__, TAVO_LOG_DEBUG, false, false);
  } else if (settings->GetDialog() == 2) {
    state_ = kIdleDialog2;
    Log("CComSender::Run() ... set init state: SND_WAIT_PC_MSG_RESET", __LINE__, TAVO_LOG_DEBUG, false, false);
  } else {
    state_ = kIdle;
    Log("CComSender::Run() ... set init state: SND_WAIT_PC_MSG_EACK_ENAK_RESET", __LINE__, TAVO_LOG_DEBUG, false,
        false);
  }
  textHeld_ = false;
  waitLimit_ = -1;
  for (;;) {
    CTavoTel* element = WaitForEvent();
    if (element) {
      event_ = element->eventCode;
      TavoLogString(platform::format("CComSender::Run() ... sndEvent=%u", static_cast<unsigned>(event_)), __FILE__,
                    __LINE__, false, -1, TAVO_LOG_DEBUG);
    } else {
      event_ = SND_EV_TIMEOUT;
      Log("CComSender::Run() ... sndEvent=SND_EV_TIMEOUT", __LINE__, TAVO_LOG_DEBUG, false, false);
    }
    link_->TraceSenderState(static_cast<WORD>(state_), static_cast<WORD>(event_));
    if (IsTerminationRequested()) {
      if (element && element->eventCode == SND_EV_TEL) CTavoLinkQueue::Complete(element, TAVO_RC_TRANSFER);
      if (transfer_.Get()) Complete(TAVO_RC_TRANSFER);
      Log("CComSender::Run() ... ShouldTerminate() -> rc=3", __LINE__, TAVO_LOG_DEBUG, false, false);
      return 3;
    }
    Handle(element);
  }
}

CTavoTel* CComSender::TakeResponse(LONG limit) {
  // In short steps, so that a stop request is seen; -1 waits without limit.
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(limit < 0 ? 0 : limit);
  CTavoTel* element = nullptr;
  for (;;) {
    DWORD step = kPollMs;
    if (limit >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      step = static_cast<DWORD>(std::clamp<long long>(left, 0, kPollMs));
    }
    element = link_->GetResponse(step);
    if (element || IsTerminationRequested()) return element;
    if (limit >= 0 && Clock::now() >= end) return nullptr;
  }
}

CTavoTel* CComSender::WaitForEvent() {
  CTavoTel* element = nullptr;
  switch (state_) {
    case kIdle:
    case kIdleDialog2:
      Log("CComSender::Run() ... SND_WAIT_PC_MSG_EACK_NAK_RESET / SND_WAIT_PC_MSG_RESET", __LINE__, TAVO_LOG_DEBUG,
          false, false);
      while (!element && !IsTerminationRequested()) element = link_->GetSendTel(kPollMs);
      break;
    case kEnquiryOut:
    case kBlockOut:
      Log("CComSender::Run() ... SND_WAIT_TAVO_EACK_ENAK / SND_WAIT_TAVO_MACK_MNAK / SND_WAIT_TERM_MACK_MNAK",
          __LINE__, TAVO_LOG_DEBUG, false, false);
      element = TakeResponse(waitLimit_);
      break;
    case kAnswering:
      Log("CComSender::Run() ... SND_WAIT_PC_MACK_MNAK_RESET", __LINE__, TAVO_LOG_DEBUG, false, false);
      element = TakeResponse(-1);
      break;
    case kTerminal:
      Log("CComSender::Run() ... SND_WAIT_TERM_MSG", __LINE__, TAVO_LOG_DEBUG, false, false);
      while (!element && !IsTerminationRequested()) {
        element = link_->GetSendTel(kPollMs);
        if (!element) TerminationEvent().wait(kTerminalPauseMs);
      }
      break;
    default:
      Log("CComSender::Run() ... error", __LINE__, TAVO_LOG_ERROR, true, false);
      ReportState();
      break;
  }
  // The send queue's marker only wakes the thread.
  if (element && link_->IsMarkerTel(element)) element = nullptr;
  return element;
}

void CComSender::Handle(CTavoTel* element) {
  Log("CComSender::Run() ... first level switch", __LINE__, TAVO_LOG_DEBUG, false, false);
  if (const char* name = StateName(state_)) {
    TavoLogString(std::string("CComSender::Run() ... ") + name, __FILE__, __LINE__, false, -1, TAVO_LOG_DEBUG);
  }
  if (const char* name = EventName(event_)) {
    TavoLogString(std::string("CComSender::Run() ... ") + name, __FILE__, __LINE__, false, -1, TAVO_LOG_DEBUG);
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

bool CComSender::TakeForTransfer(CTavoTel* tel) {
  transfer_.Begin(tel);
  blockSends_ = 0;
  if (ConvertTelegram(tel)) return true;
  Complete(TAVO_RC_TRANSFER);
  return false;
}

void CComSender::SendEnquiry() {
  SendSerial(link_->GetComSettings()->GetAufforderungszeichen());
  link_->RetryCounter() = 2;
  waitLimit_ = kEnquiryWaitMs;
}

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
      if (!TakeForTransfer(element)) return;
      StartBlock(dialog2);
      return;
    case SND_EV_RESET: Reset(); return;
    case SND_EV_PC_EACK:
      if (!dialog2) {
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
    Log("CComSender::Run() ... send error", __LINE__, TAVO_LOG_ERROR, true, false);
    ReportState();
  }
}

void CComSender::OnEnquiryOut(CTavoTel* /*element*/) {
  const CTavoConfigLinkCom* settings = link_->GetComSettings();
  switch (event_) {
    case SND_EV_TAVO_EACK: {
      if (baudIndex_ != -1) {
        if (const DWORD rate = BaudrateByIndex(baudIndex_)) settings->StoreBaudrate(static_cast<INT>(rate));
        baudIndex_ = -1;
      }
      baudFixed_ = true;
      SendTel();
      link_->RetryCounter() = 3;
      waitLimit_ = -1;
      state_ = kBlockOut;
      return;
    }
    case SND_EV_TIMEOUT: {
      // A device enquiry that crossed ours is not answered: drop the request for it.
      if (CTavoTel* waiting = link_->GetSendTel(kDrainMs)) {
        if (waiting->eventCode == SND_EV_PC_EACK) {
          TavoLog("PC_EACK aus SendeQueue gel\xF6scht", __FILE__, __LINE__, false, link_->GetLogLinkNumber(),
                  TAVO_LOG_ERROR);
        } else if (!link_->IsMarkerTel(waiting)) {
          ComPutSendHead(*link_, waiting);
        }
      }
      SHORT& counter = link_->RetryCounter();
      if (counter > 0) {
        --counter;
        SendSerial(settings->GetAufforderungszeichen());
        waitLimit_ = kEnquiryWaitMs;
        return;
      }
      if (!baudFixed_) {
        baudIndex_ = baudIndex_ == -1 ? 0 : baudIndex_ + 1;
        if (const DWORD rate = BaudrateByIndex(baudIndex_)) {
          if (link_->SetBaudrate(rate) != 0) {
            TavoLogString(platform::format("Sender: SetBaudrate(%d) failed", static_cast<int>(rate)), __FILE__,
                          __LINE__, true, -1, TAVO_LOG_DEBUG);
          }
          SendEnquiry();
          return;
        }
      }
      Log("Sender: PC ENQ error: no success after 3 ENQs", __LINE__, TAVO_LOG_DEBUG, true, false);
      Complete(TAVO_RC_TRANSFER);
      if (!baudFixed_) {
        baudIndex_ = -1;
        if (link_->SetBaudrate(static_cast<DWORD>(settings->GetBaudrate())) != 0) {
          TavoLogString(platform::format("Sender: SetBaudrate(%d) with default failed", settings->GetBaudrate()),
                        __FILE__, __LINE__, true, -1, TAVO_LOG_ERROR);
        }
      }
      waitLimit_ = -1;
      state_ = kIdle;
      return;
    }
    case SND_EV_PC_EACK:
      TavoLog("ENQ von TAVO ignorieren, da Sender schon sendet", __FILE__, __LINE__, false, link_->GetLogLinkNumber(),
              TAVO_LOG_DEBUG);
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
      while (link_->GetResponse(kDrainMs)) {
      }
      state_ = dialog2 ? kIdleDialog2 : kIdle;
      return;
    case SND_EV_TIMEOUT:
      TavoLog("Fehlgeschlagen: Warten auf TAVO_MACK, da Telegramm versendet Sender 2 -> 1", __FILE__, __LINE__, false,
              link_->GetLogLinkNumber(), TAVO_LOG_DEBUG);
      // A device that takes enquiries but never a block would keep the telegram,
      // and its client, for ever: the block goes out a bounded number of times.
      if (blockSends_ >= kMaxBlockSends) {
        TavoLogString(platform::format("Sender: block not acknowledged after %d sends", blockSends_), __FILE__,
                      __LINE__, false, link_->GetLogLinkNumber(), TAVO_LOG_ERROR);
        Complete(TAVO_RC_TRANSFER);
        state_ = dialog2 ? kIdleDialog2 : kIdle;
        return;
      }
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
      TavoLog("Ein Nack mu\xDFte versendet werden", __FILE__, __LINE__, false, link_->GetLogLinkNumber(),
              TAVO_LOG_DEBUG);
      return;
    case SND_EV_PC_EACK:
      SendSerial(settings->GetPositiveQuittung());
      TavoLog("Ein PC_EACK mu\xDFte gesendet werden", __FILE__, __LINE__, false, link_->GetLogLinkNumber(),
              TAVO_LOG_DEBUG);
      return;
    case SND_EV_TIMEOUT:
      TavoLog("Timeout Sender 3 -> 0, Reset() ausgel\xF6st", __FILE__, __LINE__, false, link_->GetLogLinkNumber(),
              TAVO_LOG_ERROR);
      Reset();
      return;
    case SND_EV_RESET: Reset(); return;
    default:
      InvalidEvent();
      state_ = kIdle;
      return;
  }
}

void CComSender::OnTerminal(CTavoTel* element) {
  const CTavoConfigLinkCom* settings = link_->GetComSettings();
  waitLimit_ = -1;
  switch (event_) {
    case SND_EV_PC_MACK: SendSerial(settings->GetPositiveQuittung()); return;
    case SND_EV_PC_MNAK:
      SendSerial(settings->GetNegativeQuittung());
      TavoLog("SND_TERM_NAK: Ein Nack mu\xDFte versendet werden", __FILE__, __LINE__, false,
              link_->GetLogLinkNumber(), TAVO_LOG_ERROR);
      return;
    case SND_EV_TEL:
      // A terminal only receives: a telegram for it fails at once.
      InvalidEvent();
      CTavoLinkQueue::Complete(element, TAVO_RC_TRANSFER);
      return;
    default: InvalidEvent(); return;
  }
}

void CComSender::InvalidEvent() {
  Log("CComSender::Run() ... invalid event", __LINE__, TAVO_LOG_ERROR, true, false);
  ReportState();
}

void CComSender::Complete(SHORT result) {
  if (textHeld_) FreeAsciiBuffer();
  transfer_.Complete(result);
}

void CComSender::Reset() {
  ReportState();
  while (CTavoTel* element = link_->GetSendTel(kDrainMs)) {
    if (element->eventCode == SND_EV_TEL) {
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
  link_->DumpStateTrace(__FILE__, __LINE__);
  TavoLogString(platform::format("Sender, Zustand %d:\nUnerwartetes Event %d", state_, event_), __FILE__, __LINE__,
                false, link_->GetLogLinkNumber(), TAVO_LOG_ERROR);
}

bool CComSender::ConvertTelegram(CTavoTel* tel) {
  if (link_->GetComSettings()->GetKonverter() != 1) {
    Log("Unbekannter Konverter ausgew\xE4hlt", __LINE__, TAVO_LOG_DEBUG, true, false);
    textHeld_ = false;
    return false;
  }
  if (textHeld_) FreeAsciiBuffer();
  textHeld_ = CTavoTelConverter::TavoTelToAscii(tel, &text_, nullptr) == 0;
  return textHeld_;
}

void CComSender::FreeAsciiBuffer() {
  if (textHeld_) {
    FreeTelText(&text_);
  } else {
    Log("CComSender::FreeAsciiBuffer(): buffer already freed", __LINE__, TAVO_LOG_DEBUG, false, false);
  }
  textHeld_ = false;
}

void CComSender::SendTel() {
  Log("SendTel() ...", __LINE__, TAVO_LOG_DEBUG, false, false);
  ++blockSends_;
  const CTavoConfigLinkCom* settings = link_->GetComSettings();
  SendSerial(settings->GetBlockanfangszeichen());
  WriteSerial(text_.data, text_.length);
  SendSerial(settings->GetBlockendezeichen());
  if (settings->GetLrc()) {
    BYTE check = settings->GetBlockendezeichen();
    for (WORD i = 0; i < text_.length; ++i) check ^= text_.data[i];
    SendSerial(check);
  }
}

void CComSender::SendSerial(BYTE character) {
  const char shown = (character >= 32 && character <= 126) ? static_cast<char>(character) : '?';
  TavoLogString(platform::format("SendSerial(0x%02X -> '%c') ...", static_cast<unsigned>(character), shown), __FILE__,
                __LINE__, false, -1, TAVO_LOG_DEBUG);
  WriteSerial(&character, 1);
}

DWORD CComSender::WriteSerial(const BYTE* bytes, DWORD count) {
  Log("WriteFile() ...", __LINE__, TAVO_LOG_DEBUG, false, false);
  if (CTavoErrorLog* log = TavoLogGet(); log && log->IsEnabled(TAVO_LOG_TRACE)) {
    log->logDump(bytes, count, __FILE__, __LINE__, -1, TAVO_LOG_TRACE);
  }
  platform::SerialPort& port = link_->Port();
  DWORD written = 0;
  if (!port.write(bytes, count, &written)) {
    // A write ended by the stop is no line fault.
    if (port.cancelled()) return 0;
    DWORD errors = 0;
    platform::SerialStatus status;
    if (port.clear_error(&errors, &status)) {
      TavoLogString(platform::format("Sender: ClearCommError liefert folgenden errorCode: %u\nund %u Zeichen waren "
                                     "noch im Sendebuffer",
                                     static_cast<unsigned>(errors), static_cast<unsigned>(status.out_queue)),
                    __FILE__, __LINE__, false, link_->GetLogLinkNumber(), TAVO_LOG_ERROR);
      if (errors & platform::CE_BREAK) {
        if (port.clear_break()) {
          TavoLog("Sender: ClearCommBreak erfolgreich durchgef\xFChrt", __FILE__, __LINE__, false,
                  link_->GetLogLinkNumber(), TAVO_LOG_NORMAL);
        } else {
          Log("Sender: Fehler bei ClearCommBreak", __LINE__, TAVO_LOG_ERROR, true, false);
        }
      }
    } else {
      Log("ClearCommError", __LINE__, TAVO_LOG_ERROR, true, false);
    }
    return 0;
  }
  TavoLogString(platform::format("WriteFile(%u) -> %u written", static_cast<unsigned>(count),
                                 static_cast<unsigned>(written)),
                __FILE__, __LINE__, false, -1, TAVO_LOG_DEBUG);
  return written;
}
