// One connection between two processes over a Unix-domain stream socket. Either end
// may call objects of the other: each end keeps a table of the objects it has handed
// out (exports, with the count of references the peer holds) and a table of the
// proxies it has made for the peer's objects (imports).
//
// Threads: one reader thread per connection reads every message. Calls that arrive
// are run on the process's worker pool, never on the reader, so a called method may
// call back (also into the peer) without a deadlock. A caller blocks until its
// answer arrives or the connection ends.
//
// When the connection ends (the peer closed it, died, or sent garbage), every
// waiting call fails with RPC_E_DISCONNECTED (or the refusal the peer sent) and every
// reference the peer held on exported objects is released.
#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/com_interface.h"

namespace platform::com {

// Message kinds on the wire. A message is [u32 length][u8 kind][body], length
// counting the kind byte and the body.
enum class MessageKind : std::uint8_t { Call = 1, Reply = 2, Release = 3, Refused = 4 };

// The largest message either end accepts (a longer one ends the connection).
inline constexpr std::uint32_t kMaxMessage = 64u * 1024 * 1024;
// The slot of QueryInterface in a call to an object.
inline constexpr std::uint16_t kSlotQueryInterface = 0xFFFF;
// Object id 0 is the server's activator (slot 0: create an object of a class).
inline constexpr std::uint32_t kActivatorId = 0;
inline constexpr std::uint16_t kSlotCreateInstance = 0;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // Serves calls to object id 0 (the activator); null on a client's connection.
  using RootHandler = std::function<HRESULT(std::uint16_t slot, Reader& in, Writer& out, Connection& conn)>;
  using ClosedHandler = std::function<void(Connection&)>;

  // Takes ownership of the socket `fd`.
  static std::shared_ptr<Connection> make(int fd, RootHandler root = {});
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Starts the reader thread; `on_closed` runs on it once the connection has ended.
  void start(ClosedHandler on_closed = {});
  // Ends the connection (the reader sees the end and cleans up).
  void close();
  bool alive() const;

  // Calls method `slot` of the peer's object `id`; on S_OK `reply` holds the answer.
  HRESULT call(std::uint32_t id, std::uint16_t slot, std::string_view args, std::string& reply);

  // Sends a refusal (e.g. E_ACCESSDENIED) and ends the connection.
  void refuse(HRESULT hr);

  // Export table: one more reference held by the peer on `object`.
  std::uint32_t export_object(IUnknown* object, const InterfaceInfo& info);
  // The exported object `id` queried for `info`'s interface (one reference), or null.
  void* exported_interface(std::uint32_t id, const InterfaceInfo& info);
  // Import table: a proxy (one reference for the caller) for the peer's object `id`.
  bool import_object(std::uint32_t id, const InterfaceInfo& info, void** out);
  // Called by a proxy whose last reference went: forgets it and tells the peer.
  void proxy_released(ProxyCore* proxy, std::uint32_t marshal_refs);

  // Counts for tests and diagnostics.
  std::size_t export_count() const;

 private:
  struct Pending {
    bool done = false;
    HRESULT status = S_OK;
    std::string reply;
    std::condition_variable cv;
  };
  struct Export {
    IUnknown* object;
    const InterfaceInfo* info;
    std::uint32_t remote_refs;
  };

  explicit Connection(int fd, RootHandler root);
  void reader_loop();
  bool read_message(std::string& body);
  bool send_message(MessageKind kind, std::string_view body);
  void serve_call(std::uint32_t call_id, std::uint32_t id, std::uint16_t slot, const std::string& args);
  void on_release(std::uint32_t id, std::uint32_t count);
  void finish(HRESULT status);

  int fd_;
  RootHandler root_;
  ClosedHandler on_closed_;
  std::thread reader_;

  mutable std::mutex mutex_;  // guards everything below
  bool dead_ = false;
  HRESULT dead_status_ = RPC_E_DISCONNECTED;
  std::uint32_t next_call_ = 1;
  std::map<std::uint32_t, std::shared_ptr<Pending>> pending_;
  std::uint32_t next_export_ = 1;
  std::map<std::uint32_t, Export> exports_;
  std::map<std::pair<IUnknown*, IID>, std::uint32_t> export_ids_;
  std::map<std::uint32_t, ProxyCore*> proxies_;

  std::mutex write_mutex_;
};

}  // namespace platform::com
