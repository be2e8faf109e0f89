// The TCP/IP link's sender thread (see tcp_sender.h).
#include "links/tcp/tcp_sender.h"

#include "device/tavo_log_device.h"
#include "linkhost/tavo_driver_results.h"
#include "links/tcp/tavo_link_tcp.h"
#include "links/tcp/tcp_protocol.h"
#include "platform/text.h"
#include "settings/config_driver.h"
#include "tavo_error_log.h"
#include "tavo_tel.h"

namespace {

// Keeps one TCP connection to the device and sends telegrams over it, replacing the socket
// whenever a send fails. Init creates and connects the socket and sends the info block before the
// thread starts. After that the sender base hands each telegram to SendToLine, which turns to
// Reconnect on failure, and AfterSending closes the socket at the end. The answer timeout and the
// own address come from the driver settings, with 5000 ms and 1 as the values when there are no
// settings.
DWORD AnswerTimeoutFromSettings() {
  const CTavoConfigDriver *driver = TavoConfigDriverGet();
  const INT ms = driver ? driver->GetSendSelectTimeout() : 5000;
  return ms > 0 ? static_cast<DWORD>(ms) : 0;
}

INT OwnAddress() {
  const CTavoConfigDriver *driver = TavoConfigDriverGet();
  return driver ? driver->GetOwnAddress() : 1;
}

}  // namespace

CTcpSender::CTcpSender(CTavoLinkTcp *link)
    : CTavoLinkSender("Event couldn't be set", INFINITE),
      link_(link),
      socket_(AnswerTimeoutFromSettings()),
      host_(link ? link->GetHost() : std::string()) {
  // Must be in place before the first connect or send: with it a wait on the socket ends at a stop
  // request instead of running for the whole answer timeout.
  socket_.SetStopEvent(&TerminationEvent());
  // Sending uses only the socket, so the thread that puts a telegram may send it.
  AllowDirectSending();
}

CTcpSender::~CTcpSender() { socket_.Close(); }

WORD CTcpSender::SendInfoBlock() {
  const auto block = BuildTcpInfoBlock(static_cast<WORD>(link_->GetReceivePort()), OwnAddress());
  return socket_.Send(block.data(), static_cast<int>(block.size()));
}

WORD CTcpSender::Init() {
  TavoLogAt("CTcpSender::Init()", TAVO_LOG_DEBUG, false, link_);
  if (const WORD rc = socket_.Create(); rc != 0) {
    TavoLogAt(platform::format("Error during SocketCreate %d", rc), TAVO_LOG_ERROR, true);
    return rc;
  }
  // Stays 0 unless the connect fails on a link whose ForceOpen allows that; the thread then starts
  // all the same.
  WORD result = 0;
  if (const WORD rc = socket_.Connect(host_.c_str(), TCP_DEVICE_PORT); rc != 0) {
    TavoLogAt("Error at Connect", TAVO_LOG_ERROR, true);
    if (!link_->ForceOpen()) {
      TavoLogAt("Error at connect", TAVO_LOG_ERROR, true);
      socket_.Close();
      return rc;
    }
    // Kept for later: the first telegram finds it unconnected and reconnects.
    result = TAVO_RC_WAITING_ALIVE;
  } else if (const WORD sent = SendInfoBlock(); sent != 0) {
    TavoLogAt("Error during initialization transmition", TAVO_LOG_ERROR, true);
    socket_.Close();
    return sent;
  }
  const std::string name = std::string("TcpSender(") + link_->GetDeviceName() + ", " + host_ + ")";
  // The thread starts only after the connect attempt, so it does not use the socket while Init is
  // still working on it.
  if (!Start(name.c_str())) {
    TavoLogAt("CTcpSender::Init(): thread not started", TAVO_LOG_ERROR, true);
    socket_.Close();
    return TAVO_RC_THREAD_START;
  }
  return result;
}

void CTcpSender::TerminateRequestPoster() {
  if (link_) link_->WakeSender();
}

WORD CTcpSender::SendTel(CTavoTel *tel) { return socket_.Send(tel->Buffer(), tel->DataLength()); }

// Reports nothing back: on failure there is no usable connection, and the caller learns that from
// its next SendTel.
void CTcpSender::Reconnect() {
  TavoLogAt("Reconnect", TAVO_LOG_DEBUG, false, link_);
  socket_.Close();
  // Tested after the close, so a stop leaves the old socket closed and begins no new connect.
  if (IsTerminationRequested()) return;
  if (socket_.Create() != 0) {
    TavoLogAt("Error at SocketCreate", TAVO_LOG_ERROR, true);
    return;
  }
  if (socket_.Connect(host_.c_str(), TCP_DEVICE_PORT) != 0) {
    TavoLogAt("CTcpSender::Run() : Error at connect", TAVO_LOG_ERROR, true);
    socket_.Close();
    return;
  }
  if (SendInfoBlock() != 0) {
    TavoLogAt("CTcpSender::Run() : Error during initialization transmition", TAVO_LOG_ERROR, true);
    socket_.Close();
  }
}

CTavoLink *CTcpSender::SenderLink() const { return link_; }

void CTcpSender::BeforeSending() { TavoLogAt("CTcpSender::Run()", TAVO_LOG_DEBUG, false, link_); }

SHORT CTcpSender::SendToLine(CTavoTel *tel) {
  bool sent = SendTel(tel) == 0;
  if (!sent && !IsTerminationRequested()) {
    Reconnect();
    // Tried even when Reconnect failed; the send then fails as well and the telegram is given up
    // below.
    sent = SendTel(tel) == 0;
  }
  if (!sent) {
    // Serves the next telegram; this one is not tried a third time.
    if (!IsTerminationRequested()) Reconnect();
    TavoLogAt("Send error", TAVO_LOG_ERROR, false, link_);
  }
  return sent ? 0 : TAVO_RC_TRANSFER;
}

DWORD CTcpSender::AfterSending() {
  socket_.Close();
  return TCP_SENDER_EXIT_CODE;
}

void CTcpSender::CloseIo() {
  socket_.Close();
  CTavoLinkSender::CloseIo();
}
