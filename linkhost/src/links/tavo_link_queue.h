// The queues of a link: the send queue that devices fill and the link's sender
// empties, and the serial link's response queue between its receiver and sender.
//
// A link queue differs from the library's telegram queue in who owns what it
// holds: a telegram in a send queue belongs to the thread that waits on the
// telegram's send event (CTavoDevice::SendToLink), and the link's own event
// telegrams belong to the link. So the queue never frees a telegram. Close()
// completes every waiting pool telegram with a send result and signals its send
// event (the waiter then takes it back), and every later Put does the same at
// once, so no sender waits for a link that has stopped.
//
// Any number of threads may put and take. The marker telegram wakes a reader
// that is asked to stop; readers recognise it with IsMarkerTel.
//
// The line: a sender that writes one telegram at a time to its line may let the
// thread that puts a telegram write it itself when nothing is queued and the line
// is idle (TryHoldLine), which saves the hand-off to the sender's thread and back.
// The line is held by one writer at a time; the sender's thread takes telegrams
// with TakeHoldingLine, which waits while a caller holds the line, so telegrams
// reach the line in the order they were put.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/wintypes.h"
#include "tavo_queue.h"
#include "tavo_tel.h"

class CTavoLinkQueue {
 public:
  explicit CTavoLinkQueue(const std::string& name);
  // Completes what is still queued, as Close does.
  ~CTavoLinkQueue();
  CTavoLinkQueue(const CTavoLinkQueue&) = delete;
  CTavoLinkQueue& operator=(const CTavoLinkQueue&) = delete;

  // Appends (Put) or inserts at the head (PutHead), stamping the queue's name into
  // the telegram. After Close a pool telegram is completed instead.
  void Put(CTavoTel* tel);
  void PutHead(CTavoTel* tel);
  // The next telegram within `ms` (INFINITE: for ever), or null; its queue name
  // is cleared.
  CTavoTel* Get(DWORD ms);
  bool IsMarkerTel(const CTavoTel* tel) const { return tel == &marker_; }
  // Puts the marker at the tail.
  void PutMarker();

  // Lets callers hold the line (true) or ends that (false: waits until a caller
  // holding it has let go). Off at first and after Close.
  void SetDirectSending(bool on);
  // Holds the line for a telegram the caller writes itself: true when direct
  // sending is on, the queue is empty, not closed, and the line idle. The caller
  // then writes and completes the telegram and calls ReleaseLine.
  bool TryHoldLine();
  // The next telegram within `ms`, taken only while the line is idle; a telegram
  // (not the marker) leaves the line held until ReleaseLine. Null after `ms`.
  CTavoTel* TakeHoldingLine(DWORD ms);
  void ReleaseLine();

  // Refuses further telegrams and completes every queued pool telegram with
  // `sendResult`; the marker and the link's own event telegrams are just taken out.
  void Close(SHORT sendResult);
  bool IsClosed() const { return closed_; }

  const char* GetName() const { return name_; }
  LONG GetCount() const { return queue_.GetCount(); }

  // Sets the telegram's send result and signals its send event. A pool telegram
  // (event code 0) belongs to its waiting sender from then on.
  static void Complete(CTavoTel* tel, SHORT sendResult);

 private:
  bool PutChecked(CTavoTel* tel, bool head);
  // Wakes the sender's thread and whoever waits for the line.
  void SignalLine();
  void CloseLocked(SHORT sendResult);

  const char* name_;  // from the name registry
  CTavoPendQueue queue_;
  CTavoTel marker_;
  std::atomic<bool> closed_{false};
  // Under the queue's lock.
  bool lineHeld_ = false;
  bool direct_ = false;
  std::mutex lineMutex_;  // only for the condition's waits
  std::condition_variable lineChanged_;
  std::uint64_t lineGeneration_ = 0;  // under lineMutex_
};
