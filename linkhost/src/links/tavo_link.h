// The base of every link: the object through which a device exchanges telegrams
// with its printer, labelling machine or peripheral. A link owns the send queue
// "LinkSendQueue(<device>)" into which the device puts the telegrams to be sent;
// the link's threads take them from there and hand received telegrams back to the
// device. Links are created, started, stopped and deleted by the link factory
// (tavo_link_factory.h); Init and Exit run under the device manager's lock.
//
// Stopping a link closes its send queue: every telegram still waiting in it is
// completed with send result 105 and its sender woken, and a telegram put later
// is completed at once. A link's sender thread completes the telegram it holds
// itself when it stops.
#pragma once
#include <memory>
#include <string>

#include "settings/config_link.h"
#include "platform/wintypes.h"
#include "links/tavo_link_queue.h"

class CTavoDevice;
class CTavoTel;

class CTavoLink {
 public:
  // Device and kind number from the settings; creates the send queue.
  explicit CTavoLink(CTavoConfigLink* settings);
  // Completes what is still in the send queue with 105.
  virtual ~CTavoLink();
  CTavoLink(const CTavoLink&) = delete;
  CTavoLink& operator=(const CTavoLink&) = delete;

  // Start: 0 on success, else the link kind's result.
  virtual WORD Init() = 0;
  // Stop: the link kind's result. Implementations call StopSendQueue when their
  // threads have ended.
  virtual WORD Exit() = 0;

  // Appends a framed telegram to the send queue.
  void PutSendTel(CTavoTel* tel);
  // For a caller that waits for the telegram's send event next
  // (CTavoDevice::SendToLink): the kind may send it on the calling thread at once
  // (SendNow); otherwise it is queued as by PutSendTel.
  void SendOrPutTel(CTavoTel* tel);
  // The next telegram of the send queue, or null after `ms` (the link's threads).
  CTavoTel* GetSendTel(DWORD ms);
  bool IsMarkerTel(const CTavoTel* tel) const { return sendQueue_.IsMarkerTel(tel); }
  // Puts the send queue's marker, which wakes a sender waiting on the queue.
  void WakeSender();
  // Hands a received telegram to the device.
  void ForwardReceivedTel(CTavoTel* tel);

  CTavoDevice* GetDevice() const { return device_; }
  // The kind number: `typ` as the link settings read it.
  INT GetKind() const { return kind_; }
  // The device's link type (`typ` after the `tavotyp` rule): the role the line
  // plays for the device. A serial link's threads follow it in their start states,
  // text delivery and acknowledgements; GetKind only decides which threads run.
  INT GetDeviceKind() const { return settings_ ? settings_->GetDeviceLinkType() : kind_; }
  CTavoConfigLink* GetSettings() const { return settings_; }
  const char* GetDeviceName() const;
  CTavoLinkQueue& SendQueue() { return sendQueue_; }
  // The identification of the device the link is bound to (a USB link's device
  // path); empty for links that have none.
  virtual std::string GetIdentification() const { return {}; }

 protected:
  // Sends and completes `tel` on the calling thread when the kind can (its sender
  // idle and nothing queued): true. The base sends nothing itself.
  virtual bool SendNow(CTavoTel* tel) {
    (void)tel;
    return false;
  }
  // Completes every waiting telegram with 105 and refuses later ones.
  void StopSendQueue();

 private:
  CTavoDevice* device_;        // not owned
  CTavoConfigLink* settings_;  // not owned; the device owns its settings
  INT kind_;
  CTavoLinkQueue sendQueue_;
};
