// The server-wide driver settings (see config_driver.h).
#include "settings/config_driver.h"

#include <memory>

#include "settings/config_files.h"

namespace {

// Keeps the process's one settings object and refreshes it in place from two files in the
// configuration folder. Create, Get and Destroy work on this pointer, which has no lock of its
// own, so Create and Destroy must not overlap with Get. Get hands out a plain pointer that is
// dangling after Destroy.
std::unique_ptr<CTavoConfigDriver> g_driverConfig;

// Reads an integer setting with its current value as default.
void ReadInt(std::atomic<INT>& value, const char* section, const char* key, const std::string& file) {
  // This is a load, a file read and a store, not one atomic step. Read's lock keeps a second Read
  // from getting in between, and other threads see either the old or the new value.
  value = TavoProfileInt(section, key, value, file);
}

void ReadFlag(std::atomic<bool>& value, const char* section, const char* key, const std::string& file) {
  value = TavoProfileFlag(section, key, value, file);
}

}  // namespace

std::string CTavoConfigDriver::GetErrorFile() const {
  // The caller gets a copy because Read may replace the string as soon as the lock is released.
  std::lock_guard<std::mutex> guard(errorFileLock_);
  return errorFile_;
}

void CTavoConfigDriver::Read() {
  // Held for the whole read, but the getters do not take it: a thread asking for several values
  // meanwhile can get a mix of old and new ones.
  std::lock_guard<std::mutex> guard(readLock_);
  const auto devFile = TavoConfigFilePath(kTavoDeviceFileName);
  if (!devFile) return;
  const std::string& dev = *devFile;

  ReadInt(ownAddress_, "DRIVER", "ownAddress", dev);
  ReadFlag(disableConvertAscii_, "DRIVER", "disableConvertAscii", dev);
  ReadInt(maxRetry_, "DRIVER", "MaxRetry", dev);
  ReadInt(startTimeout_, "DRIVER", "StartTimeout", dev);
  ReadFlag(retransmitPrevNetEti_, "DRIVER", "RetransmitPrevNetEti", dev);

  ReadFlag(logError_, "DEBUG", "LogError", dev);
  ReadFlag(showError_, "DEBUG", "ShowError", dev);
  ReadInt(debugLevel_, "DEBUG", "DebugLevel", dev);
  ReadFlag(saveService_, "DEBUG", "SaveService", dev);
  ReadInt(saveServiceLogSize_, "DEBUG", "SaveServiceLogSize", dev);
  {
    // GetErrorFile takes and releases errorFileLock_ itself, so it has to run before the guard
    // below: std::mutex must not be locked twice by one thread. The file access also stays outside
    // the lock.
    std::string errorFile = TavoProfileString("DEBUG", "ErrorFile", GetErrorFile(), kErrorFileBuffer, dev);
    std::lock_guard<std::mutex> fileGuard(errorFileLock_);
    errorFile_ = std::move(errorFile);
  }

  ReadInt(sendSelectTimeout_, "TCPIP", "SendSelectTimeout", dev);
  ReadInt(receiveSelectTimeout_, "TCPIP", "ReceiveSelectTimeout", dev);
  ReadFlag(useTcpReceiveWorkers_, "TCPIP", "UseTcpReceiveWorkers", dev);

  const std::string lnk = ReplaceFileName(dev, kTavoLinkFileName);
  ReadFlag(pbDiagnose_, "PROFIBUS", "pbDiagnose", lnk);
  ReadInt(diagnoseIntervall_, "PROFIBUS", "diagnoseIntervall", lnk);
}

CTavoConfigDriver* TavoConfigDriverCreate() {
  if (!g_driverConfig) g_driverConfig = std::make_unique<CTavoConfigDriver>();
  return g_driverConfig.get();
}

CTavoConfigDriver* TavoConfigDriverGet() { return g_driverConfig.get(); }

void TavoConfigDriverDestroy() { g_driverConfig.reset(); }
