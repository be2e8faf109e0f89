// One of a device's five request channels. A channel carries at most one request
// at a time for all clients of the device together: the sender takes the channel's
// token, the request goes to the link, the responses its rule accepts are queued
// for the client's receive slot, and the token goes back after the final response,
// after the repetitions are used up, after an abort or after a failed send. The
// channel repeats a request when the device answers that it is busy.
//
// A request may come with a sink: its responses then go to the sink as they are
// matched, on the thread that routes them, and a final one releases the channel
// there, with no reader in between. A quit list, and everything after one in the
// same request, still waits in the channel for the owner's reader (Receive, which
// repeats the request while the device is busy): the sink wakes the reader then.
//
// Every request has an owner (a client's receive proxy, or null for the device's
// own requests). Only the owner's reads see the responses, and only the owner's
// abort abandons the request, so a client whose request the channel gave up can
// neither take nor cancel another client's request that followed it.
//
// Locks: the channel lock is held from framing a request until the link has sent it
// and while a received telegram is matched, so no response is matched before its
// request is recorded; the request lock guards the pending telegram and the retry
// count. Order: channel lock, then request lock.
// Threads: Send and Abort run on clients' threads, Receive on the client receive
// thread of the channel's number, ForwardReceivedTel on the device's receive thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/wintypes.h"
#include "channel/response_rule.h"
#include "tavo_queue.h"
#include "tavo_sync.h"
#include "tavo_tel_codes.h"

class CTavoChannelHost;
class CTavoTel;
class CTavoTelQueue;

// Where a channel hands the responses of a request of its sink's owner. Both calls
// come with the channel's lock held: they must not call back into the channel.
class CTavoResponseSink {
 public:
  virtual ~CTavoResponseSink() = default;
  // A matched response, with TAVO_MORE_FLAG set in its address word when more
  // follow; it belongs to the sink from here on.
  virtual void Deliver(CTavoTel* tel) = 0;
  // A response waits in the channel for the owner's reader: start reading.
  virtual void WakeReader() = 0;
};

// The quit codes of a 0x4600 answer that make a channel repeat its request.
inline constexpr SHORT NETQUIT_ABL_PREVIOUS_NET_ETI = 154;
inline constexpr SHORT NETQUIT_REM_OCC = 2451;
// Bit 15 of a response's address word: more responses follow.
inline constexpr WORD TAVO_MORE_FLAG = 0x8000;

class CTavoChannel {
 public:
  CTavoChannel(CTavoChannelHost* device, int number);
  virtual ~CTavoChannel();
  CTavoChannel(const CTavoChannel&) = delete;
  CTavoChannel& operator=(const CTavoChannel&) = delete;

  // "Remote", "DB", "MC", "Version", "Service"; "Unknown" for any other number.
  static const char* Label(int number);

  int GetNumber() const { return number_; }
  // "TavoChannel(<device name>, <label>)".
  const char* GetName() const { return name_.c_str(); }

  // The driver's `MaxRetry`, `StartTimeout` and `RetransmitPrevNetEti`.
  void SetRetryParameters(int maxRetry, int retryDelayMs, bool retransmitPrevNetEti);

  // Takes the channel within `acquireTimeoutMs` (INFINITE: endless), frames the
  // request and sends it for `owner`. 0; 115 when the channel stays busy (the
  // telegram is freed); else the send result (the channel is released and the
  // telegram freed). On 0 the channel keeps the telegram for repetitions.
  // With a `sink`, the request's responses go there (see above).
  WORD Send(CTavoTel* tel, DWORD acquireTimeoutMs, const void* owner = nullptr,
            CTavoResponseSink* sink = nullptr);
  // Waits up to `timeoutMs` for a response to the owner's pending request,
  // repeating the request while the device is busy. 0 with the response (the
  // caller frees it) and its more flag; a final response releases the channel.
  // 1 without a response: nothing came in time, the repetitions were used up (the
  // channel is then released), or the owner has no request pending here; also
  // at once when `cancel` (may be null) is set, the request left as it was.
  WORD Receive(CTavoTel** tel, BOOL* more, DWORD timeoutMs, const void* owner = nullptr,
               platform::Waitable* cancel = nullptr);
  // Ends the pending request, whoever holds it, and puts the token back.
  void Release();
  // 1 when the channel was free or holds no request of `owner`; 0 when the owner's
  // pending request was abandoned (its waiting responses are freed).
  WORD Abort(const void* owner = nullptr);
  // True while a request of `owner` is pending here.
  bool IsPendingFor(const void* owner) const;

  // Matches a received telegram against the pending request: queued as a response
  // (true), or handed to the device's receive-queue manager (false).
  bool ForwardReceivedTel(CTavoTel* tel);
  // The same for a telegram that is a response to the pending request and finds the
  // channel's lock free at once: traced by the device and queued (true). Otherwise
  // (a send holds the lock, or no request takes it) false, the telegram untouched,
  // so that a link's thread may try this without ever waiting on a send.
  bool TryForwardResponse(CTavoTel* tel);
  // True when the received telegram asks for the request to be repeated.
  bool CheckForRetransmission(CTavoTel* tel);
  // Sends one acknowledgement of an alive message, outside the channels.
  void SendAliveMsgAck();

  // The channel's rules by request key, and the one used without a rule of its own.
  CTavoResponseBehaviourMgr& Rules() { return rules_; }

 private:
  class DbRuleProbe;

  // Ends the request numbered `serial` if it is still the pending one.
  void ReleaseRequest(std::uint64_t serial);
  // Release with the channel lock held.
  void ReleaseLocked();
  // Frees every telegram waiting in the response queue.
  void DrainResponses();
  // The debug entries of a received telegram.
  void LogReceived(CTavoTel* tel) const;
  // With the channel lock held: true when the telegram answers the pending request,
  // `more` when further responses follow; the default rule's expectations end with
  // its final response. A refused telegram changes nothing.
  bool MatchLocked(CTavoTel* tel, bool& more);
  // With the channel lock held: marks a matched response and queues it for the reader.
  void QueueResponse(CTavoTel* tel, bool more);

  const int number_;
  CTavoChannelHost* const device_;  // the owner, not owned
  const std::string name_;

  CTavoPendQueue tokenQueue_;  // holds token_ while the channel is free
  CTavoQueueElement token_;
  std::unique_ptr<CTavoTelQueue> responses_;

  mutable CTavoCriticalSection channelLock_;  // guards the request record below
  CTavoResponseBehaviourDesc defaultRule_;
  CTavoResponseBehaviourMgr rules_;
  CTavoResponseBehaviourDesc* currentRule_ = nullptr;
  WORD requestKey_ = 0;
  WORD accessWord_ = 0;
  bool active_ = false;           // a request is pending
  const void* owner_ = nullptr;   // its owner
  CTavoResponseSink* sink_ = nullptr;  // its sink, if any
  bool toReader_ = false;         // its responses wait for the reader from here on
  std::uint64_t serial_ = 0;      // its number; every send counts one up
  bool dbRulesBuilt_ = false;

  CTavoCriticalSection requestLock_;  // guards pending_ and retryCount_
  CTavoTel* pending_ = nullptr;       // the sent request, kept for repetitions
  int retryCount_ = 0;

  int maxRetry_ = 5;
  int retryDelayMs_ = 500;
  bool retransmitPrevNetEti_ = true;
};
