// The owner-aware send and the routing of received telegrams, built on the device
// hooks (see tavo_channel_host.h).
#include "channel/tavo_channel_host.h"
#include "linkhost/tavo_driver_results.h"

#include <mutex>

#include "channel/channel_select.h"
#include "settings/config_device.h"
#include "settings/config_driver.h"
#include "platform/text.h"
#include "device/tavo_alive_thread.h"
#include "channel/tavo_channel.h"
#include "tavo_error_log.h"
#include "device/tavo_log_device.h"
#include "device/tavo_receive_queue_mgr.h"
#include "device/tavo_receive_thread.h"
#include "tavo_tel.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_codes.h"
#include "tavo_tel_parser.h"

namespace {


// Address 1 stands in while there is no driver configuration, so the routing below has a PC
// address to compare with even then.
BYTE OwnAddress() {
  const CTavoConfigDriver* driver = TavoConfigDriverGet();
  return static_cast<BYTE>(driver ? driver->GetOwnAddress() : 1);
}

// Ends the telegram's life: it is logged first because TavoLogTel still reads it, and the caller
// must not touch it afterwards.
void LogAndFree(CTavoChannelHost& device, const std::string& text, bool box, int level, CTavoTel* tel,
                platform::SourcePosition where = platform::SourcePosition::current()) {
  TavoLogAt(text, level, box, -1, where);
  TavoLogTel(tel);
  device.FreeTel(tel);
}

}  // namespace

bool CTavoChannelHost::IsBridge() const { return GetConfigDevice().IsBridge(); }

bool CTavoChannelHost::GetAliveMsgAutoAck() const { return GetConfigDevice().GetAliveMsgAutoAck(); }

WORD CTavoChannelHost::SendOnChannel(int* channel, CTavoTel* tel, DWORD channelTimeoutMs, const void* owner,
                                     CTavoResponseSink* const* sinks) {
  if (!tel) return TAVO_RC_BAD_TEL_STRING;
  tel->deviceName = GetName();
  const int number = SelectChannel(tel);
  // Written before the channel is looked up, so it is set even when the send fails; only a result
  // of 0 makes it meaningful to the caller.
  if (channel) *channel = number;
  CTavoChannel* target = GetChannel(number);
  if (!target) {
    FreeTel(tel);
    return TAVO_RC_TRANSFER;
  }
  // `sinks` is indexed without a range check of its own: GetChannel gives a channel only for 0 to
  // 4, which fits an array with one sink per channel number.
  return target->Send(tel, channelTimeoutMs, owner, sinks ? sinks[number] : nullptr);
}

void CTavoChannelHost::ForwardReceivedTel(CTavoTel* tel) {
  if (!tel) return;
  tel->deviceName = GetName();
  if (CTavoReceiveThread* thread = GetReceiveThread()) {
    thread->ForwardReceivedTel(tel);
    return;
  }
  LogAndFree(*this, "CTavoDevice::ForwardReceivedTel: no receive thread to send telegram", true,
             TAVO_LOG_ERROR, tel);
}

bool CTavoChannelHost::TryRouteResponse(CTavoTel* tel) {
  if (!tel || IsBridge()) return false;
  WORD word = 0;
  BYTE sender = 0;
  BYTE recipient = 0;
  tel->GetHeader(&word, &sender, &recipient);
  // Alive messages are left to DispatchReceivedTel, the only way to the alive thread. A telegram
  // too short for a command counts as command 0 and goes on to channel selection.
  if (recipient != OwnAddress() || TavoTelCommand(tel).value_or(0) == TAVO_CMD_ALIVE) return false;
  CTavoChannel* channel = GetChannel(SelectChannel(tel));
  return channel && channel->TryForwardResponse(tel);
}

void CTavoChannelHost::DispatchReceivedTel(CTavoTel* tel, bool fromReceiveThread) {
  if (!tel) return;
  const char* name = GetName() ? GetName() : "";
  WORD word = 0;
  BYTE sender = 0;
  BYTE recipient = 0;
  tel->GetHeader(&word, &sender, &recipient);

  // Checked before the bridge branch, so telegrams for bridge clients must carry the PC's address
  // too; the clients are told apart by sender.
  if (recipient != OwnAddress()) {
    LogAndFree(*this,
               platform::format("CTavoDevice::DispatchReceivedTel(%s): PC is not recipient of this message! Telegram:",
                                name), true, TAVO_LOG_DEBUG, tel);
    return;
  }

  // With a bridge at link address 2, a telegram from 5 goes to the client at 5, while one from 2
  // is the bridge's own and falls through to the routing below.
  if (IsBridge() && sender != GetLinkAddress()) {
    // The lock stays held across the client's dispatch: a close of the client
    // clears its entry under the same lock, so it cannot be deleted meanwhile.
    std::lock_guard lock(DeviceLock());
    if (CTavoChannelHost* client = GetBridgeClient(sender)) {
      // Passing true lets the client trace an alive message and hand it to its own alive thread.
      client->DispatchReceivedTel(tel, true);
      return;
    }
    LogAndFree(*this,
               platform::format("CTavoDevice::DispatchReceivedTel(%s): bridge client device not present! Telegram:",
                                name), true, TAVO_LOG_DEBUG, tel);
    return;
  }

  const WORD command = TavoTelCommand(tel).value_or(0);
  if (command != TAVO_CMD_ALIVE) {
    // An alive message can pass here twice: first from the receive thread, then from the alive
    // thread with `fromReceiveThread` false. The second pass skips this whole step, otherwise the
    // message would be traced again and circle between the two for ever.
    TraceTel(tel);
  } else if (fromReceiveThread) {
    TraceTel(tel);
    // Without an alive thread the message goes on to its channel at once, unacknowledged by the
    // device.
    if (CTavoAliveThread* alive = GetAliveThread()) {
      alive->Put(tel);
      return;
    }
  }

  if (CTavoChannel* channel = GetChannel(SelectChannel(tel))) {
    channel->ForwardReceivedTel(tel);
  } else {
    ForwardToReceiveQueue(tel);
  }
}

void CTavoChannelHost::ForwardToReceiveQueue(CTavoTel* tel) {
  if (!tel) return;
  if (CTavoReceiveQueueMgr* mgr = GetReceiveQueueMgr()) {
    mgr->ForwardReceivedTel(tel);
    return;
  }
  // No taker is left at this point, so the telegram is freed here.
  LogAndFree(*this, "CTavoDevice::ForwardToReceiveQueue: no receive-queue manager", false, TAVO_LOG_ERROR,
             tel);
}
