// The three line settings ("link sets") of a compact printer on a serial port:
// set 0 for its Epson mode, set 1 for its pixel mode, set 2 for its industrial
// mode, read from section [COM<n>] of "CorvelDrvLnk58.ini" in the configuration
// folder. Sets 0 and 2 are fixed by the printer and are checked; set 1 is not.
#pragma once
#include <array>
#include <string>

#include "platform/wintypes.h"

inline constexpr int LUMO58_SET_EPSON = 0;
inline constexpr int LUMO58_SET_PIXEL = 1;
inline constexpr int LUMO58_SET_INDUSTRY = 2;

inline constexpr const char* kLumo58LinkFileName = "CorvelDrvLnk58.ini";

struct Lumo58LinkSet {
  DWORD rate = 0;
  BYTE dataBits = 8;
  BYTE parity = 0;    // 0 none, 1 odd, 2 even
  BYTE stopBits = 0;  // 0 = one stop bit
  BYTE rtsCts = 0;
};

using Lumo58LinkSets = std::array<Lumo58LinkSet, 3>;

// The rates the printer knows, in the order whose index is the industrial rate byte.
inline constexpr std::array<DWORD, 5> kLumo58Rates = {9600, 19200, 38400, 57600, 115200};
// Index of `rate` in kLumo58Rates, or -1.
int Lumo58RateIndex(DWORD rate);

// The sets' values when CorvelDrvLnk58.ini has none.
Lumo58LinkSets Lumo58LinkSetDefaults();
// The path of "CorvelDrvLnk58.ini"; empty when the configuration folder is unknown.
std::string Lumo58LinkFilePath();
// The three sets of [COM<port>] in `file`, defaults for missing keys; each set is
// written to the log.
Lumo58LinkSets ReadLumo58LinkSets(const std::string& file, unsigned port);
// 0 when sets 0 and 2 hold the printer's required values, else 300 with an ERROR
// entry naming the set that is wrong.
WORD ValidateLumo58LinkSets(const Lumo58LinkSets& sets);
