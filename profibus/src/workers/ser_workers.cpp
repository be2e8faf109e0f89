// The serial layer's workers (see ser_workers.h).
#include "workers/ser_workers.h"

#include <array>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "card/card_memory.h"
#include "config/service_config.h"
#include "driver/dpr_driver.h"
#include "log/service_log.h"
#include "platform/clock.h"
#include "workers/param_check.h"
#include "requests/ser_requests.h"

namespace profibus {
namespace {

// Sets up serial channels for clients and carries their frames to and from the card. SerInitWorker
// runs the set-up under the card's lock: ProfibusInitSer brings the channel up or compares the
// parameters with those saved by its first client, then ProfibusInitSerDevice obtains the LSAP
// handle and enters the device in the channel's list. The send, get and check workers depend on
// that entry, because they find their card through the client's id. Saved parameters have a lock
// of their own.
constexpr int kMaxCards = 8;
constexpr std::uint8_t kMaxSerDevice = 127;

std::mutex g_saved_lock;
std::array<std::array<TYserviceSerParam, 2>, kMaxCards> g_SavedSerParams{};

// Returns a copy, so the comparison runs without the lock. The indexes are not checked here: card
// must be 0 to 7 and index 0 or 1.
TYserviceSerParam SavedSerParams(int card, int index) {
  std::lock_guard l(g_saved_lock);
  return g_SavedSerParams[card][index];
}

// logChannel 1 is index 0 (physical channel 1), logChannel 0 index 1 (physical 2).
int ChannelIndex(std::uint8_t log_channel) { return log_channel == 1 ? 0 : log_channel == 0 ? 1 : -1; }

// A request handle of the card, returned on every path.
class CardHandle {
 public:
  explicit CardHandle(int card) : card_(card) { result_ = DprGetHdl(&handle_, card); }
  ~CardHandle() {
    // A handle that was never obtained must not be given back, hence the test of the stored
    // result.
    if (result_ == kOk) DprFreeHdl(handle_, card_);
  }
  // A copy would free the same handle a second time.
  CardHandle(const CardHandle&) = delete;
  CardHandle& operator=(const CardHandle&) = delete;
  PbError result() const { return result_; }

 private:
  int card_;
  std::int16_t handle_ = 0;
  PbError result_;
};

TYtelAddr StatusAddress(std::uint8_t log_channel) {
  TYtelAddr a{};
  a.chanAddr = log_channel;
  a.dstAddr = 0xFF;
  a.dstRegion = 0xFF;
  a.dstSerAcc = 0xFF;
  a.srcSerAcc = 0xFF;
  return a;
}

// Writes the low byte first, so 40 becomes the bytes 40, 0.
void PutLe16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

PbError SendSerInit(int card, int index, std::uint8_t own_device_nr, const TYserviceSerParam& p) {
  // The third byte is the physical channel, counted from 1, while index counts from 0.
  const std::uint8_t head[8] = {p.logChannel, p.baudrate, static_cast<std::uint8_t>(index + 1), 0, 0, 0, 0, 0};
  // Zeroed first because the last byte, 39, is not set below.
  std::uint8_t block[40] = {};
  // The block starts with its own length, which SerInitReq expects in the first word.
  PutLe16(block, 40);
  block[2] = p.type;
  block[3] = own_device_nr;
  block[4] = 0xFF;
  block[5] = 0xFF;
  std::memcpy(block + 6, p.controller, 6);
  std::memcpy(block + 12, p.hwRel, 6);
  std::memcpy(block + 18, p.swRel, 6);
  PutLe16(block + 24, p.slotTime.get());
  // The minimum comes before the maximum in the block, the reverse of the order in CheckSerParams.
  PutLe16(block + 26, p.minRespTime.get());
  PutLe16(block + 28, p.maxRespTime.get());
  block[30] = 0;
  block[31] = p.setupTime;
  const std::uint32_t rotation = p.rotationTime.get();
  // Copied as bytes, since the block is a plain byte array and need not be aligned for a 32-bit
  // store.
  std::memcpy(block + 32, &rotation, 4);
  block[36] = p.gapFactor;
  block[37] = p.highestStation;
  block[38] = p.retryLimit;
  return SerInitReq(head, block, 0, card);
}

}  // namespace

void ClearSavedSerParams() {
  std::lock_guard l(g_saved_lock);
  for (auto& card : g_SavedSerParams) card.fill(TYserviceSerParam{});
}

void SaveSerParams(const TYserviceSerParam& params, int card, int index) {
  // Positions outside the table are ignored without an error.
  if (card < 0 || card >= kMaxCards || index < 0 || index > 1) return;
  std::lock_guard l(g_saved_lock);
  g_SavedSerParams[card][index] = params;
}

// Compares settings of the channel as a whole. Priority, master or slave role, LSAP size and the
// access points are left out, so clients on one channel may differ in them. The order of the list
// decides which difference is logged when there are several.
bool CheckSerParams(const TYserviceSerParam& n, const TYserviceSerParam& s) {
  return ParamsMatch({
      {"logChannel", n.logChannel, s.logChannel},
      {"baudrate", n.baudrate, s.baudrate},
      {"type", n.type, s.type},
      {"slotTime", n.slotTime, s.slotTime},
      {"maxRespTime", n.maxRespTime, s.maxRespTime},
      {"minRespTime", n.minRespTime, s.minRespTime},
      {"setupTime", n.setupTime, s.setupTime},
      {"rotationTime", static_cast<long>(n.rotationTime.get()), static_cast<long>(s.rotationTime.get())},
      {"gapFactor", n.gapFactor, s.gapFactor},
      {"highestStation", n.highestStation, s.highestStation},
      {"retryLimit", n.retryLimit, s.retryLimit},
  });
}

// The first client of a channel saves its parameters, initialises the card's channel and waits for
// the station list. A later client only has to bring matching parameters and skips all of that.
// SerInitWorker calls this with the card's lock held when the card number is in range.
PbError ProfibusInitSer(int card, std::uint8_t device_nr, std::uint8_t own_device_nr, std::int16_t,
                        TYserviceSerParam* p) {
  PbLog(2, "[%d]In : ProfibusInitSer: DeviceNr: %d.", card, device_nr);
  auto fail = [&](PbError error) {
    PbLog(1, "[%d]Out: ProfibusInitSer ErrorDeviceNr: %d.", card, error);
    return error;
  };
  PbError result = kOk;
  try {
    // The range tests stand first so that DprCardStarted is not asked about a card number outside
    // the configuration.
    if (card < 0 || card >= ConfiguredCards() || !DprCardStarted(card)) {
      fail(kErrParameter);
      PbLog(1, "    Wrong Card-Nr (%d)", card);
      return kErrParameter;
    }
    if (p->masterSlave != kMaster && p->masterSlave != kSlave) {
      fail(kErrParameter);
      PbLog(1, "[%d]Must be Master or Slave", card);
      return kErrParameter;
    }
    // Changed in the caller's record, so the device entry and the registry later receive 1 as
    // well.
    if (p->prio == 0) p->prio = 1;
    const int index = ChannelIndex(p->logChannel);
    if (index < 0) {
      fail(kErrParameter);
      PbLog(1, "[%d]Invalid logChannel (%d)", card, p->logChannel);
      return kErrParameter;
    }
    // 127 itself is still accepted.
    if (device_nr > kMaxSerDevice || own_device_nr > kMaxSerDevice) {
      fail(kErrParameter);
      PbLog(1, "[%d]deviceNr (%d) greater than MAX (%d)", card, device_nr, kMaxSerDevice);
      return kErrParameter;
    }
    // Read once and kept, because the flag is set further down while the later steps still need to
    // know how the channel was found.
    const bool initialised = InitSer(card, index) != 0;
    if (!initialised) {
      // Only index 0 can clash with the telegram manager; index 1 is not tested against it.
      if (index == 0 && InitTel(card) != 0) {
        fail(kErrNotStarted);
        PbLog(1, "[%d]Channel 1 already used by Telegramm-Manager", card);
        return kErrNotStarted;
      }
      PbLog(4, "[%d]Save Init-Params", card);
      // Saved before the card has accepted them. If the init fails, the flag goes back to 0 and
      // the next attempt saves its own values instead of comparing with these.
      SaveSerParams(*p, card, index);
    } else if (!CheckSerParams(*p, SavedSerParams(card, index))) {
      fail(kErrNotStarted);
      PbLog(1, "[%d]Wrong Init-Params", card);
      return kErrNotStarted;
    }
    // Held until the function is left, including the wait for the station list, and given back by
    // the destructor on every return.
    CardHandle handle(card);
    if (handle.result() != kOk) {
      fail(handle.result());
      PbLog(1, "[%d]No handle", card);
      return handle.result();
    }
    if (!initialised) {
      // Set before the request goes out, so the error returns below each have to put it back to 0.
      SetInitSer(card, index, 1);
      PbLog(4, "[%d]Before SerInit", card);
      result = SendSerInit(card, index, own_device_nr, *p);
      PbLog(4, "[%d]After  SerInit: Errorcode %d", card, result);
      if (result != kOk) {
        SetInitSer(card, index, 0);
        fail(result);
        PbLog(1, "[%d]SerInit Error %d", card, result);
        return result;
      }
      // In seconds; 0 means waiting without a limit.
      const std::uint32_t limit = ReadServiceConfig().timeout_stationlist;
      const auto started = std::chrono::steady_clock::now();
      PbLog(5, "[%d]Waiting for station list", card);
      for (;;) {
        PbLog(5, "[%d]Waiting for station list", card);
        SerStationListHead head;
        std::uint16_t lsap = 0;
        if (SerStatusReq(StatusAddress(p->logChannel), kSerStatusStationList, &lsap, &head, card) != kOk) {
          SetInitSer(card, index, 0);
          fail(1);
          PbLog(1, "[%d]SerStatus Error %d", card, 1);
          return kErrNotStarted;
        }
        // A non-zero flag in the list's head ends the wait; until then the list is requested again
        // on each pass.
        if (head.flag != 0) break;
        // The steady clock does not jump when the system time is changed. Whole seconds are
        // compared with "greater than", so a limit of 10 gives up once 11 seconds have passed.
        const auto waited =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
        if (limit != 0 && waited > static_cast<long>(limit)) {
          fail(kErrStationList);
          PbLog(1, "[%d]Couldn't complete station list in %d seconds (Channel %d)", card, limit, index);
          SetInitSer(card, index, 0);
          return kErrStationList;
        }
        // Keeps the loop from flooding the card with requests. During a call from SerInitWorker
        // the card's lock stays held through the whole wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    PbLog(1, "[%d]Out: ProfibusInitSer: DeviceNr: %d.", card, device_nr);
    return kOk;
  } catch (const std::exception&) {
    // Reported as a failure: the channel's state is not known.
    PbLog(1, "[%d]Exception in ComProfibusInitSer", card);
    return kErrException;
  }
}

// Needs a channel that ProfibusInitSer has brought up. It gets the LSAP handle, refuses a device
// number already on the channel, adds the entry and, for a slave, writes the poll list.
PbError ProfibusInitSerDevice(ClientId client, int card, std::uint8_t device_nr, std::uint8_t own_device_nr,
                              std::int16_t, const TYserviceSerParam& p) {
  const int index = ChannelIndex(p.logChannel);
  if (index < 0) return kErrParameter;
  auto fail = [&](PbError error) { PbLog(1, "[%d]Out: ProfibusInitSer ErrorDeviceNr: %d.", card, error); };
  PbError result = kOk;
  try {
    TYtelAddr a{};
    a.chanAddr = p.logChannel;
    a.dstAddr = device_nr;
    a.dstRegion = 0xFF;
    a.dstSerAcc = p.dstSerAcc;
    a.srcSerAcc = p.srcSerAcc;
    PbLog(5, "[%d]Before SerGetNowait", card);
    std::uint16_t lsap = 0;
    result = SerGetNowaitReq(a, p.lsapSize.get(), &lsap, card);
    PbLog(5, "[%d]After  SerGetNowait: Errorcode %d", card, result);
    // 1054 is not treated as a failure: the LSAP exists already, so its handle is fetched with a
    // status request. The test below then covers the outcome of whichever request ran last.
    if (result == 1054) {
      result = SerStatusReq(a, kSerStatusLsap, &lsap, nullptr, card);
      PbLog(4, "[%d]LSAP already exists. Error %d, Handle %d", card, result, static_cast<std::int16_t>(lsap));
    }
    if (result != kOk) {
      fail(result);
      PbLog(1, "[%d]SerStatus error %d", card, result);
      return result;
    }
    // The number must be unique on the channel whichever client holds it.
    for (const DeviceEntry& e : DeviceList(card, index)) {
      if (e.deviceNr == device_nr) {
        fail(kErrNotStarted);
        PbLog(1, "[%d]Device %d already applied", card, device_nr);
        return kErrNotStarted;
      }
    }
    DeviceEntry e;
    e.logChannel = p.logChannel;
    // Physical channels count from 1, so index 0 is stored as 1; PollListWrite below is given the
    // same numbering.
    e.physChannel = static_cast<std::uint8_t>(index + 1);
    e.client = client;
    e.deviceNr = device_nr;
    e.ownDeviceNr = own_device_nr;
    e.prio = p.prio;
    e.masterSlave = p.masterSlave;
    e.type = kTypeSerial;
    e.handle = static_cast<std::uint8_t>(lsap);
    e.lsapSize = p.lsapSize.get();
    e.station = device_nr;
    e.dstSerAcc = p.dstSerAcc;
    e.srcSerAcc = p.srcSerAcc;
    try {
      AddDeviceEntry(card, index, e);
    } catch (const std::bad_alloc&) {
      // Caught here because the outer handler would also take it, as std::bad_alloc is a
      // std::exception, and would report kErrException.
      fail(kErrNotStarted);
      PbLog(1, "    Not enough memory for newDevice");
      return kErrNotStarted;
    }
    if (p.masterSlave == kSlave) {
      PbLog(4, "[%d]Slave: Write Poll-List", card);
      result = PollListWrite(card, index + 1);
      if (result != kOk) {
        fail(result);
        PbLog(1, "[%d]Poll-List-Error: %d", card, result);
        return result;
      }
    }
    return kOk;
  } catch (const std::exception&) {
    PbLog(1, "[%d]Exception in ComProfibusInitSer2", card);
    // An error already held in result is more exact than the general exception code, so it wins.
    return result == kOk ? kErrException : result;
  }
}

PbError SerInitWorker(ClientId client, std::uint16_t card, std::uint8_t device_nr, std::uint8_t own_device_nr,
                      std::int16_t service, TYserviceSerParam* params) {
  const bool in_range = card < ConfiguredCards();
  if (in_range) {
    PbLog(1, "[%d]Status g_InitTel: %d, g_InitSer: %d/%d", card, InitTel(card), InitSer(card, 0), InitSer(card, 1));
    PbLog(1, "[%d]deviceNr %d, ownDeviceNr %d", card, device_nr, own_device_nr);
  }
  // Tested before the card number, so a request with both wrong gets the log channel error.
  const int index = ChannelIndex(params->logChannel);
  if (index < 0) return kErrSerLogChannel;
  // ProfibusInitSer refuses such a card and logs why. It is called without the lock, since
  // CardLock is meant for configured cards.
  if (!in_range) return ProfibusInitSer(card, device_nr, own_device_nr, service, params);
  PbError result;
  {
    std::lock_guard l(CardLock(card));
    // With a state of exactly 1, differing parameters may replace the old ones by resetting the
    // channel. In a higher state the channel is left alone, and ProfibusInitSer refuses the
    // mismatch.
    if (InitSer(card, index) == 1 && !CheckSerParams(*params, SavedSerParams(card, index))) {
      // 1 - index is the other channel of the card. A state above 1 there or in the telegram
      // manager forbids the reset.
      if (InitSer(card, 1 - index) > 1 || InitTel(card) > 1) return kErrParameter;
      ResetChannel(card, index, 0);
    }
    result = ProfibusInitSer(card, device_nr, own_device_nr, service, params);
    // Runs under the same lock as the channel set-up, so no other holder of the lock can change
    // the channel in between.
    if (result == kOk) result = ProfibusInitSerDevice(client, card, device_nr, own_device_nr, service, *params);
  }
  // Only parameters that worked are kept in the registry, and they are written after the lock is
  // released.
  if (result == kOk) SerParamsToReg(card, index, *params);
  return result;
}

namespace {

// Gives the card number, or -1 when the client has no device or one that is not serial. `where`
// belongs to the caller, which uses it for logging or for the device's handle.
int SerialDevice(ClientId client, DeviceLocation* where) {
  if (!FindDevice(client, where) || where->type != kTypeSerial) return -1;
  return where->card;
}

}  // namespace

PbError PfbSendWorker(ClientId client, std::uint8_t functionCall, const TYtelAddr& address, std::uint16_t options,
                      std::uint16_t bufferMaxSize, std::uint16_t bufferUsedSize, std::string_view data,
                      std::uint16_t timeout, std::uint8_t* status, std::int16_t* invokeHdl) {
  PbLog(3, "[.]In: ComPfbSend");
  DeviceLocation where;
  const int card = SerialDevice(client, &where);
  if (card < 0) {
    PbLog(1, "[%d]Err: ComPfbSend No Object: Channel %d DeviceNr %d ConnectionType %d.", where.card, where.index,
          where.deviceNr, where.type);
    return kErrParameter;
  }
  PbLog(3, "[%d]In : ComPfbSend: dstAddr: %d functionCall: %d Timeout: %d", card, address.dstAddr, functionCall,
        timeout);
  // For the log only: the text stops at the first zero byte, or takes everything when there is
  // none. The frame itself may contain zeros and is cut by its used size below.
  const std::string_view text = data.substr(0, data.find('\0'));
  PbLog(3, "[%d]In : ComPfbSend: Data: %.*s.", card, static_cast<int>(text.size()), text.data());
  // The used size must fit both the buffer it claims and the bytes given.
  if (bufferUsedSize > bufferMaxSize || bufferUsedSize > data.size()) {
    PbLog(1, "[%d]PfbSend: %d bytes used of %d (%zu given)", card, bufferUsedSize, bufferMaxSize, data.size());
    return kErrParameter;
  }
  const std::string_view frame = data.substr(0, bufferUsedSize);
  PbError result;
  try {
    // Call 1 waits for the answer and sets *status. Call 2 returns at once and sets *invokeHdl,
    // the number to pass to SerPutCheckWorker later. It leaves *status untouched, yet the closing
    // log line reads it, so the caller must have given it a value.
    if (functionCall == 1) {
      SerFrame answer;
      result = SerPutReq(address, options, bufferMaxSize, frame, timeout, &answer, card);
      *status = answer.status;
    } else if (functionCall == 2) {
      std::uint16_t invoke = 0;
      result = SerPutNowaitReq(address, options, bufferMaxSize, frame, &invoke, card);
      *invokeHdl = static_cast<std::int16_t>(invoke);
    } else {
      PbLog(1, "[%d]Err: ComPfbSend Wrong Function Call: Channel %d DeviceNr %d ConnectionType %d.", card,
            where.index, where.deviceNr, where.type);
      return kErrParameter;
    }
  } catch (const std::bad_alloc&) {
    // The request carrying the frame could not be made.
    PbLog(1, "[%d]PfbSend: Not enough memory (Size: %d)", card, bufferMaxSize);
    return kErrNoBufferMemory;
  }
  PbLog(3, "[%d]Out: ComPfbSend: dstAddr: %d functionCall: %d .", card, address.dstAddr, functionCall);
  PbLog(3, "[%d]Out: ComPfbSend: Status: %d ErrorCode: %d.", card, *status, result);
  return result;
}

PbError PfbGetWorker(ClientId client, TYtelAddr* address, std::uint16_t* bufferMaxSize, std::uint16_t* bufferUsedSize,
                     std::vector<std::uint8_t>* data, std::uint16_t timeout, std::uint8_t* status) {
  DeviceLocation where;
  const int card = SerialDevice(client, &where);
  if (card < 0) return kErrParameter;
  PbLog(3, "[%d]In : ComPfbGet: dstAddr: %d  Timeout: %d.", card, address->dstAddr, timeout);
  const platform::SystemTime asked = platform::local_time();
  SerFrame frame;
  // Uses the handle stored when the device was entered, so the client passes only its address
  // record.
  const PbError result = SerGetCheckReq(*address, where.handle, timeout, &frame, card);
  // The time the fetch began, to match the line against the card's trace.
  PbLog(5, "[%d] %d:%.3d SerGetCheckDone", card, asked.second, asked.millisecond);
  *status = frame.status;
  // A non-zero card status withholds the data just as an error does, but the function still
  // returns kOk then. Callers must look at *status before using the sizes and data, which stay
  // unchanged.
  if (result != kOk || frame.status != 0) {
    PbLog(result != kOk ? 1 : 2, "[%d]ComPfbGet failed: dstAddr: %d, Status: %d, ErrorCode: %d.", card,
          address->dstAddr, frame.status, result);
  } else {
    *bufferMaxSize = frame.max_size;
    *bufferUsedSize = static_cast<std::uint16_t>(frame.data.size());
    *data = std::move(frame.data);
  }
  PbLog(3, "[%d]Out: ComPfbGet: dstAddr: %d, Status: %d, ErrorCode: %d.", card, address->dstAddr, *status, result);
  return result;
}

PbError SerPutCheckWorker(ClientId client, const TYtelAddr& address, std::int16_t invokeHdl, std::uint16_t timeout,
                          std::uint8_t* status, std::uint16_t* bufferMaxSize, std::uint16_t* bufferUsedSize,
                          std::vector<std::uint8_t>* data) {
  DeviceLocation where;
  const int card = SerialDevice(client, &where);
  if (card < 0) return kErrParameter;
  // SerPutCheckReq writes to the address it is given; the copy keeps the caller's record as it
  // was.
  TYtelAddr a = address;
  SerFrame frame;
  // Undoes the cast made in PfbSendWorker: 40000 was handed out as -25536 and becomes 40000 again.
  const PbError result = SerPutCheckReq(a, static_cast<std::uint16_t>(invokeHdl), timeout, &frame, card);
  *status = frame.status;
  // Unlike PfbGetWorker, this passes the frame on even when the card's status is not 0. The size
  // is taken before the move empties the vector.
  if (result == kOk) {
    *bufferMaxSize = frame.max_size;
    *bufferUsedSize = static_cast<std::uint16_t>(frame.data.size());
    *data = std::move(frame.data);
  }
  PbLog(3, "[%d]     SerPutCheck: Status: %d ErrorCode: %d", card, *status, result);
  return result;
}

}  // namespace profibus
