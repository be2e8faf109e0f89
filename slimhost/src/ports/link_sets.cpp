// Reading and checking the compact printer's link sets.
#include "ports/link_sets.h"

#include <algorithm>

#include "common/slim_errors.h"
#include "common/slim_log.h"
#include "platform/profile.h"
#include "tavo_error_log.h"

namespace {

constexpr const char* kConfigSubPath = "\\Orvanta\\LumoPrinterDriver\\config\\";

struct SetKeys {
  // Appended to each key name: set 2 reads "BaudrateInd", "DatenbitsInd" and so on, while set 0
  // uses the bare names.
  const char* suffix;
  Lumo58LinkSet defaults;
};

// Key suffixes and defaults of sets 0, 1 and 2.
constexpr std::array<SetKeys, 3> kSetKeys = {{
    {"", {9600, 8, 0, 0, 1}},
    {"Pix", {115200, 8, 0, 0, 1}},
    {"Ind", {115200, 8, 1, 0, 1}},
}};

// The cast keeps the low eight bits of what the profile holds, so 264 comes back as 8.
BYTE ReadByteKey(const std::string& file, const std::string& section, const std::string& key, BYTE def) {
  return static_cast<BYTE>(platform::GetPrivateProfileIntA(section.c_str(), key.c_str(), def, file.c_str()));
}

}  // namespace

int Lumo58RateIndex(DWORD rate) {
  const auto it = std::find(kLumo58Rates.begin(), kLumo58Rates.end(), rate);
  return it == kLumo58Rates.end() ? -1 : static_cast<int>(it - kLumo58Rates.begin());
}

Lumo58LinkSets Lumo58LinkSetDefaults() {
  Lumo58LinkSets sets;
  for (size_t i = 0; i < sets.size(); ++i) sets[i] = kSetKeys[i].defaults;
  return sets;
}

std::string Lumo58LinkFilePath() {
  const std::string folder = GetCommonAppDataFolder(kConfigSubPath);
  // Joined without a separator, which relies on the folder ending in a backslash as kConfigSubPath
  // does. The empty case is kept apart so that the bare file name is not returned as a path.
  return folder.empty() ? std::string() : folder + kLumo58LinkFileName;
}

Lumo58LinkSets ReadLumo58LinkSets(const std::string& file, unsigned port) {
  const std::string section = "COM" + std::to_string(port);
  Lumo58LinkSets sets{};
  for (size_t s = 0; s < sets.size(); ++s) {
    const std::string sfx = kSetKeys[s].suffix;
    const Lumo58LinkSet& d = kSetKeys[s].defaults;
    Lumo58LinkSet& set = sets[s];
    set.rate = platform::GetPrivateProfileIntA(section.c_str(), ("Baudrate" + sfx).c_str(),
                                               static_cast<INT>(d.rate), file.c_str());
    set.dataBits = ReadByteKey(file, section, "Datenbits" + sfx, d.dataBits);
    // \xE4 is the a-umlaut in Windows-1252. Typed directly in a UTF-8 source it would become two
    // bytes and no longer match a key written in that code page.
    set.parity = ReadByteKey(file, section, "Parit\xE4t" + sfx, d.parity);
    set.stopBits = ReadByteKey(file, section, "Stopbits" + sfx, d.stopBits);
    set.rtsCts = ReadByteKey(file, section, "RtsCts" + sfx, d.rtsCts);
    SLIM_DEBUG("[%d] Baudrate : %d", static_cast<int>(s), static_cast<int>(set.rate));
    SLIM_DEBUG("[%d] Databits : %d", static_cast<int>(s), set.dataBits);
    SLIM_DEBUG("[%d] Parity   : %d", static_cast<int>(s), set.parity);
    SLIM_DEBUG("[%d] Stopbits : %d", static_cast<int>(s), set.stopBits);
    SLIM_DEBUG("[%d] RtsCts   : %d", static_cast<int>(s), set.rtsCts);
  }
  return sets;
}

// The defaults pass both checks, so a port with no section validates, and a failure means that the
// file holds another value. The Epson set is tested first; when both are wrong, only that one is
// logged.
WORD ValidateLumo58LinkSets(const Lumo58LinkSets& sets) {
  const Lumo58LinkSet& e = sets[LUMO58_SET_EPSON];
  if (e.rate != 9600 || e.dataBits != 8 || e.parity != 0 || e.stopBits != 0 || e.rtsCts != 1) {
    SLIM_ERROR("CLumo58Serial::InitComPort(): configuration for Epson link is invalid or is not present");
    return SLIM_ERR_PORT;
  }
  const Lumo58LinkSet& i = sets[LUMO58_SET_INDUSTRY];
  // Parity must be odd and the rate one of kLumo58Rates: 57600 has index 3 and passes, 14400 gives
  // -1 and fails.
  if (Lumo58RateIndex(i.rate) < 0 || i.dataBits != 8 || i.parity != 1 || i.stopBits != 0 || i.rtsCts != 1) {
    SLIM_ERROR("CLumo58Serial::InitComPort(): configuration for Industry link is invalid or is not present");
    return SLIM_ERR_PORT;
  }
  return SLIM_OK;
}
