// The device-configuration client.
#include "pelkproxy/deviceconfig.h"

#include "client_guard.h"
#include "pelkproxy/pelk_server.h"
#include "server_client.h"

namespace nsKelvPelkProxy {

namespace {
// Wraps a COM configuration server that is created with the object, opened for a named client,
// read as text and closed again. The read methods refuse to run before Open has succeeded and
// share one template that makes the call, checks both kinds of failure and copies the text out.
// Server calls run through ClientGuarded with the object's lock and logger. When the server
// returns a failure code, its explanation is fetched through GetError before the code goes back to
// the caller.
constexpr const TCHAR* kCreate = u"nsKelvPelkProxy::CDeviceConfig::CDeviceConfig";
constexpr const TCHAR* kOpen = u"nsKelvPelkProxy::CDeviceConfig::Open";
constexpr const TCHAR* kClose = u"nsKelvPelkProxy::CDeviceConfig::Close";
constexpr const TCHAR* kConfig = u"nsKelvPelkProxy::CDeviceConfig::GetDeviceConfig";
constexpr const TCHAR* kPara = u"nsKelvPelkProxy::CDeviceConfig::GetDevicePara";
constexpr const TCHAR* kConn = u"nsKelvPelkProxy::CDeviceConfig::GetConnPara";
constexpr const TCHAR* kError = u"nsKelvPelkProxy::CDeviceConfig::GetError";
constexpr InterfaceName kInterface{u"config", u"Config"};
}  // namespace

// The utilities are not needed here: the caller's signature is kept.
CDeviceConfig::CDeviceConfig(nsKelvUtilities::CDebugLogger* logger, nsKelvUtilities::CUtilities* /*utilities*/)
    : m_pLogger(logger ? logger : nsKelvUtilities::CDebugLogger::GetInstance()),
      m_pLock(std::make_unique<nsKelvUtilities::CKelvCriticalSection>(u"DeviceConfig")) {
  // The logger is already set here, with the shared instance standing in for a null argument, so
  // creation can log. HasPelkConnection tells afterwards whether a server is held.
  CreateServer(CLSID_PelkDeviceConfig, m_pServer, m_pLogger, kCreate);
}

// Drops the server reference without calling the server's Close, so a caller that wants an orderly
// close must call Close first.
CDeviceConfig::~CDeviceConfig() {
  m_IsOpen = false;
  m_pServer = {};
}

// The null check comes first, so a null client is refused even when already open. A second Open
// returns 0 and ignores the new client name.
std::int32_t CDeviceConfig::Open(const TCHAR* client) {
  if (!client) return PELK_NULL_ARGUMENT;
  if (m_IsOpen) return 0;
  return ClientGuarded(*m_pLock, m_pLogger, kOpen, [&]() -> std::int32_t {
    return OpenServer(m_pServer.get(), m_pLogger, kOpen, kInterface, client, m_IsOpen,
                      [&](std::int32_t result) { GetError(result); });
  });
}

// Closing a client that is not open succeeds without a server call, so Close may be repeated.
// After a failure code the open flag stays set and Close can be tried again.
std::int32_t CDeviceConfig::Close() {
  if (!m_IsOpen) return 0;
  return ClientGuarded(*m_pLock, m_pLogger, kClose, [&]() -> std::int32_t {
    if (!m_pServer) return 0;
    m_pLogger->Print(20, kClose, u"Calling config interface Close()");
    // Two results are checked: CheckCall looks at the COM call itself, and this value holds the
    // server's own code. Starting at -1 makes a value the server never wrote count as a failure.
    LONG result = -1;
    CheckCall(m_pServer->Close(&result));
    if (result != 0) {
      GetError(result);
      m_pLogger->Print(50, kClose, u"Could not close config interface, ReturnCode >%ld<", result);
      return result;
    }
    m_IsOpen = false;
    m_pLogger->Print(30, kClose, u"Config interface is closed");
    return 0;
  });
}

// Common path of the three readers. The texts serve as log formats and must fit their arguments:
// "calling" takes none, "failed" one code, "done" a string and an address. On a failure code the
// output pointer is left untouched.
template <typename Call>
std::int32_t CDeviceConfig::Read(const TCHAR* function, const TCHAR* calling, const TCHAR* failed, const TCHAR* done,
                                 TCHAR** out, Call&& call) {
  return ClientGuarded(*m_pLock, m_pLogger, function, [&]() -> std::int32_t {
    m_pLogger->Print(20, function, calling);
    OutBstr text;
    LONG result = -1;
    CheckCall(call(text.put(), &result));
    if (result != 0) {
      GetError(result);
      m_pLogger->Print(50, function, failed, result);
      return result;
    }
    m_pLogger->Print(10, function, done, Shown(text.get()), Address(text.get()));
    // The received text ends with this scope, so the caller gets a copy. With a null output
    // pointer the server is still asked and the text only logged.
    if (out) *out = CopyBstr(text.get());
    return 0;
  });
}

std::int32_t CDeviceConfig::GetDeviceConfig(TCHAR** config) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  return Read(kConfig, u"Calling config interface GetDevice()", u"GetDevice() failed, ReturnCode >%ld<",
              u"GetDevice() done, DeviceString >%s< - >0x%.08X<", config,
              [&](BSTR* text, LONG* result) { return m_pServer->GetDevice(text, result); });
}

std::int32_t CDeviceConfig::GetDevicePara(const TCHAR* deviceName, TCHAR** para) {
  if (!deviceName) return PELK_NULL_ARGUMENT;
  if (!m_IsOpen) return PELK_NOT_OPEN;
  // Built outside the lambda, which captures it by reference, so the name lives until Read has
  // returned.
  platform::Bstr name(deviceName);
  return Read(kPara, u"Calling config interface GetDevicePara()", u"GetDevicePara() failed, ReturnCode >%ld<",
              u"GetDevicePara() done, DeviceParameter >%s< - >0x%.08X<", para,
              [&](BSTR* text, LONG* result) { return m_pServer->GetDevicePara(name.get(), text, result); });
}

std::int32_t CDeviceConfig::GetConnPara(const TCHAR* section, TCHAR** para) {
  // Arguments are checked before the state: a null section on a closed client gives
  // PELK_NULL_ARGUMENT, not PELK_NOT_OPEN.
  if (!section) return PELK_NULL_ARGUMENT;
  if (!m_IsOpen) return PELK_NOT_OPEN;
  platform::Bstr name(section);
  return Read(kConn, u"Calling config interface GetConnPara()", u"GetConnPara() failed, ReturnCode >%ld<",
              u"GetConnPara() done, DeviceParameter >%s< - >0x%.08X<", para,
              [&](BSTR* text, LONG* result) { return m_pServer->GetConnPara(name.get(), text, result); });
}

// Used by the failure paths to have a code explained when nobody wants the details: the outputs go
// to locals and are discarded.
std::int32_t CDeviceConfig::GetError(std::int32_t code) {
  TCHAR* text = nullptr;
  std::int32_t error = 0, system = 0, isCom = 0;
  // Failure paths come here from inside a guarded call, and the overload called below guards once
  // more, so the lock must allow nested entry by the same thread.
  const std::int32_t result = ClientGuarded(*m_pLock, m_pLogger, kError, [&]() -> std::int32_t {
    return GetError(code, &error, &system, &text, &isCom);
  });
  // The explanation text is owned here. It starts as null, so the delete does nothing if none was
  // supplied.
  delete[] text;
  return result;
}

// Asks the server for its error without passing a code, and needs an open client because it
// dereferences the server.
std::int32_t CDeviceConfig::GetError(std::int32_t* error, std::int32_t* systemError, TCHAR** text) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  return ClientGuarded(*m_pLock, m_pLogger, kError, [&]() -> std::int32_t {
    return GetServerError(*m_pServer.get(), m_pLogger, kError, kInterface, error, systemError, text);
  });
}

// There is no open check here, because a failing Open needs its code explained while the client is
// still closed.
std::int32_t CDeviceConfig::GetError(std::int32_t code, std::int32_t* error, std::int32_t* systemError, TCHAR** text,
                                     std::int32_t* isCom) {
  return ClientGuarded(*m_pLock, m_pLogger, kError, [&]() -> std::int32_t {
    return ExplainServerError(m_pServer.get(), m_pLogger, kError, kInterface, code, error, systemError, text, isCom);
  });
}

// Reports that a server object is held, not that it is open: it can be true before Open and after
// Close.
bool CDeviceConfig::HasPelkConnection() {
  std::lock_guard lock(*m_pLock);
  return static_cast<bool>(m_pServer);
}

}  // namespace nsKelvPelkProxy
