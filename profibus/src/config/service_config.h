// The card service's configuration in the registry: HKEY_LOCAL_MACHINE
// "Software\Orvanta\Profibus-NT-Dienst" with the service-wide values, a subkey
// "Card<n>" per card (ResetBusWhenFree) and "Card<n>\Channel<i>" holding the
// parameters of the channel's last successful initialisation, the serial-layer set
// or the telegram-manager set, whichever came last.
//
// Registration writes the defaults (keeping what is there, except LogfilePath,
// CurVer and Build-Nr); the service reads everything once at start, and a value
// that is missing or not of its type takes its default. No registry failure stops
// the service.
#pragma once
#include <cstdint>
#include <string>

#include "comdpr/comdpr_records.h"

namespace profibus {

inline constexpr char kConfigKey[] = "Software\\Orvanta\\Profibus-NT-Dienst";
inline constexpr char kDefaultLogfilePath[] = "C:\\Programme\\Orvanta\\Profibus\\";

struct ServiceConfig {
  std::uint32_t priority = 128;
  int log_level = 0;
  std::uint32_t size = 10000000;
  std::uint32_t keep_old = 1;
  std::string logfile_path = kDefaultLogfilePath;  // ends with "\"
  std::uint32_t zip_files = 0;
  std::uint16_t cards = 8;
  std::uint8_t tasks = 20;
  std::uint32_t max_device_ser = 127;
  std::uint32_t max_device_tel = 32;
  std::uint16_t timeout_stationlist = 60;
};

// Registration: the defaults, with LogfilePath = `current_dir`.
void WriteConfigDefaults(const std::string& current_dir);
// The registering process's current directory as a Windows path, at most 255
// characters, without a trailing "\"; outside the machine root, where a folder
// has no Windows path, the installation folder (kDefaultLogfilePath).
std::string ConfigCurrentDirectory();
// Unregistration: the configuration key with everything below it.
bool DeleteConfig();
ServiceConfig ReadServiceConfig();

// "Software\...\Card<card>" and "...\Card<card>\Channel<index>".
std::string CardKey(int card);
std::string ChannelKey(int card, int index);
// Card<n>\ResetBusWhenFree; 1 when missing.
bool ResetBusWhenFree(int card);

// The telegram-manager set in Channel0 (replacing whatever the channel held).
bool TelParamsToReg(int card, const TYserviceTelParam& params, std::uint8_t device_nr);
// Reads it back: false when a value but DeviceNr is missing (DeviceNr: 2).
bool TelParamFromReg(int card, TYserviceTelParam* params, std::uint8_t* device_nr);
// The serial-layer set of a channel index (replacing whatever it held).
bool SerParamsToReg(int card, int index, const TYserviceSerParam& params);
// Reads it back: false when any value is missing.
bool SerParamsFromReg(int card, int index, TYserviceSerParam* params);

}  // namespace profibus
