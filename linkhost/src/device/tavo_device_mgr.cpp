// The device manager (see tavo_device_mgr.h).
#include "device/tavo_device_mgr.h"

#include <mutex>

#include "settings/config_driver.h"
#include "settings/config_link_com.h"
#include "links/profibus/config_link_pb.h"
#include "links/tcp/config_link_tcp.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/net.h"
#include "platform/text.h"
#include "device/tavo_device.h"
#include "tavo_error_log.h"
#include "links/tavo_link.h"
#include "links/serial/serial_link_kinds.h"
#include "links/tavo_link_factory.h"
#include "linkhost/tavo_driver_results.h"
#include "tavo_tel_mgr.h"

namespace {

// Keeps one shared device object per name and counts its users. An open looks the name up under
// the manager lock and either raises the count or creates, registers and starts a device; a close
// lowers the count, and at zero unregisters, stops and deletes it. While starting, a device calls
// back for the link conflict check, a Profibus unit and, for a bridge, a nested open of its
// master. Receivers find their device by walking the same map under the map's own lock. Init has
// to run before the first open, since it creates the lock, the map and the semaphore.
constexpr DWORD kRetryPauseMs = 500;

// Walks the open devices under the map's lock; stops when `visit` answers true.
template <class Visit>
CTavoDevice* WalkDevices(CTavoMapStringToPtr* map, Visit visit) {
  // A null map, as before Init or after Destroy, counts as no match. The visitor runs with the map
  // locked, but the result is returned after the unlock, so work that needs the device to stay
  // registered belongs inside the visitor.
  if (!map) return nullptr;
  map->Lock();
  CTavoDevice* found = nullptr;
  if (map->GetStartPosition()) {
    bool more = true;
    while (more && !found) {
      std::string key;
      void* value = nullptr;
      // Cleared before the call, so the walk goes on only when GetNextAssoc reports a further
      // entry.
      more = false;
      map->GetNextAssoc(more, key, value);
      auto* device = static_cast<CTavoDevice*>(value);
      if (device && visit(device)) found = device;
    }
  }
  map->Unlock();
  return found;
}

}  // namespace

// Built on the first call and still without lock, map and semaphore; until Init has run, opens and
// closes answer TAVO_RC_INVALID_DEVICE and the searches find nothing.
CTavoDeviceMgr& TavoDeviceMgr() {
  static CTavoDeviceMgr manager;
  return manager;
}

CTavoDeviceMgr::~CTavoDeviceMgr() = default;

// Shared by Init and ReInit, so changed driver settings for the log and for the telegram pool's
// escape mode take effect in both. Without driver settings nothing is opened.
void CTavoDeviceMgr::OpenErrorLog() {
  CTavoConfigDriver* driver = TavoConfigDriverGet();
  if (!driver) return;
  TavoLogSetShowError(driver->GetShowError());
  TavoLogSetVersion(nullptr);
  const std::string errorFile = driver->GetErrorFile();
  TavoLogOpen(errorFile.c_str(), driver->GetDebugLevel(), driver->GetLogError(), driver->GetShowError(), "LOG");
  if (CTavoTelMgr* pool = TavoTelMgrGet()) pool->SetEscapeMode(driver->GetDisableConvertAscii() ? 1 : 0);
}

void CTavoDeviceMgr::Init() {
  platform::debug_output("CTavoDeviceMgr::Init entered.\n");
  TavoConfigDriverCreate()->Read();
  // The pool has to exist before OpenErrorLog, which sets the escape mode on it and skips that
  // step when there is no pool.
  TavoTelMgrInit();
  OpenErrorLog();
  // Starts with its full count: no unit is taken yet.
  profibusSemaphore_ = std::make_unique<CTavoSemaphore>(TAVO_PROFIBUS_UNITS, TAVO_PROFIBUS_UNITS);
  lock_ = std::make_unique<CTavoCriticalSection>();
  devices_ = std::make_unique<CTavoMapStringToPtr>(1);
  platform::debug_output("CTavoDeviceMgr::Init finished.\n");
}

WORD CTavoDeviceMgr::ReInit() {
  platform::debug_output("CTavoDeviceMgr::ReInit entered.");
  {
    // Under the manager lock: two closes never re-read the settings at once.
    std::unique_lock<CTavoCriticalSection> guard;
    if (lock_) guard = std::unique_lock<CTavoCriticalSection>(*lock_);
    if (CTavoConfigDriver* driver = TavoConfigDriverGet()) driver->Read();
    // The log is closed before it is opened again, because the new settings may name another file
    // or level.
    TavoLogClose();
    OpenErrorLog();
  }
  platform::debug_output("CTavoDeviceMgr::ReInit finished.");
  return 0;
}

void CTavoDeviceMgr::Destroy() {
  platform::debug_output("CTavoDeviceMgr::Destroy entered.");
  TavoLogClose();
  devices_.reset();
  // With the lock gone, a later OpenDevice or CloseDevice is refused at its first check.
  lock_.reset();
  profibusSemaphore_.reset();
  TavoTelMgrExit();
  TavoConfigDriverDestroy();
  platform::debug_output("CTavoDeviceMgr::Destroy finished.");
}

// Retries only when no Profibus unit is free; other results end the loop at once. Elapsed time is
// counted as 500 ms per attempt, not measured: a timeout of 0 gives one attempt without a pause,
// and 3000 gives up to seven, since the loop ends when the sum reaches 3500.
WORD CTavoDeviceMgr::OpenDevice(const char* name, CTavoDevice** device, DWORD timeoutMs) {
  *device = nullptr;
  platform::debug_output("CTavoDeviceMgr::OpenDevice() entered.");
  if (!name || !lock_) return TAVO_RC_INVALID_DEVICE;
  // An empty name gets a fixed key, so clients that open without a name share one device.
  const std::string key = *name ? std::string(name) : std::string(kTavoEmptyDeviceName);
  WORD rc = 0;
  DWORD elapsed = 0;
  for (;;) {
    lock_->Enter();
    void* value = nullptr;
    if (devices_->Lookup(key, value)) {
      auto* open = static_cast<CTavoDevice*>(value);
      TavoLogAt(platform::format("CTavoDeviceMgr::OpenDevice(): The device %s (%d) is already opened !", key.c_str(),
                               open->GetLinkAddress())
                  .c_str(), TAVO_LOG_TRACE, false, -1);
      // A device found here is already started, so Init is not run again; the caller owes one
      // CloseDevice for this open.
      open->AddOpen();
      *device = open;
      rc = 0;
    } else {
      auto* created = new CTavoDevice(key.c_str());
      created->SetOpenCount(1);
      // Registered before Init, because the start already sends a request to the device and a
      // Profibus answer finds its receiver through this map.
      devices_->SetAt(key, created);
      // Runs under the manager lock. For a bridge device it calls OpenDevice again on the same
      // thread, so the lock is entered a second time.
      rc = created->Init();
      if (rc != 0) {
        created->SetOpenCount(0);
        devices_->RemoveKey(key);
        delete created;  // Init has shut it down already
      } else {
        *device = created;
      }
    }
    lock_->Leave();
    // The pause comes after the lock is left, so that another thread can close a Profibus device
    // and give its unit back.
    if (rc == TAVO_RC_NO_PB_UNIT && timeoutMs != 0) platform::sleep_ms(kRetryPauseMs);
    elapsed += kRetryPauseMs;
    if (rc != TAVO_RC_NO_PB_UNIT || timeoutMs < elapsed) break;
  }
  platform::debug_output("CTavoDeviceMgr::OpenDevice() finished.");
  return rc;
}

// With three opens, the first two closes just lower the count and the third stops and deletes the
// device. The pointer must not be used after that last close.
WORD CTavoDeviceMgr::CloseDevice(CTavoDevice* device) {
  platform::debug_output("CTavoDeviceMgr::CloseDevice() entered.");
  if (!device || !lock_) return TAVO_RC_INVALID_DEVICE;
  WORD rc = 0;
  lock_->Enter();
  // Only a device of the map is closed: a stale pointer is refused, not used.
  const bool known = WalkDevices(devices_.get(), [device](CTavoDevice* d) { return d == device; }) != nullptr;
  if (!known) {
    TavoLogAt("CTavoDeviceMgr::CloseDevice(): device not open", TAVO_LOG_ERROR, false, -1);
    rc = TAVO_RC_INVALID_DEVICE;
  } else if (device->RemoveOpen() <= 0) {
    devices_->RemoveKey(device->GetName());
    // For a bridge device this also closes its master through a nested CloseDevice, which drops
    // the open that the bridge made at its start.
    rc = device->Shutdown();
    delete device;
  }
  lock_->Leave();
  platform::debug_output("CTavoDeviceMgr::CloseDevice() finished.");
  // Settings and log are renewed after a refused close too. ReInit takes the manager lock itself.
  ReInit();
  return rc;
}

// Falls back to the device name when the link settings are not of the TCP kind; TcpPort answers -1
// in that case.
std::string CTavoDeviceMgr::TcpHostText(CTavoDevice* device) {
  if (auto* tcp = dynamic_cast<CTavoConfigLinkTcp*>(device->GetConfigLink())) return tcp->GetIpAddr();
  return device->GetName();
}

INT CTavoDeviceMgr::TcpPort(CTavoDevice* device) {
  auto* tcp = dynamic_cast<CTavoConfigLinkTcp*>(device->GetConfigLink());
  return tcp ? tcp->GetEmpfPort() : -1;
}

// Called from the device's Init after its link settings are read and before the link is created.
// The device is already in the map, so it has to be left out of the comparison. Link types without
// a case below, such as USB or modem, never conflict here.
WORD CTavoDeviceMgr::CheckLinkInUse(CTavoDevice* device) {
  const INT type = device->GetLinkType();
  CTavoConfigLink* mine = device->GetConfigLink();
  if (!mine) return 0;
  const std::string name = device->GetName();
  auto conflicts = [&](CTavoDevice* other) {
    if (other == device || name == other->GetName() || other->GetLinkType() != type) return false;
    CTavoConfigLink* theirs = other->GetConfigLink();
    if (!theirs) return false;
    switch (type) {
      case TAVO_LINK_SERIAL: {
        auto* a = dynamic_cast<CTavoConfigLinkCom*>(mine);
        auto* b = dynamic_cast<CTavoConfigLinkCom*>(theirs);
        return a && b && a->GetNummer() == b->GetNummer();
      }
      case TAVO_LINK_PROFIBUS: {
        auto* a = dynamic_cast<CTavoConfigLinkPb*>(mine);
        auto* b = dynamic_cast<CTavoConfigLinkPb*>(theirs);
        // Card and station must both match: stations 5 and 6 on card 1 can be open together, a
        // second station 5 on card 1 cannot.
        return a && b && a->GetKarte() == b->GetKarte() && a->GetId() == b->GetId();
      }
      case TAVO_LINK_TCPIP:
        // Compares the configured host texts without a name lookup.
        return TcpHostText(device) == TcpHostText(other) && TcpPort(device) == TcpPort(other);
      default: return false;
    }
  };
  return WalkDevices(devices_.get(), conflicts) ? TAVO_RC_LINK_IN_USE : 0;
}

CTavoDevice* CTavoDeviceMgr::FindTcpDevice(std::uint32_t address, INT port) {
  return WalkDevices(devices_.get(), [&](CTavoDevice* d) {
    if (d->GetLinkType() != TAVO_LINK_TCPIP) return false;
    std::uint32_t resolved = 0;
    // A failed lookup ends the test before the comparison, so an unresolved host does not match
    // address 0. The lookup runs while the map is locked.
    return ResolveHost(TcpHostText(d).c_str(), &resolved) && resolved == address && TcpPort(d) == port;
  });
}

namespace {

bool IsProfibusStation(CTavoDevice* d, INT linkAddress, INT cardNumber) {
  auto* pb = d->GetLinkType() == TAVO_LINK_PROFIBUS ? dynamic_cast<CTavoConfigLinkPb*>(d->GetConfigLink()) : nullptr;
  return pb && pb->GetId() == linkAddress && pb->GetKarte() == cardNumber;
}

}  // namespace

CTavoDevice* CTavoDeviceMgr::FindProfibusDevice(INT linkAddress, INT cardNumber) {
  return WalkDevices(devices_.get(), [&](CTavoDevice* d) { return IsProfibusStation(d, linkAddress, cardNumber); });
}

// True means a registered station was found and handed the telegram; on false the telegram was not
// passed on.
bool CTavoDeviceMgr::ForwardToProfibusDevice(INT linkAddress, INT cardNumber, CTavoTel* tel) {
  // The card's receiver outlives the devices on the card: the device is used only
  // while the map's lock is held, and a close takes it out of the map before it
  // shuts it down and deletes it.
  return WalkDevices(devices_.get(), [&](CTavoDevice* d) {
    if (!IsProfibusStation(d, linkAddress, cardNumber)) return false;
    d->ForwardReceivedTel(tel);
    return true;
  }) != nullptr;
}

CTavoLink* CTavoDeviceMgr::FindUsbLink(const char* identification) {
  if (!identification) return nullptr;
  CTavoDevice* device = WalkDevices(devices_.get(), [&](CTavoDevice* d) {
    // A USB device that is still starting or already stopped has no link and is passed over.
    return d->GetLinkType() == TAVO_LINK_USB && d->GetLink() &&
           d->GetLink()->GetIdentification() == identification;
  });
  return device ? device->GetLink() : nullptr;
}

INT CTavoDeviceMgr::GetModemCount() {
  auto* modems = CTavoLinkFactory::GetInstance().FindKind<CModemLinkKind>(TAVO_LINK_MODEM);
  return modems ? modems->GetModemCount() : 0;
}

bool CTavoDeviceMgr::TakeProfibusUnit() {
  // The zero timeout makes this a try, not a wait; waiting for a unit happens in OpenDevice's
  // retry loop. The device remembers a success and gives back exactly one unit in its link exit.
  return profibusSemaphore_ && profibusSemaphore_->Wait(1, 0) == WAIT_OBJECT_0;
}

void CTavoDeviceMgr::GiveProfibusUnit() {
  if (profibusSemaphore_) profibusSemaphore_->Release(1);
}

LONG CTavoDeviceMgr::GetFreeProfibusUnits() const {
  // Answers 0 before Init as well as when no unit is free. The count is a momentary value, so
  // taking a unit still has to go through TakeProfibusUnit.
  if (!profibusSemaphore_ || !profibusSemaphore_->Handle()) return 0;
  return profibusSemaphore_->Handle()->count();
}

// Does not raise the open count, so the result must not be passed to CloseDevice as if it were an
// open. Unlike OpenDevice, it looks an empty name up as it is.
CTavoDevice* CTavoDeviceMgr::FindDevice(const char* name) {
  if (!name || !devices_) return nullptr;
  void* value = nullptr;
  return devices_->Lookup(name, value) ? static_cast<CTavoDevice*>(value) : nullptr;
}

size_t CTavoDeviceMgr::GetDeviceCount() const { return devices_ ? devices_->GetCount() : 0; }

// On failure the address is 0 and the answer false; callers should test the answer. A null host
// fails without a log entry.
bool ResolveHost(const char* host, std::uint32_t* address) {
  *address = 0;
  if (!host) return false;
  if (platform::resolve_host(host, address)) return true;
  TavoLogAt(platform::format("Error by CTavoControlSocket::Connect : gethostbyname (>%s<) returned 0. Couldn't find "
                           "Host with this Address - please check config files or connection between these two "
                           "machines",
                           host)
              .c_str(), TAVO_LOG_DEBUG, true, -1);
  TavoLogAt(platform::format("Notice : CTavoControlSocket::Connect : try gethostbyaddr (>%s<) ", host).c_str(), TAVO_LOG_DEBUG, true, -1);
  // The name look-up already takes a dotted address as it is, so the address form
  // has nothing more to find.
  TavoLogAt(platform::format("Error by CTavoControlSocket::Connect : gethostbyaddr (>%s<) returned 0. Couldn't find "
                           "Host with this Address - please check config files or connection between these two "
                           "machines",
                           host)
              .c_str(), TAVO_LOG_ERROR, true, -1);
  *address = 0;
  return false;
}
