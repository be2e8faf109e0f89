// The link base (see tavo_link.h).
#include "links/tavo_link.h"
#include "linkhost/tavo_driver_results.h"

#include "device/tavo_device.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"

// Null settings are allowed: the link then has no device, kind 0 and a queue named
// "LinkSendQueue()".
CTavoLink::CTavoLink(CTavoConfigLink* settings)
    : device_(settings ? settings->GetDevice() : nullptr),
      settings_(settings),
      kind_(settings ? settings->GetTyp() : 0),
      sendQueue_("LinkSendQueue(" + (settings ? settings->GetDeviceName() : std::string()) + ")") {}

// Closing again after Exit does no harm to telegrams, since the queue is then already empty.
CTavoLink::~CTavoLink() { StopSendQueue(); }

void CTavoLink::PutSendTel(CTavoTel* tel) { sendQueue_.Put(tel); }

void CTavoLink::SendOrPutTel(CTavoTel* tel) {
  // After SendNow answers true the telegram is completed and belongs to its waiting sender, so it
  // must not be touched here.
  if (!SendNow(tel)) sendQueue_.Put(tel);
}

CTavoTel* CTavoLink::GetSendTel(DWORD ms) { return sendQueue_.Get(ms); }

void CTavoLink::WakeSender() { sendQueue_.PutMarker(); }

void CTavoLink::ForwardReceivedTel(CTavoTel* tel) {
  if (device_) {
    device_->ForwardReceivedTel(tel);
  } else {
    // Without a device nobody would take the telegram over.
    FreeTel(tel);
  }
}

const char* CTavoLink::GetDeviceName() const { return settings_ ? settings_->GetDeviceName().c_str() : ""; }

void CTavoLink::StopSendQueue() { sendQueue_.Close(TAVO_RC_TRANSFER); }
