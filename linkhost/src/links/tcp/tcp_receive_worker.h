// One accepted connection of a shared TCP/IP receiver, served by a thread of its
// own ("TcpReceiverWorker(Port=<peer port>, Device=<device>)"): it reads the
// connection, answers and hands on each complete telegram until the connection
// ends, the receiver's stop event is set or the worker is stopped.
//
// The receiver's thread creates, starts, stops and deletes workers; Exit waits
// for the thread without limit (the thread's waits end on the stop request).
#pragma once
#include <atomic>
#include <memory>

#include "platform/sync.h"
#include "tavo_thread.h"
#include "links/tcp/tcp_connection.h"
#include "links/tcp/tcp_receiver_iface.h"

class CTcpReceiveWorker : public CThread, public ITcpReceiver {
 public:
  // Takes over the accepted connection; `stop` (not owned, may be null) is the
  // receiver's stop event.
  CTcpReceiveWorker(std::unique_ptr<CTcpConnection> connection, CTavoDevice* device, platform::Event* stop,
                    CTcpDeviceDirectory* directory, DWORD selectTimeoutMs);
  ~CTcpReceiveWorker() override;

  WORD Init() override;
  void Exit() override;
  DWORD Run() override;
  void TerminateRequestPoster() override;
  void CloseIo() override;

  bool IsFinished() const { return finished_; }
  CTavoDevice* GetDevice() const { return device_; }
  std::uint32_t GetPeerIp() const { return connection_->peerIp; }

 private:
  void CloseSocket();

  std::unique_ptr<CTcpConnection> connection_;
  CTavoDevice* device_;           // not owned
  platform::Event* stop_;         // not owned
  CTcpDeviceDirectory* directory_;
  DWORD selectTimeoutMs_;
  std::atomic<bool> finished_{false};
  bool started_ = false;
};
