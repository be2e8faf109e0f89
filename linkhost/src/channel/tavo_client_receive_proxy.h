// One client's view of one open device: what stands behind a device handle. The
// device's channels are shared by all its clients; the proxy gives its client five
// private receive slots, one per channel number, each with its own telegram queue
// and thread. When the client sends a request, the channel puts its responses into
// the slot's queue as they come (the slot is the request's sink), from which
// ReceiveResponse takes them; the channel is freed with the final response whether
// the client asks for it or not. A quit list and what follows it wait in the
// channel instead, and the slot's thread reads them (repeating the request while
// the device is busy) into the same queue.
//
// The proxy is the owner of the requests it sends: its slots read, and its Abort
// abandons, only its own requests. A slot whose request the channel gave up (its
// repetitions were used up) stops reading; the client then sees 104 until it aborts.
//
// Threads: SendRequest, ReceiveResponse and Abort run on the client's threads; each
// slot thread shares only its queue (self-locking) and its wake-up with them. The
// channel delivers into a slot's queue on the thread that routes the response (a
// link's receiver or the device's receive thread), with the channel's lock held.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "channel/tavo_channel.h"
#include "platform/wintypes.h"
#include "tavo_sync.h"
#include "tavo_thread.h"

class CTavoChannelHost;
class CTavoTel;
class CTavoTelQueue;

// The thread of one receive slot, and the sink of the requests sent on its channel:
// the channel delivers their responses into the slot's queue itself. The thread is
// idle until the channel wakes it for a response that waits there (a quit list and
// what follows it), then reads the channel, 200 ms at a time, until the final
// response, an abort, or the channel giving the request up.
class CTavoClientReceiveThread : public CThread, public CTavoResponseSink {
 public:
  // `owner` is the proxy whose requests the slot reads.
  CTavoClientReceiveThread(int slot, CTavoTelQueue* queue, CTavoChannelHost* device, const char* clientName,
                           const void* owner);
  ~CTavoClientReceiveThread() override;

  // Posts the slot event, so that a stopping thread wakes up.
  void TerminateRequestPoster() override;
  DWORD Run() override;

  // A request was sent on the slot's channel: start reading. Never lost, even when
  // it comes while the thread is finishing the previous request.
  void Wake();
  // True while the slot reads (or is about to read) its channel.
  bool IsReading();
  void SetAbort(bool flag) { abort_ = flag; }

  // As the request's sink: the response into the slot's queue; reading woken.
  void Deliver(CTavoTel* tel) override;
  void WakeReader() override { Wake(); }

 private:
  // Reads the channel until the final response, an abort, the request's end or
  // a termination request.
  void ReadResponses();

  const int slot_;
  CTavoTelQueue* const queue_;      // the proxy's slot queue, not owned
  CTavoChannelHost* const device_;  // not owned
  const char* const clientName_;    // name-registry string
  const void* const owner_;
  CTavoEvent slotEvent_{false, true};  // manual reset: set while there is reading to do
  std::atomic<bool> abort_{false};
  CTavoCriticalSection wakeLock_;  // guards wakeups_ and resetting the slot event
  std::uint64_t wakeups_ = 0;      // wake-ups so far
};

class CTavoClientReceiveProxy {
 public:
  static constexpr int kSlotCount = 5;
  static constexpr DWORD kSlotReadTimeoutMs = 200;

  // Creates the five slot queues "ClientProxyQueue(<client>, <device>, <label>)" and
  // starts the five threads "ClientProxyReceiveThread(<client>, <device>, <label>)".
  CTavoClientReceiveProxy(const char* clientName, CTavoChannelHost* device);
  // Stops the slot threads (without limit), abandons the proxy's requests still
  // pending on the device's channels and frees what is left in the slot queues.
  virtual ~CTavoClientReceiveProxy();
  CTavoClientReceiveProxy(const CTavoClientReceiveProxy&) = delete;
  CTavoClientReceiveProxy& operator=(const CTavoClientReceiveProxy&) = delete;

  // Sends the request through the channel its command selects. On 0 the receive
  // handle is the channel number and that slot starts reading; otherwise it is 0.
  WORD SendRequest(LONG* receiveHandle, CTavoTel* tel, DWORD acquireTimeoutMs);
  // The next response of the slot within the time-out: 0 with the telegram (the
  // caller frees it) and its more flag; 104 when none came, also at once when
  // `cancel` (may be null: the caller's call cannot be cancelled) is set. 152 for
  // a slot outside 0 to 4.
  WORD ReceiveResponse(LONG slot, CTavoTel** tel, BOOL* more, DWORD timeoutMs,
                       platform::Waitable* cancel = nullptr);
  // Stops the slot reading, abandons the proxy's pending request on that channel
  // and frees what waits in the slot queue: 0 when a request was abandoned, 1 when
  // none was pending, 152 for a slot outside 0 to 4.
  WORD Abort(LONG slot);

  // False when a slot thread did not start (its requests would never be read).
  bool AllSlotsRunning() const { return allStarted_; }
  const char* GetClientName() const { return clientName_; }
  CTavoChannelHost* GetDevice() const { return device_; }

 private:
  const char* clientName_;    // name-registry string
  CTavoChannelHost* device_;  // not owned
  std::array<std::unique_ptr<CTavoTelQueue>, kSlotCount> queues_;
  std::array<std::unique_ptr<CTavoClientReceiveThread>, kSlotCount> threads_;
  std::array<CTavoResponseSink*, kSlotCount> sinks_{};  // the slot threads, by channel number
  // Further receive threads; nothing fills the map, they are stopped with the proxy.
  std::map<LONG, std::unique_ptr<CThread>> extraThreads_;
  bool allStarted_ = true;
};
