// The named telegram queue and its marker telegram.
#include "tavo_tel_queue.h"

#include <mutex>

#include "tavo_error_log.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"

CTavoTelQueue::CTavoTelQueue(const char* name) : ownName_(name ? name : "") {
  // Telegrams may outlive the queue while they point to its name, so the name is
  // kept by the name registry when there is one.
  CTavoNameMgr* names = TavoNameMgrGet();
  name_ = names ? names->AddName(ownName_) : nullptr;
  if (!name_) name_ = ownName_.c_str();
  queue_.SetName(name_);
}

CTavoTelQueue::~CTavoTelQueue() {
  bool reported = false;
  while (CTavoQueueElement* element = queue_.Get()) {
    auto* tel = static_cast<CTavoTel*>(element);
    if (IsMarkerTel(tel)) continue;
    if (!reported) {
      std::string text = std::string("CTavoTelQueue::~CTavoTelQueue(") + name_ + "): remaining telegrams";
      TavoLog(text.c_str(), __FILE__, __LINE__, false, -1, TAVO_LOG_ERROR);
      reported = true;
    }
    tel->queueName = name_;
    TavoLogTel(tel);
    TavoFreeTel(tel);
  }
}

CTavoTel* CTavoTelQueue::Stamp(CTavoTel* tel, bool head) {
  if (!tel) return nullptr;
  std::lock_guard g(queue_.Lock());
  if (IsMarkerTel(tel)) {
    // A second put would link the marker twice and break the queue.
    if (markerQueued_) return tel;
    markerQueued_ = true;
  }
  tel->queueName = name_;
  if (head)
    queue_.PutHead(tel);
  else
    queue_.Put(tel);
  return tel;
}

CTavoTel* CTavoTelQueue::Put(CTavoTel* tel) { return Stamp(tel, false); }

CTavoTel* CTavoTelQueue::PutHead(CTavoTel* tel) { return Stamp(tel, true); }

CTavoTel* CTavoTelQueue::Get(DWORD ms, platform::Waitable* cancel) {
  auto* tel = static_cast<CTavoTel*>(queue_.WaitAndGet(ms, cancel));
  if (!tel) return nullptr;
  std::lock_guard g(queue_.Lock());
  if (IsMarkerTel(tel)) markerQueued_ = false;
  tel->queueName = nullptr;
  return tel;
}
