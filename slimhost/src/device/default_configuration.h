// The compact-printer server's settings file, CorvelDrvDev58.ini in the
// configuration folder, and CDefaultConfiguration: the defaults of its keys that
// the readers do not write as literals, with the [DEBUG] ShowError value read
// when the configuration is built.
//
// Sections [DEBUG] and [DRIVER] hold the server's settings; every other section
// is a device (keys typ, nummer, aedvsave, aedvsize).
#pragma once
#include <string>

#include "platform/wintypes.h"
#include "ports/link_sets.h"

inline constexpr const char* kSlimDeviceFileName = "CorvelDrvDev58.ini";

// "<Common AppData>\Orvanta\LumoPrinterDriver\config\CorvelDrvDev58.ini"; empty
// when the folder cannot be found.
std::string SlimDeviceFilePath();
// An integer key of CorvelDrvDev58.ini (signed: a negative value stays negative).
INT SlimProfileInt(const char* section, const char* key, INT def);
std::string SlimProfileString(const char* section, const char* key, const char* def);

class CDefaultConfiguration {
 public:
  // Reads [DEBUG] ShowError (default 0).
  CDefaultConfiguration();
  virtual ~CDefaultConfiguration() = default;

  // The section an empty device name stands for: no such section normally
  // exists, so the device gets every default (a serial port, COM1).
  const char* EmptyDeviceName() const { return "=!\xA7%&/()[]="; }
  int AedvSave() const { return 0; }
  DWORD AedvSize() const { return 2000000; }
  int LogError() const { return 0; }
  int ShowErrorDefault() const { return 0; }
  int Nummer() const { return 1; }
  // The three link-set defaults of CorvelDrvLnk58.ini.
  const Lumo58LinkSets& LinkSetDefaults() const { return linkSets_; }
  // [DEBUG] ShowError as read at construction.
  int ShowError() const { return showError_; }

 private:
  Lumo58LinkSets linkSets_;
  int showError_;
};
