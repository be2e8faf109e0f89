// The USB port's receive thread: each start event makes it read one transfer of
// up to 100 bytes from the printer's pipe (blocking) and queue it as a
// CUsbReceiveTag. Stopping cancels a read in progress and joins the thread; it
// is never killed.
#pragma once
#include <memory>

#include "platform/sync.h"
#include "platform/usb.h"
#include "tavo_queue.h"
#include "tavo_thread.h"

// One received transfer.
class CUsbReceiveTag : public CTavoQueueElement {
 public:
  explicit CUsbReceiveTag(DWORD size) : buffer(new BYTE[size]()), size(size) {}
  std::unique_ptr<BYTE[]> buffer;
  DWORD size = 0;
  DWORD received = 0;
};

class CUsbReceiveThread : public CThread {
 public:
  static constexpr DWORD kReadSize = 100;
  // `pipe` (not owned) must outlive the thread.
  explicit CUsbReceiveThread(platform::UsbPipe* pipe);
  ~CUsbReceiveThread() override;

  DWORD Run() override;
  // Wakes a blocked read so that the thread sees the stop request.
  void TerminateRequestPoster() override;
  // Asks for one receive.
  void SetStartReceiveEvent() { start_.set(); }
  // The next received block within `ms`, owned by the caller; null when none came.
  std::unique_ptr<CUsbReceiveTag> WaitForBlock(DWORD ms);

 private:
  platform::UsbPipe* pipe_;
  platform::Event start_{false, false};
  CTavoPendQueue queue_;
};
