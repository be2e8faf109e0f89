// The class objects this process registered, the local-server listener of each,
// and CoCreateInstance's search order.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "connection.h"
#include "platform/apartment.h"
#include "platform/files.h"
#include "platform/peer_check.h"
#include "platform/unix_socket.h"
#include "runtime.h"

namespace platform {
namespace com {
namespace {

// The connections a listener accepted; they outlive the listener when the class is
// revoked while clients still hold objects.
struct ConnectionSet {
  std::mutex mutex;
  std::map<Connection*, std::shared_ptr<Connection>> live;
};

ConnectionSet& all_connections() {
  static ConnectionSet* s = new ConnectionSet;  // lives as long as the process
  return *s;
}

// The connections one user (the peer's uid) may hold with this process. A user's
// connection beyond it takes the place of that user's connection idle the longest,
// so no user can fill the process with connections and shut the others out. Root
// and the process's own user are not bounded: they may end the process anyway, and
// the servers of one installation (running as one user) connect to each other.
constexpr std::size_t kMaxConnectionsPerUser = 128;

// Makes room for one more connection of `uid`: false when the user holds the most
// connections it may and none of them is idle.
bool make_room_for(uid_t uid) {
  if (uid == 0 || uid == ::geteuid()) return true;
  ConnectionSet& set = all_connections();
  std::lock_guard lock(set.mutex);
  std::size_t held = 0;
  Connection* oldest = nullptr;
  for (auto& [c, conn] : set.live) {
    const auto& peer = c->peer();
    if (c->closing() || (peer ? peer->uid : static_cast<uid_t>(-1)) != uid) continue;
    ++held;
    const std::int64_t since = c->idle_since();
    if (since != 0 && (!oldest || since < oldest->idle_since())) oldest = c;
  }
  if (held < kMaxConnectionsPerUser) return true;
  if (!oldest) return false;
  oldest->close();  // its loop sees the end and takes it out of the set
  return true;
}

HRESULT serve_activation(std::uint16_t slot, Reader& in, Writer& out, Connection& conn) {
  if (slot != kSlotCreateInstance) return RPC_E_INVALID_DATAPACKET;
  CLSID clsid = in.value<CLSID>();
  IID iid = in.value<IID>();
  if (!in.ok() || !in.at_end()) return RPC_E_INVALID_DATAPACKET;
  const InterfaceInfo* info = find_interface_info(iid);
  HRESULT hr;
  IUnknown* object = nullptr;
  if (!info) {
    hr = E_NOINTERFACE;
  } else if (IUnknown* cf = registered_class_object(clsid)) {
    IClassFactory* factory = nullptr;
    hr = cf->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory));
    cf->Release();
    if (SUCCEEDED(hr)) {
      void* p = nullptr;
      hr = factory->CreateInstance(nullptr, iid, &p);
      factory->Release();
      if (SUCCEEDED(hr) && p) object = info->unknown_of(p);
      if (SUCCEEDED(hr) && !p) hr = E_NOINTERFACE;
    }
  } else {
    hr = CO_E_SERVER_STOPPING;  // the class was revoked
  }
  out.value(hr);
  write_object(out, conn, object, info ? *info : info_of<IUnknown>());
  if (object) object->Release();  // the export holds the client's reference
  return S_OK;
}

class Listener {
 public:
  ~Listener() { stop(); }

  HRESULT start(REFCLSID clsid) {
    path_ = class_socket_path(clsid);
    // One server per class: a second registration waits briefly for an ending one.
    bool locked = false;
    for (int i = 0; i < 250 && !(locked = server_lock_.try_acquire(class_lock_path(clsid, "server"))); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!locked) return CO_E_OBJISREG;
    fd_ = unix_listen(path_, 0660);
    if (fd_ < 0) return HRESULT_FROM_WIN32(win32_from_errno(errno));
    if (auto group = access_group()) (void)!::chown(path_.c_str(), static_cast<uid_t>(-1), *group);
    if (::pipe2(wake_, O_CLOEXEC) != 0) return E_FAIL;
    thread_ = std::thread([this] { accept_loop(); });
    return S_OK;
  }

  void stop() {
    if (thread_.joinable()) {
      char c = 1;
      (void)!::write(wake_[1], &c, 1);
      thread_.join();
    }
    if (fd_ >= 0) {
      ::unlink(path_.c_str());
      ::close(fd_);
      fd_ = -1;
    }
    for (int& w : wake_) {
      if (w >= 0) ::close(w);
      w = -1;
    }
    server_lock_.release();
  }

 private:
  void accept_loop() {
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // A client that stops reading its answers is dropped instead of holding the
      // server's threads in their writes for ever.
      timeval send_limit{30, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
      auto conn = Connection::make(fd, serve_activation);
      if (!peer_allowed(fd)) {
        conn->refuse(E_ACCESSDENIED);
        continue;  // closed when `conn` goes
      }
      if (!make_room_for(conn->peer() ? conn->peer()->uid : static_cast<uid_t>(-1))) {
        conn->refuse(RPC_E_SERVERCALL_RETRYLATER);
        continue;
      }
      ConnectionSet& set = all_connections();
      {
        std::lock_guard lock(set.mutex);
        set.live[conn.get()] = conn;
      }
      conn->start([](Connection& c) {
        ConnectionSet& s = all_connections();
        std::lock_guard lock(s.mutex);
        s.live.erase(&c);
      });
    }
  }

  std::string path_;
  FileLock server_lock_;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

struct Registration {
  CLSID clsid;
  ComPtr<IUnknown> object;
  DWORD clsctx;
  std::unique_ptr<Listener> listener;
};

struct ClassTable {
  std::mutex mutex;
  DWORD next_cookie = 1;
  std::map<DWORD, Registration> entries;
};

ClassTable& class_table() {
  static ClassTable* t = new ClassTable;  // lives as long as the process
  return *t;
}

}  // namespace

std::string com_folder() {
  std::string folder = machine_root() + "/.platform/com";
  if (create_directories(folder) == ERROR_SUCCESS) ::chmod(folder.c_str(), 0755);
  return folder;
}

std::string class_socket_path(REFCLSID clsid) { return com_folder() + "/" + string_from_guid(clsid) + ".sock"; }

std::string class_lock_path(REFCLSID clsid, const char* kind) {
  return com_folder() + "/" + string_from_guid(clsid) + "." + kind;
}

IUnknown* registered_class_object(REFCLSID clsid) {
  ClassTable& t = class_table();
  std::lock_guard lock(t.mutex);
  for (auto& [cookie, r] : t.entries) {
    if (r.clsid == clsid) {
      r.object->AddRef();
      return r.object.get();
    }
  }
  return nullptr;
}

std::size_t server_connection_count() {
  ConnectionSet& s = all_connections();
  std::lock_guard lock(s.mutex);
  return s.live.size();
}

}  // namespace com

std::string string_from_guid(REFGUID g) { return guid_to_string(g); }

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* class_object, DWORD clsctx, DWORD, DWORD* cookie) {
  if (!class_object || !cookie) return E_INVALIDARG;
  *cookie = 0;
  if (!com::apartment_usable()) return CO_E_NOTINITIALIZED;
  com::Registration r{clsid, ComPtr<IUnknown>(class_object), clsctx, nullptr};
  if (clsctx & CLSCTX_LOCAL_SERVER) {
    auto listener = std::make_unique<com::Listener>();
    HRESULT hr = listener->start(clsid);
    if (FAILED(hr)) return hr;
    r.listener = std::move(listener);
  }
  com::ClassTable& t = com::class_table();
  std::lock_guard lock(t.mutex);
  for (const auto& [c, e] : t.entries) {
    if (e.clsid == clsid) return CO_E_OBJISREG;
  }
  DWORD id = t.next_cookie++;
  t.entries.emplace(id, std::move(r));
  *cookie = id;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  com::Registration r;
  {
    com::ClassTable& t = com::class_table();
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(cookie);
    if (it == t.entries.end()) return CO_E_OBJNOTREG;
    r = std::move(it->second);
    t.entries.erase(it);
  }
  r.listener.reset();  // no new clients; connected clients keep their objects
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, void*, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!com::apartment_usable()) return CO_E_NOTINITIALIZED;
  if (IUnknown* cf = com::registered_class_object(clsid)) {
    HRESULT hr = cf->QueryInterface(riid, object);
    cf->Release();
    return hr;
  }
  if (clsctx & CLSCTX_INPROC_SERVER) {
    HRESULT hr = com::inproc_class_object(clsid, riid, object);
    if (hr != REGDB_E_CLASSNOTREG) return hr;
  }
  return REGDB_E_CLASSNOTREG;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!com::apartment_usable()) return CO_E_NOTINITIALIZED;
  HRESULT hr = REGDB_E_CLASSNOTREG;
  if (clsctx & (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER)) {
    IClassFactory* factory = nullptr;
    hr = CoGetClassObject(clsid, clsctx & CLSCTX_INPROC_SERVER ? clsctx : 0, nullptr, IID_IClassFactory,
                          reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(hr)) {
      hr = factory->CreateInstance(outer, riid, object);
      factory->Release();
      return hr;
    }
    if (hr != REGDB_E_CLASSNOTREG) return hr;
  }
  if (clsctx & CLSCTX_LOCAL_SERVER) {
    if (outer) return CLASS_E_NOAGGREGATION;
    return com::activate_local(clsid, riid, object);
  }
  return hr;
}

}  // namespace platform
