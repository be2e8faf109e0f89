// The bookkeeping of card channels and the log-off (see card_channels.h).
#include "bookkeeping/card_channels.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <new>
#include <list>

#include "config/service_config.h"
#include "driver/dpr_driver.h"
#include "log/service_log.h"
#include "platform/clock.h"
#include "queues/task_queues.h"
#include "requests/ser_requests.h"
#include "requests/tel_requests.h"

namespace profibus {

namespace {

// Keeps one book per card in a static array and changes it only under that card's lock.
// Initialisations add entries and raise counters; the log-off looks up a client's first entry,
// removes that client's entries from the list concerned, and then either runs the card-free step
// or rewrites the poll list. Counters are kept apart from the lists and can be set or zeroed
// alone, so neither can be derived from the other. Functions call each other while holding the
// lock, which therefore has to be re-entrant.
struct HandleSlot {
  std::uint16_t card_handle = 0;
  bool free = true;
};

struct CardBook {
  std::recursive_mutex lock;
  std::array<std::list<DeviceEntry>, 2> lists;
  std::uint16_t init_tel = 0;
  std::array<std::uint16_t, 2> init_ser{};
  ClientId spont_owner = kNoClient;
  // Indexed directly by the 8-bit handle. Slot 0 is never given out: the handle functions refuse 0
  // or start their search at 1.
  std::array<HandleSlot, 256> handles{};
};

CardBook g_books[kMaxCards];
// Bounds only the search in FindDevice; the other functions accept card numbers up to kMaxCards
// whatever is configured.
std::atomic<int> g_cards{kMaxCards};
std::atomic<std::uint8_t> g_tasks{20};
// Starts at 1 because 0 is kNoClient.
std::atomic<ClientId> g_next_client{1};

CardBook* book(int card) { return card >= 0 && card < kMaxCards ? &g_books[card] : nullptr; }
bool valid_index(int index) { return index == 0 || index == 1; }

// The card-free step: reports devices still there and resets the card when its
// ResetBusWhenFree says so.
void card_free(CardBook& b, int card, int index, std::uint16_t device_nr) {
  // Entries still present are only logged here; whether the card is reset rests on
  // ResetBusWhenFree alone.
  if (!b.lists[0].empty() || !b.lists[1].empty()) {
    PbLog(1, "[%d]Noch nicht alle Ger\xE4te abgemeldet", card);
    for (int i = 0; i < 2; ++i)
      for (const auto& e : b.lists[i]) PbLog(1, "[%d]Noch angemeldet: Geraet %d, Kanal %d", card, e.deviceNr, i);
  }
  if (ResetBusWhenFree(card)) ResetChannel(card, index, device_nr);
}

// One log-off pass: the entries of the client in the list of its first entry.
PbError exit_one_list(ClientId client) {
  // Holds copies, so the device number stays usable for the logs and the card-free step after the
  // entry itself is erased.
  DeviceLocation where;
  if (!FindDevice(client, &where)) {
    PbLog(3, "    Out: ProfibusExit: No Object to delete");
    // ComProfibusExit relies on this code: after its first pass it means that the client has
    // nothing left.
    return kErrParameter;
  }
  const int card = where.card;
  const int index = where.index;
  CardBook& b = *book(card);
  // Held to the end of the pass, card requests included; FreeHandle, ResetChannel and
  // PollListWrite take it again on the same thread.
  std::lock_guard l(b.lock);
  try {
    PbLog(2, "[%d]In : ProfibusExit: channelNr: %d deviceNr: %d.", card, index, where.deviceNr);
    if (where.type == kTypeTelegram) {
      auto& list = b.lists[0];
      for (auto it = list.begin(); it != list.end();) {
        if (it->client != client) {
          ++it;
          continue;
        }
        if (b.spont_owner == client) b.spont_owner = kNoClient;
        // The copy must be made before the erase, which destroys the entry whose connection state
        // and handle are needed below.
        const DeviceEntry e = *it;
        it = list.erase(it);
        // The counter may already be 0 while entries remain, for example after ResetChannel;
        // without the test the unsigned value would wrap to 65535.
        if (b.init_tel) --b.init_tel;
        if (e.connected == 1) {
          TelDisconnectReq(e.handle, card);
          // The entry holds the card handle, and FreeHandle finds the 8-bit slot that maps to it.
          FreeHandle(e.handle, card);
        }
      }
      // With a counter of 3 and a client holding one device and one connection, the loop leaves 1,
      // and the card-free step runs if the second serial counter is below 2.
      if (b.init_tel == 1 && b.init_ser[1] < 2) card_free(b, card, index, where.deviceNr);
    } else if (where.type == kTypeSerial) {
      auto& list = b.lists[index];
      std::uint8_t last_master_slave = 0;
      for (auto it = list.begin(); it != list.end();) {
        if (it->client != client) {
          ++it;
          continue;
        }
        // The last entry removed decides below whether the poll list is written again.
        last_master_slave = it->masterSlave;
        it = list.erase(it);
        if (b.init_ser[index]) --b.init_ser[index];
      }
      if (b.init_ser[0] < 2 && b.init_ser[1] < 2 && b.init_tel <= 1) {
        card_free(b, card, index, where.deviceNr);
      } else if (last_master_slave == kSlave) {
        // The card stays in use, so its poll list is sent again from the slaves that remain in the
        // book.
        std::int16_t handle = 0;
        if (PbError r = DprGetHdl(&handle, card)) {
          PbLog(1, "[%d]No Handle: error %d", card, r);
          return r;
        }
        // Turns the channel index 0 or 1 into the physical channel 1 or 2.
        PbError r = PollListWrite(card, index + 1);
        // Released before the result is looked at, so the error path gives the handle back too.
        DprFreeHdl(handle, card);
        if (r) {
          PbLog(1, "[%d]Exit: PollListError %d", card, r);
          return r;
        }
      }
    } else {
      PbLog(1, "[%d]ProfibusExit: device must be TEL_ or SER_: %d (Channel %d, Device %d)", card, where.type, index,
            where.deviceNr);
      // Such an entry can never be logged off by type: drop the client's entries of
      // this list so that a repeated log-off ends.
      b.lists[index].remove_if([client](const DeviceEntry& e) { return e.client == client; });
    }
    PbLog(2, "[%d]Out: ProfibusExit: channelNr: %d deviceNr: %d.", card, index, where.deviceNr);
  } catch (const std::exception&) {
    PbLog(1, "[%d]Exception in ComProfibusExit", card);
    return kErrException;
  }
  return kOk;
}

}  // namespace

ClientId NewClientId() { return g_next_client++; }

void ChannelsConfigure(int cards, std::uint8_t tasks) {
  // Keeps the search inside g_books: 12 becomes 8 and -1 becomes 0, with which FindDevice finds
  // nothing.
  g_cards = std::clamp(cards, 0, kMaxCards);
  g_tasks = tasks;
}

int ConfiguredCards() { return g_cards.load(); }

// A reference cannot report a bad number, so one out of range yields the nearest card's lock: -1
// gives card 0.
std::recursive_mutex& CardLock(int card) { return g_books[std::clamp(card, 0, kMaxCards - 1)].lock; }

// Locks one card at a time and stops at the first match. When nothing is found, the location keeps
// its default values.
bool FindDevice(ClientId client, DeviceLocation* where) {
  *where = DeviceLocation{};
  for (int card = 0; card < g_cards.load(); ++card) {
    CardBook& b = g_books[card];
    std::lock_guard l(b.lock);
    for (int index = 0; index < 2; ++index)
      for (const auto& e : b.lists[index])
        if (e.client == client) {
          *where = {card, index, e.deviceNr, e.type, e.handle, e.spont};
          return true;
        }
  }
  return false;
}

void AddDeviceEntry(int card, int index, const DeviceEntry& entry) {
  CardBook* b = book(card);
  // A bad card or index is dropped without a message, and no counter changes.
  if (!b || !valid_index(index)) return;
  std::lock_guard l(b->lock);
  if (entry.type == kTypeTelegram) {
    // Connections go to the back and devices to the front, so FindDevice meets a client's telegram
    // device before its connections. The index argument plays no part for this type.
    if (entry.connected)
      b->lists[0].push_back(entry);
    else
      b->lists[0].push_front(entry);
    ++b->init_tel;
  } else {
    b->lists[index].push_back(entry);
    ++b->init_ser[index];
  }
}

// Changes only the list and the counter; the handle map is left alone, so its slot has to be freed
// separately.
bool RemoveConnectionEntry(int card, std::uint16_t card_handle, ClientId owner) {
  CardBook* b = book(card);
  if (!b) return false;
  std::lock_guard l(b->lock);
  auto& list = b->lists[0];
  auto it = std::find_if(list.begin(), list.end(), [&](const DeviceEntry& e) {
    return e.connected == 1 && e.handle == card_handle && (owner == kNoClient || e.client == owner);
  });
  if (it == list.end()) return false;
  list.erase(it);
  if (b->init_tel) --b->init_tel;
  return true;
}

std::vector<DeviceEntry> DeviceList(int card, int index) {
  CardBook* b = book(card);
  if (!b || !valid_index(index)) return {};
  std::lock_guard l(b->lock);
  // The copy is made under the lock and does not follow later changes to the list.
  return {b->lists[index].begin(), b->lists[index].end()};
}

std::uint16_t InitTel(int card) {
  CardBook* b = book(card);
  if (!b) return 0;
  std::lock_guard l(b->lock);
  return b->init_tel;
}

// Replaces the counter without touching the list. A caller that reads, changes and writes it back
// must hold CardLock across both calls, or another thread's change can be lost.
void SetInitTel(int card, std::uint16_t value) {
  if (CardBook* b = book(card)) {
    std::lock_guard l(b->lock);
    b->init_tel = value;
  }
}

std::uint16_t InitSer(int card, int index) {
  CardBook* b = book(card);
  if (!b || !valid_index(index)) return 0;
  std::lock_guard l(b->lock);
  return b->init_ser[index];
}

void SetInitSer(int card, int index, std::uint16_t value) {
  if (CardBook* b = book(card); b && valid_index(index)) {
    std::lock_guard l(b->lock);
    b->init_ser[index] = value;
  }
}

ClientId SpontOwner(int card) {
  CardBook* b = book(card);
  if (!b) return kNoClient;
  std::lock_guard l(b->lock);
  return b->spont_owner;
}

void SetSpontOwner(int card, ClientId owner) {
  if (CardBook* b = book(card)) {
    std::lock_guard l(b->lock);
    b->spont_owner = owner;
  }
}

PbError GetHandle(std::uint8_t handle, int card, std::uint16_t* card_handle) {
  CardBook* b = book(card);
  if (!b || handle == 0) return kErrNoHandle;
  std::lock_guard l(b->lock);
  // On failure the output is left as it was.
  if (b->handles[handle].free) return kErrNoHandle;
  *card_handle = b->handles[handle].card_handle;
  return kOk;
}

PbError SetHandle(std::uint8_t handle, std::uint16_t card_handle, int card) {
  CardBook* b = book(card);
  if (!b || handle == 0) return kErrNoHandle;
  std::lock_guard l(b->lock);
  // A slot in use is not overwritten; it has to be freed first.
  if (!b->handles[handle].free) return kErrNoHandle;
  b->handles[handle] = {card_handle, false};
  return kOk;
}

bool IsHandleFree(std::uint8_t handle, int card) {
  CardBook* b = book(card);
  if (!b || handle == 0) return false;
  std::lock_guard l(b->lock);
  return b->handles[handle].free;
}

// Finds the lowest free handle but does not reserve it. Hold CardLock until SetHandle has taken
// it, or two threads can be given the same number.
PbError GetNextFreeHandle(int card, std::uint8_t* handle) {
  CardBook* b = book(card);
  if (!b) return kErrNoHandle;
  std::lock_guard l(b->lock);
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would never
  // end.
  for (int h = 1; h <= 255; ++h)
    if (b->handles[h].free) {
      *handle = static_cast<std::uint8_t>(h);
      return kOk;
    }
  PbLog(3, "[%d]GetNextFreeHandle: List full", card);
  return kErrNoHandle;
}

// Takes the card handle, not the 8-bit one, and frees the first slot in use that maps to it. A
// miss is only logged.
void FreeHandle(std::uint16_t card_handle, int card) {
  CardBook* b = book(card);
  if (!b) return;
  std::lock_guard l(b->lock);
  for (int h = 1; h <= 255; ++h)
    if (!b->handles[h].free && b->handles[h].card_handle == card_handle) {
      b->handles[h] = HandleSlot{};
      PbLog(5, "[%d]FreeHandle successful", card);
      return;
    }
  PbLog(5, "[%d]FreeHandle %d failed", card, card_handle);
}

// The index and device number serve only the log; the restart concerns the whole card.
PbError ResetChannel(int card, int index, std::uint16_t device_nr) {
  CardBook* b = book(card);
  if (!b) return kErrParameter;
  std::lock_guard l(b->lock);
  PbError r = kOk;
  for (int attempt = 0; attempt < 3; ++attempt) {
    r = DprCloseCard(card);
    // The start is tried only after a successful close. If either fails, the next attempt begins
    // with the close again.
    if (r == kOk) {
      DprTaskRecord task{g_tasks.load(), 0, 0};
      r = DprStartCard(task, card);
    }
    if (r == kOk) {
      PbLog(3, "[%d]Reset OK. ChannelNr %d, DeviceNr %d", card, index, device_nr);
      break;
    }
    PbLog(1, "[%d]Reset failed. Error %d, ChannelNr %d, DeviceNr %d", card, r, index, device_nr);
  }
  b->init_tel = 0;
  b->init_ser = {0, 0};
  return r;
}

int CountSlaves(int card, int index) {
  CardBook* b = book(card);
  if (!b || !valid_index(index)) return 0;
  std::lock_guard l(b->lock);
  return static_cast<int>(std::count_if(b->lists[index].begin(), b->lists[index].end(),
                                        [](const DeviceEntry& e) { return e.masterSlave == kSlave; }));
}

PbError PollListWrite(int card, int phys_channel) {
  CardBook* b = book(card);
  if (!b || (phys_channel != 1 && phys_channel != 2)) return kErrParameter;
  platform::sleep_ms(1);
  SerPollList poll;
  {
    std::lock_guard l(b->lock);
    // Counted under the same lock as the copying below, so the reserved space matches the number
    // of slaves added.
    const int count = CountSlaves(card, phys_channel - 1);
    try {
      poll.entries.reserve(static_cast<std::size_t>(count));
      poll.prios.reserve(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
      PbLog(1, "[%d]PollListWrite: Not enough memory (Size: %d = %d*%d)", card, count * 8, 8, count);
      return kErrNoBufferMemory;
    }
    for (const auto& e : b->lists[phys_channel - 1]) {
      if (e.masterSlave != kSlave) continue;
      SerPollEntry p;
      p.logChannel = e.logChannel;
      p.station = e.station;
      p.dstSerAcc = e.dstSerAcc;
      p.srcSerAcc = e.srcSerAcc;
      p.handle = e.handle;
      poll.entries.push_back(p);
      // The two vectors run in parallel: a priority belongs to the entry at the same position.
      poll.prios.push_back(e.prio);
    }
  }
  TYtelAddr address{};
  // Physical channel 1 is addressed as 1 and physical channel 2 as 0.
  address.chanAddr = phys_channel == 1 ? 1 : 0;
  address.dstAddr = 2;
  // This function's own lock has ended by now, but during a log-off the caller still holds the
  // card's lock. An empty list is sent as well, which deletes the poll list.
  PbError r = SerChannelCtrlReq(address, kSerCtrlPollList, &poll, card);
  if (poll.entries.empty())
    PbLog(4, "[%d]     PollListDelete: PhysChannel: %d ErrorCode: %d", card, phys_channel, r);
  else
    PbLog(4, "[%d]     PollListWrite: PhysChannel: %d ErrorCode: %d", card, phys_channel, r);
  return r;
}

PbError ComProfibusExit(ClientId client) {
  // One pass logs off one list; a client may hold entries in several (a
  // telegram device on one card, a serial device on a channel of another), and a
  // release must leave none behind, so the passes go on until nothing is left.
  PbError first = exit_one_list(client);
  // Only on this first pass is kErrParameter returned to the caller, as the client held nothing at
  // all.
  if (first != kOk) return first;
  // The bound equals the number of lists. A client with entries in two lists needs the first pass,
  // one more here, and a third that finds nothing and ends the loop.
  for (int guard = 0; guard < 2 * kMaxCards; ++guard) {
    PbError r = exit_one_list(client);
    if (r == kErrParameter) break;
    if (r != kOk) return r;
  }
  return kOk;
}

// Clears only the books, one card at a time. The cards themselves, the configuration and the
// client numbering are untouched, so identities are not handed out again.
void ChannelsResetAll() {
  for (auto& b : g_books) {
    std::lock_guard l(b.lock);
    for (auto& list : b.lists) list.clear();
    b.init_tel = 0;
    b.init_ser = {0, 0};
    b.spont_owner = kNoClient;
    b.handles.fill(HandleSlot{});
  }
}

}  // namespace profibus
