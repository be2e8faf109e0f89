// The receiver of the serial block protocol (see com_receiver.h).
#include "links/serial/com_receiver.h"

#include <algorithm>

#include "links/serial/com_protocol.h"
#include "settings/config_driver.h"
#include "platform/errors.h"
#include "platform/notifier.h"
#include "platform/text.h"
#include "device/tavo_device.h"
#include "tavo_error_log.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"

namespace {

constexpr LONG kCharWaitMs = 500;
constexpr LONG kBlockAckWaitMs = 3200;
constexpr LONG kGaugeSilenceMs = 40;
constexpr DWORD kPollMs = 200;
constexpr DWORD kDrainMs = 1;

constexpr WORD kCodeScannerText = 0x0787;
constexpr WORD kCodeTerminalText = 0x0788;

char Shown(BYTE c) { return (c >= 32 && c <= 126) ? static_cast<char>(c) : '?'; }

BYTE OwnAddress() {
  const CTavoConfigDriver* driver = TavoConfigDriverGet();
  return static_cast<BYTE>(driver ? driver->GetOwnAddress() : 1);
}

}  // namespace

CComReceiver::CComReceiver() = default;
CComReceiver::~CComReceiver() = default;

void CComReceiver::TerminateRequestPoster() {
  if (link_) link_->Port().cancel();
}

void CComReceiver::Log(const std::string& text, int line, int level, bool box) {
  TavoLogString(text, __FILE__, line, box, link_ ? link_->GetLogLinkNumber() : -1, level);
}

void CComReceiver::Hand(CTavoTel* tel) {
  if (deliver_) {
    deliver_(tel);
  } else {
    link_->ForwardReceivedTel(tel);
  }
}

DWORD CComReceiver::Run() {
  Begin();
  for (;;) {
    oldCharacter_ = character_;
    readLimit_ = waitLimit_;
    timedOut_ = RecSerial(&character_, waitLimit_) == LNK_TIMEOUT_E;
    link_->TraceReceiverState(static_cast<WORD>(state_), character_, timedOut_, lineError_);
    if (IsTerminationRequested()) return 0;
    Handle();
  }
}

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

void CComReceiver::Feed(BYTE character, bool timedOut) {
  oldCharacter_ = character_;
  readLimit_ = waitLimit_;
  if (!timedOut) character_ = character;
  timedOut_ = timedOut;
  link_->TraceReceiverState(static_cast<WORD>(state_), character_, timedOut_, lineError_);
  Handle();
}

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

void CComReceiver::Store(bool withCheck) {
  text_[length_++] = character_;
  if (withCheck) check_ ^= character_;
}

void CComReceiver::DropSendQueueEvents(bool logEach) {
  while (CTavoTel* element = link_->GetSendTel(kDrainMs)) {
    if (element->eventCode == SND_EV_TEL) {
      link_->PutSendTelHead(element);
      return;
    }
    if (logEach) Log("Inhalt aus PendSendQueue verworfen", __LINE__, TAVO_LOG_ERROR);
  }
}

void CComReceiver::DropResponses(bool logEach) {
  while (link_->GetResponse(kDrainMs)) {
    if (logEach) Log("Inhalt aus PendResponseQueue verworfen", __LINE__, TAVO_LOG_ERROR);
  }
}

void CComReceiver::HandleDevice() {
  const CTavoConfigLinkCom* s = link_->GetComSettings();
  const BYTE c = character_;
  waitLimit_ = kCharWaitMs;
  switch (state_) {
    case 10:
      if (timedOut_) return;
      if (c == s->GetAufforderungszeichen()) {
        ComAskEvent(*link_, SND_EV_PC_EACK);
        blockRetries_ = 3;
        state_ = 11;
      } else if (c == s->GetPositiveQuittung()) {
        if (s->GetDialog() == 2) {
          // Blocks go without enquiry on this line: an acknowledgement can only be
          // that of the server's block.
          ComPostEvent(*link_, SND_EV_TAVO_MACK);
          return;
        }
        ComPostEvent(*link_, SND_EV_TAVO_EACK);
        waitLimit_ = kBlockAckWaitMs;
        state_ = 12;
      }
      return;
    case 11:
      if (timedOut_) {
        ComPostEvent(*link_, SND_EV_TIMEOUT);
        Log("Timeout Empf\xE4nger 11 -> 10, Sender erh\xE4lt Event Timeout", __LINE__, TAVO_LOG_NORMAL);
        state_ = 10;
      } else if (c == s->GetBlockanfangszeichen()) {
        length_ = 0;
        check_ = 0;
        state_ = 13;
      } else if (c == s->GetAufforderungszeichen()) {
        // The device repeats its enquiry: it missed our acknowledgement.
        TerminationEvent().wait(100);
        Log("Sleep(100) eingebaut: Taskwechsel provozieren", __LINE__, TAVO_LOG_DEBUG);
        DropResponses(true);
        platform::beep(1000, 20);
        Log("Sleep(100) eingebaut: Taskwechsel provozieren", __LINE__, TAVO_LOG_DEBUG);
        ReportState();
        CTavoTel* element = link_->GetSendTel(kDrainMs);
        if (element && element->eventCode == SND_EV_PC_EACK) {
          Log("Sender konnte PC_EACK noch nicht versenden", __LINE__, TAVO_LOG_ERROR);
        } else {
          ComPostEvent(*link_, SND_EV_PC_EACK);
          Log(platform::format("ENQ\t->\tres. PC_EACK\t-> REC_WAIT_TAVO_STX_EACK_ENAK, telPtr->GetType()=%d",
                               element ? element->eventCode : -1),
              __LINE__, TAVO_LOG_DEBUG);
        }
        if (element) ComPutSendHead(*link_, element);
      } else if (c == s->GetPositiveQuittung()) {
        // The device yields to our enquiry that crossed its own.
        if (CTavoTel* element = link_->GetSendTel(kDrainMs)) {
          if (element->eventCode != SND_EV_PC_EACK) {
            Log("Receiver: PC_EACK l\xF6schen gescheitert", __LINE__, TAVO_LOG_ERROR);
            ComPutSendHead(*link_, element);
          }
        }
        ComPostEvent(*link_, SND_EV_TAVO_EACK);
        waitLimit_ = kBlockAckWaitMs;
        state_ = 12;
      } else {
        ComPostEvent(*link_, SND_EV_RESET);
        ReportState();
        waitLimit_ = -1;
        Log(platform::format("Unerwartetes Zeichen %c (%.2x) Empf\xE4nger Zustand 11 -> 10, oldChar = %c (%.2x)",
                             Shown(c), static_cast<unsigned>(c), Shown(oldCharacter_),
                             static_cast<unsigned>(oldCharacter_)),
            __LINE__, TAVO_LOG_ERROR);
        state_ = 10;
      }
      return;
    case 12:
      if (timedOut_) {
        ComPostEvent(*link_, SND_EV_TIMEOUT);
        Log("Timeout 12 -> 10, Kein ACK oder NACK auf Telegramm vom TAVO erhalten", __LINE__, TAVO_LOG_ERROR);
      } else if (c == s->GetPositiveQuittung()) {
        ComPostEvent(*link_, SND_EV_TAVO_MACK);
      } else {
        ComPostEvent(*link_, SND_EV_TIMEOUT);
        Log("Unerwartetes Zeichen, Empf\xE4nger 12 -> 10, dem Sender wird Timeout mitgeteilt", __LINE__,
            TAVO_LOG_NORMAL);
        ReportState();
      }
      state_ = 10;
      return;
    case 13:
      if (timedOut_) {
        Log("Zeichen verloren, NACK versendet, warten auf STX (15)", __LINE__, TAVO_LOG_ERROR);
        ComPostEvent(*link_, SND_EV_PC_MNAK);
        --blockRetries_;
        state_ = 15;
      } else if (c == s->GetAufforderungszeichen() && !lineError_) {
        Log("OVERRUN  -> !eventOverrun", __LINE__, TAVO_LOG_DEBUG);
        ComPostEvent(*link_, SND_EV_RESET);
        ReportState();
        state_ = 10;
      } else if (lineError_) {
        Log(platform::format("OVERRUN\t->REC_r-- %d\t-> REC_WAIT_TAVO_STX", blockRetries_), __LINE__,
            TAVO_LOG_ERROR);
        --blockRetries_;
        state_ = 15;
      } else if (c >= 0x20 && c <= 0x7F && length_ < kTextLimit) {
        Store(true);
      } else if (c == s->GetBlockendezeichen()) {
        if (s->GetLrc()) {
          check_ ^= c;
          state_ = 14;
        } else {
          ComPostEvent(*link_, SND_EV_PC_MACK);
          ForwardReceivedText();
          state_ = 10;
        }
      } else if (c == s->GetBlockanfangszeichen()) {
        Log("Nichts machen, da vermutlich STX empfangen 13 -> 13", __LINE__, TAVO_LOG_DEBUG);
      } else {
        Log(platform::format("Anzahl Zeichen %d buffer %s", static_cast<int>(length_),
                             std::string(reinterpret_cast<const char*>(text_.data()), length_).c_str()),
            __LINE__, TAVO_LOG_DEBUG);
        Log(platform::format("Unerwartetes Zeichen %c (%.2x) Empf\xE4nger Zustand 13 -> 11", Shown(c),
                             static_cast<unsigned>(c)),
            __LINE__, TAVO_LOG_DEBUG);
        DropSendQueueEvents(true);
        DropResponses(true);
        state_ = 11;
      }
      return;
    case 14:
      if (timedOut_) {
        Log("LRC-Zeichen verloren, NACK versendet, warten auf STX (15)", __LINE__, TAVO_LOG_DEBUG);
        ComPostEvent(*link_, SND_EV_PC_MNAK);
        --blockRetries_;
        state_ = 15;
      } else if (c == check_ && lineError_) {
        Log("OVERRUN\t-> REC_r--\t-> REC_WAIT_TAVO_STX", __LINE__, TAVO_LOG_ERROR);
        --blockRetries_;
        state_ = 15;
      } else if (c == check_) {
        Log("OVERRUN\t-> !eventOverrun", __LINE__, TAVO_LOG_DEBUG);
        ComPostEvent(*link_, SND_EV_PC_MACK);
        ForwardReceivedText();
        state_ = 10;
      } else if (blockRetries_ > 0) {
        Log(platform::format("LRC not ok oder OVERRUN -> req. PC_MNAK,REC_r--\t-> Zustand 11 eventOverrun = %d",
                             lineError_ ? 1 : 0),
            __LINE__, TAVO_LOG_DEBUG);
        ComPostEvent(*link_, SND_EV_PC_MNAK);
        --blockRetries_;
        state_ = 11;
      } else {
        ComPostEvent(*link_, SND_EV_RESET);
        ReportState();
        state_ = 10;
      }
      return;
    case 15:
      if (timedOut_) {
        Log("15->11 T_OUT -> res. PC_MNAK", __LINE__, TAVO_LOG_DEBUG);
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
    Log("Scannerempfangsfehler:\nTimeout beim lesen der Daten", __LINE__, TAVO_LOG_DEBUG);
    ReportState();
    state_ = 20;
  } else if (c >= 0x18 && c <= 0x7F && length_ < kTextLimit) {
    Store(false);
  } else if (c == s->GetBlockendezeichen()) {
    ForwardReceivedText();
    state_ = 20;
  } else if (c == s->GetBlockanfangszeichen()) {
    Log("Scannerempfangsfehler:\nUnerwartetes STX empfangen", __LINE__, TAVO_LOG_DEBUG);
    ReportState();
    state_ = 20;
  } else {
    Log(platform::format("Scannerempfangsfehler:\nEmpfangenes Zeichen: %c", Shown(c)), __LINE__, TAVO_LOG_DEBUG);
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
          length_ = 0;
          Store(false);
          ForwardReceivedText();
        }
      } else if (c == s->GetAufforderungszeichen()) {
        ComAskEvent(*link_, SND_EV_PC_MACK);
        waitLimit_ = -1;
      } else {
        waitLimit_ = -1;
      }
      return;
    case 31:
      if (timedOut_) {
        Log("Empfangsfehler:\nTimeout beim lesen der Daten", __LINE__, TAVO_LOG_ERROR);
        ReportState();
        state_ = 30;
      } else if (c == s->GetBlockendezeichen()) {
        if (s->GetLrc()) {
          check_ ^= c;
          state_ = 32;
        } else {
          if (dialog2) ComAskEvent(*link_, SND_EV_PC_MACK);
          ForwardReceivedText();
          state_ = 30;
        }
      } else if ((c >= 0x18 && c <= 0x7F && length_ < kTextLimit) || (c == 0x03 && length_ < kTextLimit)) {
        Store(true);
      } else {
        Log(platform::format("Terminal-Empfangsfehler:\nEmpfangenes Zeichen: %c", Shown(c)), __LINE__,
            TAVO_LOG_ERROR);
        ReportState();
        state_ = 30;
      }
      return;
    case 32:
      if (timedOut_) {
        Log("LRC-Zeichen verloren, NACK versendet, warten auf STX (15)", __LINE__, TAVO_LOG_DEBUG);
        ComAskEvent(*link_, SND_EV_PC_MNAK);
      } else if (c == check_) {
        ComAskEvent(*link_, SND_EV_PC_MACK);
        ForwardReceivedText();
      } else {
        ComAskEvent(*link_, SND_EV_PC_MNAK);
      }
      state_ = 30;
      return;
    default: return;
  }
}

void CComReceiver::HandleGauge() {
  const BYTE c = character_;
  const bool printable = !timedOut_ && c >= 0x20 && c <= 0x7E;
  waitLimit_ = kCharWaitMs;
  if (state_ == 40) {
    if (printable) {
      length_ = 0;
      Store(false);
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
    Log(platform::format("Hohenmesserfehler:\nEmpfangenes Zeichen: %c", Shown(c)), __LINE__, TAVO_LOG_ERROR);
    ReportState();
    state_ = 40;
  }
}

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
    *character = byte;
    TavoLogString(platform::format("ReadFile() -> 1 Zeichen: 0x%02X ('%c')", static_cast<unsigned>(byte), Shown(byte)),
                  __FILE__, __LINE__, false, -1, TAVO_LOG_DEBUG);
    return 0;
  }
  // A read ended by the stop brings no character: it is a time-out, not the old
  // character read again.
  if (rc == WAIT_TIMEOUT || port.cancelled() || IsTerminationRequested()) {
    TavoLogString("RecSerial() -> LNK_TIMEOUT_E", __FILE__, __LINE__, false, link_->GetLogLinkNumber(),
                  TAVO_LOG_NORMAL);
    return LNK_TIMEOUT_E;
  }
  DWORD errors = 0;
  platform::SerialStatus status;
  if (!port.clear_error(&errors, &status)) {
    TavoLogString("ClearCommError", __FILE__, __LINE__, true, link_->GetLogLinkNumber(), TAVO_LOG_ERROR);
    TavoLogString("RecSerial() -> LNK_TIMEOUT_E", __FILE__, __LINE__, false, link_->GetLogLinkNumber(),
                  TAVO_LOG_NORMAL);
    return LNK_TIMEOUT_E;
  }
  if (!lineError_) {
    Log(platform::format("Empf\xE4nger: ClearCommError liefert folgenden errorCode: %u\nund %u Zeichen waren noch im "
                         "Empfangspuffer",
                         static_cast<unsigned>(errors), static_cast<unsigned>(status.in_queue)),
        __LINE__, TAVO_LOG_ERROR);
  }
  lineError_ = true;
  return LNK_COMM_ERROR_E;
}

void CComReceiver::ForwardReceivedText() {
  const INT kind = link_->GetDeviceKind();
  CTavoDevice* device = link_->GetDevice();
  if (kind == 3 || kind == 4 || kind == 6) {
    if (length_ == 0) {
      Log("CComReceiver::ForwardReceivedText(): empty text not delivered", __LINE__, TAVO_LOG_DEBUG);
      return;
    }
    WORD count = length_;
    if (count > kMaxForwardText) {
      Log(platform::format("CComReceiver::ForwardReceivedText(): text of %u characters cut to %u",
                           static_cast<unsigned>(count), static_cast<unsigned>(kMaxForwardText)),
          __LINE__, TAVO_LOG_ERROR);
      count = kMaxForwardText;
    }
    const WORD size = static_cast<WORD>(count + 40);
    CTavoTel* tel = device ? device->CreateTel(1, size) : CreateTel(nullptr, link_->GetDeviceName(), 1, size);
    if (!tel) {
      Log("Kein Telegramm erhalten", __LINE__, TAVO_LOG_ERROR, true);
      return;
    }
    if (tel->PutTCom(kind == 4 ? kCodeTerminalText : kCodeScannerText, text_.data(), count) != 0) {
      Log("Kein Telegramm erhalten", __LINE__, TAVO_LOG_ERROR, true);
      FreeTel(tel);
      return;
    }
    const INT address = link_->GetSettings() ? link_->GetSettings()->GetId() : 0;
    tel->PrepareToSend(static_cast<BYTE>(address), OwnAddress());
    Hand(tel);
    return;
  }
  if (link_->GetComSettings()->GetKonverter() != 1) {
    Log("Unbekannter Konverter ausgew\xE4hlt", __LINE__, TAVO_LOG_ERROR, true);
    return;
  }
  TavoBuffer record{static_cast<WORD>(text_.size() > 0xFFFF ? 0xFFFF : text_.size()), length_, text_.data()};
  CTavoTel* tel = nullptr;
  if (CTavoTelConverter::AsciiToTavoTel(&record, &tel) != 0 || !tel) {
    Log("HexBuffer konnte nicht erstellt werden", __LINE__, TAVO_LOG_ERROR, true);
    return;
  }
  Hand(tel);
}

void CComReceiver::ReportState() {
  if (timedOut_) {
    Log(platform::format("Empf\xE4nger, Zustand %d:\nTIMEOUT (%d)", state_, static_cast<int>(readLimit_)), __LINE__,
        TAVO_LOG_ERROR);
  } else {
    Log(platform::format("Empf\xE4nger, Zustand %d: Unerwartes Zeichen '%c' (0x%02x)", state_, Shown(character_),
                         static_cast<unsigned>(character_)),
        __LINE__, TAVO_LOG_ERROR);
  }
  link_->DumpStateTrace(__FILE__, __LINE__);
}
