// The device and link files of the communication servers, from the side of the
// program that creates, changes and removes their port sections.
//
// A port is one section of "CorvelDrvDev.ini" (printers of the 80/160 family and
// labelling machines) or "CorvelDrvDev58.ini" (compact printers), named after the
// port, with a serial link section "COM<n>" in the matching link file. The
// servers' own sections ("DRIVER", "DEBUG", in any letter case) and the empty name
// are never ports. Port names are matched exactly, letter case included.
//
// Each instance is short-lived: the dialogs and the application make one where
// they need it. Every call reads the files as they are now.
#pragma once
#include <set>
#include <string>
#include <string_view>

#include "trimpanel_shared/config_folders.h"

inline constexpr const char* kDeviceFile = "CorvelDrvDev.ini";
inline constexpr const char* kLinkFile = "CorvelDrvLnk.ini";
inline constexpr const char* kDeviceFile58 = "CorvelDrvDev58.ini";
inline constexpr const char* kLinkFile58 = "CorvelDrvLnk58.ini";

// Device types: what kind of device a port drives.
inline constexpr int DEVICE_TYPE_NONE = -1;
inline constexpr int DEVICE_TYPE_LUMO = 0;    // Lumo 80/160 printer
inline constexpr int DEVICE_TYPE_LUMO58 = 1;  // Lumo 58 printer
inline constexpr int DEVICE_TYPE_MIREX = 2;   // Mirex labelling machine

// The device family value a Lumo 80/160 port carries (also assumed when absent).
inline constexpr int TAVOTYP_LUMO = 19;
inline constexpr int TAVOTYP_MIREX = 4;

// True for "", "DRIVER" and "DEBUG" in any letter case.
bool IsReservedSectionName(std::string_view name);

class CLumoDrvIniMgr {
 public:
  virtual ~CLumoDrvIniMgr() = default;

  // Refreshes the three port lists from the two device files.
  void ListPorts();
  // True when `name` is a port of either device file (exact match).
  bool PortExists(std::string_view name);
  // True when a port of either device file has `name` in any letter case: the
  // profile functions would take such a name for that port's section.
  bool PortExistsAnyCase(std::string_view name);
  // DEVICE_TYPE_LUMO, _LUMO58, _MIREX, or DEVICE_TYPE_NONE when in no list.
  int GetPortDeviceType(std::string_view name);
  // Removes the port's section (header and every line up to the next section)
  // from its device file; the rest of the file stays byte for byte. The link
  // section stays, as other ports may use it. False when the file cannot be read
  // or written (it is then unchanged); when it was read but could not be written,
  // its full path goes to `unwritten` for the caller to report.
  bool RemovePortSection(std::string_view name, std::string* unwritten = nullptr);

  // Key access on one of the four files above, by file name. A missing key leaves
  // the value passed in; texts are cut to 1023 characters.
  void ReadInt(std::string_view section, std::string_view key, int& value, std::string_view fileName);
  void ReadString(std::string_view section, std::string_view key, std::string& value,
                  std::string_view fileName);
  bool WriteInt(std::string_view section, std::string_view key, int value, std::string_view fileName);
  bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                   std::string_view fileName);

  // The full path of one of the files in the configuration folder.
  std::string GetConfigFilePath(std::string_view fileName) {
    return paths_.GetConfigFilePath(std::string(fileName).c_str());
  }

  const std::set<std::string>& LumoPorts() const { return lumoPorts_; }
  const std::set<std::string>& Lumo58Ports() const { return lumo58Ports_; }
  const std::set<std::string>& MirexPorts() const { return mirexPorts_; }

 private:
  CLumoConfigPath paths_;
  std::set<std::string> lumoPorts_;
  std::set<std::string> lumo58Ports_;
  std::set<std::string> mirexPorts_;
};

// Drops the section whose header text is exactly `name` from the bytes of an ini
// file: its header line and every byte up to the next header. A header is a "["
// at the start of a line up to the next "]"; a "[" inside a value starts nothing.
std::string RemoveSectionBytes(std::string_view file, std::string_view name);
