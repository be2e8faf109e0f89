// The receive thread of a device: every telegram the device's link receives is put
// into this thread's queue by the link receiver and routed from here
// (CTavoChannelHost::DispatchReceivedTel), so that routing never runs on a link's
// own threads.
#pragma once
#include <memory>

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
  // Queues a received telegram for routing; without a queue it is logged and freed.
  void ForwardReceivedTel(CTavoTel* tel);

  // Puts the queue's marker, so that a stopping thread wakes up.
  void TerminateRequestPoster() override;
  DWORD Run() override;

 private:
  CTavoChannelHost* device_ = nullptr;  // not owned
  std::unique_ptr<CTavoTelQueue> queue_;
};
