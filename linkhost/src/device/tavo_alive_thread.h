// The alive thread of a device: takes the device's alive messages (command 0xA200)
// off the receive thread and, when the device section asks for it
// (`aliveMsgAutoAck`), acknowledges each at once; otherwise it passes them on to
// the channel their command selects, where a client may be waiting for them.
//
// Threads: Put runs on the receive thread; everything else on the alive thread.
// The queue locks itself.
#pragma once
#include <memory>

#include "platform/wintypes.h"
#include "tavo_thread.h"

class CTavoChannelHost;
class CTavoTel;
class CTavoTelQueue;

class CTavoAliveThread : public CThread {
 public:
  CTavoAliveThread();
  // Deletes the queue (what is left in it is reported and freed).
  ~CTavoAliveThread() override;

  // Creates the queue "TavoTelQueue(AliveThread(<device>))", takes the acknowledge
  // flag and starts the thread "AliveThread(<device>)": 0, or 203 when it does not start.
  WORD Start(CTavoChannelHost* device);
  // An alive message from the receive thread.
  void Put(CTavoTel* tel);
  // Sends one acknowledgement of an alive message.
  void SendAliveMsgAck();

  // Puts the queue's marker, so that a stopping thread wakes up.
  void TerminateRequestPoster() override;
  DWORD Run() override;

  bool GetAcknowledgeFlag() const { return acknowledge_; }

 private:
  CTavoChannelHost* device_ = nullptr;  // not owned
  std::unique_ptr<CTavoTelQueue> queue_;
  bool acknowledge_ = false;
};
