/*
 * When the start event fires, Run reads one transfer from the borrowed pipe and queues it as a
 * CUsbReceiveTag, which WaitForBlock hands to the thread that asked.
 */
#include "ports/usb/usb_receive_thread.h"

#include "common/slim_log.h"
#include "platform/errors.h"

CUsbReceiveThread::CUsbReceiveThread(platform::UsbPipe* pipe) : CThread(false), pipe_(pipe) {}

CUsbReceiveThread::~CUsbReceiveThread() {
  // Stopped first, so that Run can no longer queue a tag while the rest are deleted.
  Kill();
  while (CTavoQueueElement* e = queue_.Get()) delete e;
}

void CUsbReceiveThread::TerminateRequestPoster() { pipe_->cancel(); }

DWORD CUsbReceiveThread::Run() {
  for (;;) {
    const DWORD w = platform::wait_any({&TerminationEvent(), &start_}, INFINITE);
    if (IsTerminationRequested() || w == WAIT_OBJECT_0) break;
    if (w != WAIT_OBJECT_0 + 1) continue;
    if (IsTerminationRequested()) break;
    auto tag = std::make_unique<CUsbReceiveTag>(kReadSize);
    DWORD got = 0;
    // A failed read that still delivered bytes is kept; one without any queues nothing, and the
    // waiting reader runs into its time-out.
    if (!pipe_->read(tag->buffer.get(), kReadSize, &got) && got == 0) {
      SLIM_DEBUG("CUsbReceiveThread::Receive(): error at ReadFile(), GetLastError()=%lu",
                 static_cast<unsigned long>(platform::last_error()));
    }
    if (got > 0) {
      tag->received = got;
      queue_.Put(tag.release());
    }
  }
  return 0;
}

std::unique_ptr<CUsbReceiveTag> CUsbReceiveThread::WaitForBlock(DWORD ms) {
  return std::unique_ptr<CUsbReceiveTag>(static_cast<CUsbReceiveTag*>(queue_.WaitAndGet(ms)));
}
