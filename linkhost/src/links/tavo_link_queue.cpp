// The queues of a link (see tavo_link_queue.h).
#include "links/tavo_link_queue.h"
#include "linkhost/tavo_driver_results.h"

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

void CTavoLinkQueue::Put(CTavoTel* tel) { PutChecked(tel, false); }

void CTavoLinkQueue::PutHead(CTavoTel* tel) { PutChecked(tel, true); }

void CTavoLinkQueue::PutMarker() { PutChecked(&marker_, false); }

CTavoTel* CTavoLinkQueue::Get(DWORD ms) {
  auto* tel = static_cast<CTavoTel*>(queue_.WaitAndGet(ms));
  if (tel && tel != &marker_) tel->queueName = nullptr;
  return tel;
}

void CTavoLinkQueue::Close(SHORT sendResult) {
  std::lock_guard guard(queue_.Lock());
  closed_ = true;
  while (auto* tel = static_cast<CTavoTel*>(queue_.Get())) {
    if (tel == &marker_) continue;
    if (tel->eventCode == 0) {
      Complete(tel, sendResult);
    } else {
      tel->queueName = nullptr;  // an event telegram of the link: the link keeps it
    }
  }
}
