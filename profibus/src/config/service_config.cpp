// The card service's registry configuration (see service_config.h).
#include "config/service_config.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/registry_key.h"
#include "log/service_log.h"
#include "platform/files.h"

namespace profibus {

namespace {

// Keeps the service's settings and each card's connection parameters under one registry key, the
// parameters in Card and Channel subkeys. WriteConfigDefaults fills in missing settings, and
// ReadServiceConfig falls back to the same numbers when one cannot be read. The ToReg and FromReg
// pairs spell out their value names separately, so a name must be changed in both. Writing a
// channel deletes its key first, so that old values do not survive beside new ones.
const CRegistryKey& machine() {
  static const CRegistryKey key(HKEY_LOCAL_MACHINE);
  return key;
}

DWORD dword_or(const char* name, DWORD fallback) {
  DWORD v = 0;
  return machine().ReadDword(kConfigKey, name, &v) ? v : fallback;
}

// A value of the wrong type counts as missing and is replaced, since ReadDword rejects it.
void write_if_missing(const char* name, DWORD value) {
  DWORD v = 0;
  if (!machine().ReadDword(kConfigKey, name, &v)) machine().WriteDword(kConfigKey, name, value);
}

// A 6-byte text field as registry text, cut at its first zero.
std::string field_text(const BYTE (&field)[6]) {
  std::size_t n = 0;
  while (n < 6 && field[n]) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

}  // namespace

// CurVer, Build-Nr and LogfilePath are written anew on each call; the other values keep what is
// already stored. The version text comes out as 2.07.
void WriteConfigDefaults(const std::string& current_dir) {
  char version[16];
  std::snprintf(version, sizeof version, "%d.%02d", 2, 7);
  machine().WriteString(kConfigKey, "CurVer", version);
  machine().WriteDword(kConfigKey, "Build-Nr", 38);
  write_if_missing("DprKartenAnzahl", 8);
  write_if_missing("DprInitAnzahlTasks", 20);
  write_if_missing("MaxDeviceNrSer", 127);
  write_if_missing("MaxDeviceNrTel", 32);
  write_if_missing("Timeout Stationlist", 60);
  machine().WriteString(kConfigKey, "LogfilePath", current_dir);
  write_if_missing("Size", 10000000);
  write_if_missing("Keep Old File", 1);
  write_if_missing("LogLevel", 0);
}

std::string ConfigCurrentDirectory() {
  char buf[4096];
  std::string dir = ::getcwd(buf, sizeof buf) ? platform::to_windows_path(buf) : std::string();
  // A folder outside the machine root has no Windows path: the log then goes to
  // the service's installation folder under the root.
  if (dir.empty() || dir[0] == '/') dir = kDefaultLogfilePath;
  if (dir.size() > 255) dir.resize(255);
  while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  return dir;
}

// Takes the card and channel subkeys along, as they lie below the same key.
bool DeleteConfig() { return machine().Delete(kConfigKey); }

ServiceConfig ReadServiceConfig() {
  ServiceConfig c;
  c.priority = dword_or("Priority", 128);
  DWORD level = dword_or("LogLevel", 0);
  // Levels above 5 fall back to 0, not to 5.
  c.log_level = level > 5 ? 0 : static_cast<int>(level);
  c.size = dword_or("Size", 10000000);
  c.keep_old = dword_or("Keep Old File", 1);
  std::string path;
  if (machine().ReadString(kConfigKey, "LogfilePath", &path)) c.logfile_path = path;
  if (c.logfile_path.empty() || c.logfile_path.back() != '\\') c.logfile_path += '\\';
  c.zip_files = dword_or("Zip Files Anzahl", 0);
  DWORD cards = dword_or("DprKartenAnzahl", 8);
  // Capped at 8, the number of card records in the card-memory code.
  c.cards = static_cast<std::uint16_t>(cards > 8 ? 8 : cards);
  // Keeps the low 8 bits: 276 gives 20.
  c.tasks = static_cast<std::uint8_t>(dword_or("DprInitAnzahlTasks", 20));
  c.max_device_ser = dword_or("MaxDeviceNrSer", 127);
  c.max_device_tel = dword_or("MaxDeviceNrTel", 32);
  c.timeout_stationlist = static_cast<std::uint16_t>(dword_or("Timeout Stationlist", 60));
  return c;
}

std::string CardKey(int card) { return std::string(kConfigKey) + "\\Card" + std::to_string(card); }

std::string ChannelKey(int card, int index) { return CardKey(card) + "\\Channel" + std::to_string(index); }

// A missing or unreadable value means true; of the stored numbers, 0 alone gives false.
bool ResetBusWhenFree(int card) {
  DWORD v = 1;
  if (!machine().ReadDword(CardKey(card), "ResetBusWhenFree", &v)) return true;
  return v != 0;
}

// These parameters have Channel0 as their fixed place, so SerParamsToReg with index 0 clears the
// same key. After a false result the key may be partly written.
bool TelParamsToReg(int card, const TYserviceTelParam& p, std::uint8_t device_nr) {
  PbLog(1, "[%d]In: TelParams to Registry", card);
  const std::string key = ChannelKey(card, 0);
  // A failure is ignored: on a first write there is no key to delete.
  machine().Delete(key);
  bool ok = true;
  // The write stands before the && ok, so one failure does not stop the later values and is still
  // remembered in the result.
  auto w = [&](const char* name, DWORD v) { ok = machine().WriteDword(key, name, v) && ok; };
  w("region", p.region);
  w("highestStn", p.highestStn);
  w("sysChkSum", static_cast<DWORD>(p.sysChkSum.get()));
  w("applRev.version", p.applRev.version);
  w("applRev.revision", p.applRev.revision);
  w("applRev.time", static_cast<DWORD>(p.applRev.time.get()));
  w("maxAnzVerb", p.maxAnzVerb);
  w("anzLsaps", p.anzLsaps);
  w("anzEigenverb", p.anzEigenverb);
  w("freeVerbTime", static_cast<DWORD>(p.freeVerbTime.get()));
  PbLog(3, "[%d]TelParam: freeVerbTime %d to Registry", card, p.freeVerbTime.get());
  w("DeviceNr", device_nr);
  PbLog(3, "[%d]TelParams written to Registry", card);
  return ok;
}

// The ten named values are required and are read before p is touched, while DeviceNr is optional
// and becomes 2. On false, neither output has changed.
bool TelParamFromReg(int card, TYserviceTelParam* p, std::uint8_t* device_nr) {
  PbLog(2, "[%d]TelParamFromReg", card);
  const std::string key = ChannelKey(card, 0);
  DWORD v[10];
  const char* names[10] = {"region",     "highestStn", "sysChkSum", "applRev.version", "applRev.revision",
                           "applRev.time", "maxAnzVerb", "anzLsaps",  "anzEigenverb",    "freeVerbTime"};
  // The position in names fixes the place in v, so a new name in the middle shifts the indices
  // used in the assignments below.
  for (int i = 0; i < 10; ++i) {
    if (machine().ReadDword(key, names[i], &v[i])) continue;
    // The first value missing is named; the region's line names the key as well.
    if (i == 0)
      PbLog(2, "[%d]TelParamFromReg %s region error", card, key.c_str());
    else
      PbLog(2, "[%d]TelParamFromReg %s error", card, names[i]);
    return false;
  }
  TYserviceTelParam t{};
  t.region = static_cast<BYTE>(v[0]);
  t.highestStn = static_cast<BYTE>(v[1]);
  // The cast brings back a negative number that was stored as unsigned: 0xFFFFFFFF becomes -1.
  t.sysChkSum = static_cast<std::int32_t>(v[2]);
  t.applRev.version = static_cast<std::uint16_t>(v[3]);
  t.applRev.revision = static_cast<std::uint16_t>(v[4]);
  t.applRev.time = static_cast<std::int32_t>(v[5]);
  t.maxAnzVerb = static_cast<std::uint16_t>(v[6]);
  t.anzLsaps = static_cast<BYTE>(v[7]);
  t.anzEigenverb = static_cast<BYTE>(v[8]);
  t.freeVerbTime = static_cast<std::int32_t>(v[9]);
  *p = t;
  PbLog(3, "[%d]TelParam: freeVerbTime %d from Registry", card, t.freeVerbTime.get());
  DWORD dev = 2;
  if (machine().ReadDword(key, "DeviceNr", &dev)) {
    *device_nr = static_cast<std::uint8_t>(dev);
  } else {
    PbLog(2, "[%d]TelParamFromReg Default Device Nr: 2", card);
    *device_nr = 2;
  }
  PbLog(3, "[%d]TelParams read from Registry", card);
  return true;
}

bool SerParamsToReg(int card, int index, const TYserviceSerParam& p) {
  const std::string key = ChannelKey(card, index);
  machine().Delete(key);
  bool ok = true;
  auto w = [&](const char* name, DWORD v) { ok = machine().WriteDword(key, name, v) && ok; };
  w("logChannel", p.logChannel);
  w("baudrate", p.baudrate);
  w("type", p.type);
  w("slotTime", p.slotTime);
  w("maxRespTime", p.maxRespTime);
  w("minRespTime", p.minRespTime);
  w("setupTime", p.setupTime);
  w("rotationTime", p.rotationTime);
  w("gapFactor", p.gapFactor);
  w("highestStation", p.highestStation);
  w("retryLimit", p.retryLimit);
  ok = machine().WriteString(key, "controller", field_text(p.controller)) && ok;
  ok = machine().WriteString(key, "hwRel", field_text(p.hwRel)) && ok;
  ok = machine().WriteString(key, "swRel", field_text(p.swRel)) && ok;
  PbLog(3, "[%d]SerParams written to Registry", card);
  return ok;
}

bool SerParamsFromReg(int card, int index, TYserviceSerParam* p) {
  const std::string key = ChannelKey(card, index);
  const char* names[11] = {"logChannel", "baudrate",     "type",      "slotTime",       "maxRespTime", "minRespTime",
                           "setupTime",  "rotationTime", "gapFactor", "highestStation", "retryLimit"};
  DWORD v[11];
  for (int i = 0; i < 11; ++i)
    if (!machine().ReadDword(key, names[i], &v[i])) return false;
  std::string texts[3];
  const char* text_names[3] = {"controller", "hwRel", "swRel"};
  for (int i = 0; i < 3; ++i)
    if (!machine().ReadString(key, text_names[i], &texts[i])) return false;
  // Starts from the caller's record, so fields that are not kept in the registry retain their
  // values; p has to be initialised on entry.
  TYserviceSerParam s = *p;
  s.logChannel = static_cast<BYTE>(v[0]);
  s.baudrate = static_cast<BYTE>(v[1]);
  s.type = static_cast<BYTE>(v[2]);
  s.slotTime = static_cast<std::uint16_t>(v[3]);
  s.maxRespTime = static_cast<std::uint16_t>(v[4]);
  s.minRespTime = static_cast<std::uint16_t>(v[5]);
  s.setupTime = static_cast<BYTE>(v[6]);
  s.rotationTime = v[7];
  s.gapFactor = static_cast<BYTE>(v[8]);
  s.highestStation = static_cast<BYTE>(v[9]);
  s.retryLimit = static_cast<BYTE>(v[10]);
  BYTE* fields[3] = {s.controller, s.hwRel, s.swRel};
  for (int i = 0; i < 3; ++i) {
    // Zeroing first removes old bytes behind a shorter text: AB gives two characters and four
    // zeros. A text of six or more characters fills the field without a terminator, which
    // field_text allows for when writing it back.
    std::memset(fields[i], 0, 6);
    std::memcpy(fields[i], texts[i].data(), std::min<std::size_t>(texts[i].size(), 6));
  }
  *p = s;
  PbLog(3, "[%d]SerParams read from Registry", card);
  return true;
}

}  // namespace profibus
