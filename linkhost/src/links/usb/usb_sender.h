// The USB link's sender: a thread that takes the link's telegrams from its send
// queue and writes each, once, as one transfer to the device's send pipe
// ("<device path>\PIPE1"). Before the thread starts it also resets the device
// (Init) and asks for its identification (RequestHardwareID).
//
// Every telegram taken gets a send result, 0 when the whole telegram went out,
// 105 when it is too long, not well formed, or not written whole, and its send
// event is posted. After each telegram written the sender sets the link's
// signal event, which tells the receiver an answer is due.
//
// Threads: Init and RequestHardwareID run on the opening thread before Start;
// Run on the sender's thread; Exit on the link's stopping thread. While the
// sender is idle and nothing is queued, the thread that puts a telegram writes it
// itself (the base's SendDirect), with the same rules and results. A stop request
// puts the send queue's marker and cancels a write blocked in the pipe, on
// whichever thread it runs.
#pragma once
#include <string>

#include "links/tavo_link_sender.h"
#include "platform/sync.h"
#include "platform/usb.h"
#include "platform/wintypes.h"

class CTavoLinkUsb;
class CTavoLogSource;
class CTavoTel;

class CUsbSender : public CTavoLinkSender {
 public:
  CUsbSender(CTavoLinkUsb *link, const std::string &devicePath, platform::Event *signal);
  ~CUsbSender() override;

  void TerminateRequestPoster() override;

  // Opens the send pipe, aborts the device's transfers, resets the device and
  // the send pipe: 0 or 300.
  WORD Init();
  // Writes the identification request: 0, 202 (no telegram) or 300.
  WORD RequestHardwareID(BYTE busAddress, BYTE category);
  // Stops the thread (without limit) and closes the send pipe: 0.
  WORD Exit();

 private:
  CTavoLink *SenderLink() const override;
  // The send result for the telegram: 0 written whole, else 105.
  SHORT SendToLine(CTavoTel *tel) override;
  DWORD AfterSending() override { return 1; }
  SHORT WriteTel(CTavoTel *tel);
  // The log entries carry the link number of the link's device.
  const CTavoLogSource *LogSource() const;

  CTavoLinkUsb *link_;
  platform::UsbPipe pipe_;
  std::string pipePath_;
  platform::Event *signal_;  // the link's
};
