// The connection: message framing, the reader role (reader loops and reading
// callers), calls and answers, the export and import tables.
#include "connection.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "call_watch.h"
#include "read_poller.h"
#include "platform/com_call.h"
#include "worker_pool.h"

namespace platform::com {
namespace {

// The mark of a call whose connection's reading went to a new loop.
constexpr std::uint64_t kHandedOff = ~std::uint64_t{0};
// The read buffer: a message that fits is read with one system call.
constexpr std::size_t kReadBuffer = 64 * 1024;
// How long a reader loop waits on its own thread for the next message before it
// parks the connection: a busy peer's calls follow each other without a hand-off.
constexpr int kLingerMs = 20;

std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The connection whose reader loop this thread runs.
thread_local Connection* tl_reader = nullptr;
// The call a reader loop runs on this thread, to be handed off when it calls out.
struct InlineCall {
  Connection* conn = nullptr;
  std::uint64_t seq = 0;
};
thread_local InlineCall tl_inline;
// The cancellation of the call this thread runs for the peer.
thread_local Waitable* tl_cancel = nullptr;
// The credentials of the peer whose call this thread runs.
thread_local const std::optional<PeerCredentials>* tl_caller = nullptr;

// Writes the pieces in order, whole, with as few system calls as the socket allows.
bool write_all(int fd, std::initializer_list<std::string_view> pieces) {
  iovec iov[3];
  if (pieces.size() > std::size(iov)) return false;
  int count = 0;
  for (std::string_view piece : pieces) {
    if (!piece.empty()) iov[count++] = {const_cast<char*>(piece.data()), piece.size()};
  }
  iovec* next = iov;
  while (count > 0) {
    msghdr msg{};
    msg.msg_iov = next;
    msg.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t k = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto sent = static_cast<std::size_t>(k);
    while (count > 0 && sent >= next->iov_len) {
      sent -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + sent;
      next->iov_len -= sent;
    }
  }
  return true;
}

// Sets the thread's call cancellation for the duration of one call.
class CancelScope {
 public:
  explicit CancelScope(Waitable* cancel) : previous_(tl_cancel) { tl_cancel = cancel; }
  ~CancelScope() { tl_cancel = previous_; }
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  Waitable* previous_;
};

// Sets the thread's caller for the duration of one call.
class CallerScope {
 public:
  explicit CallerScope(const std::optional<PeerCredentials>* caller) : previous_(tl_caller) { tl_caller = caller; }
  ~CallerScope() { tl_caller = previous_; }
  CallerScope(const CallerScope&) = delete;
  CallerScope& operator=(const CallerScope&) = delete;

 private:
  const std::optional<PeerCredentials>* previous_;
};

}  // namespace

Waitable* call_cancellation() { return tl_cancel; }

std::optional<PeerCredentials> call_caller() {
  if (!tl_caller) return std::nullopt;
  // A peer whose credentials could not be read is nobody in particular.
  return tl_caller->has_value() ? *tl_caller : PeerCredentials{};
}

std::shared_ptr<Connection> Connection::make(int fd, RootHandler root) {
  return std::shared_ptr<Connection>(new Connection(fd, std::move(root)), &Connection::release_owner);
}

void Connection::release_owner(Connection* c) {
  // The reader loop drops the last reference while it runs (a call's reference,
  // or its closed handler's): the loop deletes the connection when it ends.
  if (tl_reader == c) {
    c->orphaned_ = true;
    return;
  }
  delete c;
}

Connection::Connection(int fd, RootHandler root) : fd_(fd), root_(std::move(root)), peer_(peer_credentials(fd)) {}

Connection::~Connection() {
  CallWatch::instance().remove(this);
  ::shutdown(fd_, SHUT_RDWR);
  {
    // A loop waiting for a message sees the end and leaves.
    std::unique_lock lock(mutex_);
    role_cv_.wait(lock, [&] { return !loop_running_; });
  }
  if (watched_) ReadPoller::instance().forget(fd_);
  ::close(fd_);
}

void Connection::start(ClosedHandler on_closed) {
  std::lock_guard lock(mutex_);
  on_closed_ = std::move(on_closed);
  started_ = true;
  if (root_ || !exports_.empty()) start_reader_loop_locked();
}

void Connection::start_reader_loop_locked() {
  if (loop_ || dead_) return;
  loop_ = true;
  loop_running_ = true;
  CallWatch::instance().add(this);
  WorkerPool::instance().post([self = shared_from_this()]() mutable {
    Connection* c = self.get();
    {
      // A caller may be reading: the loop takes the role when it gives it back.
      std::unique_lock lock(c->mutex_);
      c->role_cv_.wait(lock, [&] { return !c->reading_ || c->dead_; });
      if (c->dead_) {
        c->loop_running_ = false;
        c->role_cv_.notify_all();
        return;
      }
      c->reading_ = true;
    }
    c->reader_loop(std::move(self));
  });
}

void Connection::close() {
  closing_.store(true);
  ::shutdown(fd_, SHUT_RDWR);
}

bool Connection::alive() const {
  std::lock_guard lock(mutex_);
  return !dead_;
}

std::size_t Connection::export_count() const {
  std::lock_guard lock(mutex_);
  return exports_.size();
}

std::uint64_t Connection::inline_call() const {
  const std::uint64_t seq = inline_call_.load();
  return seq == kHandedOff ? 0 : seq;
}

bool Connection::hand_off(std::uint64_t seq) {
  if (seq == 0 || seq == kHandedOff || !inline_call_.compare_exchange_strong(seq, kHandedOff)) return false;
  // The running call holds a reference, so the connection is alive here.
  auto self = weak_from_this().lock();
  if (!self) return false;
  WorkerPool::instance().post([self = std::move(self)]() mutable {
    Connection* c = self.get();
    c->reader_loop(std::move(self));
  });
  return true;
}

bool Connection::send_message(MessageKind kind, std::string_view head, std::string_view body) {
  const std::uint32_t len = static_cast<std::uint32_t>(1 + head.size() + body.size());
  // The length and kind, the head and the body go out in one gathered system call,
  // straight from where they lie: no copy and no buffer kept per thread (a buffer
  // kept per thread is gone when a proxy is released from a static destructor
  // at process exit).
  char prefix[5];
  std::memcpy(prefix, &len, 4);
  prefix[4] = static_cast<char>(kind);
  std::lock_guard lock(write_mutex_);
  return write_all(fd_, {std::string_view(prefix, sizeof prefix), head, body});
}

Connection::Got Connection::read_some(char* p, std::size_t n, bool wait, std::size_t* k) {
  for (;;) {
    ssize_t r = ::recv(fd_, p, n, MSG_DONTWAIT);
    if (r > 0) {
      *k = static_cast<std::size_t>(r);
      return Got::Message;
    }
    if (r == 0) return Got::End;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Got::End;
    if (!wait) return Got::Wait;
    // Wait for input with poll, then read: a thread blocked in recv on a Unix
    // stream socket is also woken each time the peer reads what this side wrote
    // (the socket gains write space), a wake-up for nothing on every call and
    // every answer; poll wakes for input (or the connection's end) alone.
    pollfd ready{fd_, POLLIN, 0};
    ::poll(&ready, 1, -1);
  }
}

Connection::Got Connection::take_message(std::string& body, bool wait) {
  if (in_.empty()) in_.resize(kReadBuffer);
  // A message longer than the buffer is read straight into itself, which grows with
  // the bytes that really arrive, a step at a time, so a length announced by the
  // peer never costs its whole size before the bytes are there.
  constexpr std::size_t kStep = 1u << 20;
  for (;;) {
    std::size_t k = 0;
    if (big_length_ > 0) {
      if (big_.size() == big_length_) {
        body = std::move(big_);
        big_.clear();
        big_length_ = 0;
        return Got::Message;
      }
      const std::size_t at = big_.size();
      const std::size_t n = std::min<std::size_t>(big_length_ - at, kStep);
      big_.resize(at + n);
      Got got = read_some(big_.data() + at, n, wait, &k);
      big_.resize(at + k);
      if (got != Got::Message) return got;
      continue;
    }
    const std::size_t have = in_end_ - in_begin_;
    if (have >= 4) {
      std::uint32_t len = 0;
      std::memcpy(&len, in_.data() + in_begin_, 4);
      if (len < 1 || len > kMaxMessage) return Got::End;
      if (have - 4 >= len) {
        body.assign(in_.data() + in_begin_ + 4, len);
        in_begin_ += 4 + len;
        if (in_begin_ == in_end_) in_begin_ = in_end_ = 0;
        return Got::Message;
      }
      if (len > in_.size() - 4) {
        big_.assign(in_.data() + in_begin_ + 4, have - 4);
        big_length_ = len;
        in_begin_ = in_end_ = 0;
        continue;
      }
    }
    // The start of a message is left over: it moves to the front.
    if (in_begin_ > 0) {
      std::memmove(in_.data(), in_.data() + in_begin_, have);
      in_begin_ = 0;
      in_end_ = have;
    }
    Got got = read_some(in_.data() + in_end_, in_.size() - in_end_, wait, &k);
    if (got != Got::Message) return got;
    in_end_ += k;
  }
}

bool Connection::park() {
  // Once the poller has the socket, another thread may resume the loop at once:
  // everything is set before, and nothing of this object is touched after.
  idle_since_.store(steady_ms());
  watched_ = true;
  if (ReadPoller::instance().park(fd_, this)) return true;
  idle_since_.store(0);
  return false;
}

void Connection::resume_reader_loop() {
  idle_since_.store(0);
  reader_loop(nullptr);
}

HRESULT Connection::call(std::uint32_t id, std::uint16_t slot, std::string_view args, std::string& reply) {
  if (tl_inline.conn) {
    // A call run by a reader loop calls out and will wait: its connection's
    // reading goes to another thread now (the answer may come on it, or a callback).
    tl_inline.conn->hand_off(tl_inline.seq);
    tl_inline = {};
  }
  auto pending = std::make_shared<Pending>();
  std::uint32_t call_id;
  {
    std::lock_guard lock(mutex_);
    if (dead_) return dead_status_;
    call_id = next_call_++;
    if (call_id == 0) call_id = next_call_++;
    pending_[call_id] = pending;
  }
  Writer head;
  head.u32(call_id);
  head.u32(id);
  head.u16(slot);
  if (!send_message(MessageKind::Call, head.data(), args)) {
    // The reader sees the end too and fails the call, unless the answer came first.
    ::shutdown(fd_, SHUT_RDWR);
  }
  std::unique_lock lock(mutex_);
  while (!pending->done) {
    if (loop_ || reading_) {
      pending->cv.wait(lock);
      continue;
    }
    // Nobody reads: this caller reads until its own answer is there.
    reading_ = true;
    lock.unlock();
    std::string body;
    HRESULT end_status = RPC_E_DISCONNECTED;
    if (take_message(body, true) != Got::Message || dispatch(body, false, end_status) == Next::Stop) {
      finish(end_status);
    }
    lock.lock();
    reading_ = false;
    if (pending->done || loop_) pass_role_locked();
  }
  if (pending->status == S_OK) reply = std::move(pending->reply);
  return pending->status;
}

void Connection::pass_role_locked() {
  if (loop_) {
    role_cv_.notify_all();
  } else if (!pending_.empty()) {
    pending_.begin()->second->cv.notify_one();
  }
}

void Connection::refuse(HRESULT hr) {
  Writer w;
  w.value(hr);
  send_message(MessageKind::Refused, w.data());
  ::shutdown(fd_, SHUT_RDWR);
}

void Connection::reader_loop(std::shared_ptr<Connection> self) {
  Connection* const previous = tl_reader;
  tl_reader = this;
  // The loop keeps no reference while it waits for a message: the owners decide
  // when the connection ends (their last release shuts the socket down).
  self.reset();
  HRESULT end_status = RPC_E_DISCONNECTED;
  std::string body;
  for (;;) {
    Got got = orphaned_ ? Got::End : take_message(body, false);
    if (got == Got::Wait) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, kLingerMs) != 0) continue;  // input, the end, or a signal: look again
      if (park()) {
        tl_reader = previous;
        return;
      }
      got = take_message(body, true);
    }
    if (got != Got::Message) {
      finish(end_status);
      break;
    }
    if (static_cast<MessageKind>(static_cast<unsigned char>(body[0])) != MessageKind::Call) {
      if (dispatch(body, true, end_status) == Next::Stop) {
        finish(end_status);
        break;
      }
      continue;
    }
    Reader r(std::string_view(body).substr(1));
    const std::uint32_t call_id = r.u32();
    const std::uint32_t id = r.u32();
    const std::uint16_t slot = r.u16();
    std::shared_ptr<Connection> keep = weak_from_this().lock();
    if (!r.ok() || !keep) {  // a cut call, or the connection is going
      finish(end_status);
      break;
    }
    std::uint64_t seq = ++call_seq_;
    inline_call_.store(seq);
    tl_inline = {this, seq};
    CallWatch::instance().call_started();
    serve_call(call_id, id, slot, std::string_view(body).substr(1 + 10));
    CallWatch::instance().call_ended();
    tl_inline = {};
    if (!inline_call_.compare_exchange_strong(seq, 0)) {
      // Reading went to another loop while the call ran: this thread is done with
      // the connection, and its reference may be the last.
      tl_reader = previous;
      keep.reset();
      return;
    }
    keep.reset();  // when it is the last, orphaned_ ends the loop
  }
  tl_reader = previous;
  const bool orphan = orphaned_;
  {
    std::lock_guard lock(mutex_);
    loop_running_ = false;
    reading_ = false;
    // Under the lock: the destructor may be waiting for this, and free the
    // condition variable as soon as it sees it.
    role_cv_.notify_all();
  }
  if (orphan) delete this;
}

Connection::Next Connection::dispatch(std::string& body, bool run_calls, HRESULT& end_status) {
  Reader r(std::string_view(body).substr(1));
  auto kind = static_cast<MessageKind>(static_cast<unsigned char>(body[0]));
  if (kind == MessageKind::Call) {
    std::uint32_t call_id = r.u32();
    std::uint32_t id = r.u32();
    std::uint16_t slot = r.u16();
    if (!r.ok()) return Next::Stop;
    auto self = weak_from_this().lock();
    if (!self) return Next::Stop;
    if (run_calls) {
      serve_call(call_id, id, slot, std::string_view(body).substr(1 + 10));
    } else {
      // A caller reading for its answer does not run the peer's calls.
      WorkerPool::instance().post([self = std::move(self), call_id, id, slot, args = body.substr(1 + 10)] {
        self->serve_call(call_id, id, slot, args);
      });
    }
  } else if (kind == MessageKind::Reply) {
    std::uint32_t call_id = r.u32();
    HRESULT status = r.value<HRESULT>();
    if (!r.ok()) return Next::Stop;
    std::shared_ptr<Pending> waiting;
    {
      std::lock_guard lock(mutex_);
      auto it = pending_.find(call_id);
      if (it != pending_.end()) {
        waiting = std::move(it->second);
        pending_.erase(it);
        waiting->status = status;
        waiting->reply.assign(body, 1 + 8);
        waiting->done = true;
      }
    }
    // Woken after the lock is free, so the caller does not wake into a held lock.
    if (waiting) waiting->cv.notify_all();
  } else if (kind == MessageKind::Release) {
    std::uint32_t id = r.u32();
    std::uint32_t count = r.u32();
    if (!r.ok() || !r.at_end()) return Next::Stop;
    on_release(id, count);
  } else if (kind == MessageKind::Refused) {
    HRESULT hr = r.value<HRESULT>();
    if (r.ok() && FAILED(hr)) end_status = hr;
    return Next::Stop;
  } else {
    return Next::Stop;  // unknown kind: the peer does not speak this protocol
  }
  return Next::Read;
}

void Connection::finish(HRESULT status) {
  auto self = weak_from_this().lock();  // may be null when the destructor runs
  std::vector<Export> released;
  std::vector<std::shared_ptr<Pending>> failed;
  ClosedHandler on_closed;
  {
    std::lock_guard lock(mutex_);
    if (dead_) return;
    dead_ = true;
    dead_status_ = status;
    for (auto& [id, p] : pending_) {
      p->status = status;
      p->done = true;
      failed.push_back(p);
    }
    pending_.clear();
    for (auto& [id, e] : exports_) released.push_back(e);
    exports_.clear();
    export_ids_.clear();
    on_closed = std::move(on_closed_);
    role_cv_.notify_all();
  }
  for (auto& p : failed) p->cv.notify_all();
  // The calls still running for the peer stop waiting.
  cancelled_.set();
  ::shutdown(fd_, SHUT_RDWR);
  // The peer's references end with the connection.
  for (Export& e : released) {
    for (std::uint32_t i = 0; i < e.remote_refs; ++i) e.object->Release();
  }
  if (on_closed) on_closed(*this);
  on_closed = nullptr;
  // Dropping `self` may end this object (or mark it for its reader loop).
  self.reset();
}

void Connection::serve_call(std::uint32_t call_id, std::uint32_t id, std::uint16_t slot, std::string_view args) {
  CancelScope cancel(&cancelled_);
  CallerScope caller(&peer_);
  Writer out;
  HRESULT status = S_OK;
  Reader in(args);
  if (id == kActivatorId) {
    status = root_ ? root_(slot, in, out, *this) : RPC_E_INVALID_DATAPACKET;
  } else {
    IUnknown* object = nullptr;
    const InterfaceInfo* info = nullptr;
    {
      std::lock_guard lock(mutex_);
      auto it = exports_.find(id);
      if (it != exports_.end()) {
        object = it->second.object;
        info = it->second.info;
        object->AddRef();
      }
    }
    if (!object) {
      status = RPC_E_DISCONNECTED;
    } else if (slot == kSlotQueryInterface) {
      IID iid = in.value<IID>();
      if (!in.ok() || !in.at_end()) {
        status = RPC_E_INVALID_DATAPACKET;
      } else {
        const InterfaceInfo* want = find_interface_info(iid);
        void* p = nullptr;
        HRESULT hr = want ? object->QueryInterface(iid, &p) : E_NOINTERFACE;
        if (SUCCEEDED(hr) && !p) hr = E_NOINTERFACE;
        out.value(hr);
        IUnknown* unk = SUCCEEDED(hr) ? want->unknown_of(p) : nullptr;
        write_object(out, *this, unk, want ? *want : info_of<IUnknown>());
        if (unk) unk->Release();
      }
    } else {
      status = info->invoke(object, slot, in, out, *this);
    }
    if (object) object->Release();
  }
  Writer head;
  head.u32(call_id);
  head.value(status);
  std::string_view body = status == S_OK ? std::string_view(out.data()) : std::string_view();
  if (!send_message(MessageKind::Reply, head.data(), body)) ::shutdown(fd_, SHUT_RDWR);
}

void Connection::on_release(std::uint32_t id, std::uint32_t count) {
  IUnknown* object = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = exports_.find(id);
    if (it == exports_.end()) return;
    // The peer cannot give back more references than it holds.
    if (count > it->second.remote_refs) count = it->second.remote_refs;
    it->second.remote_refs -= count;
    object = it->second.object;
    if (it->second.remote_refs == 0) {
      export_ids_.erase({object, it->second.info->iid});
      exports_.erase(it);
    }
  }
  // An object's end may take time (it may close devices): not on the reader.
  WorkerPool::instance().post([object, count] {
    for (std::uint32_t i = 0; i < count; ++i) object->Release();
  });
}

std::uint32_t Connection::export_object(IUnknown* object, const InterfaceInfo& info) {
  std::lock_guard lock(mutex_);
  if (dead_) {
    // Nobody will read this reference nor give it back: hand out an unused id and
    // keep no reference.
    return next_export_++;
  }
  object->AddRef();
  // The peer may call what it is handed: the connection needs its reader loop.
  if (started_) start_reader_loop_locked();
  auto key = std::make_pair(object, info.iid);
  auto found = export_ids_.find(key);
  if (found != export_ids_.end()) {
    ++exports_[found->second].remote_refs;
    return found->second;
  }
  std::uint32_t id = next_export_++;
  if (next_export_ == 0) next_export_ = 1;
  exports_[id] = Export{object, &info, 1};
  export_ids_[key] = id;
  return id;
}

void* Connection::exported_interface(std::uint32_t id, const InterfaceInfo& info) {
  IUnknown* object = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = exports_.find(id);
    if (it == exports_.end()) return nullptr;
    object = it->second.object;
    object->AddRef();
  }
  void* p = nullptr;
  HRESULT hr = object->QueryInterface(info.iid, &p);
  object->Release();
  return SUCCEEDED(hr) ? p : nullptr;
}

bool Connection::import_object(std::uint32_t id, const InterfaceInfo& info, void** out) {
  std::lock_guard lock(mutex_);
  auto it = proxies_.find(id);
  if (it != proxies_.end() && it->second->add_ref_if_alive()) {
    it->second->add_marshal_ref();
    *out = it->second->interface_pointer();
    return true;
  }
  ProxyCore* proxy = info.make_proxy(shared_from_this(), id);
  proxy->add_ref();
  proxies_[id] = proxy;
  *out = proxy->interface_pointer();
  return true;
}

void Connection::proxy_released(ProxyCore* proxy, std::uint32_t marshal_refs) {
  bool send = false;
  {
    std::lock_guard lock(mutex_);
    auto it = proxies_.find(proxy->id());
    if (it != proxies_.end() && it->second == proxy) proxies_.erase(it);
    send = !dead_;
  }
  if (send) {
    Writer w;
    w.u32(proxy->id());
    w.u32(marshal_refs);
    send_message(MessageKind::Release, w.data());
  }
}

}  // namespace platform::com
