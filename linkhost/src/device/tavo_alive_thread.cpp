// The alive thread of a device (see tavo_alive_thread.h).
#include "device/tavo_alive_thread.h"
#include "linkhost/tavo_driver_results.h"

#include <string>

#include "channel/response_rule.h"
#include "channel/tavo_channel.h"
#include "channel/tavo_channel_host.h"
#include "tavo_error_log.h"
#include "device/tavo_log_device.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"
#include "tavo_tel_queue.h"
#include "tavo_tel_codes.h"
#include "tavo_tel_parser.h"

namespace {
constexpr WORD kAckDataSize = 100;
}  // namespace

CTavoAliveThread::CTavoAliveThread() = default;

CTavoAliveThread::~CTavoAliveThread() {
  // The owner stops the thread first; if not, it is stopped while the queue that
  // wakes it still exists.
  if (QueryState() == TAVO_THREAD_RUNNING) Stop(INFINITE);
}

// Device, queue and flag are set before the thread starts because Run uses them unchecked from its
// first pass. The flag is read once, so a later change in the section has no effect on a running
// thread.
WORD CTavoAliveThread::Start(CTavoChannelHost* device) {
  device_ = device;
  const std::string threadName = std::string("AliveThread(") + (device && device->GetName() ? device->GetName() : "") + ")";
  queue_ = std::make_unique<CTavoTelQueue>(("TavoTelQueue(" + threadName + ")").c_str());
  acknowledge_ = device && device->GetAliveMsgAutoAck();
  return CThread::Start(threadName.c_str()) ? 0 : TAVO_RC_THREAD_START;
}

// Takes the telegram over in both cases; before Start has made the queue it is freed at once.
void CTavoAliveThread::Put(CTavoTel* tel) {
  if (queue_) {
    queue_->Put(tel);
  } else {
    FreeTel(tel);
  }
}

void CTavoAliveThread::TerminateRequestPoster() {
  if (queue_) queue_->PutMarker();
}

DWORD CTavoAliveThread::Run() {
  while (!IsTerminationRequested()) {
    CTavoTel* tel = queue_->Get(INFINITE);
    // The marker only ends the endless wait, so that the loop condition is tested again; it is the
    // queue's own and is not freed here.
    if (!tel || queue_->IsMarkerTel(tel)) continue;
    if (acknowledge_) {
      SendAliveMsgAck();
      device_->FreeTel(tel);
    } else {
      // False keeps the message from being queued here again.
      device_->DispatchReceivedTel(tel, false);
    }
  }
  return 0;
}

void CTavoAliveThread::SendAliveMsgAck() {
  CTavoTel* tel = device_->CreateTel(TAVOTEL_ACCESS_WRITE, kAckDataSize);
  // Only this acknowledgement is dropped; Run still frees the alive message and carries on.
  if (!tel) {
    TavoLogAt("CTavoAliveThread::SendAliveMsgAck(): out of telegrams", TAVO_LOG_MAX, true, nullptr);
    return;
  }
  tel->PutWCom(TAVO_CMD_ACK, TAVO_CMD_ALIVE);
  // Frees the telegram as well; the send result is ignored, so a failed acknowledgement is not
  // repeated.
  device_->SendPrepared(tel);
}
