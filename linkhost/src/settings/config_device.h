// The settings of one device: its section of the device file, named by the device
// name that clients open. Read once when the device starts; owned by the device.
#pragma once
#include <string>

#include "platform/wintypes.h"

// Link types (`typ` of a device section, after the `tavotyp` rule).
inline constexpr INT TAVO_LINK_BRIDGE = -1;
inline constexpr INT TAVO_LINK_SERIAL = 1;
inline constexpr INT TAVO_LINK_PROFIBUS = 2;
inline constexpr INT TAVO_LINK_SCANNER = 3;
inline constexpr INT TAVO_LINK_TERMINAL = 4;
inline constexpr INT TAVO_LINK_TCPIP = 5;
inline constexpr INT TAVO_LINK_HEIGHT_GAUGE = 6;
inline constexpr INT TAVO_LINK_MODEM = 8;
inline constexpr INT TAVO_LINK_USB = 9;

class CTavoConfigDevice {
 public:
  CTavoConfigDevice() = default;
  virtual ~CTavoConfigDevice() = default;

  // Stores the name, reads the device's section (each key with its current value
  // as default), logs the values read and applies the `tavotyp` rule. Without a
  // configuration folder only the name changes.
  void Read(const char* deviceName);

  // The link type a device family forces: `tavotyp` 5 a scanner (3), 6 a terminal
  // (4), 7 a height gauge (6); any other family keeps `typ`.
  static INT ApplyTavotypRule(INT tavotyp, INT typ);

  const std::string& GetName() const { return name_; }
  INT GetBereich() const { return bereich_; }
  INT GetTavotyp() const { return tavotyp_; }
  // The device's link type, after the `tavotyp` rule.
  INT GetTyp() const { return typ_; }
  INT GetVersion() const { return version_; }
  bool IsBridge() const { return bridge_; }
  bool GetAedvSave() const { return aedvsave_; }
  INT GetAedvSize() const { return aedvsize_; }
  const std::string& GetDial() const { return dial_; }
  bool GetForceOpenDevice() const { return forceOpenDevice_; }
  bool GetAliveMsgAutoAck() const { return aliveMsgAutoAck_; }

  static constexpr DWORD kDialBuffer = 256;

 private:
  void LogValues(const std::string& file) const;

  std::string name_ = "unknown device";
  INT bereich_ = 2;
  INT tavotyp_ = 1;
  INT typ_ = 1;
  INT version_ = 0;
  bool bridge_ = false;
  bool aedvsave_ = false;
  INT aedvsize_ = 2000000;
  std::string dial_;
  bool forceOpenDevice_ = true;
  bool aliveMsgAutoAck_ = false;
};
