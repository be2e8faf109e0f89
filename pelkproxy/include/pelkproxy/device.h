// CDevice: one device reached through the maker's separate communication server.
// It opens the device (optionally proving it reachable with "A?GW20"), carries
// requests and queues their answers as CTcharHeaderDataElement on its receive-data
// queue, reads the device's character set, firmware version and operating system,
// keeps the text encodings, sets lock filters, reboots the device, and receives
// the data the device sends on its own (announced by the server's event) onto its
// spontaneous-data queue.
//
// Every operation that talks to the server takes the base's lock
// "PelkCommunication"; the event handler takes "PelkCommunicationSpontaneous"
// first, so the two are always taken in that order.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "kelv/core/interface.h"
#include "kelv/core/utilities.h"
#include "kelv/queues/kelvqueue.h"
#include "pelkproxy/deviceinfo.h"
#include "pelkproxy/pelkcommunication.h"
#include "pelkproxy/tcharheaderdataelement.h"

namespace nsKelvPelkProxy {

// The device's encoding as the device tells it: the encoding value and its
// code-page number.
struct DeviceEncoding {
  std::int32_t encoding = PELK_ENCODING_UNDEFINED;
  std::int32_t codePage = -1;
};

class CDevice : public CPelkCommunication {
 public:
  CDevice();
  explicit CDevice(const TCHAR* receiveQueueName);
  ~CDevice() override;

  std::int32_t Open(const TCHAR* user, const TCHAR* deviceName, std::int16_t access, std::int16_t telegramType,
                    int physicalCheck, int readCharacterSet, int skipVersion, int skipOS, const TCHAR* lockFilters);
  std::int32_t _Open(const TCHAR* user, const TCHAR* deviceName, std::int16_t access, std::int16_t telegramType,
                     int physicalCheck, const TCHAR* lockFilters);
  std::int32_t Close();
  std::int32_t Reboot();

  std::int32_t SendRequest(const TCHAR* header, const TCHAR* data, BSTR* handle, std::int32_t timeout,
                           std::int32_t* status, std::uint8_t check);
  std::int32_t SendRequestOne(const TCHAR* headerData, BSTR* handle, std::int32_t timeout, std::int32_t* status,
                              std::uint8_t check);
  std::int32_t SendAndReceive(const TCHAR* header, const TCHAR* data, std::int32_t sendTimeout,
                              std::int32_t receiveTimeout, std::uint8_t ack, std::uint8_t check);
  std::int32_t SendAndReceiveOne(const TCHAR* headerData, std::int32_t sendTimeout, std::int32_t receiveTimeout,
                                 std::uint8_t ack, std::uint8_t check);
  std::int32_t ReceiveResponse(const TCHAR* handle, std::int32_t timeout, std::int32_t* status, std::uint8_t ack,
                               std::uint8_t check);
  std::int32_t ReceiveResponseOne(const TCHAR* handle, std::int32_t timeout, std::int32_t* status, std::uint8_t ack,
                                  std::uint8_t check);
  std::int32_t SendCheck(const TCHAR* handle, std::int32_t timeout, std::int32_t* status, std::uint8_t reset);
  std::int32_t SendAck(const TCHAR* handle);
  std::int32_t AbortRequest(const TCHAR* handle);
  std::int32_t CreateReceiveQueue(BSTR* queue);
  std::int32_t DeleteReceiveQueue(const TCHAR* queue);
  std::int32_t SetReceiveQueueFilter(const TCHAR* queue, const TCHAR* filter);
  std::int32_t ReceiveOneWithoutAck(TCHAR** headerData, const TCHAR* name, std::int32_t timeout, std::int32_t* status);
  std::int32_t ReceiveWithoutAck(TCHAR** header, TCHAR** data, const TCHAR* name, std::int32_t timeout,
                                 std::int32_t* status);

  std::int32_t CreateLockFilters(const TCHAR* list);
  std::int32_t DeleteQueueContent(nsKelvUtilities::CKelvPendQueue* queue);
  std::int32_t GetReceiveDataQueue(nsKelvUtilities::CKelvPendQueue** queue);
  nsKelvUtilities::CKelvPendQueue* GetReceiveDataQueuePtr() { return m_pReceiveDataQueue.get(); }

  std::int32_t CharacterSetFromTavo();
  std::int32_t VersionFromTavo();
  std::int32_t OSFromTavo();
  std::int32_t SetTavoVersion(const TCHAR* text);
  void SetOSVersion(const TCHAR* text);
  std::int32_t GetPelkVersion(std::int32_t* number);
  std::int32_t InitApplicationEncoding();
  std::int32_t InitDeviceEncodingFromPelk(const TCHAR* deviceName);

  const TCHAR* GetDeviceName();
  void SetDeviceName(const TCHAR* name);
  const TCHAR* GetOSVersion();
  // Also read by the program's dialog thread while a worker uses the device.
  std::int32_t GetTavoVersion() const { return m_TavoVersion.load(); }
  std::int32_t GetDeviceNumber();
  void SetDeviceNumber(std::int32_t number);
  std::int32_t GetApplicationEncoding(std::int32_t* value);
  std::int32_t GetDeviceEncodingPelk(std::int32_t* value);
  std::int32_t GetDeviceEncodingTavo(DeviceEncoding* value);
  std::int32_t GetPelkVersionNumber() const { return m_PelkVersion; }
  static const TCHAR* GetAccessName(std::int16_t access);
  static const TCHAR* GetTelegramTypeName(std::int16_t type);

  std::int32_t Error(std::int32_t code, std::int32_t* error, std::int32_t* systemError, TCHAR** text,
                     std::int32_t* isCom);
  std::int32_t ErrorHeaderData(std::int32_t code, std::int32_t* error, std::int32_t* systemError, TCHAR** text,
                               TCHAR** header, TCHAR** data, std::int32_t* isCom);
  std::int32_t Error(std::int32_t code);
  std::int32_t ErrorHeaderData(std::int32_t code);

  // Spontaneous data.
  LONG OnPelkDataArrival(BSTR queue) override;
  void OnPelkDataArrivalInternal(const TCHAR* queue);
  std::int32_t ReceiveWithoutAckSetLockSendAck(BSTR* header, BSTR* data, const TCHAR* queue, std::int32_t timeout,
                                               std::int32_t* status);
  void ConfigSpontaneousQueue(std::uint8_t ack, std::int32_t timeout, std::int16_t headerDataMode);
  void SetSpontaneousQueue(nsKelvUtilities::CKelvPendQueue* queue, std::uint8_t owns);
  void GetSpontaneousQueue(nsKelvUtilities::CKelvPendQueue** queue);

 private:
  void Construct(const TCHAR* receiveQueueName, const TCHAR* stdExceptionText);
  // A BSTR of the server converted by the application encoding; null when the
  // encoding allows no conversion.
  TCHAR* Convert(BSTR text);
  // Takes every element of the receive-data queue without waiting; `use` sees
  // each data text before the element is deleted. The count of elements.
  template <typename Use>
  int DrainReceiveQueue(Use&& use);
  template <typename Work>
  std::int32_t DeviceGuarded(const TCHAR* function, Work&& work);
  template <typename ReceiveStep>
  std::int32_t ReceiveLoop(const TCHAR* function, const TCHAR* handle, std::int32_t timeout, std::int32_t* status,
                           std::uint8_t check, ReceiveStep&& receive);

  nsKelvUtilities::CDebugLogger* m_pLogger = nullptr;
  nsKelvUtilities::CUtilities* m_pUtilities = nullptr;
  std::unique_ptr<nsKelvUtilities::CInterface> m_pInterface;
  std::unique_ptr<nsKelvUtilities::CKelvPendQueue> m_pReceiveDataQueue;
  nsKelvUtilities::CKelvPendQueue* m_pSpontaneousDataQueue = nullptr;
  bool m_OwnsSpontaneousQueue = true;
  bool m_SpontaneousAck = true;
  std::int32_t m_SpontaneousTimeout = 3000;
  std::int16_t m_SpontaneousHeaderDataMode = 0;
  std::atomic<std::int32_t> m_TavoVersion{0};
  std::int32_t m_DeviceNumber = 0;
  std::int32_t m_ApplicationEncoding = PELK_ENCODING_UNDEFINED;
  std::int32_t m_DeviceEncodingPelk = PELK_ENCODING_UNDEFINED;
  DeviceEncoding m_DeviceEncodingTavo;
  std::u16string m_LockFilterQueue;
  bool m_HasLockFilterQueue = false;
  std::u16string m_DeviceName;
  bool m_HasDeviceName = false;
  std::u16string m_OSVersion;
  bool m_HasOSVersion = false;
  std::unique_ptr<CDeviceInfo> m_pDeviceInfo;
  std::int32_t m_PelkVersion = 0;
};

}  // namespace nsKelvPelkProxy
