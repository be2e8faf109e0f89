// The header-data queue element.
#include "pelkproxy/tcharheaderdataelement.h"

#include <string>

#include "pelkproxy/pelk_server.h"

namespace nsKelvPelkProxy {

namespace {
constexpr const TCHAR* kClass = u"nsKelvPelkProxy::CTcharHeaderDataElement::";

// Takes the pointer by reference and nulls it, so the destructor can free the same fields again
// after Delete() without harm.
void Free(TCHAR*& text) {
  delete[] text;
  text = nullptr;
}
}  // namespace

// The element takes over the non-const texts instead of copying them: they must come from new[],
// and the caller must not free them. A device name is const and is copied.
CTcharHeaderDataElement::CTcharHeaderDataElement(TCHAR* header, TCHAR* data, TCHAR* handle) {
  Init(header, data, nullptr, 0, handle, 0, nullptr);
}
CTcharHeaderDataElement::CTcharHeaderDataElement(TCHAR* header, TCHAR* data, TCHAR* handle, std::int32_t deviceNr,
                                                 const TCHAR* deviceName) {
  Init(header, data, nullptr, 0, handle, deviceNr, deviceName);
}
CTcharHeaderDataElement::CTcharHeaderDataElement(TCHAR* header, TCHAR* data) {
  Init(header, data, nullptr, 0, nullptr, 0, nullptr);
}
CTcharHeaderDataElement::CTcharHeaderDataElement(TCHAR* header, TCHAR* data, std::int32_t deviceNr,
                                                 const TCHAR* deviceName) {
  Init(header, data, nullptr, 0, nullptr, deviceNr, deviceName);
}
// The second form of element: header and data in one text, with a type. Its separate header and
// data stay null, just as the first form has no joined text.
CTcharHeaderDataElement::CTcharHeaderDataElement(TCHAR* headerData, std::int32_t type, TCHAR* handle) {
  Init(nullptr, nullptr, headerData, type, handle, 0, nullptr);
}
CTcharHeaderDataElement::CTcharHeaderDataElement(TCHAR* headerData, std::int32_t type, TCHAR* handle,
                                                 std::int32_t deviceNr, const TCHAR* deviceName) {
  Init(nullptr, nullptr, headerData, type, handle, deviceNr, deviceName);
}
CTcharHeaderDataElement::CTcharHeaderDataElement(TCHAR* headerData, std::int32_t type) {
  Init(nullptr, nullptr, headerData, type, nullptr, 0, nullptr);
}
CTcharHeaderDataElement::CTcharHeaderDataElement(TCHAR* headerData, std::int32_t type, std::int32_t deviceNr,
                                                 const TCHAR* deviceName) {
  Init(nullptr, nullptr, headerData, type, nullptr, deviceNr, deviceName);
}

void CTcharHeaderDataElement::Init(TCHAR* header, TCHAR* data, TCHAR* headerData, std::int32_t type, TCHAR* handle,
                                   std::int32_t deviceNr, const TCHAR* deviceName) {
  // The texts are ours from here on, also when the lock cannot be made.
  m_pHeader = header;
  m_pData = data;
  m_pHeaderData = headerData;
  m_pHandle = handle;
  m_pLock = std::make_unique<nsKelvUtilities::CKelvCriticalSection>(u"TcharHeaderDataElement");
  std::lock_guard lock(*m_pLock);
  m_HeaderDataTyp = type;
  m_DeviceNr = deviceNr;
  // CopyText() answers null for null, so an element made without a name reports "Undefined".
  m_pDeviceName = CopyText(deviceName);
}

CTcharHeaderDataElement::~CTcharHeaderDataElement() {
  if (m_pLock) m_pLock->Enter();
  Free(m_pHeader);
  Free(m_pData);
  Free(m_pHeaderData);
  Free(m_pDeviceName);
  Free(m_pHandle);
  if (m_pLock) m_pLock->Leave();
}

// Fills *out only if it is null on entry, so callers must set their pointer to null first; one
// that already holds a text is left alone, which avoids losing that buffer. The copy comes from
// new[] and is the caller's to free. A missing field also leaves *out as it was.
void CTcharHeaderDataElement::Copy(const TCHAR* field, TCHAR** out, const TCHAR* function) {
  const std::u16string name = std::u16string(kClass) + function;
  m_pLock->Enter(name.c_str());
  if (out && !*out && field) *out = CopyText(field);
  m_pLock->Leave(name.c_str());
}

// Counts characters without the closing zero: "AB" gives 2, while a copy of it takes 3 TCHARs. A
// missing text and an empty one both give 0.
std::int32_t CTcharHeaderDataElement::Length(const TCHAR* field, const TCHAR* function) {
  const std::u16string name = std::u16string(kClass) + function;
  m_pLock->Enter(name.c_str());
  const std::int32_t n = field ? static_cast<std::int32_t>(std::u16string_view(field).size()) : 0;
  m_pLock->Leave(name.c_str());
  return n;
}

void CTcharHeaderDataElement::GetHeader(TCHAR** out) { Copy(m_pHeader, out, u"GetHeader"); }
void CTcharHeaderDataElement::GetData(TCHAR** out) { Copy(m_pData, out, u"GetData"); }
void CTcharHeaderDataElement::GetHeaderData(TCHAR** out) { Copy(m_pHeaderData, out, u"GetHeaderData"); }
void CTcharHeaderDataElement::GetHandle(TCHAR** out) { Copy(m_pHandle, out, u"GetHandle"); }
std::int32_t CTcharHeaderDataElement::GetHeaderLength() { return Length(m_pHeader, u"GetHeaderLength"); }
std::int32_t CTcharHeaderDataElement::GetDataLength() { return Length(m_pData, u"GetDataLength"); }
std::int32_t CTcharHeaderDataElement::GetHeaderDataLength() { return Length(m_pHeaderData, u"GetHeaderDataLength"); }
std::int32_t CTcharHeaderDataElement::GetHandleLength() { return Length(m_pHandle, u"GetHandleLength"); }

std::int32_t CTcharHeaderDataElement::GetHeaderDataTyp() {
  std::lock_guard lock(*m_pLock);
  return m_HeaderDataTyp;
}

const TCHAR* CTcharHeaderDataElement::GetDeviceName() {
  std::lock_guard lock(*m_pLock);
  // Hands out the element's own buffer, not a copy. It stays valid until SetDeviceName() or the
  // destructor frees it, so it must not be kept beyond that or freed by the caller.
  return m_pDeviceName ? m_pDeviceName : u"Undefined";
}

void CTcharHeaderDataElement::SetDeviceName(const TCHAR* name) {
  std::lock_guard lock(*m_pLock);
  // Copied before the old name is freed, so passing in the pointer from GetDeviceName() works, and
  // a failed allocation leaves the old name in place.
  TCHAR* copy = CopyText(name);
  Free(m_pDeviceName);
  m_pDeviceName = copy;
}

std::int32_t CTcharHeaderDataElement::GetDeviceNr() {
  std::lock_guard lock(*m_pLock);
  return m_DeviceNr;
}

void CTcharHeaderDataElement::SetDeviceNr(std::int32_t number) {
  std::lock_guard lock(*m_pLock);
  m_DeviceNr = number;
}

// Frees only the message texts. Handle, type, device number and name stay readable, while the text
// getters then behave as for texts that were never given.
void CTcharHeaderDataElement::Delete() {
  std::lock_guard lock(*m_pLock);
  Free(m_pHeader);
  Free(m_pData);
  Free(m_pHeaderData);
}

}  // namespace nsKelvPelkProxy
