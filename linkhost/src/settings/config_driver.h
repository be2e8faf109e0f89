// The server-wide driver settings: sections DRIVER, DEBUG and TCPIP of the device
// file and PROFIBUS of the link file. One object per process, created by the device
// manager's start and read again after every device close.
//
// Re-reading runs while other threads (links, channels, the error log) read the
// values: every value is an atomic or, for the error-file name, guarded by a lock
// and handed out as a copy, and two re-reads at once are serialised.
#pragma once
#include <atomic>
#include <mutex>
#include <string>

#include "platform/wintypes.h"

class CTavoConfigDriver {
 public:
  CTavoConfigDriver() = default;
  CTavoConfigDriver(const CTavoConfigDriver&) = delete;
  CTavoConfigDriver& operator=(const CTavoConfigDriver&) = delete;
  virtual ~CTavoConfigDriver() = default;

  // Reads the device file's DRIVER, DEBUG and TCPIP sections and the link file's
  // PROFIBUS section, each key with its current value as default. Without a
  // configuration folder nothing changes.
  void Read();

  INT GetOwnAddress() const { return ownAddress_; }
  bool GetDisableConvertAscii() const { return disableConvertAscii_; }
  INT GetMaxRetry() const { return maxRetry_; }
  INT GetStartTimeout() const { return startTimeout_; }
  bool GetRetransmitPrevNetEti() const { return retransmitPrevNetEti_; }
  bool GetLogError() const { return logError_; }
  bool GetShowError() const { return showError_; }
  std::string GetErrorFile() const;
  INT GetDebugLevel() const { return debugLevel_; }
  bool GetSaveService() const { return saveService_; }
  INT GetSaveServiceLogSize() const { return saveServiceLogSize_; }
  INT GetSendSelectTimeout() const { return sendSelectTimeout_; }
  INT GetReceiveSelectTimeout() const { return receiveSelectTimeout_; }
  bool GetUseTcpReceiveWorkers() const { return useTcpReceiveWorkers_; }
  bool GetPbDiagnose() const { return pbDiagnose_; }
  INT GetDiagnoseIntervall() const { return diagnoseIntervall_; }

  static constexpr DWORD kErrorFileBuffer = 100;

 private:
  std::mutex readLock_;  // one Read at a time

  std::atomic<INT> ownAddress_{1};
  std::atomic<bool> disableConvertAscii_{true};
  std::atomic<INT> maxRetry_{5};
  std::atomic<INT> startTimeout_{500};
  std::atomic<bool> retransmitPrevNetEti_{true};
  std::atomic<bool> logError_{false};
  std::atomic<bool> showError_{false};
  mutable std::mutex errorFileLock_;
  std::string errorFile_ = "CorvelDrvErr";
  std::atomic<INT> debugLevel_{2};
  std::atomic<bool> saveService_{true};
  std::atomic<INT> saveServiceLogSize_{200000};
  std::atomic<INT> sendSelectTimeout_{5000};
  std::atomic<INT> receiveSelectTimeout_{1000};
  std::atomic<bool> useTcpReceiveWorkers_{true};
  std::atomic<bool> pbDiagnose_{false};
  std::atomic<INT> diagnoseIntervall_{10};
};

// The process's driver settings: Create makes them with the defaults when there
// are none, Get answers them (null before Create and after Destroy), Destroy
// deletes them. Called by the device manager's start and end only.
CTavoConfigDriver* TavoConfigDriverCreate();
CTavoConfigDriver* TavoConfigDriverGet();
void TavoConfigDriverDestroy();
