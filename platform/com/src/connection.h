// One connection between two processes over a Unix-domain stream socket. Either end
// may call objects of the other: each end keeps a table of the objects it has handed
// out (exports, with the count of references the peer holds) and a table of the
// proxies it has made for the peer's objects (imports).
//
// Reading: one thread at a time holds the reader role and reads whole messages,
// one system call per message where it fits the read buffer.
// - A connection that serves calls (a server's, or a client's once it has handed
//   out an object, e.g. an event sink) has a reader loop on a worker thread. The
//   loop runs each call that arrives itself, so a short call costs no thread
//   hand-off. When a call runs long (it waits, or calls out), the reader role goes
//   to another worker thread (see call_watch.h), so further calls of the peer,
//   callbacks that call back, and the end of the connection are still read.
//   When no message has come for a moment, the loop parks the connection with the
//   read poller (read_poller.h) and gives its thread back; the poller resumes it
//   when input arrives. An idle connection, however many, holds no thread.
// - A connection without a reader loop (a client that exports nothing) is read by
//   its calling threads: a caller sends its call and reads the answer itself; with
//   several callers, the one that reads hands the answers of the others to them.
// A caller blocks until its answer arrives or the connection ends.
//
// When the connection ends (the peer closed it, died, or sent garbage), every
// waiting call fails with RPC_E_DISCONNECTED (or the refusal the peer sent), the
// calls still running for the peer are told to stop (call_cancellation()), and
// every reference the peer held on exported objects is released.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/com_interface.h"
#include "platform/peer_check.h"
#include "platform/sync.h"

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

  // Starts serving: a connection with a root handler gets its reader loop now, any
  // other once it hands out an object. `on_closed` runs once the connection ended.
  void start(ClosedHandler on_closed = {});
  // Ends the connection (its reader sees the end and cleans up).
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

  // Who is at the other end (none when the system could not tell).
  const std::optional<PeerCredentials>& peer() const { return peer_; }
  // Since when (steady clock, ms) the reader loop has been parked without input; 0
  // while it reads or runs a call, and on a connection without a loop.
  std::int64_t idle_since() const { return idle_since_.load(); }
  // close() was called: the connection is ending.
  bool closing() const { return closing_.load(); }
  // The read poller saw input (or the end) on the parked connection.
  void resume_reader_loop();

  // Gives the reader role to a new reader loop when the call the reader runs
  // itself is still call number `seq`; false when that call has ended already.
  bool hand_off(std::uint64_t seq);
  // The number of the call the reader runs itself now (0: none, or handed off).
  std::uint64_t inline_call() const;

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
  // What a reader does after one message.
  enum class Next { Read, Stop, HandedOff };
  // What reading for one message gave.
  enum class Got { Message, Wait, End };

  explicit Connection(int fd, RootHandler root);
  // The last owner went: deleted now, or by its reader when that is this thread.
  static void release_owner(Connection* c);
  void start_reader_loop_locked();
  void reader_loop(std::shared_ptr<Connection> self);
  // One whole message into `body`; without `wait`, Got::Wait when the rest of it
  // has not arrived yet (what did is kept for the next try).
  Got take_message(std::string& body, bool wait);
  // Reads what is there into p[0..n) (*k bytes), waiting for input with `wait`.
  Got read_some(char* p, std::size_t n, bool wait, std::size_t* k);
  // Hands the reader loop's connection to the read poller; false when it cannot.
  bool park();
  bool send_message(MessageKind kind, std::string_view head, std::string_view body = {});
  // Handles one message; `run_calls` runs a call on this thread (reader loop) instead
  // of a worker. `end_status` is set when the message ends the connection.
  Next dispatch(std::string& body, bool run_calls, HRESULT& end_status);
  void serve_call(std::uint32_t call_id, std::uint32_t id, std::uint16_t slot, std::string_view args);
  void on_release(std::uint32_t id, std::uint32_t count);
  void finish(HRESULT status);
  // After a caller gave the role back: lets the next waiting caller or the reader loop read.
  void pass_role_locked();

  int fd_;
  RootHandler root_;
  std::optional<PeerCredentials> peer_;  // who is at the other end
  ClosedHandler on_closed_;
  Event cancelled_{true, false};  // set when the connection ends

  // The reader role's own state, used only by the thread that holds it.
  std::string in_;
  std::size_t in_begin_ = 0, in_end_ = 0;
  std::string big_;             // a message longer than the buffer, as it arrives
  std::size_t big_length_ = 0;  // its announced length (0: none under way)
  bool watched_ = false;        // the read poller has the socket
  std::uint64_t call_seq_ = 0;
  bool orphaned_ = false;  // the last owner went while the reader loop ran a call
  // The call the reader loop runs itself (its number), 0, or kHandedOff.
  std::atomic<std::uint64_t> inline_call_{0};
  std::atomic<std::int64_t> idle_since_{0};
  std::atomic<bool> closing_{false};

  mutable std::mutex mutex_;  // guards everything below
  bool dead_ = false;
  HRESULT dead_status_ = RPC_E_DISCONNECTED;
  bool started_ = false;
  bool reading_ = false;      // a thread holds the reader role
  bool loop_ = false;         // a reader loop serves the connection
  bool loop_running_ = false;  // a reader loop is posted or runs
  std::condition_variable role_cv_;  // the role was given back, or the loop ended
  std::uint32_t next_call_ = 1;
  std::map<std::uint32_t, std::shared_ptr<Pending>> pending_;
  std::uint32_t next_export_ = 1;
  std::map<std::uint32_t, Export> exports_;
  std::map<std::pair<IUnknown*, IID>, std::uint32_t> export_ids_;
  std::map<std::uint32_t, ProxyCore*> proxies_;

  std::mutex write_mutex_;
};

}  // namespace platform::com
