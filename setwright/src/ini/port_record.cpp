// Reading and writing one port's device and link sections.
#include "ini/port_record.h"

namespace {

// "Parit\xE4t": the key names are Windows-1252 bytes, as the servers read them.
struct Key {
  const char* name;
  int value;
};

// The serial settings of a communication-server link: no parity, 8 data bits,
// one stop bit, and the block protocol's characters (GS, ENQ, SOH, ETX, ACK, NAK).
void WriteLinkKeys(CLumoDrvIniMgr& mgr, const std::string& section, int baudrate) {
  const Key keys[] = {
      {"Baudrate", baudrate}, {"Parit\xE4t", 0},  {"Datenbits", 8},
      {"Stopbits", 0},        {"Konverter", 1},   {"Dialog", 1},
      {"Lrc", 1},             {"Trennzeichen", 29}, {"Aufforderungszeichen", 5},
      {"Blockanfangszeichen", 1}, {"Blockendezeichen", 3}, {"PositiveQuittung", 6},
      {"NegativeQuittung", 21},
  };
  for (const Key& k : keys) mgr.WriteInt(section, k.name, k.value, kLinkFile);
}

// The compact printer's three sets: its plain mode at 9600, its pixel mode at
// 115200, and its industrial mode at the chosen rate with odd parity.
void WriteLinkKeys58(CLumoDrvIniMgr& mgr, const std::string& section, int baudrate) {
  const Key keys[] = {
      {"Baudrate", 9600},        {"Parit\xE4t", 0},    {"Datenbits", 8},    {"Stopbits", 0},    {"RtsCts", 1},
      {"BaudratePix", 115200},   {"Parit\xE4tPix", 0}, {"DatenbitsPix", 8}, {"StopbitsPix", 0}, {"RtsCtsPix", 1},
      {"BaudrateInd", baudrate}, {"Parit\xE4tInd", 1}, {"DatenbitsInd", 8}, {"StopbitsInd", 0}, {"RtsCtsInd", 1},
  };
  for (const Key& k : keys) mgr.WriteInt(section, k.name, k.value, kLinkFile58);
}

}  // namespace

const char* DeviceFileOf(int deviceType) { return deviceType == DEVICE_TYPE_LUMO58 ? kDeviceFile58 : kDeviceFile; }
const char* LinkFileOf(int deviceType) { return deviceType == DEVICE_TYPE_LUMO58 ? kLinkFile58 : kLinkFile; }
std::string LinkSectionOf(int nummer) { return "COM" + std::to_string(nummer); }

PortRecord ReadPortRecord(CLumoDrvIniMgr& mgr, std::string_view port, int deviceType) {
  PortRecord r;
  const char* dev = DeviceFileOf(deviceType);
  if (deviceType == DEVICE_TYPE_LUMO58) {
    r.baudrate = 115200;
    mgr.ReadInt(port, "nummer", r.nummer, dev);
    mgr.ReadInt(port, "typ", r.typ, dev);
  } else {
    mgr.ReadInt(port, "id", r.id, dev);
    mgr.ReadInt(port, "typ", r.typ, dev);
    mgr.ReadInt(port, "nummer", r.nummer, dev);
    mgr.ReadInt(port, "karte", r.karte, dev);
    mgr.ReadString(port, "ipAddr", r.ipAddr, dev);
    mgr.ReadInt(port, "empfPort", r.empfPort, dev);
  }
  mgr.ReadInt(port, "aedvsave", r.aedvsave, dev);
  mgr.ReadInt(LinkSectionOf(r.nummer), deviceType == DEVICE_TYPE_LUMO58 ? "BaudrateInd" : "Baudrate", r.baudrate,
              LinkFileOf(deviceType));
  return r;
}

void WritePortRecord(CLumoDrvIniMgr& mgr, std::string_view port, int deviceType, const PortRecord& r) {
  const std::string link = LinkSectionOf(r.nummer);
  if (deviceType == DEVICE_TYPE_LUMO58) {
    mgr.WriteInt(port, "nummer", r.nummer, kDeviceFile58);
    mgr.WriteInt(port, "typ", r.typ, kDeviceFile58);
    mgr.WriteInt(port, "aedvsave", r.aedvsave, kDeviceFile58);
    WriteLinkKeys58(mgr, link, r.baudrate);
    return;
  }
  mgr.WriteInt(port, "id", r.id, kDeviceFile);
  mgr.WriteInt(port, "typ", r.typ, kDeviceFile);
  mgr.WriteInt(port, "nummer", r.nummer, kDeviceFile);
  mgr.WriteInt(port, "karte", r.karte, kDeviceFile);
  mgr.WriteString(port, "ipAddr", r.ipAddr, kDeviceFile);
  mgr.WriteInt(port, "empfPort", r.empfPort, kDeviceFile);
  mgr.WriteInt(port, "aedvsave", r.aedvsave, kDeviceFile);
  mgr.WriteInt(port, "bereich", 2, kDeviceFile);
  mgr.WriteInt(port, "tavotyp", deviceType == DEVICE_TYPE_MIREX ? TAVOTYP_MIREX : TAVOTYP_LUMO, kDeviceFile);
  mgr.WriteInt(port, "usbMode", 1, kDeviceFile);
  if (r.resetHardwareId) mgr.WriteString(port, "hardwareID", "", kDeviceFile);
  mgr.WriteInt(port, "version", 76000, kDeviceFile);
  WriteLinkKeys(mgr, link, r.baudrate);
}
