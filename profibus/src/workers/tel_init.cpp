// The telegram manager's initialisation (see tel_init.h).
#include "workers/tel_init.h"

#include <array>
#include <exception>
#include <mutex>
#include <optional>

#include "card/card_memory.h"
#include "config/service_config.h"
#include "log/service_log.h"
#include "workers/param_check.h"
#include "requests/tel_requests.h"

namespace profibus {
namespace {

// Brings up a card's telegram manager for the first client and measures later clients against it.
// TelInitSpontData runs the sequence under the card's lock: it may reset the channel, calls
// ProfibusInitTel for the card, then ProfibusInitTelDevice for the client's entry, and last hands
// the parameters to the registry. A first initialisation stores its parameters in g_SavedTelParams
// and sets InitTel. Later ones only compare with that copy, and a difference gives
// kErrTelInitOther, after which the device is still recorded.
constexpr int kMaxCards = 8;
// Highest number accepted, not a count: device 32 passes InitTelChecks, 33 is refused.
constexpr std::uint8_t kMaxTelDevice = 32;
constexpr int kBusWaitPasses = 21;

// Guards g_SavedTelParams alone and is held just for a copy, so it can be taken while a CardLock
// is held.
std::mutex g_saved_lock;
std::array<TYserviceTelParam, kMaxCards> g_SavedTelParams{};

// Returns a copy, so the comparison runs without the lock. The index is not checked here: callers
// compare the card with ConfiguredCards() first.
TYserviceTelParam SavedTelParams(int card) {
  std::lock_guard l(g_saved_lock);
  return g_SavedTelParams[card];
}

// Waits for the bus after the manager's set-up. The card reports a non-zero state
// of SbusGetZustWait as 0 (the request logs it), so the retry on 1367 never runs a
// second pass; it stays for a firmware that answers it.
PbError WaitForBus(int card) {
  PbError result = kOk;
  for (int pass = 0; pass < kBusWaitPasses; ++pass) {
    result = SbusGetZustWait(0, 1, card);
    // Runs only when the first request fails, and its result replaces the first one. Any code but
    // kErrBusWait ends the loop, success included.
    if (result != kOk) result = SbusGetZustWait(100, 2, card);
    if (result != kErrBusWait) break;
  }
  return result;
}

// The range check comes first because the later checks look up state by card number.
PbError InitTelChecks(int card, std::uint8_t device_nr) {
  auto fail = [&] { PbLog(1, "[%d]Out: ProfibusInitTel Error: DeviceNr: %d.", card, device_nr); };
  if (card < 0 || card >= ConfiguredCards()) {
    fail();
    PbLog(1, "    Invalid Cardnumber (%d, Max: %d)", card, ConfiguredCards());
    return kErrParameter;
  }
  if (!DprCardStarted(card)) {
    fail();
    PbLog(1, "[%d]Card not initialized", card);
    return kErrParameter;
  }
  // A serial initialisation on channel 0 shuts the telegram manager out. This refusal is
  // kErrNotStarted, where the other checks give kErrParameter.
  if (InitSer(card, 0) != 0) {
    fail();
    PbLog(1, "[%d]Channel already used", card);
    return kErrNotStarted;
  }
  if (device_nr > kMaxTelDevice) {
    fail();
    PbLog(1, "[%d]Invalid device number (%d; Max %d)", card, device_nr, kMaxTelDevice);
    return kErrParameter;
  }
  return kOk;
}

}  // namespace

// Leaves InitTel alone: where it is still non-zero, the next ProfibusInitTel compares with default
// records.
void ClearSavedTelParams() {
  std::lock_guard l(g_saved_lock);
  g_SavedTelParams.fill(TYserviceTelParam{});
}

void SaveTelParams(const TYserviceTelParam& params, int card) {
  if (card < 0 || card >= kMaxCards) return;
  std::lock_guard l(g_saved_lock);
  g_SavedTelParams[card] = params;
}

// Timeout, station address, connection type, protocol and aktStDat values are not compared, so
// clients of one card may differ in them.
bool CheckTelParams(const TYserviceTelParam& n, const TYserviceTelParam& s) {
  return ParamsMatch({
      {"region", n.region, s.region},
      {"highestStation", n.highestStn, s.highestStn},
      {"system checksum", n.sysChkSum, s.sysChkSum},
      {"application version", n.applRev.version, s.applRev.version},
      {"application revision", n.applRev.revision, s.applRev.revision},
      {"application time", n.applRev.time, s.applRev.time},
      {"max. number of connections", n.maxAnzVerb, s.maxAnzVerb},
      {"max. number of LSAPs", n.anzLsaps, s.anzLsaps},
      {"max. number of self connections", n.anzEigenverb, s.anzEigenverb},
      {"free connection time", n.freeVerbTime, s.freeVerbTime},
  });
}

PbError ProfibusInitTel(int card, std::uint8_t device_nr, std::int16_t, const TYserviceTelParam& p, std::int16_t) {
  PbLog(1, "[%d]In: ProfibusInitTel1", card);
  PbLog(2, "[%d]In : ProfibusInitTel: DeviceNr: %d.", card, device_nr);
  PbLog(5, "[%d]region %d, highestStn %d, sysChkSum %d", card, p.region, p.highestStn, p.sysChkSum.get());
  PbLog(5, "[%d]applRev.version %d, applRev.revision %d", card, p.applRev.version.get(), p.applRev.revision.get());
  PbLog(5, "[%d]applRev.time %d, maxAnzVerb %d, anzLsaps %d", card, p.applRev.time.get(), p.maxAnzVerb.get(),
        p.anzLsaps);
  PbLog(5, "[%d]anzEigenverb %d, freeVerbTime %d, timeout %d", card, p.anzEigenverb, p.freeVerbTime.get(),
        p.timeout.get());
  PbLog(5, "[%d]stnRegion %d, stnAdrZielAdr %d, verbTyp %d", card, p.stnRegion, p.stnAdrZielAdr, p.verbTyp);
  PbLog(5, "[%d]protArt %d, aktStDatAktID %d, aktStDatPrio %d", card, p.protArt, p.aktStDatAktID, p.aktStDatPrio);
  PbError result = InitTelChecks(card, device_nr);
  if (result != kOk) return result;
  try {
    // A non-zero InitTel means the manager already runs, so its parameters are only compared and
    // nothing is saved.
    if (InitTel(card) != 0) {
      result = CheckTelParams(p, SavedTelParams(card)) ? kOk : kErrTelInitOther;
    } else {
      SbusInitRecord sbus;
      sbus.deviceNr = device_nr;
      sbus.region = p.region;
      sbus.highestStn = p.highestStn;
      sbus.sysChkSum = p.sysChkSum.get();
      sbus.version = p.applRev.version.get();
      sbus.revision = p.applRev.revision.get();
      sbus.time = p.applRev.time.get();
      result = SbusInitReq(sbus, card);
      // Each failed step returns before SaveTelParams and SetInitTel, so the next call starts
      // again from the system bus.
      if (result != kOk) {
        PbLog(1, "[%d]SbusInit Failed (Error %d)", card, result);
        return result;
      }
      TelInitRecord tel;
      tel.maxAnzVerb = p.maxAnzVerb.get();
      tel.anzLsaps = p.anzLsaps;
      tel.anzEigenverb = p.anzEigenverb;
      tel.freeVerbTime = p.freeVerbTime.get();
      result = TelInitReq(tel, card);
      if (result != kOk) {
        PbLog(1, "[%d]TelInit Failed (Error %d)", card, result);
        return result;
      }
      result = WaitForBus(card);
      if (result != kOk) {
        PbLog(1, "[%d]SbusGetZustWait Failed (Error %d)", card, result);
        return result;
      }
      // Saved before the flag is set, so that whoever sees InitTel non-zero finds the parameters
      // to compare with.
      SaveTelParams(p, card);
      SetInitTel(card, 1);
    }
  } catch (const std::exception&) {
    PbLog(1, "[%d]Exception in ComProfibusInitTel", card);
    if (result == kOk) result = kErrException;
  }
  PbLog(1, "[%d]ProfibusInitTel1: error %d", card, result);
  return result;
}

// Refusals come before any change: a rejected client gets neither a list entry nor the
// spontaneous-data right.
PbError ProfibusInitTelDevice(int card, std::uint8_t device_nr, std::int16_t, const TYserviceTelParam& p,
                              std::int16_t flag_spont, ClientId client) {
  try {
    std::lock_guard l(CardLock(card));
    const ClientId owner = SpontOwner(card);
    // One client per card holds the right. Asking for it while another client does fails the whole
    // call; with flag_spont 0 the owner does not matter.
    if (flag_spont != 0 && owner != kNoClient && owner != client) {
      PbLog(1, "[%d]Out: ProfibusInitTel Error: DeviceNr: %d.", card, device_nr);
      PbLog(1, "[%d]not allowed to receive Spontaneous Data (device %d)", card, device_nr);
      return kErrNotStarted;
    }
    if (InitTel(card) >= 2) {
      for (const DeviceEntry& e : DeviceList(card, 0)) {
        if (e.deviceNr == device_nr) {
          PbLog(1, "[%d]Out: ProfibusInitTel Error: DeviceNr: %d.", card, device_nr);
          PbLog(1, "[%d]Device %d already applied", card, device_nr);
          return kErrNotStarted;
        }
      }
    }
    DeviceEntry entry;
    entry.logChannel = 1;
    entry.physChannel = 1;
    entry.client = client;
    entry.deviceNr = device_nr;
    entry.masterSlave = kMaster;
    entry.type = kTypeTelegram;
    entry.station = p.stnAdrZielAdr;
    // The entry's spont mark is what TelPcGetQueueData later tests, while the card's owner is what
    // the check above tests, so both are set together.
    if (flag_spont != 0 && owner == kNoClient) {
      entry.spont = 1;
      SetSpontOwner(card, client);
    }
    AddDeviceEntry(card, 0, entry);
    PbLog(2, "[%d]Out: ProfibusInitTel: DeviceNr: %d.", card, device_nr);
    return kOk;
  } catch (const std::exception&) {
    // Reported as a failure: the device may not be recorded.
    PbLog(1, "[%d]Exception in ComProfibusInitTel", card);
    return kErrException;
  }
}

PbError TelInitSpontData(ClientId client, std::uint16_t card, std::uint8_t device_nr, std::int16_t service,
                         const TYserviceTelParam& params, std::int16_t flag_spont) {
  PbError result;
  if (card < ConfiguredCards()) {
    PbLog(1, "[%d]Status g_InitTel: %d, g_InitSer: %d/%d", card, InitTel(card), InitSer(card, 0), InitSer(card, 1));
    // Held over reset, initialisation and device entry, so no other client gets in between.
    // ProfibusInitTelDevice locks the same card again, so the lock must allow re-entry by its
    // thread.
    std::lock_guard l(CardLock(card));
    // Differing parameters reset the channel only while InitTel is exactly 1. At 2 or more the
    // running manager keeps its parameters and the caller gets kErrTelInitOther.
    if (InitTel(card) == 1 && InitSer(card, 1) < 2 && !CheckTelParams(params, SavedTelParams(card)))
      ResetChannel(card, 0, 0);
    result = ProfibusInitTel(card, device_nr, service, params, flag_spont);
    if (result == kOk || result == kErrTelInitOther) {
      // Differing parameters do not stop the device from being recorded; a failure here replaces
      // the earlier result.
      const PbError device = ProfibusInitTelDevice(card, device_nr, service, params, flag_spont, client);
      if (device != kOk) result = device;
    }
  } else {
    // No lock is taken for a card number out of range; InitTelChecks refuses it with
    // kErrParameter.
    result = ProfibusInitTel(card, device_nr, service, params, flag_spont);
  }
  // The client's own parameters are passed on, even where they differ from the saved ones.
  if (result == kOk || result == kErrTelInitOther) TelParamsToReg(card, params, device_nr);
  return result;
}

}  // namespace profibus
