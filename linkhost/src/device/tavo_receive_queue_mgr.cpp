// The receive-queue manager of a device (see tavo_receive_queue_mgr.h).
#include "device/tavo_receive_queue_mgr.h"

#include <mutex>

#include "tavo_error_log.h"
#include "device/tavo_log_device.h"
#include "tavo_tel.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"
#include "tavo_tel_queue.h"

// Offers each telegram to the catch-all queue first, then to a queue found by code, then to the
// default queue. The search by code is a callback: ForwardReceivedTel parks the telegram in
// routed_ and starts Parse, and OnCommand clears routed_ once a queue has taken it.
CTavoReceiveQueueMgr::CTavoReceiveQueueMgr() = default;

CTavoReceiveQueueMgr::~CTavoReceiveQueueMgr() = default;

void CTavoReceiveQueueMgr::SetCatchAllQueue(CTavoTelQueue* queue) {
  std::lock_guard lock(lock_);
  catchAll_ = queue;
}

void CTavoReceiveQueueMgr::SetDefaultQueue(CTavoTelQueue* queue) {
  std::lock_guard lock(lock_);
  defaultQueue_ = queue;
}

void CTavoReceiveQueueMgr::AddCodeQueue(WORD code, CTavoTelQueue* queue) {
  std::lock_guard lock(lock_);
  // emplace keeps the first queue registered for a code; a second registration of the same code
  // changes nothing.
  codeQueues_.emplace(code, queue);
}

void CTavoReceiveQueueMgr::ForwardReceivedTel(CTavoTel* tel) {
  if (!tel) return;
  semaphore_.Wait(1, INFINITE);
  {
    std::lock_guard lock(lock_);
    if (catchAll_) {
      catchAll_->Put(tel);
      tel = nullptr;
    } else {
      routed_ = tel;
      Parse(tel);
      tel = routed_;  // null when a queue took it
      routed_ = nullptr;
      if (tel && defaultQueue_) {
        defaultQueue_->Put(tel);
        tel = nullptr;
      }
    }
  }
  // Logging and freeing happen after lock_ is released, so they do not hold up another routing.
  if (tel) {
    TavoLogAt("CTavoReceiveQueueMgr::ForwardReceivedTel() no receive channel for spontaneous telegramm", TAVO_LOG_DEBUG, false, nullptr);
    TavoLogTel(tel);
    FreeTel(tel);
  }
  semaphore_.Release(1);
}

void CTavoReceiveQueueMgr::OnCommand(WORD code) {
  if (!routed_) return;
  // For 0x0120 the class byte 0x01 is looked up first, then the whole code.
  auto found = codeQueues_.find(static_cast<WORD>(code >> 8));
  if (found == codeQueues_.end()) found = codeQueues_.find(code);
  if (found == codeQueues_.end() || !found->second) return;
  found->second->Put(routed_);
  routed_ = nullptr;
  StopParsing();
}
