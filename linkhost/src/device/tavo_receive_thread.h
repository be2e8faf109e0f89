// The receive thread of a device: every telegram the device's link receives is put
// into this thread's queue by the link receiver and routed from here
// (CTavoChannelHost::DispatchReceivedTel), so that routing never makes a link's
// own threads wait. A response that its channel takes at once
// (CTavoChannelHost::TryRouteResponse) is routed on the link's thread instead,
// which saves the hand-off, but only while nothing received earlier is still
// queued or being routed here: telegrams are routed in the order they came.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/wintypes.h"
#include "tavo_thread.h"

class CTavoChannelHost;
class CTavoTel;
class CTavoTelQueue;

class CTavoReceiveThread : public CThread {
 public:
  CTavoReceiveThread();
  // Deletes the queue (what is left in it is reported and freed).
  ~CTavoReceiveThread() override;

  // Creates the queue "TavoTelQueue(ReceiveThread(<device>))" and starts the thread
  // "ReceiveThread(<device>)": 0, or 203 when it does not start.
  WORD Start(CTavoChannelHost* device);
  // Routes a response at once (see above) or queues the telegram for routing;
  // without a queue it is logged and freed.
  void ForwardReceivedTel(CTavoTel* tel);

  // Puts the queue's marker, so that a stopping thread wakes up.
  void TerminateRequestPoster() override;
  DWORD Run() override;

 private:
  CTavoChannelHost* device_ = nullptr;  // not owned
  std::unique_ptr<CTavoTelQueue> queue_;
  // Held while a telegram is routed, here or on a link's thread.
  std::mutex routing_;
  // Telegrams put into the queue and not yet routed.
  std::atomic<int> waiting_{0};
};
