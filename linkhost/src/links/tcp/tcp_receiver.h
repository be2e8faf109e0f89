// The receiving side of TCP/IP links: a listening socket on a receive port to
// which the devices connect back and deliver their telegrams.
//
// Two forms, chosen when the receiver is built ([TCPIP] UseTcpReceiveWorkers):
// - own-receiver form: a link's own receiver, one thread "TcpReceiver(<device>,
//   <host>)" serving up to 32 connections with one select; a 33rd is accepted and
//   closed at once (956), a newer connection from the same peer address closes the
//   older one. The listening socket stays open across accepts, so connections
//   waiting in its backlog are never lost.
// - worker form: one receiver per receive port, shared by all devices with that
//   port ("TcpReceiver (Port=<port>)"); each accepted connection gets a worker
//   thread (tcp_receive_worker.h) when its peer address belongs to an open device
//   of the port, and is closed at once otherwise; a newer worker of the same peer
//   address replaces the older ones.
//
// A receive port of 0 lets the system choose; the receiver keeps the chosen port
// (and, in the own-receiver form, writes it into the link settings, so that the
// info block carries it).
//
// Threads: Init, Exit, AddUser, RemoveUser and CloseDeviceWorkers are called by
// the owner (the link, or the link factory under the device manager's lock); Run
// is the receiver's thread. The worker map is guarded by the receiver's lock.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/net.h"
#include "platform/sync.h"
#include "platform/wake_signal.h"
#include "tavo_thread.h"
#include "links/tcp/tcp_connection.h"
#include "links/tcp/tcp_receiver_iface.h"

class CTavoLinkTcp;
class CTcpReceiveWorker;

inline constexpr int TCP_MAX_CONNECTIONS = 32;
inline constexpr int TCP_LISTEN_BACKLOG = 10;

class CTcpReceiver : public CThread, public ITcpReceiver {
 public:
  // The form follows the driver settings' UseTcpReceiveWorkers.
  CTcpReceiver(CTavoLinkTcp* owner, INT port, CTcpDeviceDirectory* directory = nullptr);
  CTcpReceiver(CTavoLinkTcp* owner, INT port, bool workerForm, CTcpDeviceDirectory* directory);
  ~CTcpReceiver() override;

  // Opens the listening socket and starts the thread: 0, or 109.
  WORD Init() override;
  // Stops the thread and every worker; the listening socket is closed.
  void Exit() override;
  DWORD Run() override;
  void TerminateRequestPoster() override;
  void CloseIo() override;

  void AddUser();
  // The count of users left.
  LONG RemoveUser();
  // Stops and deletes the workers of the device.
  void CloseDeviceWorkers(CTavoDevice* device);

  // The port listened on (the system's choice when 0 was asked for).
  INT GetReceivePort() const { return port_; }
  bool IsWorkerForm() const { return workerForm_; }
  // For reports and tests.
  size_t GetConnectionCount() const;
  size_t GetWorkerCount() const;

 private:
  WORD OpenListener();
  void RunOwn();
  void RunWorkers();
  void AcceptOwn();
  void AcceptWorker();
  void ReapWorkers(bool all);
  void CloseConnection(size_t index, WORD result);
  void LogSelectError(DWORD err, const char* prefix);

  CTavoLinkTcp* owner_;  // not owned; null for a shared receiver
  INT port_;
  const bool workerForm_;
  CTcpDeviceDirectory* directory_;
  DWORD selectTimeoutMs_;
  platform::Socket listener_;
  platform::WakeSignal wake_;
  bool started_ = false;

  // Own-receiver form: the accepted connections (the listening socket is apart).
  mutable std::mutex connectionLock_;
  std::vector<std::unique_ptr<CTcpConnection>> connections_;

  // Worker form.
  platform::Event stopEvent_{true, false};
  mutable std::mutex lock_;  // the user count and the worker map
  std::map<DWORD, std::unique_ptr<CTcpReceiveWorker>> workers_;
  DWORD nextWorker_ = 1;
  LONG users_ = 0;
};
