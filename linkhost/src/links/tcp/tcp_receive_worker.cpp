// A shared receiver's connection worker (see tcp_receive_worker.h).
#include "links/tcp/tcp_receive_worker.h"

#include "platform/text.h"
#include "tavo_error_log.h"
#include "device/tavo_log_device.h"

CTcpReceiveWorker::CTcpReceiveWorker(std::unique_ptr<CTcpConnection> connection, CTavoDevice* device,
                                     platform::Event* stop, CTcpDeviceDirectory* directory, DWORD selectTimeoutMs)
    : connection_(std::move(connection)),
      device_(device),
      stop_(stop),
      directory_(directory),
      selectTimeoutMs_(selectTimeoutMs) {
  // ReceiveAndHandOn takes the target of a telegram from the connection record, so the device has
  // to be set before the thread starts.
  connection_->device = device;
  connection_->socket.set_stop_event(stop_);
}

CTcpReceiveWorker::~CTcpReceiveWorker() {
  // The thread works on connection_ and directory_, so it has to end before the members are
  // destroyed.
  if (started_) Exit();
  TavoLogAt(platform::format("~CTcpReceiveWorker destAdr = >%d<, hSocket = >%d<", connection_->peerAddress,
                            connection_->socket.fd()), TAVO_LOG_TRACE);
  connection_->socket.close();
}

WORD CTcpReceiveWorker::Init() {
  const std::string name = platform::format("TcpReceiverWorker(Port=%d, Device=%s)", connection_->peerPort,
                                            directory_->Name(device_).c_str());
  // started_ is set only once the thread runs; after a failed start Exit has nothing to wait for.
  if (!Start(name.c_str())) return TAVO_RC_TCP_LISTEN;
  started_ = true;
  return 0;
}

void CTcpReceiveWorker::Exit() {
  if (!started_) return;
  CThread::Stop(INFINITE);
  // Makes a second Exit do nothing, such as the destructor's after the receiver has already called
  // it.
  started_ = false;
}

// Cancels the socket's wait so that Run gets to its loop test without waiting out the select
// timeout.
void CTcpReceiveWorker::TerminateRequestPoster() { connection_->socket.cancel(); }

void CTcpReceiveWorker::CloseSocket() {
  TavoLogAt(platform::format("start CloseSocket destAdr = >%d<, hSocket = >%d<", connection_->peerAddress,
                            connection_->socket.fd()), TAVO_LOG_TRACE);
  // Kept for the last log entry, which is written after the socket is closed.
  const int fd = connection_->socket.fd();
  if (connection_->socket.valid()) {
    connection_->socket.shutdown(platform::SD_BOTH);
    connection_->socket.close();
  }
  TavoLogAt(platform::format("CloseSocket destAdr = >%d<, hSocket = >%d<", connection_->peerAddress, fd), TAVO_LOG_TRACE);
}

DWORD CTcpReceiveWorker::Run() {
  std::vector<BYTE> telegram;
  while (!(stop_ && stop_->is_set()) && !IsTerminationRequested()) {
    const int ready = connection_->socket.wait_readable(selectTimeoutMs_);
    // A timeout only leads back to the loop test, where both stop conditions are looked at again.
    if (ready == 0) continue;
    if (ready < 0) {
      // A wait that was ended by a stop is not logged as a socket error.
      if (IsTerminationRequested() || (stop_ && stop_->is_set())) break;
      const DWORD err = platform::wsa_last_error();
      TavoLogAt(platform::format("CTcpReceiveWorker::Select (...) : Select with timeout= >%ld< got an socket "
                                     "error >%ld<",
                                     static_cast<long>(selectTimeoutMs_), static_cast<long>(err)), TAVO_LOG_MAX, false, nullptr);
      TavoLogAt(platform::format("Error at Select err = %d rc = %d ", static_cast<int>(err), TAVO_RC_TCP_SELECT), TAVO_LOG_ERROR, true, nullptr);
      break;
    }
    // Asked again after the wait: while stopping, a peer that closes its end gets no log entry.
    const bool stopping = IsTerminationRequested() || (stop_ && stop_->is_set());
    const WORD result = connection_->ReceiveAndHandOn(*directory_, &telegram, !stopping);
    // The worker ends itself when its connection has ended; the loop test then fails and the
    // socket is closed below.
    if (!CTcpConnection::Keeps(result)) RequestTermination();
  }
  TavoLogAt(platform::format("CTcpReceiveWorker::Run() destAdr = >%d<, hSocket = >%d<", connection_->peerAddress,
                            connection_->socket.fd()), TAVO_LOG_TRACE);
  CloseSocket();
  // Set last, after the socket is closed: from here on the receiver's ReapWorkers may take the
  // worker out of its map and wait for the thread.
  finished_ = true;
  return 0;
}

void CTcpReceiveWorker::CloseIo() {
  TavoLogAt(platform::format("FatalError destAdr = >%d<, hSocket = >%d<", connection_->peerAddress,
                            connection_->socket.fd()), TAVO_LOG_TRACE);
  connection_->socket.close();
  // Marks the worker as finished here too, so that ReapWorkers collects it.
  finished_ = true;
}
