// A client's view of a device with its five receive slots (see
// tavo_client_receive_proxy.h).
#include "channel/tavo_client_receive_proxy.h"
#include "linkhost/tavo_driver_results.h"

#include <mutex>
#include <string>

#include "channel/channel_select.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "channel/tavo_channel.h"
#include "channel/tavo_channel_host.h"
#include "tavo_error_log.h"
#include "device/tavo_log_device.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"
#include "tavo_tel_queue.h"

namespace {

constexpr DWORD kAbortPollMs = 10;


bool ValidSlot(LONG slot) { return slot >= 0 && slot < CTavoClientReceiveProxy::kSlotCount; }

}  // namespace

// ---- CTavoClientReceiveThread -----------------------------------------------------

CTavoClientReceiveThread::CTavoClientReceiveThread(int slot, CTavoTelQueue* queue, CTavoChannelHost* device,
                                                   const char* clientName, const void* owner)
    : slot_(slot), queue_(queue), device_(device), clientName_(clientName), owner_(owner) {}

CTavoClientReceiveThread::~CTavoClientReceiveThread() {
  // Stopped here at the latest, while the event that wakes it still exists.
  if (QueryState() == TAVO_THREAD_RUNNING) Stop(INFINITE);
}

void CTavoClientReceiveThread::TerminateRequestPoster() { slotEvent_.Post(); }

void CTavoClientReceiveThread::Wake() {
  std::lock_guard lock(wakeLock_);
  ++wakeups_;
  slotEvent_.Post();
}

void CTavoClientReceiveThread::Deliver(CTavoTel* tel) {
  tel->clientName = clientName_;
  queue_->Put(tel);
}

bool CTavoClientReceiveThread::IsReading() { return slotEvent_.Wait(0) == 0; }

DWORD CTavoClientReceiveThread::Run() {
  while (!IsTerminationRequested()) {
    slotEvent_.Wait(INFINITE);
    if (IsTerminationRequested()) break;
    std::uint64_t served = 0;
    {
      std::lock_guard lock(wakeLock_);
      served = wakeups_;
    }
    ReadResponses();
    // Idle again, unless a request came while this one was finished: its wake-up
    // stays set and the next pass serves it.
    std::lock_guard lock(wakeLock_);
    if (wakeups_ == served && !IsTerminationRequested()) slotEvent_.Reset();
  }
  return 0;
}

void CTavoClientReceiveThread::ReadResponses() {
  CTavoChannel* channel = device_->GetChannel(slot_);
  if (!channel) return;
  while (!IsTerminationRequested()) {
    CTavoTel* tel = nullptr;
    BOOL more = FALSE;
    // The read wakes at once when the thread is asked to stop, so closing the
    // client's view of the device need not wait out a read.
    if (channel->Receive(&tel, &more, CTavoClientReceiveProxy::kSlotReadTimeoutMs, owner_, &TerminationEvent()) ==
            0 &&
        tel) {
      if (more) tel->addressWord |= TAVO_MORE_FLAG;
      tel->clientName = clientName_;
      queue_->Put(tel);
      if (!more) return;
      continue;
    }
    if (abort_) return;
    // Given up by the channel (repetitions used up) or ended: nothing more to read.
    if (!channel->IsPendingFor(owner_)) return;
  }
}

// ---- CTavoClientReceiveProxy ------------------------------------------------------

CTavoClientReceiveProxy::CTavoClientReceiveProxy(const char* clientName, CTavoChannelHost* device)
    : clientName_(clientName), device_(device) {
  const char* client = clientName ? clientName : "";
  const char* deviceName = device && device->GetName() ? device->GetName() : "";
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const std::string queueName =
        platform::format("ClientProxyQueue(%s, %s, %s)", client, deviceName, CTavoChannel::Label(slot));
    queues_[slot] = std::make_unique<CTavoTelQueue>(queueName.c_str());
  }
  for (int slot = 0; slot < kSlotCount; ++slot) {
    threads_[slot] =
        std::make_unique<CTavoClientReceiveThread>(slot, queues_[slot].get(), device, clientName, this);
    const std::string threadName =
        platform::format("ClientProxyReceiveThread(%s, %s, %s)", client, deviceName, CTavoChannel::Label(slot));
    if (!threads_[slot]->Start(threadName.c_str())) allStarted_ = false;
    sinks_[slot] = threads_[slot].get();
  }
}

CTavoClientReceiveProxy::~CTavoClientReceiveProxy() {
  for (auto& [key, thread] : extraThreads_) {
    if (thread->QueryState() == TAVO_THREAD_RUNNING) thread->Stop(INFINITE);
  }
  extraThreads_.clear();
  // A thread that never started has nothing to stop (and would never signal its end).
  for (auto& thread : threads_) {
    if (thread->QueryState() == TAVO_THREAD_RUNNING) thread->Stop(INFINITE);
  }
  // A request still pending would hold its channel for ever: nobody reads it now.
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (CTavoChannel* channel = device_ ? device_->GetChannel(slot) : nullptr) channel->Abort(this);
  }
  for (auto& thread : threads_) thread.reset();
  for (auto& queue : queues_) {
    while (CTavoTel* tel = queue->Get(0)) FreeTel(tel);
    queue.reset();
  }
}

WORD CTavoClientReceiveProxy::SendRequest(LONG* receiveHandle, CTavoTel* tel, DWORD acquireTimeoutMs) {
  int channel = 0;
  const WORD result = device_->SendOnChannel(&channel, tel, acquireTimeoutMs, this, sinks_.data());
  if (result == 0 && ValidSlot(channel)) {
    // The responses come into the slot's queue; the slot's thread reads only what
    // waits in the channel, woken for it by the channel.
    if (receiveHandle) *receiveHandle = channel;
  } else if (receiveHandle) {
    *receiveHandle = 0;
  }
  return result;
}

WORD CTavoClientReceiveProxy::ReceiveResponse(LONG slot, CTavoTel** tel, BOOL* more, DWORD timeoutMs,
                                              platform::Waitable* cancel) {
  if (tel) *tel = nullptr;
  if (more) *more = FALSE;
  TavoLogAt("CTavoClientReceiveProxy::ReceiveResponse", TAVO_LOG_DEBUG);
  if (!ValidSlot(slot)) return TAVO_RC_BAD_RECEIVE_HANDLE;
  CTavoTel* got = queues_[slot]->Get(timeoutMs, cancel);
  if (!got) {
    TavoLogAt("CTavoClientReceiveProxy::ReceiveResponse Timeout", TAVO_LOG_DEBUG);
    return TAVO_RC_TIMEOUT;
  }
  const bool hasMore = (got->addressWord & TAVO_MORE_FLAG) != 0;
  got->addressWord &= static_cast<WORD>(~TAVO_MORE_FLAG);
  TavoLogAt("CTavoClientReceiveProxy::ReceiveResponse ok", TAVO_LOG_DEBUG);
  if (more) *more = hasMore ? TRUE : FALSE;
  if (tel) {
    *tel = got;
  } else {
    FreeTel(got);
  }
  return 0;
}

WORD CTavoClientReceiveProxy::Abort(LONG slot) {
  if (!ValidSlot(slot)) return TAVO_RC_BAD_RECEIVE_HANDLE;
  CTavoClientReceiveThread& thread = *threads_[slot];
  thread.SetAbort(true);
  // The slot stops reading within one read time-out once it sees the flag.
  while (thread.IsReading() && thread.QueryState() == TAVO_THREAD_RUNNING) platform::sleep_ms(kAbortPollMs);
  thread.SetAbort(false);
  CTavoChannel* channel = device_->GetChannel(slot);
  const WORD result = channel ? channel->Abort(this) : TAVO_RC_NOT_PENDING;
  while (CTavoTel* tel = queues_[slot]->Get(0)) FreeTel(tel);
  return result;
}
