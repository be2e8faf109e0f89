// The receive thread of a device (see tavo_receive_thread.h).
#include "device/tavo_receive_thread.h"
#include "linkhost/tavo_driver_results.h"

#include <string>

#include "channel/tavo_channel_host.h"
#include "tavo_error_log.h"
#include "device/tavo_log_device.h"
#include "tavo_tel.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"
#include "tavo_tel_queue.h"

CTavoReceiveThread::CTavoReceiveThread() = default;

CTavoReceiveThread::~CTavoReceiveThread() {
  // The owner stops the thread first; if not, it is stopped while the queue that
  // wakes it still exists.
  if (QueryState() == TAVO_THREAD_RUNNING) Stop(INFINITE);
}

WORD CTavoReceiveThread::Start(CTavoChannelHost* device) {
  device_ = device;
  const std::string threadName =
      std::string("ReceiveThread(") + (device && device->GetName() ? device->GetName() : "") + ")";
  queue_ = std::make_unique<CTavoTelQueue>(("TavoTelQueue(" + threadName + ")").c_str());
  return CThread::Start(threadName.c_str()) ? 0 : TAVO_RC_THREAD_START;
}

void CTavoReceiveThread::ForwardReceivedTel(CTavoTel* tel) {
  if (!tel) return;
  if (!queue_) {
    TavoLogAt("CTavoReceiveThread::ForwardReceivedTel: no valid queue instance", TAVO_LOG_ERROR, false, nullptr);
    TavoLogTel(tel);
    FreeTel(tel);
    return;
  }
  {
    std::unique_lock routing(routing_, std::try_to_lock);
    if (routing.owns_lock() && waiting_.load() == 0 && device_->TryRouteResponse(tel)) return;
  }
  // Counted before it is queued, so that no later telegram overtakes it.
  ++waiting_;
  queue_->Put(tel);
}

void CTavoReceiveThread::TerminateRequestPoster() {
  if (queue_) queue_->PutMarker();
}

DWORD CTavoReceiveThread::Run() {
  while (!IsTerminationRequested()) {
    CTavoTel* tel = queue_->Get(INFINITE);
    if (!tel || queue_->IsMarkerTel(tel)) continue;
    std::lock_guard routing(routing_);
    device_->DispatchReceivedTel(tel, true);
    --waiting_;
  }
  return 0;
}
