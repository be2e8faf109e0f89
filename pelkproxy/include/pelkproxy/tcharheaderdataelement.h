// CTcharHeaderDataElement: one answer of the server on its way from the proxy
// device to the thread that reads it. It holds either a header and a data text
// (header-data type 0) or one header-data text (type 1 and up), optionally the
// handle or queue name it came from, and the device's number and name.
//
// The constructors take over the header, data, header-data and handle texts
// (new[] arrays, freed by the element); the device name is copied.
#pragma once
#include <cstdint>
#include <memory>

#include "kelv/queues/kelvqueue.h"
#include "kelv/sync/kelvcriticalsection.h"
#include "pelkproxy/pelk_codes.h"

namespace nsKelvPelkProxy {

class CTcharHeaderDataElement : public nsKelvUtilities::CKelvQueueElement {
 public:
  CTcharHeaderDataElement(TCHAR* header, TCHAR* data, TCHAR* handle);
  CTcharHeaderDataElement(TCHAR* header, TCHAR* data, TCHAR* handle, std::int32_t deviceNr, const TCHAR* deviceName);
  CTcharHeaderDataElement(TCHAR* header, TCHAR* data);
  CTcharHeaderDataElement(TCHAR* header, TCHAR* data, std::int32_t deviceNr, const TCHAR* deviceName);
  CTcharHeaderDataElement(TCHAR* headerData, std::int32_t type, TCHAR* handle);
  CTcharHeaderDataElement(TCHAR* headerData, std::int32_t type, TCHAR* handle, std::int32_t deviceNr,
                          const TCHAR* deviceName);
  CTcharHeaderDataElement(TCHAR* headerData, std::int32_t type);
  CTcharHeaderDataElement(TCHAR* headerData, std::int32_t type, std::int32_t deviceNr, const TCHAR* deviceName);
  ~CTcharHeaderDataElement() override;

  // A copy of the field for an out text that is null; an out text that already
  // points somewhere is left as it is.
  void GetHeader(TCHAR** out);
  void GetData(TCHAR** out);
  void GetHeaderData(TCHAR** out);
  void GetHandle(TCHAR** out);

  std::int32_t GetHeaderLength();
  std::int32_t GetDataLength();
  std::int32_t GetHeaderDataLength();
  std::int32_t GetHandleLength();

  // The fields themselves, without copy or lock; the element keeps them.
  const TCHAR* GetHeaderPtr() const { return m_pHeader; }
  const TCHAR* GetDataPtr() const { return m_pData; }
  const TCHAR* GetHeaderDataPtr() const { return m_pHeaderData; }
  const TCHAR* GetHandlePtr() const { return m_pHandle; }

  std::int32_t GetHeaderDataTyp();
  const TCHAR* GetDeviceName();  // "Undefined" when there is none
  void SetDeviceName(const TCHAR* name);
  std::int32_t GetDeviceNr();
  void SetDeviceNr(std::int32_t number);

  // Frees header, data and header data; handle and device name stay.
  void Delete();

 private:
  void Init(TCHAR* header, TCHAR* data, TCHAR* headerData, std::int32_t type, TCHAR* handle, std::int32_t deviceNr,
            const TCHAR* deviceName);
  void Copy(const TCHAR* field, TCHAR** out, const TCHAR* function);
  std::int32_t Length(const TCHAR* field, const TCHAR* function);

  std::unique_ptr<nsKelvUtilities::CKelvCriticalSection> m_pLock;
  TCHAR* m_pHeader = nullptr;
  TCHAR* m_pData = nullptr;
  TCHAR* m_pHeaderData = nullptr;
  TCHAR* m_pHandle = nullptr;
  std::int32_t m_DeviceNr = 0;
  TCHAR* m_pDeviceName = nullptr;
  std::int32_t m_HeaderDataTyp = 0;
};

}  // namespace nsKelvPelkProxy
