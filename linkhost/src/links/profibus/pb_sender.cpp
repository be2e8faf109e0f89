// The Profibus sender of a device (see pb_sender.h).
#include "links/profibus/pb_sender.h"

#include <new>

#include "platform/text.h"
#include "tavo_error_log.h"
#include "links/profibus/tavo_link_pb.h"
#include "tavo_tel.h"

CPbSender::CPbSender() {}

CPbSender::~CPbSender() {
  Kill();  // the thread must not outlive the members it uses
}

WORD CPbSender::TimeoutForLength(WORD length) {
  if (length <= 400) return 50;
  return static_cast<WORD>((length + 20) * 30 / 255 + 1);
}

void CPbSender::Log(const char* text, int line, int level) {
  TavoLog(text, __FILE__, line, false, address_, level);
}

void CPbSender::Complete(SHORT result) { transfer_.Complete(result); }

void CPbSender::CloseIo() { Complete(TAVO_RC_TRANSFER); }

DWORD CPbSender::Run() {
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
  request_.timeout = 50;
  request_.retryLimit = 2;
  request_.ack = 1;
  request_.antwort = 0;
  request_.moreData = 0;

  while (!IsTerminationRequested() && link_) {
    CTavoTel* tel = nullptr;
    while (!tel && !IsTerminationRequested()) {
      tel = link_->GetSendTel(kQueueWaitMs);
      if (tel && link_->IsMarkerTel(tel)) tel = nullptr;  // only a wake-up
    }
    if (!tel) break;
    transfer_.Begin(tel);
    if (IsTerminationRequested()) {
      Complete(TAVO_RC_TRANSFER);
      break;
    }
    bool sent = false;
    const WORD length = tel->DataLength();
    try {
      data_.assign(tel->Buffer(), tel->Buffer() + length);
      for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
        if (SendTelToDevice() == 0) {
          sent = true;
        } else {
          Log("Reconnect", __LINE__, TAVO_LOG_DEBUG);
        }
      }
    } catch (const std::bad_alloc&) {
      sent = false;  // no memory for the copy
    }
    data_.clear();
    data_.shrink_to_fit();
    if (sent) {
      Complete(0);
    } else {
      Log("Send error", __LINE__, TAVO_LOG_ERROR);
      Complete(TAVO_RC_TRANSFER);
    }
  }
  if (handle_ != 0) CloseConnection();
  return kExitCode;
}

void CPbSender::CloseConnection() {
  if (!profibus_) return;
  WORD r = profibus_->mf_lTelPcDeaktiv(static_cast<WORD>(address_));
  if (r != 0) {
    Log(platform::format("TelPcDeaktiv zu Tavo %d mit verbHdl = %d lieferte folgenden Fehler: %d", address_,
                         handle_, r).c_str(),
        __LINE__, TAVO_LOG_ERROR);
  }
  r = profibus_->mf_lTelDisconnect(handle_);
  if (r != 0) {
    Log(platform::format("TelDisconnect zu Tavo %d mit verbHdl = %d lieferte folgenden Fehler: %d", address_,
                         handle_, r).c_str(),
        __LINE__, TAVO_LOG_ERROR);
  }
  TYtelPcVerbAddr verbAddr{};
  verbAddr.addr = static_cast<BYTE>(address_);
  verbAddr.verbHdl = handle_;
  r = profibus_->mf_lTelPcDelVerbAddr(verbAddr);
  if (r != 0) {
    Log(platform::format("TelPcDelVerbAddr zu Tavo %d lieferte folgenden Fehler: %d", address_, r).c_str(),
        __LINE__, TAVO_LOG_ERROR);
  }
  handle_ = 0;
}

WORD CPbSender::Connect() {
  if (!profibus_) return PB_RESULT_FAILURE;
  BYTE handle = 0;
  BYTE state = 0;
  const WORD r = profibus_->mf_lTelConnect(setup_, &handle, &state);
  if (r != 0) {
    Log(platform::format("TelConnect -> err = %d", r).c_str(), __LINE__, TAVO_LOG_DEBUG);
    return r;
  }
  handle_ = handle;
  Log(platform::format("TelConnect mit Tavo %d -> verbHdl = %d", address_, handle_).c_str(), __LINE__,
      TAVO_LOG_TRACE);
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
  request_.data = nullptr;
  if (r != 0) {
    const WORD d = profibus_->mf_lTelDisconnect(handle_);
    if (d != 0) {
      Log(platform::format("TelDisconnect zu Tavo %d mit verbHdl = %d lieferte folgenden Fehler: %d", address_,
                           handle_, d).c_str(),
          __LINE__, TAVO_LOG_ERROR);
    }
    handle_ = 0;
    Log(platform::format("SendTelToDevice -> err = %d", r).c_str(), __LINE__, TAVO_LOG_DEBUG);
  }
  return r;
}
