// The bookkeeping of card channels: per card and channel index the ordered list
// of the devices and telegram connections each client recorded, the layers'
// initialisation counters, the owner of the card's spontaneous data, and the map
// of 8-bit connection handles (1..255) to card handles. Also the operations both
// layers share on it: finding a client's device, handles, the card restart, the
// poll list and the log-off of a client (ComProfibusExit).
//
// Clients are known by a ClientId that is never reused in a process (not by an
// object's address, which a later object may get again). Each card has one
// re-entrant lock (CardLock) over its lists, counters, owner and handle map;
// every function here takes it for its own access, and initialisations and the
// log-off hold it around their card steps. Card requests themselves are
// serialised by the driver, not by this lock.
//
// Channel index 0 is the card's physical channel 1 (the serial layer's logical
// channel 1); index 1 is physical channel 2 (logical channel 0). The telegram
// manager always uses index 0.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "format/dpr_errors.h"

namespace profibus {

using ClientId = std::uint64_t;
inline constexpr ClientId kNoClient = 0;
// A new identity for a client object.
ClientId NewClientId();

struct DeviceEntry {
  std::uint8_t logChannel = 0;
  std::uint8_t physChannel = 0;
  ClientId client = kNoClient;
  std::uint16_t deviceNr = 0;
  std::uint16_t ownDeviceNr = 0;
  std::uint8_t prio = 0;
  std::uint8_t masterSlave = 0;  // 1 master, 2 slave
  std::uint16_t type = 0;        // 1000 serial layer, 4600 telegram manager
  std::uint16_t handle = 0;      // LSAP handle, or the card connection handle
  std::uint16_t lsapSize = 0;
  std::uint8_t station = 0;
  std::uint8_t dstSerAcc = 0;
  std::uint8_t srcSerAcc = 0;
  std::uint16_t spont = 0;
  std::uint16_t connected = 0;
};

inline constexpr std::uint16_t kTypeSerial = 1000;
inline constexpr std::uint16_t kTypeTelegram = 4600;
inline constexpr std::uint8_t kMaster = 1;
inline constexpr std::uint8_t kSlave = 2;

// The number of cards in use (0..8) and the task count a card restarts with; set
// by the service host from the configuration. Defaults 8 and 20.
void ChannelsConfigure(int cards, std::uint8_t tasks);
int ConfiguredCards();

std::recursive_mutex& CardLock(int card);

// Where a client's first entry is: cards in order, index 0 then 1, list order.
struct DeviceLocation {
  int card = 255;
  int index = 255;
  std::uint16_t deviceNr = 255;
  std::uint16_t type = 0;
  std::uint16_t handle = 0;
  std::uint16_t spont = 0;
};
bool FindDevice(ClientId client, DeviceLocation* where);

// Records an entry: a telegram device (type 4600, not connected) at the front of
// list [card][0], anything else at the back of its list; the layer's counter rises.
void AddDeviceEntry(int card, int index, const DeviceEntry& entry);
// Removes the first connection entry of list [card][0] with this card handle
// that `owner` holds (kNoClient: whoever holds it); the counter falls. False when
// there is none.
bool RemoveConnectionEntry(int card, std::uint16_t card_handle, ClientId owner);
std::vector<DeviceEntry> DeviceList(int card, int index);

std::uint16_t InitTel(int card);
void SetInitTel(int card, std::uint16_t value);
std::uint16_t InitSer(int card, int index);
void SetInitSer(int card, int index, std::uint16_t value);
ClientId SpontOwner(int card);
void SetSpontOwner(int card, ClientId owner);

// The 8-bit handle map.
PbError GetHandle(std::uint8_t handle, int card, std::uint16_t* card_handle);
PbError SetHandle(std::uint8_t handle, std::uint16_t card_handle, int card);
bool IsHandleFree(std::uint8_t handle, int card);
PbError GetNextFreeHandle(int card, std::uint8_t* handle);
void FreeHandle(std::uint16_t card_handle, int card);

// Closes and restarts the card (up to 3 tries); the counters go to 0 whatever the
// outcome. Lists, owner and handle map stay.
PbError ResetChannel(int card, int index, std::uint16_t device_nr);
int CountSlaves(int card, int index);
// Sends the poll list of the channel's slaves (none: deletes it).
PbError PollListWrite(int card, int phys_channel);

// The log-off of a client: every entry it holds on any card and channel goes,
// list by list (connections are disconnected on the card and their handles
// freed); a card whose devices are all gone is reset when ResetBusWhenFree says so.
// 6158 when the client holds nothing; 6168 when the log-off failed inside.
PbError ComProfibusExit(ClientId client);

// Forgets everything (lists, counters, owners, handle map); for the service's start
// and tests.
void ChannelsResetAll();

}  // namespace profibus
