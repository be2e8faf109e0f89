// The device-information client.
#include "pelkproxy/deviceinfo.h"

#include "client_guard.h"
#include "pelkproxy/pelk_server.h"
#include "server_client.h"

namespace nsKelvPelkProxy {

namespace {
constexpr const TCHAR* kCreate = u"nsKelvPelkProxy::CDeviceInfo::CDeviceInfo";
constexpr const TCHAR* kOpen = u"nsKelvPelkProxy::CDeviceInfo::Open";
constexpr const TCHAR* kVersion = u"nsKelvPelkProxy::CDeviceInfo::GetPelkVersion";
constexpr const TCHAR* kDeviceInfo = u"nsKelvPelkProxy::CDeviceInfo::GetDeviceInfo";
constexpr const TCHAR* kError = u"nsKelvPelkProxy::CDeviceInfo::GetError";
constexpr InterfaceName kInterface{u"info", u"Info"};
constexpr const TCHAR* kHas = u"nsKelvPelkProxy::CDeviceInfo::HasPelkConnection";
}  // namespace

// The utilities are not needed here: the caller's signature is kept.
CDeviceInfo::CDeviceInfo(nsKelvUtilities::CDebugLogger* logger, nsKelvUtilities::CUtilities* /*utilities*/)
    : m_pLogger(logger ? logger : nsKelvUtilities::CDebugLogger::GetInstance()),
      m_pLock(std::make_unique<nsKelvUtilities::CKelvCriticalSection>(u"DeviceInfo")) {
  // A failed creation does not fail the constructor: m_pServer is then null and
  // HasPelkConnection() answers false.
  CreateServer(CLSID_PelkDeviceInfo, m_pServer, m_pLogger, kCreate);
}

CDeviceInfo::~CDeviceInfo() {
  m_IsOpen = false;
  m_pServer = {};
}

std::int32_t CDeviceInfo::Open(const TCHAR* user) {
  if (!user) return PELK_NULL_ARGUMENT;
  // A second Open() answers 0 without asking the server, even when it names another user.
  if (m_IsOpen) return 0;
  return ClientGuarded(*m_pLock, m_pLogger, kOpen, [&]() -> std::int32_t {
    // OpenServer() sets m_IsOpen once the server has answered 0. Without a server object it also
    // answers 0 but leaves the flag false, so the other calls go on answering PELK_NOT_OPEN.
    return OpenServer(m_pServer.get(), m_pLogger, kOpen, kInterface, user, m_IsOpen, [](std::int32_t) {});
  });
}

std::int32_t CDeviceInfo::GetPelkVersion(TCHAR** version) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  return ClientGuarded(*m_pLock, m_pLogger, kVersion, [&]() -> std::int32_t {
    m_pLogger->Print(20, kVersion, u"Calling info interface GetPelkVersion()");
    OutBstr text;
    // The version call has no result of its own: its status is the outcome.
    const HRESULT hr = m_pServer->GetPelkVersion(text.put());
    CheckCall(hr);
    // Any status other than 0 that gets this far counts as a failure, so S_FALSE (1) hands out no
    // version either.
    if (hr != 0) {
      m_pLogger->Print(50, kVersion, u"GetPelkVersion() failed, ReturnCode >%ld<", hr);
      return hr;
    }
    m_pLogger->Print(10, kVersion, u"GetPelkVersion() done, PelkVersion >%s< - >0x%.08X<",
                     Shown(text.get()), Address(text.get()));
    // The copy comes from new[] and belongs to the caller, who must release it with delete[].
    if (version) *version = CopyBstr(text.get());
    return 0;
  });
}

std::int32_t CDeviceInfo::GetDeviceInfo(TCHAR** deviceList, std::int32_t* count) {
  // Cleared ahead of the open test, so every failure leaves a count of 0; deviceList is written
  // only on success.
  if (count) *count = 0;
  if (!m_IsOpen) return PELK_NOT_OPEN;
  return ClientGuarded(*m_pLock, m_pLogger, kDeviceInfo, [&]() -> std::int32_t {
    m_pLogger->Print(20, kDeviceInfo, u"Calling info interface GetDevice()");
    OutBstr text;
    // Starting at -1 makes a call that never writes its result read as failed.
    LONG n = 0, result = -1;
    CheckCall(m_pServer->GetDevice(text.put(), &n, &result));
    if (result != 0) {
      m_pLogger->Print(50, kDeviceInfo, u"GetDevice() failed, ReturnCode >%ld<", result);
      return result;
    }
    m_pLogger->Print(10, kDeviceInfo, u"GetDevice() done, DeviceString >%s< - >0x%.08X<, DeviceCount >%ld<",
                     Shown(text.get()), Address(text.get()), n);
    if (deviceList) *deviceList = CopyBstr(text.get());
    if (count) *count = n;
    return 0;
  });
}

std::int32_t CDeviceInfo::GetError(std::int32_t* error, std::int32_t* systemError, TCHAR** text) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  return ClientGuarded(*m_pLock, m_pLogger, kError, [&]() -> std::int32_t {
    // m_IsOpen becomes true only past the null check in OpenServer(), so an open client has an
    // object to dereference here.
    return GetServerError(*m_pServer.get(), m_pLogger, kError, kInterface, error, systemError, text);
  });
}

std::int32_t CDeviceInfo::GetError(std::int32_t code, std::int32_t* error, std::int32_t* systemError, TCHAR** text,
                                   std::int32_t* isCom) {
  // This test comes before the code is looked at, so even a COM status that could be explained
  // locally gets PELK_NOT_OPEN from a closed client.
  if (!m_IsOpen) return PELK_NOT_OPEN;
  return ClientGuarded(*m_pLock, m_pLogger, kError, [&]() -> std::int32_t {
    return ExplainServerError(m_pServer.get(), m_pLogger, kError, kInterface, code, error, systemError, text, isCom);
  });
}

bool CDeviceInfo::HasPelkConnection() {
  std::lock_guard lock(*m_pLock);
  (void)kHas;
  // Tells whether the server object exists, not whether Open() has succeeded on it.
  return static_cast<bool>(m_pServer);
}

}  // namespace nsKelvPelkProxy
