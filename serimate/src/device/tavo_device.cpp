/*
 * Routes each operation to the back end the constructor made for the mode, and answers with a
 * fixed code or default value when that back end is absent. On the server side a send yields a
 * handle and a status, these decide the receive, and the answers stay with the proxy until
 * TakeReceivedData fetches them. The serial side sends and receives in one call, into the caller's
 * record map. Sends are refused with SM_NOT_OPEN until the device has been opened.
 */
#include "device/tavo_device.h"

namespace nsSerimate {

namespace {
constexpr std::int32_t kStatusMoreAnswers = 2;
}

// A mode other than 0 and 1 leaves both back ends null, so the operations fall to their no-device
// answers. Outside mode 0 the proxy and configuration object passed in are not kept and end with
// the call.
CTavoDevice::CTavoDevice(int mode, std::unique_ptr<IProxyDevice> proxy, std::unique_ptr<IDeviceConfigSource> config)
    : m_pLogger(nsKelvUtilities::CDebugLogger::GetInstance()), m_Mode(mode) {
  if (mode == kModeServer) {
    m_pProxyDevice = std::move(proxy);
    m_pConfig = std::move(config);
    // Gets the configuration object as a raw pointer; ownership stays in m_pConfig, which the
    // destructor resets only after this object.
    m_pPelkDevices = std::make_unique<CPelkDevices>(m_pConfig.get());
    m_pPelkDevices->PelkDevices(m_DeviceList);
  } else if (mode == kModeSerial) {
    m_pDriverDevice = std::make_unique<nsKelvPelkDriver::CDevice>();
  }
}

CTavoDevice::~CTavoDevice() {
  m_pProxyDevice.reset();
  // The list is given back through the object that filled it, so this must run before that object
  // is reset. In serial mode there is none and the list is empty.
  if (m_pPelkDevices) m_pPelkDevices->ReleaseList(m_DeviceList);
  m_pPelkDevices.reset();
  m_pConfig.reset();
  m_pDriverDevice.reset();
}

std::int32_t CTavoDevice::OpenPelk(const TCHAR* name, bool physicalCheck) {
  if (!name) return SM_NULL_ARGUMENT;
  if (!*name) return SM_INVALID_ARGUMENT;
  if (!m_pProxyDevice) return SM_NULL_ARGUMENT;
  ProxyOpenOptions options;
  options.user = u"Serimate";
  options.physicalCheck = physicalCheck;
  const std::int32_t result = m_pProxyDevice->Open(name, options);
  // An already open device counts as success, so a caller may repeat the open without closing
  // first.
  return result == SM_ALREADY_OPEN ? SM_OK : result;
}

std::int32_t CTavoDevice::ClosePelk() {
  // An absent or unopened device counts as closed, which makes a second close harmless to the
  // caller's result.
  return (m_pProxyDevice && m_pProxyDevice->IsOpen()) ? m_pProxyDevice->Close() : SM_OK;
}

std::int32_t CTavoDevice::SendRequestOnePelk(const TCHAR* request, std::u16string& handle, std::int32_t& status) {
  if (!request) return SM_NULL_ARGUMENT;
  if (!m_pProxyDevice || !m_pProxyDevice->IsOpen()) return SM_NOT_OPEN;
  return m_pProxyDevice->SendRequestOne(request, SM_SERVER_TIMEOUT_MS, false, handle, status);
}

std::int32_t CTavoDevice::ReceiveResponseOnePelk(const std::u16string& handle, std::int32_t& status) {
  if (!m_pProxyDevice || !m_pProxyDevice->IsOpen()) return SM_NOT_OPEN;
  return m_pProxyDevice->ReceiveResponseOne(handle, SM_SERVER_TIMEOUT_MS, true, status);
}

std::int32_t CTavoDevice::SendAndReceiveOnePelk(const TCHAR* request) {
  if (!request) return SM_NULL_ARGUMENT;
  if (!m_pProxyDevice || !m_pProxyDevice->IsOpen()) return SM_NOT_OPEN;
  try {
    std::u16string handle;
    std::int32_t status = 0;
    std::int32_t result = SendRequestOnePelk(request, handle, status);
    // A status of 0 is received just like 2. With any other status the receive is skipped and the
    // send's SM_OK is the result.
    if (result == SM_OK && (status == 0 || status == kStatusMoreAnswers))
      result = ReceiveResponseOnePelk(handle, status);
    return result;
  } catch (...) {
    // Exceptions from the send or the receive end here and reach the caller as a result code.
    m_pLogger->Print(nsKelvUtilities::KELV_LEVEL_ERROR, u"CTavoDevice::SendAndReceiveOnePelk", u"Exception");
    return SM_EXCEPTION;
  }
}

// The handle and status are dropped on return, so the caller cannot fetch answers to this request;
// only the result of the send comes back.
std::int32_t CTavoDevice::SendCommandPelk(const TCHAR* request) {
  std::u16string handle;
  std::int32_t status = 0;
  return SendRequestOnePelk(request, handle, status);
}

std::int32_t CTavoDevice::RebootPelk() { return m_pProxyDevice ? m_pProxyDevice->Reboot() : SM_NULL_ARGUMENT; }

std::int16_t CTavoDevice::GetTavoVersionPelk() { return m_pProxyDevice ? m_pProxyDevice->GetTavoVersion() : 0; }

std::u16string CTavoDevice::GetOSVersionPelk() {
  return m_pProxyDevice ? m_pProxyDevice->GetOSVersion() : std::u16string(u"---");
}

std::int32_t CTavoDevice::TakeReceivedData(std::vector<std::u16string>& texts) {
  return m_pProxyDevice ? m_pProxyDevice->TakeReceivedData(texts) : SM_NULL_ARGUMENT;
}

std::int32_t CTavoDevice::OpenNative(const TCHAR* name, std::uint16_t comPort, const TCHAR* settingsFile) {
  if (!name) return SM_NULL_ARGUMENT;
  if (!*name) return SM_INVALID_ARGUMENT;
  if (!m_pDriverDevice) return SM_NULL_ARGUMENT;
  std::int32_t result = m_pDriverDevice->Open(name, std::int16_t(comPort), settingsFile);
  // Returns before the three reads below, so a repeated open does not query the device again.
  if (result == SM_ALREADY_OPEN) return SM_OK;
  if (result != SM_OK) return result;
  // The order is fixed and the first failure skips the rest, so SM_OK from this path means that
  // version, operating system and codepage were all read.
  result = m_pDriverDevice->GetTavoVersionFromDevice();
  if (result == SM_OK) result = m_pDriverDevice->GetOSVersionFromDevice();
  if (result == SM_OK) result = m_pDriverDevice->GetCodepageFromDevice();
  return result;
}

std::int32_t CTavoDevice::CloseNative() {
  return (m_pDriverDevice && m_pDriverDevice->IsOpen()) ? m_pDriverDevice->Close() : SM_OK;
}

std::int32_t CTavoDevice::SendAndReceiveOneNative(const TCHAR* request,
                                                  nsKelvUtilities::CKelvIndexPointerMap* records) {
  if (!request) return SM_NULL_ARGUMENT;
  if (!m_pDriverDevice || !m_pDriverDevice->IsOpen()) return SM_NOT_OPEN;
  try {
    return m_pDriverDevice->SendAndReceive(request, records);
  } catch (...) {
    m_pLogger->Print(nsKelvUtilities::KELV_LEVEL_ERROR, u"CTavoDevice::SendAndReceiveOneNative", u"Exception");
    return SM_EXCEPTION;
  }
}

std::int32_t CTavoDevice::RebootNative() { return m_pDriverDevice ? m_pDriverDevice->Reboot() : SM_NULL_ARGUMENT; }

std::int32_t CTavoDevice::CheckLgwReturnLgwDebug(const nsKelvUtilities::TavoNetTelegramData* record,
                                                 std::int32_t* value) {
  return m_pDriverDevice ? m_pDriverDevice->CheckLgwReturnLgwDebug(record, value) : SM_NULL_ARGUMENT;
}

std::int16_t CTavoDevice::GetTavoVersionNative() { return m_pDriverDevice ? m_pDriverDevice->GetTavoVersion() : 0; }

std::u16string CTavoDevice::GetOSVersionNative() {
  return m_pDriverDevice ? m_pDriverDevice->GetOSVersion() : std::u16string(u"---");
}

// Without a driver the answer is -1, unlike the 0 of the version getters.
std::int16_t CTavoDevice::GetCodepage() { return m_pDriverDevice ? m_pDriverDevice->GetCodepage() : -1; }

std::u16string CTavoDevice::GetDeviceNameNative() {
  return m_pDriverDevice ? m_pDriverDevice->GetDeviceName() : std::u16string();
}

// Gives a result code, not the version itself; OpenNative makes the same driver call as part of
// opening.
std::int32_t CTavoDevice::GetTavoVersionFromDevice() {
  return m_pDriverDevice ? m_pDriverDevice->GetTavoVersionFromDevice() : SM_NULL_ARGUMENT;
}

std::int32_t CTavoDevice::GetOSVersionFromDevice() {
  return m_pDriverDevice ? m_pDriverDevice->GetOSVersionFromDevice() : SM_NULL_ARGUMENT;
}

std::int32_t CTavoDevice::GetCodepageFromDevice() {
  return m_pDriverDevice ? m_pDriverDevice->GetCodepageFromDevice() : SM_NULL_ARGUMENT;
}

}  // namespace nsSerimate
