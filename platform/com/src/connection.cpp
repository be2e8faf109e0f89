// The connection: message framing, the reader thread, calls and answers, and the
// export and import tables.
#include "connection.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "worker_pool.h"

namespace platform::com {
namespace {

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

bool read_all(int fd, char* p, std::size_t n) {
  while (n > 0) {
    ssize_t k = ::recv(fd, p, n, 0);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

}  // namespace

std::shared_ptr<Connection> Connection::make(int fd, RootHandler root) {
  return std::shared_ptr<Connection>(new Connection(fd, std::move(root)));
}

Connection::Connection(int fd, RootHandler root) : fd_(fd), root_(std::move(root)) {}

Connection::~Connection() {
  ::shutdown(fd_, SHUT_RDWR);
  if (reader_.joinable()) {
    if (reader_.get_id() == std::this_thread::get_id()) {
      // The reader dropped the last reference while cleaning up; it touches
      // nothing of this object afterwards.
      reader_.detach();
    } else {
      reader_.join();
    }
  }
  ::close(fd_);
}

void Connection::start(ClosedHandler on_closed) {
  on_closed_ = std::move(on_closed);
  reader_ = std::thread([this] { reader_loop(); });
}

void Connection::close() { ::shutdown(fd_, SHUT_RDWR); }

bool Connection::alive() const {
  std::lock_guard lock(mutex_);
  return !dead_;
}

std::size_t Connection::export_count() const {
  std::lock_guard lock(mutex_);
  return exports_.size();
}

bool Connection::send_message(MessageKind kind, std::string_view body) {
  std::uint32_t len = static_cast<std::uint32_t>(body.size() + 1);
  std::string message;
  message.reserve(5 + body.size());
  message.append(reinterpret_cast<const char*>(&len), 4);
  message.push_back(static_cast<char>(kind));
  message.append(body);
  std::lock_guard lock(write_mutex_);
  return write_all(fd_, message.data(), message.size());
}

bool Connection::read_message(std::string& body) {
  std::uint32_t len = 0;
  if (!read_all(fd_, reinterpret_cast<char*>(&len), 4)) return false;
  if (len < 1 || len > kMaxMessage) return false;
  // The buffer grows with the bytes that really arrive, a step at a time: a length
  // announced by the peer never costs its whole size before the bytes are there.
  constexpr std::size_t kStep = 1u << 20;
  body.clear();
  while (body.size() < len) {
    const std::size_t at = body.size();
    const std::size_t n = std::min<std::size_t>(len - at, kStep);
    body.resize(at + n);
    if (!read_all(fd_, body.data() + at, n)) return false;
  }
  return true;
}

HRESULT Connection::call(std::uint32_t id, std::uint16_t slot, std::string_view args, std::string& reply) {
  auto pending = std::make_shared<Pending>();
  std::uint32_t call_id;
  {
    std::lock_guard lock(mutex_);
    if (dead_) return dead_status_;
    call_id = next_call_++;
    if (call_id == 0) call_id = next_call_++;
    pending_[call_id] = pending;
  }
  Writer w;
  w.u32(call_id);
  w.u32(id);
  w.u16(slot);
  w.bytes(args.data(), args.size());
  if (!send_message(MessageKind::Call, w.data())) {
    // The reader sees the end too and fails the call, unless the answer came first.
    ::shutdown(fd_, SHUT_RDWR);
  }
  std::unique_lock lock(mutex_);
  pending->cv.wait(lock, [&] { return pending->done; });
  if (pending->status == S_OK) reply = std::move(pending->reply);
  return pending->status;
}

void Connection::refuse(HRESULT hr) {
  Writer w;
  w.value(hr);
  send_message(MessageKind::Refused, w.data());
  ::shutdown(fd_, SHUT_RDWR);
}

void Connection::reader_loop() {
  HRESULT end_status = RPC_E_DISCONNECTED;
  std::string body;
  while (read_message(body)) {
    Reader r(std::string_view(body).substr(1));
    auto kind = static_cast<MessageKind>(static_cast<unsigned char>(body[0]));
    if (kind == MessageKind::Call) {
      std::uint32_t call_id = r.u32();
      std::uint32_t id = r.u32();
      std::uint16_t slot = r.u16();
      if (!r.ok()) break;
      std::string args = body.substr(1 + 10);
      auto self = weak_from_this().lock();
      if (!self) break;
      // The job owns the reference: the reader keeps none, so the connection can
      // never end on the reader in the middle of its loop.
      WorkerPool::instance().post([self = std::move(self), call_id, id, slot, args = std::move(args)] {
        self->serve_call(call_id, id, slot, args);
      });
    } else if (kind == MessageKind::Reply) {
      std::uint32_t call_id = r.u32();
      HRESULT status = r.value<HRESULT>();
      if (!r.ok()) break;
      std::shared_ptr<Pending> waiting;
      {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(call_id);
        if (it != pending_.end()) {
          waiting = std::move(it->second);
          pending_.erase(it);
          waiting->status = status;
          waiting->reply = body.substr(1 + 8);
          waiting->done = true;
        }
      }
      // Woken after the lock is free, so the caller does not wake into a held lock.
      if (waiting) waiting->cv.notify_all();
    } else if (kind == MessageKind::Release) {
      std::uint32_t id = r.u32();
      std::uint32_t count = r.u32();
      if (!r.ok() || !r.at_end()) break;
      on_release(id, count);
    } else if (kind == MessageKind::Refused) {
      HRESULT hr = r.value<HRESULT>();
      if (r.ok() && FAILED(hr)) end_status = hr;
      break;
    } else {
      break;  // unknown kind: the peer does not speak this protocol
    }
  }
  finish(end_status);
}

void Connection::finish(HRESULT status) {
  auto self = weak_from_this().lock();  // may be null when the destructor runs
  std::vector<Export> released;
  ClosedHandler on_closed;
  {
    std::lock_guard lock(mutex_);
    dead_ = true;
    dead_status_ = status;
    for (auto& [id, p] : pending_) {
      p->status = status;
      p->done = true;
      p->cv.notify_all();
    }
    pending_.clear();
    for (auto& [id, e] : exports_) released.push_back(e);
    exports_.clear();
    export_ids_.clear();
    on_closed = std::move(on_closed_);
  }
  ::shutdown(fd_, SHUT_RDWR);
  // The peer's references end with the connection.
  for (Export& e : released) {
    for (std::uint32_t i = 0; i < e.remote_refs; ++i) e.object->Release();
  }
  if (on_closed) on_closed(*this);
  on_closed = nullptr;
  // Dropping `self` may destroy this object; nothing of it is used afterwards.
  self.reset();
}

void Connection::serve_call(std::uint32_t call_id, std::uint32_t id, std::uint16_t slot, const std::string& args) {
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
  Writer reply;
  reply.u32(call_id);
  reply.value(status);
  if (status == S_OK) reply.bytes(out.data().data(), out.data().size());
  if (!send_message(MessageKind::Reply, reply.data())) ::shutdown(fd_, SHUT_RDWR);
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
