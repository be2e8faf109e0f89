// The queues of a link (see tavo_link_queue.h).
#include "links/tavo_link_queue.h"
#include "linkhost/tavo_driver_results.h"

#include <chrono>
#include <mutex>

#include "tavo_tel_mgr.h"

CTavoLinkQueue::CTavoLinkQueue(const std::string& name) : name_(TavoNameMgrCreate()->AddName(name)) {
  marker_.queueName = name_;
}

CTavoLinkQueue::~CTavoLinkQueue() { Close(TAVO_RC_TRANSFER); }

void CTavoLinkQueue::Complete(CTavoTel* tel, SHORT sendResult) {
  tel->queueName = nullptr;
  tel->sendResult = sendResult;
  // From here on the telegram belongs to the thread waiting on its send event.
  tel->PostSendEvent();
}

bool CTavoLinkQueue::PutChecked(CTavoTel* tel, bool head) {
  if (!tel) return false;
  // The closed test and the insertion happen under the queue's lock, so a
  // telegram is either completed by Close or refused here, never lost between.
  std::lock_guard guard(queue_.Lock());
  if (closed_ && tel != &marker_) {
    if (tel->eventCode == 0) Complete(tel, TAVO_RC_TRANSFER);
    return false;
  }
  tel->queueName = name_;
  if (head) {
    queue_.PutHead(tel);
  } else {
    queue_.Put(tel);
  }
  return true;
}

void CTavoLinkQueue::Put(CTavoTel* tel) {
  if (PutChecked(tel, false)) SignalLine();
}

void CTavoLinkQueue::PutHead(CTavoTel* tel) {
  if (PutChecked(tel, true)) SignalLine();
}

void CTavoLinkQueue::PutMarker() {
  if (PutChecked(&marker_, false)) SignalLine();
}

void CTavoLinkQueue::SignalLine() {
  {
    std::lock_guard guard(lineMutex_);
    ++lineGeneration_;
  }
  lineChanged_.notify_all();
}

void CTavoLinkQueue::SetDirectSending(bool on) {
  {
    std::lock_guard guard(queue_.Lock());
    direct_ = on && !closed_;
  }
  if (on) return;
  // A caller that holds the line finishes its telegram first.
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard wait(lineMutex_);
      seen = lineGeneration_;
    }
    {
      std::lock_guard guard(queue_.Lock());
      if (!lineHeld_) return;
    }
    std::unique_lock wait(lineMutex_);
    lineChanged_.wait(wait, [&] { return lineGeneration_ != seen; });
  }
}

bool CTavoLinkQueue::TryHoldLine() {
  std::lock_guard guard(queue_.Lock());
  if (!direct_ || closed_ || lineHeld_ || queue_.GetCount() != 0) return false;
  lineHeld_ = true;
  return true;
}

CTavoTel* CTavoLinkQueue::TakeHoldingLine(DWORD ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard wait(lineMutex_);
      seen = lineGeneration_;
    }
    {
      std::lock_guard guard(queue_.Lock());
      if (!lineHeld_) {
        if (auto* tel = static_cast<CTavoTel*>(queue_.Get())) {
          if (tel != &marker_) {
            tel->queueName = nullptr;
            lineHeld_ = true;
          }
          return tel;
        }
      }
    }
    std::unique_lock wait(lineMutex_);
    const auto changed = [&] { return lineGeneration_ != seen; };
    if (ms == INFINITE) {
      lineChanged_.wait(wait, changed);
    } else if (!lineChanged_.wait_until(wait, deadline, changed)) {
      return nullptr;
    }
  }
}

void CTavoLinkQueue::ReleaseLine() {
  bool awaited = false;
  {
    std::lock_guard guard(queue_.Lock());
    lineHeld_ = false;
    // Only a telegram queued meanwhile or an end of direct sending waits for the
    // line; the sender's idle wait needs no wake-up (a Put wakes it).
    awaited = queue_.GetCount() != 0 || !direct_;
  }
  if (awaited) SignalLine();
}

CTavoTel* CTavoLinkQueue::Get(DWORD ms) {
  auto* tel = static_cast<CTavoTel*>(queue_.WaitAndGet(ms));
  if (tel && tel != &marker_) tel->queueName = nullptr;
  return tel;
}

void CTavoLinkQueue::Close(SHORT sendResult) {
  CloseLocked(sendResult);
  SignalLine();
}

void CTavoLinkQueue::CloseLocked(SHORT sendResult) {
  std::lock_guard guard(queue_.Lock());
  closed_ = true;
  direct_ = false;
  while (auto* tel = static_cast<CTavoTel*>(queue_.Get())) {
    if (tel == &marker_) continue;
    if (tel->eventCode == 0) {
      Complete(tel, sendResult);
    } else {
      tel->queueName = nullptr;  // an event telegram of the link: the link keeps it
    }
  }
}
