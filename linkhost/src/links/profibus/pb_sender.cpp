// The Profibus sender of a device (see pb_sender.h).
#include "links/profibus/pb_sender.h"

#include <new>

#include "links/profibus/tavo_link_pb.h"
#include "platform/text.h"
#include "tavo_error_log.h"
#include "tavo_tel.h"

// Sends a device's telegrams over a Profibus connection that stays open from one telegram to the
// next. BeforeSending must run first, as it takes the connection object and address from the link
// and fills the setup and request blocks. SendToLine then copies each telegram and tries it at
// most twice through SendTelToDevice, which connects on demand. The state they share is handle_: 0
// means not connected, and a failed put sets it back to 0. AfterSending closes what is still open.
CPbSender::CPbSender() : CTavoLinkSender("Event konnte nicht gesetzt werden", kQueueWaitMs) {}

CPbSender::~CPbSender() {
  Kill();  // the thread must not outlive the members it uses
}

// The formula joins the fixed value without a jump: 401 bytes give 421 * 30 / 255 + 1 = 50, and
// 1000 bytes give 121. Even 65535 bytes give 7713, which fits a WORD.
WORD CPbSender::TimeoutForLength(WORD length) {
  if (length <= 400) return 50;
  return static_cast<WORD>((length + 20) * 30 / 255 + 1);
}

CTavoLink *CPbSender::SenderLink() const { return link_; }

void CPbSender::BeforeSending() {
  // Without a link or card this stays null; Connect then refuses, and each telegram ends as a
  // transfer error.
  profibus_ = link_ && link_->GetCard() ? link_->GetCard()->GetProfibus() : nullptr;
  address_ = link_ && link_->GetSettings() ? link_->GetSettings()->GetId() : 0;
  const auto a = static_cast<BYTE>(address_);
  handle_ = 0;
  setup_ = TYtelVerbAufb{};
  setup_.stnAdr.region = 0;
  setup_.stnAdr.zielAdr = a;
  setup_.verbTyp = 0;
  setup_.protArt = 0;
  setup_.aktStDat.aktID = 202;
  setup_.aktStDat.prio = 81;
  request_ = TavoPbSendRequest{};
  request_.region = 0;
  request_.zielAdr = a;
  // Only a starting value: SendTelToDevice sets the timeout from the length of each telegram.
  request_.timeout = 50;
  request_.retryLimit = 2;
  request_.ack = 1;
  request_.antwort = 0;
  request_.moreData = 0;
}

// The caller sees one result, TAVO_RC_TRANSFER, for every kind of failure; the number behind a
// failed connect or put appears only in the debug entries.
SHORT CPbSender::SendToLine(CTavoTel *tel) {
  bool sent = false;
  const WORD length = tel->DataLength();
  try {
    data_.assign(tel->Buffer(), tel->Buffer() + length);
    // A failed put has cleared handle_, so the second attempt runs on a new connection with the
    // same copied data.
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
      if (SendTelToDevice() == 0) {
        sent = true;
      } else {
        TavoLogAt("Reconnect", TAVO_LOG_DEBUG, false, address_);
      }
    }
  } catch (const std::bad_alloc &) {
    sent = false;  // no memory for the copy
  }
  data_.clear();
  data_.shrink_to_fit();
  if (sent) return 0;
  TavoLogAt("Send error", TAVO_LOG_ERROR, false, address_);
  return TAVO_RC_TRANSFER;
}

DWORD CPbSender::AfterSending() {
  if (handle_ != 0) CloseConnection();
  return kExitCode;
}

// The steps run in a fixed order: deactivate, disconnect, delete the address entry. A failure is
// logged and the next step still runs, so handle_ ends as 0 in any case.
void CPbSender::CloseConnection() {
  if (!profibus_) return;
  WORD r = profibus_->mf_lTelPcDeaktiv(static_cast<WORD>(address_));
  if (r != 0) {
    TavoLogAt(platform::format("TelPcDeaktiv zu Tavo %d mit verbHdl = %d "
                               "lieferte folgenden Fehler: %d",
                               address_, handle_, r),
              TAVO_LOG_ERROR, false, address_);
  }
  r = profibus_->mf_lTelDisconnect(handle_);
  if (r != 0) {
    TavoLogAt(platform::format("TelDisconnect zu Tavo %d mit verbHdl = %d "
                               "lieferte folgenden Fehler: %d",
                               address_, handle_, r),
              TAVO_LOG_ERROR, false, address_);
  }
  TYtelPcVerbAddr verbAddr{};
  verbAddr.addr = static_cast<BYTE>(address_);
  // Needs the old handle, which is why handle_ is cleared only after this last step.
  verbAddr.verbHdl = handle_;
  r = profibus_->mf_lTelPcDelVerbAddr(verbAddr);
  if (r != 0) {
    TavoLogAt(platform::format("TelPcDelVerbAddr zu Tavo %d lieferte folgenden Fehler: %d", address_, r),
              TAVO_LOG_ERROR, false, address_);
  }
  handle_ = 0;
}

WORD CPbSender::Connect() {
  if (!profibus_) return TAVO_RC_PB_FAILURE;
  BYTE handle = 0;
  BYTE state = 0;
  const WORD r = profibus_->mf_lTelConnect(setup_, &handle, &state);
  if (r != 0) {
    TavoLogAt(platform::format("TelConnect -> err = %d", r), TAVO_LOG_DEBUG, false, address_);
    return r;
  }
  // Set only after success, so a failed connect leaves 0 and the next attempt connects again.
  handle_ = handle;
  TavoLogAt(platform::format("TelConnect mit Tavo %d -> verbHdl = %d", address_, handle_), TAVO_LOG_TRACE, false,
            address_);
  return 0;
}

WORD CPbSender::SendTelToDevice() {
  const auto length = static_cast<WORD>(data_.size());
  request_.timeout = TimeoutForLength(length);
  if (handle_ == 0) {
    if (const WORD r = Connect(); r != 0) return r;
  }
  request_.length = length;
  request_.data = data_.data();
  const WORD r = profibus_->mf_lTelPut(handle_, request_);
  // The pointer leads into data_, which SendToLine empties afterwards, so it is not kept beyond
  // the call.
  request_.data = nullptr;
  if (r != 0) {
    // The connection is given up after a failed put. An error of the disconnect is only logged;
    // the caller gets the put's own error.
    const WORD d = profibus_->mf_lTelDisconnect(handle_);
    if (d != 0) {
      TavoLogAt(platform::format("TelDisconnect zu Tavo %d mit verbHdl = %d "
                                 "lieferte folgenden Fehler: %d",
                                 address_, handle_, d),
                TAVO_LOG_ERROR, false, address_);
    }
    handle_ = 0;
    TavoLogAt(platform::format("SendTelToDevice -> err = %d", r), TAVO_LOG_DEBUG, false, address_);
  }
  return r;
}
