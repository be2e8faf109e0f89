// The TCP/IP receivers in both forms (see tcp_receiver.h).
#include "links/tcp/tcp_receiver.h"

#include <algorithm>

#include "settings/config_driver.h"
#include "platform/text.h"
#include "tavo_error_log.h"
#include "links/tcp/tavo_link_tcp.h"
#include "device/tavo_log_device.h"
#include "links/tcp/tcp_receive_worker.h"

namespace {

bool WorkerFormFromSettings() {
  const CTavoConfigDriver* driver = TavoConfigDriverGet();
  // Without driver settings the worker form is used.
  return driver ? driver->GetUseTcpReceiveWorkers() : true;
}

DWORD SelectTimeoutFromSettings() {
  const CTavoConfigDriver* driver = TavoConfigDriverGet();
  const INT ms = driver ? driver->GetReceiveSelectTimeout() : 1000;
  // Negative settings become 0, as a plain cast to the unsigned DWORD would turn -1 into a wait of
  // about 49 days.
  return ms > 0 ? static_cast<DWORD>(ms) : 0;
}

}  // namespace

CTcpReceiver::CTcpReceiver(CTavoLinkTcp* owner, INT port, CTcpDeviceDirectory* directory)
    : CTcpReceiver(owner, port, WorkerFormFromSettings(), directory) {}

CTcpReceiver::CTcpReceiver(CTavoLinkTcp* owner, INT port, bool workerForm, CTcpDeviceDirectory* directory)
    : owner_(owner),
      port_(port),
      workerForm_(workerForm),
      directory_(directory ? directory : &CTcpDeviceDirectory::Default()),
      selectTimeoutMs_(SelectTimeoutFromSettings()) {}

// Run uses this object's members, so the thread and the workers have to end before those are
// destroyed.
CTcpReceiver::~CTcpReceiver() { Exit(); }

// Creates, binds and listens, in that order. Only a failure of one of these steps or of reading
// back the chosen port ends it; a linger option that cannot be set is just logged.
WORD CTcpReceiver::OpenListener() {
  const char* prefix = workerForm_ ? "CTavoControlEmpfSocket::Create(): " : "";
  if (!listener_.create()) {
    TavoLogAt(std::string(prefix) + "Error at CreateSocket", TAVO_LOG_ERROR, true);
    return TAVO_RC_TCP_SOCKET;
  }
  if (!listener_.set_linger(false)) {
    const int err = static_cast<int>(platform::wsa_last_error());
    TavoLogAt(workerForm_ ? platform::format("CTavoControlEmpfSocket::Create() setsockopt() err %d ", err)
                         : platform::format("CTavoControlEmpfSocket::Create err %d ", err), TAVO_LOG_ERROR, true);
  }
  listener_.set_reuse_address(true);
  // Logs, then closes the half-opened listener. The callers build the text with the error code
  // before the call, so the shutdown and close here cannot change the code that is logged; `where`
  // carries the caller's position.
  auto fail = [this](const std::string& text, platform::SourcePosition where) {
    TavoLogAt(text, TAVO_LOG_ERROR, true, -1, where);
    listener_.shutdown(platform::SD_BOTH);
    listener_.close();
    return TAVO_RC_TCP_SOCKET;
  };
  // The range is tested before the cast: 65536 would become 0 as a WORD and silently bind a port
  // of the system's choice.
  if (port_ < 0 || port_ > 0xFFFF ||
      !listener_.bind(platform::SocketAddress{0, static_cast<WORD>(port_)})) {
    return fail(platform::format("%sError at Bind %d ", prefix, static_cast<int>(platform::wsa_last_error())), platform::SourcePosition::current());
  }
  // The bind has fixed the port by now, so it can be read back. It overwrites port_, which means
  // that a later Init after Exit asks for this same port and not for a new one.
  if (port_ == 0) {
    platform::SocketAddress local;
    if (!listener_.local_address(&local)) {
      return fail(platform::format("%sError at Bind %d ", prefix, static_cast<int>(platform::wsa_last_error())), platform::SourcePosition::current());
    }
    port_ = local.port;
    // The owner has to know the port before it builds its info block, or the device would be told
    // to connect back to port 0.
    if (owner_) owner_->SetReceivePort(port_);
    const int level = TavoLogGetLevel();
    if (level == TAVO_LOG_DEBUG || level == TAVO_LOG_TRACE) {
      std::string line = platform::format("CTavoControlEmpfSocket::Create(): assign port %d", port_);
      if (!workerForm_ && owner_) line += std::string(" to") + owner_->GetDeviceName();
      line += "\r\n";
      TavoLogWrite(line.c_str());
    }
  }
  if (!listener_.listen(TCP_LISTEN_BACKLOG)) return fail(std::string(prefix) + "Error at Listen", platform::SourcePosition::current());
  return 0;
}

WORD CTcpReceiver::Init() {
  TavoLogAt("CTcpReceiver::Init()", TAVO_LOG_DEBUG, false, owner_);
  // A second Init while the thread runs changes nothing and reports success.
  if (started_) return 0;
  // An earlier Exit leaves the stop event, the wake signal and the listener's cancel set. Without
  // these resets a restarted receiver or its workers would end at once.
  stopEvent_.reset();
  wake_.reset();
  listener_.reset_cancel();
  {
    std::lock_guard guard(connectionLock_);
    connections_.clear();
  }
  if (const WORD rc = OpenListener(); rc != 0) {
    TavoLogAt(platform::format("CTcpReceiver::Init(): Error create socket %d", rc), TAVO_LOG_ERROR, true);
    // The caller gets the listen result whatever step of OpenListener failed; the step's own
    // result is only in the log.
    return TAVO_RC_TCP_LISTEN;
  }
  std::string name;
  if (workerForm_) {
    // Built after OpenListener, so the name shows the port the system chose and not 0.
    name = platform::format("TcpReceiver (Port=%d)", port_);
  } else {
    name = std::string("TcpReceiver(") + (owner_ ? owner_->GetDeviceName() : "") + ", " +
           (owner_ ? owner_->GetHost() : std::string()) + ")";
  }
  if (!Start(name.c_str())) {
    // No thread will run to close the listener, so the port is given back here.
    listener_.close();
    TavoLogAt(platform::format("CTcpReceiver::Init(): Error create socket %d", TAVO_RC_TCP_LISTEN), TAVO_LOG_ERROR, true);
    return TAVO_RC_TCP_LISTEN;
  }
  started_ = true;
  return 0;
}

void CTcpReceiver::Exit() {
  TavoLogAt("CTcpReceiver::Exit()", TAVO_LOG_DEBUG, false, owner_);
  if (started_) {
    // The event goes first, so that all workers begin to stop together while the receiver's thread
    // is being waited for, instead of one after the other in ReapWorkers.
    stopEvent_.set();
    CThread::Stop(INFINITE);
    started_ = false;
  }
  // Only after the receiver's thread has ended: until then AcceptWorker could still add a worker
  // that nobody would stop.
  ReapWorkers(true);
  listener_.close();
}

void CTcpReceiver::TerminateRequestPoster() {
  // Two signals, as the thread can wait in two ways: the select of RunOwn and the pause in
  // LogSelectError listen to wake_, while RunWorkers waits on the listener itself.
  wake_.set();
  listener_.cancel();
}

void CTcpReceiver::AddUser() {
  std::lock_guard guard(lock_);
  ++users_;
}

LONG CTcpReceiver::RemoveUser() {
  std::lock_guard guard(lock_);
  // The count stays at 0 when there is nobody left to remove. Reaching 0 stops nothing here; the
  // caller decides by the returned count.
  if (users_ > 0) --users_;
  return users_;
}

size_t CTcpReceiver::GetConnectionCount() const {
  // The receiver's thread adds and removes connections while others ask for the count.
  std::lock_guard guard(connectionLock_);
  return connections_.size();
}

size_t CTcpReceiver::GetWorkerCount() const {
  std::lock_guard guard(lock_);
  return workers_.size();
}

DWORD CTcpReceiver::Run() {
  if (workerForm_) {
    RunWorkers();
  } else {
    RunOwn();
  }
  return 0;
}

void CTcpReceiver::LogSelectError(DWORD err, const char* prefix) {
  TavoLogAt(platform::format("%s (...) : Select with timeout= >%ld< got an socket error >%ld<", prefix,
                          static_cast<long>(selectTimeoutMs_), static_cast<long>(err)), TAVO_LOG_MAX);
  TavoLogAt(platform::format("Error at Select err = %d rc = %d ", static_cast<int>(err), TAVO_RC_TCP_SELECT), TAVO_LOG_ERROR, true);
  // A select that keeps failing must not spin: pause before the next round.
  platform::wait_fd(-1, 0, 200, &wake_);
}

// ---- Own-receiver form ----------------------------------------------------------

void CTcpReceiver::CloseConnection(size_t index, WORD result) {
  std::unique_ptr<CTcpConnection> gone;
  {
    // The lock covers only the change of the vector. The record lives on in `gone`, so logging,
    // shutdown and close run without holding up GetConnectionCount. Positions after `index` move
    // down by one.
    std::lock_guard guard(connectionLock_);
    gone = std::move(connections_[index]);
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  TavoLogAt(platform::format("closeSocket dst %d s %d count %d err %d", gone->peerAddress, gone->socket.fd(),
                          static_cast<int>(connections_.size()), result), TAVO_LOG_MAX);
  gone->socket.shutdown(platform::SD_BOTH);
  gone->socket.close();
}

void CTcpReceiver::AcceptOwn() {
  auto connection = std::make_unique<CTcpConnection>();
  platform::SocketAddress peer;
  // Called when the select has reported the listener readable, so the accept is given a wait of 0.
  if (!listener_.accept(&connection->socket, &peer, 0)) {
    const int err = static_cast<int>(platform::wsa_last_error());
    TavoLogAt(platform::format("after Accept err= >%d<, m_connection[%d].hSockethSocket = >%d<,  count = >%d<", err,
                            static_cast<int>(connections_.size()) + 1, -1, static_cast<int>(connections_.size())), TAVO_LOG_MAX);
    TavoLogAt(platform::format("Fehler bei Accept err = %d rc = %d ", err, TAVO_RC_TCP_ACCEPT), TAVO_LOG_ERROR, true);
    return;
  }
  // With 31 connections the new one is still taken as the 32nd; with 32 it is refused.
  if (connections_.size() >= static_cast<size_t>(TCP_MAX_CONNECTIONS)) {
    // Refused: taken off the backlog and closed, so the listener does not stay
    // readable for ever.
    TavoLogAt(platform::format("after Accept err= >%d<, m_connection[%d].hSockethSocket = >%d<,  count = >%d<", 0,
                            static_cast<int>(connections_.size()) + 1, connection->socket.fd(),
                            static_cast<int>(connections_.size())), TAVO_LOG_MAX);
    TavoLogAt(platform::format("Fehler bei Accept err = %d rc = %d ", 0, TAVO_RC_TCP_FULL), TAVO_LOG_ERROR, true);
    connection->socket.shutdown(platform::SD_BOTH);
    connection->socket.close();
    return;
  }
  if (!connection->socket.set_linger(false)) {
    TavoLogAt(platform::format("CTavoControlEmpfSocket::Accept %d", static_cast<int>(platform::wsa_last_error())), TAVO_LOG_ERROR, true);
  }
  connection->peerIp = peer.ip;
  connection->peerPort = peer.port;
  // May be null. The connection is kept all the same, and its telegrams are then logged as from an
  // unknown device and dropped, unlike in the worker form, which closes such a connection.
  connection->device = directory_->Find(peer.ip, port_);
  // An older connection of the same peer address is replaced by the new one.
  for (size_t i = 0; i < connections_.size(); ++i) {
    if (connections_[i]->peerIp == peer.ip) {
      CloseConnection(i, 0);
      // One match is enough: as every accept removes the older one, there is at most one
      // connection per peer address. Going on would also use positions the erase has shifted.
      break;
    }
  }
  // Taken only now because CloseConnection above locks the same mutex, which is not recursive;
  // locking earlier would block this thread for ever.
  std::lock_guard guard(connectionLock_);
  connections_.push_back(std::move(connection));
}

void CTcpReceiver::RunOwn() {
  std::vector<BYTE> telegram;
  std::vector<bool> readable;
  while (!IsTerminationRequested()) {
    // The list is built anew each round, as connections come and go. The listener is always entry
    // 0, so connection i is entry i + 1.
    std::vector<platform::Socket*> sockets{&listener_};
    for (auto& c : connections_) sockets.push_back(&c->socket);
    const int rc = platform::select_readable(sockets, selectTimeoutMs_, &readable, &wake_);
    if (rc == 0) continue;
    if (rc < 0) {
      // A select that was ended by the stop request is no error and is not logged.
      if (IsTerminationRequested()) break;
      LogSelectError(platform::wsa_last_error(), "CTavoControlEmpfSocket::Send");
      continue;
    }
    // The readable connections of this round, before an accept may replace one.
    std::vector<CTcpConnection*> ready;
    for (size_t i = 1; i < readable.size(); ++i) {
      // Entry 1 belongs to connections_[0], entry 2 to connections_[1], and so on.
      if (readable[i]) ready.push_back(connections_[i - 1].get());
    }
    if (readable[0]) AcceptOwn();
    for (CTcpConnection* c : ready) {
      // The accept above may have closed this connection, so the pointer is only compared until it
      // is found again. The newly accepted record cannot have the same address, since it was
      // allocated while the old one still existed.
      auto it = std::find_if(connections_.begin(), connections_.end(), [c](auto& p) { return p.get() == c; });
      if (it == connections_.end()) continue;
      const WORD result = c->ReceiveAndHandOn(*directory_, &telegram, true);
      // The position comes from the look-up just made, because an earlier close in this round may
      // have shifted it.
      if (!CTcpConnection::Keeps(result)) CloseConnection(static_cast<size_t>(it - connections_.begin()), result);
    }
  }
  // The thread closes its connections itself when it ends; Exit only waits for it and closes the
  // listener once more.
  std::lock_guard guard(connectionLock_);
  for (auto& c : connections_) {
    c->socket.shutdown(platform::SD_BOTH);
    c->socket.close();
  }
  connections_.clear();
  listener_.close();
}

// ---- Worker form ----------------------------------------------------------------

void CTcpReceiver::AcceptWorker() {
  auto connection = std::make_unique<CTcpConnection>();
  platform::SocketAddress peer;
  if (!listener_.accept(&connection->socket, &peer, 0)) {
    // An accept that fails because the receiver is stopping is not logged.
    if (IsTerminationRequested()) return;
    const int err = static_cast<int>(platform::wsa_last_error());
    TavoLogAt(platform::format("CTavoControlEmpfSocket::Accept(): after Accept err= >%d<", err), TAVO_LOG_MAX);
    TavoLogAt(platform::format("Fehler bei Accept err = %d rc = %d ", err, TAVO_RC_TCP_ACCEPT), TAVO_LOG_ERROR, true);
    return;
  }
  if (!connection->socket.set_linger(false)) {
    const int err = static_cast<int>(platform::wsa_last_error());
    TavoLogAt(platform::format("CTavoControlEmpfSocket::Accept() error=%d", err), TAVO_LOG_ERROR, true);
  }
  connection->peerIp = peer.ip;
  connection->peerPort = peer.port;
  TavoLogAt(platform::format("StartSocket destAdr = >%d<, hSocket = >%d<", connection->peerAddress,
                            connection->socket.fd()), TAVO_LOG_TRACE);
  // The look-up and the start happen under the lock, so a device whose workers
  // are being closed (it has left the device map by then) never gets a new one.
  std::vector<std::unique_ptr<CTcpReceiveWorker>> replaced;
  {
    std::lock_guard guard(lock_);
    CTavoDevice* device = directory_->Find(peer.ip, port_);
    if (!device) return;  // the connection's socket closes with it
    // From here the worker owns the connection; the code below uses only `peer`. The worker
    // watches the receiver's stop event, so one set in Exit reaches all of them.
    auto worker = std::make_unique<CTcpReceiveWorker>(std::move(connection), device, &stopEvent_, directory_,
                                                      selectTimeoutMs_);
    // A worker that does not start is deleted together with its connection. The older workers of
    // this peer have not been touched yet and go on serving it.
    if (worker->Init() != 0) return;
    // Runs before the new worker is entered, which would otherwise match its own peer address and
    // be removed.
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->second->GetPeerIp() == peer.ip) {
        replaced.push_back(std::move(it->second));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
    // The key is just a running number that keeps entries apart; workers are looked for by peer
    // address, device or finished state.
    workers_.emplace(nextWorker_++, std::move(worker));
  }
  // Exit waits for the worker's thread without limit, so it is called after the lock is released;
  // otherwise AddUser, GetWorkerCount and CloseDeviceWorkers would block as long.
  for (auto& w : replaced) w->Exit();
}

// Takes the workers out of the map under the lock and waits for them outside it. RunWorkers calls
// it each round for the finished ones, Exit once for all.
void CTcpReceiver::ReapWorkers(bool all) {
  std::vector<std::unique_ptr<CTcpReceiveWorker>> done;
  {
    std::lock_guard guard(lock_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (all || it->second->IsFinished()) {
        done.push_back(std::move(it->second));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Needed for finished workers too: finished_ is set shortly before Run returns, so the thread
  // may still be on its way out. The records are deleted when `done` goes.
  for (auto& w : done) w->Exit();
}

// Runs on the caller's thread and may find several workers, as devices are compared and not peer
// addresses. It shares its lock with the look-up in AcceptWorker, so a worker is either in the map
// already and is found here, or its device is looked up after this pass.
void CTcpReceiver::CloseDeviceWorkers(CTavoDevice* device) {
  std::vector<std::unique_ptr<CTcpReceiveWorker>> done;
  {
    std::lock_guard guard(lock_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->second->GetDevice() == device) {
        done.push_back(std::move(it->second));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& w : done) w->Exit();
}

void CTcpReceiver::RunWorkers() {
  while (!IsTerminationRequested()) {
    // A timeout (0) goes on to the reaping below, so a finished worker is collected after about
    // one select timeout even when no new connection arrives.
    const int rc = listener_.wait_readable(selectTimeoutMs_);
    if (rc < 0) {
      if (IsTerminationRequested()) break;
      LogSelectError(platform::wsa_last_error(), "CTavoControlEmpfSocket::Select");
    } else if (rc > 0) {
      AcceptWorker();
    }
    ReapWorkers(false);
  }
  // Closes only the listener. The workers run on until the stop event reaches them, and Exit
  // collects them.
  listener_.close();
}

void CTcpReceiver::CloseIo() {
  // In the worker form each accepted socket belongs to its worker, so only the listener is closed
  // here.
  if (workerForm_) {
    listener_.close();
    return;
  }
  // Keeps GetConnectionCount and the list changes in CloseConnection and AcceptOwn out while all
  // connections are closed and the list is emptied.
  std::lock_guard guard(connectionLock_);
  if (!connections_.empty()) {
    TavoLogAt(platform::format("closeOldSocket m_connection[%d].destAdr = >%d<, m_connection[%d].hSocket = >%d<, "
                              "m_connectCount = >%d<",
                              1, connections_[0]->peerAddress, 1, connections_[0]->socket.fd(),
                              static_cast<int>(connections_.size())), TAVO_LOG_TRACE);
  }
  for (auto& c : connections_) {
    c->socket.shutdown(platform::SD_BOTH);
    c->socket.close();
  }
  connections_.clear();
  listener_.close();
}
