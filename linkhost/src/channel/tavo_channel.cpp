// A device's request channel (see tavo_channel.h).
#include "channel/tavo_channel.h"
#include "linkhost/tavo_driver_results.h"

#include <mutex>

#include "channel/channel_rules.h"
#include "channel/channel_select.h"
#include "settings/config_driver.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "channel/tavo_channel_host.h"
#include "tavo_error_log.h"
#include "device/tavo_log_device.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"
#include "tavo_tel_parser.h"
#include "tavo_tel_queue.h"
#include "tavo_tel_codes.h"
#include "tavo_tel_parser.h"

namespace {

// Carries one request at a time to the link and its answers back. Send takes the token, records
// the request under the channel lock and numbers it with a serial. Incoming telegrams are matched
// against the current rule and go to the sink or into the response queue, which Receive reads,
// repeating the request when a quit list asks for it. ReleaseLocked ends a request and returns the
// token; the serial keeps a late Receive or a failed Send from ending a request that is not its
// own.
constexpr WORD kAliveAckDataSize = 100;

// Indexed by channel number, so the order must follow the TAVO_CHANNEL constants.
const char* const kLabels[] = {"Remote", "DB", "MC", "Version", "Service"};

// A null device or device name gives an empty first part, as in "TavoChannel(, DB)".
std::string ChannelName(CTavoChannelHost* device, int number) {
  const char* deviceName = device ? device->GetName() : nullptr;
  return platform::format("TavoChannel(%s, %s)", deviceName ? deviceName : "", CTavoChannel::Label(number));
}

// Falls back to address 1 when there is no driver configuration.
BYTE OwnAddress() {
  const CTavoConfigDriver* driver = TavoConfigDriverGet();
  return static_cast<BYTE>(driver ? driver->GetOwnAddress() : 1);
}

}  // namespace

// What building the database rules of channel 1 needs of the device: the probe
// travels on the channel its command selects, with this channel as its owner.
class CTavoChannel::DbRuleProbe : public CTavoRuleProbeDevice {
 public:
  explicit DbRuleProbe(CTavoChannel& channel) : channel_(channel) {}
  CTavoTel* CreateTel(WORD addressWord, WORD dataSize) override {
    return channel_.device_->CreateTel(addressWord, dataSize);
  }
  void FreeTel(CTavoTel* tel) override { channel_.device_->FreeTel(tel); }
  WORD Send(int* channel, CTavoTel* tel, LONG timeout) override {
    // The channel object itself is the owner, the same one Receive and AbortChannel pass below;
    // with another owner they would find no pending request.
    return channel_.device_->SendOnChannel(channel, tel, static_cast<DWORD>(timeout), &channel_);
  }
  WORD Receive(int channel, CTavoTel** tel, bool* more, LONG timeout) override {
    CTavoChannel* target = channel_.device_->GetChannel(channel);
    if (!target) return TAVO_RC_NOT_PENDING;
    BOOL flag = FALSE;
    const WORD result = target->Receive(tel, &flag, static_cast<DWORD>(timeout), &channel_);
    if (more) *more = flag != FALSE;
    return result;
  }
  WORD AbortChannel(int channel) override {
    CTavoChannel* target = channel_.device_->GetChannel(channel);
    return target ? target->Abort(&channel_) : TAVO_RC_NOT_PENDING;
  }

 private:
  CTavoChannel& channel_;
};

const char* CTavoChannel::Label(int number) {
  return number >= 0 && number < 5 ? kLabels[number] : "Unknown";
}

CTavoChannel::CTavoChannel(CTavoChannelHost* device, int number)
    : number_(number), device_(device), name_(ChannelName(device, number)) {
  responses_ = std::make_unique<CTavoTelQueue>(name_.c_str());
  // A channel starts out free: the token in the queue is what the first Send takes.
  tokenQueue_.Put(&token_);
  AddChannelRules(number_, rules_);
}

CTavoChannel::~CTavoChannel() {
  std::lock_guard lock(requestLock_);
  // A request without its final answer is still held here for repetitions.
  if (pending_) FreeTel(pending_);
  pending_ = nullptr;
  // The response queue frees (and reports) what is still in it.
}

void CTavoChannel::SetRetryParameters(int maxRetry, int retryDelayMs, bool retransmitPrevNetEti) {
  std::lock_guard lock(requestLock_);
  maxRetry_ = maxRetry;
  retryDelayMs_ = retryDelayMs;
  retransmitPrevNetEti_ = retransmitPrevNetEti;
}

WORD CTavoChannel::Send(CTavoTel* tel, DWORD acquireTimeoutMs, const void* owner, CTavoResponseSink* sink) {
  // Refused before the token is taken, so there is nothing to give back.
  if (!tel) return TAVO_RC_BAD_TEL_STRING;
  if (!tokenQueue_.WaitAndGet(acquireTimeoutMs)) {
    TavoLogShort((name_ + " already aquired : return 115").c_str(), TAVO_LOG_ERROR);
    device_->FreeTel(tel);
    return TAVO_RC_CHANNEL_BUSY;
  }
  // Only the token holder gets here, so the flag needs no lock of its own.
  if (number_ == TAVO_CHANNEL_DB && !dbRulesBuilt_) {
    // This channel's token is already held here. The probe command 0x0103 selects channel 0, so
    // the probe does not wait for that token. A probe without an answer leaves the flag false, and
    // the next Send asks again.
    DbRuleProbe probe(*this);
    dbRulesBuilt_ = BuildDbRules(probe, rules_);
  }

  std::uint64_t serial = 0;
  WORD result = 0;
  {
    std::lock_guard lock(channelLock_);
    tel->PrepareToSend(OwnAddress(), static_cast<BYTE>(device_->GetLinkAddress()));
    requestKey_ = GetRequestKey(tel);
    accessWord_ = tel->addressWord;
    currentRule_ = RuleForRequest(rules_, defaultRule_, tel);
    active_ = true;
    owner_ = owner;
    sink_ = sink;
    toReader_ = false;
    // Copied while the lock is held, so that the failure path below names exactly this request.
    serial = ++serial_;
    {
      std::lock_guard requestLock(requestLock_);
      pending_ = tel;
      retryCount_ = 0;
    }
    result = device_->SendToLink(tel, true);
  }
  // Frees the telegram through pending_ and returns the token, unless the request has been ended
  // by someone else in the meantime.
  if (result != 0) ReleaseRequest(serial);
  return result;
}

WORD CTavoChannel::Receive(CTavoTel** tel, BOOL* more, DWORD timeoutMs, const void* owner,
                           platform::Waitable* cancel) {
  if (tel) *tel = nullptr;
  if (more) *more = FALSE;
  std::uint64_t serial = 0;
  {
    std::lock_guard lock(channelLock_);
    if (!active_ || owner_ != owner) return TAVO_RC_NOT_PENDING;
    // Noted before waiting: after each wait a different serial shows that the request read for is
    // over.
    serial = serial_;
  }

  CTavoTel* response = nullptr;
  for (;;) {
    // The timeout applies to each pass anew, so repetitions lengthen the total wait.
    CTavoTel* got = responses_->Get(timeoutMs, cancel);
    TavoLogBuiltAt(TAVO_LOG_DEBUG, [&] {
      return platform::format("CTavoChannel::Receive err %d ", got ? TAVO_RC_OK : TAVO_RC_TIMEOUT);
    });
    if (!got) break;
    {
      std::lock_guard lock(channelLock_);
      if (!active_ || serial_ != serial) {
        // The request ended while this read waited: what came belongs to the
        // request that followed it, if any.
        if (active_) {
          // Back to the head, not the tail, so the responses of the newer request keep their
          // order.
          responses_->PutHead(got);
        } else {
          FreeTel(got);
        }
        break;
      }
    }
    int retryCount = 0;
    int maxRetry = 0;
    int delay = 0;
    {
      std::lock_guard lock(requestLock_);
      retryCount = retryCount_;
      maxRetry = maxRetry_;
      delay = retryDelayMs_;
    }
    // The count is tested first: once it has reached the limit, or with a limit of 0, a busy
    // answer goes to the caller like any other response.
    if (retryCount >= maxRetry || !CheckForRetransmission(got)) {
      response = got;
      break;
    }
    FreeTel(got);
    {
      std::lock_guard lock(requestLock_);
      // Counted before the pause, so the first repetition waits with factor 1. Neither lock is
      // held while sleeping, which lets an abort end the request meanwhile.
      retryCount = ++retryCount_;
    }
    // Bit 1 of the product inverted: 502, 1002, 1502 ms with the default delay.
    platform::sleep_ms(static_cast<std::uint32_t>((delay * retryCount) ^ 2));
    bool usedUp = false;
    {
      std::lock_guard lock(requestLock_);
      if (pending_) {
        pending_->PrepareToSend(OwnAddress(), static_cast<BYTE>(device_->GetLinkAddress()));
        device_->SendToLink(pending_, true);  // a failed repetition shows as a missing answer
      } else {
        // The request ended during the pause. Setting the count to the limit leaves the loop, and
        // ReleaseRequest then finds nothing of this serial to end.
        retryCount_ = maxRetry_;
      }
      usedUp = retryCount_ >= maxRetry_;
    }
    if (usedUp) {
      ReleaseRequest(serial);
      break;
    }
  }
  if (!response) return TAVO_RC_NOT_PENDING;

  // QueueResponse put the more flag into bit 15 of the address word. It is taken out again for the
  // caller: 0x8001 becomes 0x0001 with more set.
  const bool hasMore = (response->addressWord & TAVO_MORE_FLAG) != 0;
  response->addressWord &= static_cast<WORD>(~TAVO_MORE_FLAG);
  // The response has already left the queue, so the draining done by the release cannot free it.
  if (!hasMore) ReleaseRequest(serial);
  if (more) *more = hasMore ? TRUE : FALSE;
  if (tel) {
    *tel = response;
  } else {
    FreeTel(response);
  }
  return 0;
}

void CTavoChannel::ReleaseRequest(std::uint64_t serial) {
  std::lock_guard lock(channelLock_);
  // Without the serial test a late caller would end the request that followed its own.
  if (active_ && serial_ == serial) ReleaseLocked();
}

void CTavoChannel::Release() {
  std::lock_guard lock(channelLock_);
  ReleaseLocked();
}

// Clears the record first, then frees waiting responses and the pending telegram, and returns the
// token last, because a waiting Send can take the channel from then on.
void CTavoChannel::ReleaseLocked() {
  active_ = false;
  owner_ = nullptr;
  sink_ = nullptr;
  toReader_ = false;
  // Responses of the ended request must not reach the next one.
  DrainResponses();
  {
    std::lock_guard lock(requestLock_);
    if (pending_) FreeTel(pending_);
    pending_ = nullptr;
    retryCount_ = 0;
  }
  // Takes out a token that is already there, so that the queue never holds it twice. Finding one
  // means the channel was free before this release.
  const bool wasFree = tokenQueue_.Get() != nullptr;
  tokenQueue_.Put(&token_);
  if (wasFree) {
    TavoLogAt(platform::format("CTavoChannel::Release(%s): multiple Release() called!", name_.c_str()), TAVO_LOG_MAX, true);
  }
}

void CTavoChannel::DrainResponses() {
  while (CTavoTel* tel = responses_->Get(0)) FreeTel(tel);
}

WORD CTavoChannel::Abort(const void* owner) {
  // Getting the token proves the channel free, but also takes it; Release puts it back.
  if (tokenQueue_.Get()) {
    Release();
    return TAVO_RC_NOT_PENDING;
  }
  std::lock_guard lock(channelLock_);
  // Taken by a request still being sent, or by another owner's request.
  if (!active_ || owner_ != owner) return TAVO_RC_NOT_PENDING;
  ReleaseLocked();
  // An aborted request gets no final response, which is where MatchLocked would otherwise clear
  // this list.
  defaultRule_.ClearExpectedResponses(0);
  currentRule_ = &defaultRule_;
  return 0;
}

bool CTavoChannel::IsPendingFor(const void* owner) const {
  std::lock_guard lock(channelLock_);
  return active_ && owner_ == owner;
}

void CTavoChannel::LogReceived(CTavoTel* tel) const {
  // Every response passes here: nothing is read or formatted for an entry not written.
  if (!TavoLogIsEnabled(TAVO_LOG_DEBUG)) return;
  const WORD command = TavoTelCommand(tel).value_or(0);
  if (command == TAVO_CMD_ACK) {
    WORD word = 0;
    CTavoTelGetOp getOp;
    getOp.GetOp(tel, TAVO_CMD_ACK, &word);
    TavoLogAt(platform::format("CTavoChannel::ForwardReceivedTel %x %x", command, word), TAVO_LOG_DEBUG);
  } else {
    TavoLogAt(platform::format("CTavoChannel::ForwardReceivedTel %x", command), TAVO_LOG_DEBUG);
  }
}

bool CTavoChannel::MatchLocked(CTavoTel* tel, bool& more) {
  more = false;
  if (!active_ || !currentRule_ || !currentRule_->IsValidResponse(tel, more, requestKey_, accessWord_)) {
    more = false;
    return false;
  }
  // The default rule is shared by all requests without a rule of their own, so the command
  // accepted for this one must not stay for the next.
  if (!more && currentRule_ == &defaultRule_) defaultRule_.ClearExpectedResponses(0);
  return true;
}

void CTavoChannel::QueueResponse(CTavoTel* tel, bool more) {
  TavoLogAt("CTavoChannel::ForwardReceivedTel bIsMatchedResponse 1", TAVO_LOG_DEBUG);
  // Queue and sink pass on only the telegram, so the flag has to travel inside it.
  if (more) tel->addressWord |= TAVO_MORE_FLAG;
  // A quit list may ask for the request to be repeated, which only the reader
  // does; what follows it waits behind it, so responses keep their order.
  if (sink_ && !toReader_ && TavoTelCommand(tel).value_or(0) != TAVO_CMD_QUIT_LIST) {
    // Copied because ReleaseLocked sets sink_ to null. The telegram was never queued, so the
    // release does not free it before Deliver.
    CTavoResponseSink* const sink = sink_;
    if (!more) ReleaseLocked();
    sink->Deliver(tel);
    return;
  }
  // Once queued the telegram belongs to the reader.
  responses_->Put(tel);
  if (sink_) {
    // From now on the rest of this request goes through the queue too; direct delivery would
    // overtake the telegram just queued.
    toReader_ = true;
    sink_->WakeReader();
  }
}

bool CTavoChannel::ForwardReceivedTel(CTavoTel* tel) {
  // Logged before matching, since afterwards the telegram may belong to the sink or the reader.
  LogReceived(tel);
  std::lock_guard lock(channelLock_);
  bool more = false;
  if (MatchLocked(tel, more)) {
    QueueResponse(tel, more);
    return true;
  }
  TavoLogAt("CTavoChannel::ForwardReceivedTel bIsMatchedResponse 0", TAVO_LOG_DEBUG);
  device_->ForwardToReceiveQueue(tel);
  return false;
}

bool CTavoChannel::TryForwardResponse(CTavoTel* tel) {
  std::unique_lock lock(channelLock_, std::try_to_lock);
  bool more = false;
  // Matching changes nothing for a telegram it refuses.
  if (!lock.owns_lock() || !MatchLocked(tel, more)) return false;
  // Traced only after a match, so a refused telegram leaves no entry, and before QueueResponse
  // gives the telegram away.
  device_->TraceTel(tel);
  LogReceived(tel);
  QueueResponse(tel, more);
  return true;
}

bool CTavoChannel::CheckForRetransmission(CTavoTel* tel) {
  if (TavoTelCommand(tel).value_or(0) != TAVO_CMD_QUIT_LIST) return false;
  SHORT quit = 0;
  CTavoTelGetOp getOp;
  // A quit list without a status operand asks for no repetition and reaches the caller as a
  // response.
  if (!getOp.GetOp(tel, TAVO_OP_QUIT_STATUS, &quit)) return false;

  bool retransmitPrevNetEti = true;
  {
    std::lock_guard lock(requestLock_);
    retransmitPrevNetEti = retransmitPrevNetEti_;
  }
  // Code 154 repeats the request only when the setting allows it; code 2451 below does so
  // regardless.
  if (quit == NETQUIT_ABL_PREVIOUS_NET_ETI) {
    if (!retransmitPrevNetEti) return false;
    TavoLogAt("CTavoChannel::CheckForRetransmission(" + name_ +
            "): LGV_QUIT(NETQUIT_ABL_PREVIOUS_NET_ETI: retransmit request)", TAVO_LOG_MAX, true);
    return true;
  }
  if (quit == NETQUIT_REM_OCC) {
    TavoLogAt("CTavoChannel::CheckForRetransmission(" + name_ +
            "): Tavo interpreter occupied: LGV_QUIT(NETQUIT_REM_OCC): retransmit request", TAVO_LOG_MAX, true);
    WORD blocked = 0;
    CTavoTelGetOp getBlocked;
    // The busy answer can name the command that blocks the device. If that is the alive message,
    // its acknowledgement goes out before the repetition.
    if (getBlocked.GetOp(tel, TAVO_OP_QUIT_COMMAND, &blocked) && blocked == TAVO_CMD_ALIVE) {
      TavoLogAt("CTavoChannel::CheckForRetransmission(" + name_ +
              "): send missing ack for XCL_ALIVE before retransmitting request", TAVO_LOG_MAX, true);
      SendAliveMsgAck();
    }
    return true;
  }
  return false;
}

// Goes out through SendPrepared without token or request record, because the channel is still held
// by the request about to be repeated. When no telegram is available this is only logged, and the
// repetition goes ahead.
void CTavoChannel::SendAliveMsgAck() {
  CTavoTel* tel = device_->CreateTel(TAVOTEL_ACCESS_WRITE, kAliveAckDataSize);
  if (!tel) {
    TavoLogAt("CTavoChannel::SendAliveMsgAck(" + name_ + "): out of telegrams", TAVO_LOG_MAX, true);
    return;
  }
  tel->PutWCom(TAVO_CMD_ACK, TAVO_CMD_ALIVE);
  device_->SendPrepared(tel);
}
