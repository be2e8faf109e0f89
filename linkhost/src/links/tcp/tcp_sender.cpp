// The TCP/IP link's sender thread (see tcp_sender.h).
#include "links/tcp/tcp_sender.h"
#include "linkhost/tavo_driver_results.h"

#include "settings/config_driver.h"
#include "platform/text.h"
#include "tavo_error_log.h"
#include "links/tcp/tavo_link_tcp.h"
#include "device/tavo_log_device.h"
#include "tavo_tel.h"
#include "links/tcp/tcp_protocol.h"

namespace {

DWORD AnswerTimeoutFromSettings() {
  const CTavoConfigDriver* driver = TavoConfigDriverGet();
  const INT ms = driver ? driver->GetSendSelectTimeout() : 5000;
  return ms > 0 ? static_cast<DWORD>(ms) : 0;
}

INT OwnAddress() {
  const CTavoConfigDriver* driver = TavoConfigDriverGet();
  return driver ? driver->GetOwnAddress() : 1;
}

}  // namespace

CTcpSender::CTcpSender(CTavoLinkTcp* link)
    : link_(link), socket_(AnswerTimeoutFromSettings()), host_(link ? link->GetHost() : std::string()) {
  socket_.SetStopEvent(&TerminationEvent());
}

CTcpSender::~CTcpSender() { socket_.Close(); }

void CTcpSender::Log(const std::string& text, const char* file, int line, int level, bool box, bool linkNumber) {
  TavoLogDevice(text, file, line, box, linkNumber ? link_ : nullptr, level);
}

WORD CTcpSender::SendInfoBlock() {
  const auto block = BuildTcpInfoBlock(static_cast<WORD>(link_->GetReceivePort()), OwnAddress());
  return socket_.Send(block.data(), static_cast<int>(block.size()));
}

WORD CTcpSender::Init() {
  Log("CTcpSender::Init()", __FILE__, __LINE__, TAVO_LOG_DEBUG, false, true);
  if (const WORD rc = socket_.Create(); rc != 0) {
    Log(platform::format("Error during SocketCreate %d", rc), __FILE__, __LINE__, TAVO_LOG_ERROR, true, false);
    return rc;
  }
  WORD result = 0;
  if (const WORD rc = socket_.Connect(host_.c_str(), TCP_DEVICE_PORT); rc != 0) {
    Log("Error at Connect", __FILE__, __LINE__, TAVO_LOG_ERROR, true, false);
    if (!link_->ForceOpen()) {
      Log("Error at connect", __FILE__, __LINE__, TAVO_LOG_ERROR, true, false);
      socket_.Close();
      return rc;
    }
    // Kept for later: the first telegram finds it unconnected and reconnects.
    result = 140;
  } else if (const WORD sent = SendInfoBlock(); sent != 0) {
    Log("Error during initialization transmition", __FILE__, __LINE__, TAVO_LOG_ERROR, true, false);
    socket_.Close();
    return sent;
  }
  const std::string name = std::string("TcpSender(") + link_->GetDeviceName() + ", " + host_ + ")";
  if (!Start(name.c_str())) {
    Log("CTcpSender::Init(): thread not started", __FILE__, __LINE__, TAVO_LOG_ERROR, true, false);
    socket_.Close();
    return 203;
  }
  return result;
}

void CTcpSender::TerminateRequestPoster() {
  if (link_) link_->WakeSender();
}

WORD CTcpSender::SendTel(CTavoTel* tel) { return socket_.Send(tel->Buffer(), tel->DataLength()); }

void CTcpSender::Reconnect() {
  Log("Reconnect", __FILE__, __LINE__, TAVO_LOG_DEBUG, false, true);
  socket_.Close();
  if (IsTerminationRequested()) return;
  if (socket_.Create() != 0) {
    Log("Error at SocketCreate", __FILE__, __LINE__, TAVO_LOG_ERROR, true, false);
    return;
  }
  if (socket_.Connect(host_.c_str(), TCP_DEVICE_PORT) != 0) {
    Log("CTcpSender::Run() : Error at connect", __FILE__, __LINE__, TAVO_LOG_ERROR, true, false);
    socket_.Close();
    return;
  }
  if (SendInfoBlock() != 0) {
    Log("CTcpSender::Run() : Error during initialization transmition", __FILE__, __LINE__, TAVO_LOG_ERROR, true,
        false);
    socket_.Close();
  }
}

DWORD CTcpSender::Run() {
  Log("CTcpSender::Run()", __FILE__, __LINE__, TAVO_LOG_DEBUG, false, true);
  while (!IsTerminationRequested()) {
    CTavoTel* tel = link_->GetSendTel(INFINITE);
    if (!tel || link_->IsMarkerTel(tel)) continue;
    transfer_.Begin(tel);
    bool sent = SendTel(tel) == 0;
    if (!sent && !IsTerminationRequested()) {
      Reconnect();
      sent = SendTel(tel) == 0;
    }
    if (!sent) {
      if (!IsTerminationRequested()) Reconnect();
      Log("Send error", __FILE__, __LINE__, TAVO_LOG_ERROR, false, true);
    }
    transfer_.Complete(sent ? 0 : TAVO_RC_TRANSFER);
  }
  socket_.Close();
  return TCP_SENDER_EXIT_CODE;
}

void CTcpSender::CloseIo() {
  socket_.Close();
  transfer_.Complete(TAVO_RC_TRANSFER);
}
