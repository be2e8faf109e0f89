// One port as its sections store it: the keys of its device section and the baud
// rate of its link section, read with the defaults a new port starts from and
// written in the fixed key order the servers' files have always had.
#pragma once
#include <string>
#include <string_view>

#include "ini/lumo_drv_ini_mgr.h"

// Interface numbers of the `typ` key.
inline constexpr int TYP_SERIAL = 1;
inline constexpr int TYP_PROFIBUS = 2;
inline constexpr int TYP_TCPIP = 5;
inline constexpr int TYP_USB = 9;

struct PortRecord {
  int id = 1;
  int typ = TYP_SERIAL;
  int nummer = 1;
  int karte = 1;
  std::string ipAddr;
  int empfPort = 10045;
  int aedvsave = 0;
  int baudrate = 19200;
  // Write "hardwareID=" empty: the device is to be found anew. Otherwise the key
  // is left as it is.
  bool resetHardwareId = false;
};

// The files of a device type: the compact printer's pair for DEVICE_TYPE_LUMO58,
// the communication server's pair for every other type.
const char* DeviceFileOf(int deviceType);
const char* LinkFileOf(int deviceType);
// The link section of a port: "COM" and the port's nummer.
std::string LinkSectionOf(int nummer);

// Reads the port. A compact-printer port keeps only nummer, typ and aedvsave in
// its device section and its baud rate as BaudrateInd (default 115200); any other
// port reads id, typ, nummer, karte, ipAddr, empfPort and aedvsave, and Baudrate.
// Missing keys keep the defaults above.
PortRecord ReadPortRecord(CLumoDrvIniMgr& mgr, std::string_view port, int deviceType);

// Writes the device section, then link section "COM<nummer>". For a compact
// printer: nummer, typ, aedvsave; and the three serial sets (plain, "Pix", "Ind"),
// the chosen rate in "BaudrateInd". For every other type: id, typ, nummer, karte,
// ipAddr, empfPort, aedvsave, bereich=2, tavotyp (4 for a labelling machine, else
// 19), usbMode=1, hardwareID (only when reset), version=76000; and the 13 serial
// keys. Write failures are not reported: a key that cannot be written is missing.
void WritePortRecord(CLumoDrvIniMgr& mgr, std::string_view port, int deviceType, const PortRecord& record);
