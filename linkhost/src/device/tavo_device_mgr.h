// The one place that knows which devices are open. A device is created and
// started on the first open of its name and shared by every later open of that
// name; it is stopped and deleted when its last open is closed. The manager also
// starts the server-wide parts (driver settings, telegram pool, error log) and
// offers the lookups that link receivers use to find the device a telegram came
// from.
//
// Device names are compared exactly (byte for byte) in the device map, while the
// device file finds a section without regard to case: "Lumo1" and "LUMO1" are two
// devices on one section, and the second finds the first's link in use (130).
//
// Locks: the manager lock (re-entrant; a bridge device's start opens its master
// on the same thread) is held across a whole device start or close; the device
// map's own lock is taken inside it (lock order: manager lock, then map lock) and
// alone by the lookups that link receivers run on their own threads. The
// re-reading of the driver settings after a close also runs under the manager
// lock, so two closes never re-read at once.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "links/link_device_directory.h"
#include "platform/wintypes.h"
#include "tavo_maps.h"
#include "tavo_sync.h"

class CTavoDevice;
class CTavoLink;
class CTavoTel;

inline constexpr LONG TAVO_PROFIBUS_UNITS = 127;
// The name an empty device name is looked up as.
inline constexpr const char* kTavoEmptyDeviceName = ")&(%/&(&)%($";

class CTavoDeviceMgr : public CTavoLinkDeviceDirectory {
 public:
  CTavoDeviceMgr() = default;
  ~CTavoDeviceMgr() override;
  CTavoDeviceMgr(const CTavoDeviceMgr&) = delete;
  CTavoDeviceMgr& operator=(const CTavoDeviceMgr&) = delete;

  // Server start: driver settings, telegram pool, error log, semaphore, lock, map.
  void Init();
  // Reads the driver settings again and reopens the error log with them; 0.
  WORD ReInit();
  // Server stop; devices still open are left alone.
  void Destroy();

  // Opens (creates and starts, or shares) the device; 108 is tried again every
  // 500 ms within `timeoutMs`. 102 for a null name.
  WORD OpenDevice(const char* name, CTavoDevice** device, DWORD timeoutMs);
  // Closes one open of the device; the last one shuts it down and deletes it.
  WORD CloseDevice(CTavoDevice* device);

  // 0, or 130 when another open device uses the same link resource.
  WORD CheckLinkInUse(CTavoDevice* device);
  // The open TCP/IP device whose host resolves to that address (IPv4 in host byte
  // order, as the platform's sockets deliver a peer's address) and whose receive
  // port is `port`.
  CTavoDevice* FindTcpDevice(std::uint32_t address, INT port) override;
  CTavoDevice* FindProfibusDevice(INT linkAddress, INT cardNumber);
  // Hands a received telegram to that Profibus device while the map's lock keeps
  // it from being closed and deleted meanwhile; false (the telegram stays the
  // caller's) when no such device is open.
  bool ForwardToProfibusDevice(INT linkAddress, INT cardNumber, CTavoTel* tel) override;
  // The USB link of an open USB device whose link holds the identification text.
  CTavoLink* FindUsbLink(const char* identification) override;
  INT GetModemCount();

  // The Profibus semaphore: one unit per open Profibus device, taken without
  // waiting. False when none is free (or before Init).
  bool TakeProfibusUnit();
  void GiveProfibusUnit();
  LONG GetFreeProfibusUnits() const;

  // The open device of the name (exact comparison), or null.
  CTavoDevice* FindDevice(const char* name);
  size_t GetDeviceCount() const;

 private:
  // The host text of a TCP/IP device: the link settings' IP address, else its name.
  static std::string TcpHostText(CTavoDevice* device);
  static INT TcpPort(CTavoDevice* device);
  void OpenErrorLog();

  std::unique_ptr<CTavoSemaphore> profibusSemaphore_;
  std::unique_ptr<CTavoCriticalSection> lock_;
  std::unique_ptr<CTavoMapStringToPtr> devices_;
};

// The process's device manager.
CTavoDeviceMgr& TavoDeviceMgr();

// The first IPv4 address (host byte order) of a host name or dotted address; false,
// after the log entries, when the host cannot be found.
bool ResolveHost(const char* host, std::uint32_t* address);

