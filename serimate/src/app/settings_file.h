// The program's settings file "Serimate.ini" and the paths formed from the
// program's own location. Every value is read and written with the
// private-profile functions, so a missing file or key gives its default and
// writing creates the file.
//
//   [CONFIGURATION] Language  text, default "english" (read lower-cased)
//   [CONFIGURATION] ComPort   index of the port or device list, default 0
//   [DRIVER]        Driver    "PELK" (exactly) for the server back end, default "Native"
//   [LOGGING]       Level     logger threshold, default 30
//   [LOGGING]       Type      logger output mask, default 0
#pragma once
#include <cstdint>
#include <string>

namespace nsSerimate {

struct ProgramPaths {
  std::string folder;            // with its closing separator; empty when the path has none
  std::string settingsFile;      // folder + "Serimate.ini"
  std::string portSettingsFile;  // folder + "COMPortSettings.ini"
  std::string programName;       // the file name without extension, for message captions
};

// `modulePath` is the program's path in Windows form ("C:\...\Serimate.exe") or,
// for a program outside the machine root, its native path ("/opt/.../serimate").
ProgramPaths PathsOfModule(const std::string& modulePath);

// The device mode a "Driver" text selects: 0 (server) for exactly "PELK", else 1 (serial).
int DeviceModeOfDriver(const std::string& driver);

std::string ReadLanguage(const std::string& file);  // lower-cased
std::int32_t ReadComPort(const std::string& file);
std::string ReadDriver(const std::string& file);
std::int32_t ReadLogLevel(const std::string& file);
std::int32_t ReadLogType(const std::string& file);
void WriteComPort(const std::string& file, std::int32_t index);
void WriteLanguage(const std::string& file, const std::string& language);

}  // namespace nsSerimate
