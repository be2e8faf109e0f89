// What a device's request channels, its clients' receive slots, its alive and
// receive threads and the routing of received telegrams need of the device, and
// the routing itself.
//
// CTavoDevice implements the hooks (its members of the same names); tests put a
// scripted device behind them. The routing operations (ForwardReceivedTel,
// DispatchReceivedTel, ForwardToReceiveQueue) and the owner-aware send are built
// here once, on the hooks.
//
// Threads: the hooks are called from clients' threads, the client receive threads,
// the receive thread and the alive thread; a device makes each of them safe for
// that (its channels and its bridge-client table guard themselves).
#pragma once
#include "platform/wintypes.h"
#include "tavo_sync.h"

class CTavoTel;
class CTavoChannel;
class CTavoResponseSink;
class CTavoConfigDevice;
class CTavoReceiveQueueMgr;
class CTavoReceiveThread;
class CTavoAliveThread;

class CTavoChannelHost {
 public:
  CTavoChannelHost() = default;
  CTavoChannelHost(const CTavoChannelHost&) = delete;
  CTavoChannelHost& operator=(const CTavoChannelHost&) = delete;
  virtual ~CTavoChannelHost() = default;

  // ---- Hooks.
  // The device name (a name-registry string); every telegram of the device carries it.
  virtual const char* GetName() const = 0;
  // The device's address on its link.
  virtual INT GetLinkAddress() const = 0;
  // The device's section of the device file.
  virtual const CTavoConfigDevice& GetConfigDevice() const = 0;
  // A pool telegram with the device name; null when the pool has none.
  virtual CTavoTel* CreateTel(WORD addressWord, WORD dataSize) = 0;
  virtual void FreeTel(CTavoTel* tel) = 0;
  // Hands a framed telegram to the link and waits until it was sent; the send result.
  virtual WORD SendToLink(CTavoTel* tel, bool trace) = 0;
  // Stamps the name, frames the telegram, sends it with trace and frees it.
  virtual WORD SendPrepared(CTavoTel* tel) = 0;
  // Writes the telegram to the device's communication trace, when it has one.
  virtual void TraceTel(CTavoTel* tel) = 0;
  // The channel of the number (0 to 4), else null.
  virtual CTavoChannel* GetChannel(int number) const = 0;
  virtual CTavoReceiveQueueMgr* GetReceiveQueueMgr() const = 0;
  // Null while the thread does not run.
  virtual CTavoReceiveThread* GetReceiveThread() const = 0;
  virtual CTavoAliveThread* GetAliveThread() const = 0;
  // The bridge client at a link address, null when none; only under DeviceLock().
  virtual CTavoChannelHost* GetBridgeClient(INT linkAddress) const = 0;
  virtual CTavoCriticalSection& DeviceLock() const = 0;

  // The section's flags; a device answers them from GetConfigDevice().
  virtual bool IsBridge() const;
  virtual bool GetAliveMsgAutoAck() const;

  // ---- Built on the hooks.
  // Stamps the device name into the request, picks its channel by its command,
  // writes the number to *channel and sends through that channel for `owner` (a
  // client's receive proxy; null for the device's own requests). 0, 115 or the send
  // result; the channel takes the telegram in every case. With `sinks` (one per
  // channel number), the chosen channel's sink takes the request's responses.
  WORD SendOnChannel(int* channel, CTavoTel* tel, DWORD channelTimeoutMs, const void* owner,
                     CTavoResponseSink* const* sinks = nullptr);

  // Entry for the link receivers: stamps the device name and hands the telegram to
  // the receive thread; without one it is logged and freed.
  void ForwardReceivedTel(CTavoTel* tel);
  // Routes a received telegram at once when it is a response for the PC that its
  // channel takes without waiting (not a bridge's, not an alive message, the
  // channel's lock free): true. Otherwise false, the telegram untouched.
  bool TryRouteResponse(CTavoTel* tel);
  // Routes a received telegram: to nobody when the PC is not its recipient, to a
  // bridge client, to the alive thread, or to the channel its command selects.
  // `fromReceiveThread` is false for alive messages passed back by the alive thread.
  void DispatchReceivedTel(CTavoTel* tel, bool fromReceiveThread);
  // A telegram that no channel took: to the receive-queue manager.
  void ForwardToReceiveQueue(CTavoTel* tel);
};
