// The place of a device's spontaneous telegrams: what no channel accepted as a
// response. Queues may be registered for a class byte or a command code, for
// everything (catch-all) or as the default; a telegram for which there is none is
// logged with its content and freed. Nothing in the server registers a queue (the
// client interface's queue operations do nothing), so in practice every telegram
// here is logged and freed.
//
// Threads: ForwardReceivedTel runs on the device's receive thread (and the alive
// thread); two routings at a time at most (the semaphore), each with its own walker.
#pragma once
#include <map>

#include "platform/wintypes.h"
#include "tavo_sync.h"
#include "tavo_tel_parser.h"

class CTavoTel;
class CTavoTelQueue;

class CTavoReceiveQueueMgr : public CTavoTelParser {
 public:
  CTavoReceiveQueueMgr();
  ~CTavoReceiveQueueMgr() override;

  // Puts the telegram into the queue registered for it, or logs and frees it.
  void ForwardReceivedTel(CTavoTel* tel);
  // During the walk: the first code with a registered queue (by its high byte, then
  // by the whole code) takes the telegram.
  void OnCommand(WORD code) override;

  // Registration (queues are not owned). A code below 0x100 stands for a class byte.
  void SetCatchAllQueue(CTavoTelQueue* queue);
  void SetDefaultQueue(CTavoTelQueue* queue);
  void AddCodeQueue(WORD code, CTavoTelQueue* queue);

 private:
  CTavoSemaphore semaphore_{2, 2};
  CTavoCriticalSection lock_;  // one walk at a time: the walker and `routed_` are shared
  CTavoTelQueue* catchAll_ = nullptr;
  CTavoTelQueue* defaultQueue_ = nullptr;
  std::map<WORD, CTavoTelQueue*> codeQueues_;
  std::map<WORD, CTavoTelQueue*> furtherQueues_;
  CTavoTel* routed_ = nullptr;  // the telegram being walked, until a queue takes it
};
