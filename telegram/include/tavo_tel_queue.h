// A named, waitable queue of telegrams. Every telegram put into it carries the
// queue's name while it waits; the queue owns a marker telegram that a thread puts
// into it to wake its reader (for example to make it see a stop request). The
// marker is in the queue at most once: putting it while it waits does nothing.
#pragma once
#include <string>

#include "platform/wintypes.h"
#include "tavo_queue.h"
#include "tavo_tel.h"

class CTavoTelQueue {
 public:
  explicit CTavoTelQueue(const char* name);
  CTavoTelQueue(const CTavoTelQueue&) = delete;
  CTavoTelQueue& operator=(const CTavoTelQueue&) = delete;
  // Frees the telegrams still queued, each reported in the error log.
  virtual ~CTavoTelQueue();

  // Stamps the queue's name into the telegram and appends it.
  CTavoTel* Put(CTavoTel* tel);
  // Stamps the queue's name into the telegram and puts it at the head.
  CTavoTel* PutHead(CTavoTel* tel);
  // Waits up to `ms` (INFINITE: for ever) for a telegram; null when none came, or
  // at once when `cancel` (may be null) is set. The telegram taken out no longer
  // carries a queue name.
  CTavoTel* Get(DWORD ms, platform::Waitable* cancel = nullptr);

  bool IsMarkerTel(const CTavoTel* tel) const { return tel == &marker_; }
  CTavoTel* GetMarkerTel() { return &marker_; }
  // Puts the marker at the tail (nothing when it waits in the queue already).
  void PutMarker() { Put(&marker_); }

  const char* GetName() const { return name_; }
  LONG GetCount() const { return queue_.GetCount(); }

 private:
  CTavoTel* Stamp(CTavoTel* tel, bool head);

  CTavoTel marker_;
  CTavoPendQueue queue_;
  std::string ownName_;         // used when there is no name registry
  const char* name_ = nullptr;  // the registry's copy, or ownName_
  bool markerQueued_ = false;   // guarded by the queue's lock
};
