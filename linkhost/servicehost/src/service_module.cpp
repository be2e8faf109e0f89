// A communication server's process frame (see service_module.h).
#include "servicehost/service_module.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "platform/apartment.h"
#include "platform/clock.h"
#include "platform/com_runtime.h"
#include "platform/event_log.h"
#include "platform/message_queue.h"
#include "platform/notifier.h"
#include "platform/process.h"
#include "platform/text.h"
#include "servicehost/server_registration.h"
#include "tavo_error_log.h"

namespace {

// Runs the server process as a service or as a local server, and installs and removes its
// registration. Start either enters the service dispatcher, which calls ServiceMain, or calls Run
// directly; Run registers the class object and pumps messages until WM_QUIT. That message comes
// from Handler in a service and from the last Unlock in a local server, and both send it to
// threadId_, which Run sets. Init has to come before the other calls because it sets id_ and
// resets the mode, the status record and the hooks.
constexpr DWORD kStopPollMs = 100;

// Closes a service-manager handle at the end of its scope.
struct ScHandle {
  SC_HANDLE h = nullptr;
  explicit ScHandle(SC_HANDLE handle) : h(handle) {}
  ~ScHandle() {
    if (h) platform::CloseServiceHandle(h);
  }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  explicit operator bool() const { return h != nullptr; }
};

// Joins the multithreaded apartment for the scope of a registration.
struct ComScope {
  // Kept so that the destructor leaves the apartment only if it was joined; CoUninitialize must
  // balance a successful CoInitializeEx.
  HRESULT hr;
  ComScope() : hr(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr)) platform::CoUninitialize();
  }
};

// The service manager's callbacks carry no object pointer, so these plain functions reach the
// module through the process-wide instance.
void ServiceMainEntry(DWORD argc, char** argv) { TavoServiceModule().ServiceMain(argc, argv); }
void HandlerEntry(DWORD control) { TavoServiceModule().Handler(control); }

}  // namespace

CServiceModule& TavoServiceModule() {
  static CServiceModule module;
  return module;
}

void CServiceModule::Init(const CServerIdentity& identity) {
  id_ = &identity;
  serviceName_ = identity.serviceName;
  displayName_ = identity.displayName;
  service_ = false;
  statusHandle_ = nullptr;
  status_ = SERVICE_STATUS{};
  status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status_.dwCurrentState = SERVICE_STOPPED;
  status_.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
  status_.dwWin32ExitCode = 0;
  status_.dwServiceSpecificExitCode = 0;
  status_.dwCheckPoint = 0;
  status_.dwWaitHint = kWaitHintMs;
  hooks_ = CServerRunHooks{};
}

void CServiceModule::SetRunHooks(CServerRunHooks hooks) {
  hooks_ = std::move(hooks);
  status_.dwWaitHint = WaitHint();
}

DWORD CServiceModule::WaitHint() const { return hooks_.waitHintMs ? hooks_.waitHintMs : kWaitHintMs; }

void CServiceModule::ErrorBox(const char* text) {
  if (TavoLogGet() && TavoLogGetShowError()) platform::message_box(serviceName_, text, platform::MB_OK);
}

void CServiceModule::LogEvent(const char* format, ...) {
  // Longer messages are cut to 255 characters and the terminator.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (service_) {
    EVENTLOG_HANDLE source = platform::RegisterEventSource(nullptr, serviceName_.c_str());
    if (source) {
      const char* strings[] = {text};
      platform::ReportEvent(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
      platform::DeregisterEventSource(source);
    }
  } else {
    std::printf("%s\n", text);
    std::fflush(stdout);
  }
}

LONG CServiceModule::RegisterServer(bool registerTypeLib, bool asService) {
  ComScope com;
  if (FAILED(com.hr)) return com.hr;
  // An old service has to be gone before the entries are rewritten. If it will not stop,
  // registration ends here with the registry entries still as they were.
  if (!Uninstall()) return static_cast<LONG>(platform::last_error());
  LONG rc = RegisterServerAppId(*id_);
  if (rc != ERROR_SUCCESS) return rc;
  {
    platform::RegKey appId;
    rc = OpenServerAppIdKey(*id_, KEY_WRITE, &appId);
    if (rc != ERROR_SUCCESS) return rc;
    // Removed in both modes, because the mere presence of this value makes RunServerProgram choose
    // service mode. Uninstall returns early when no service exists and would leave a stale value
    // behind.
    appId.delete_value("LocalService");
    if (asService) {
      appId.set_string("LocalService", serviceName_);
      appId.set_string("ServiceParameters", id_->serviceParameters);
      Install();
    }
  }
  rc = RegisterServerClass(*id_, platform::executable_path(), registerTypeLib);
  if (id_->firewallException) SetFirewallException(nullptr, displayName_.c_str(), true);
  return rc;
}

LONG CServiceModule::UnregisterServer() {
  ComScope com;
  if (FAILED(com.hr)) return com.hr;
  if (id_->firewallException) SetFirewallException(nullptr, displayName_.c_str(), false);
  UnregisterServerAppId(*id_);
  LONG rc = ERROR_SUCCESS;
  // The error is read at once, before later calls can overwrite it. The application id key is
  // already gone here, so Uninstall finds no LocalService to delete, and the class entries below
  // are removed even if the service stays.
  if (!Uninstall()) rc = static_cast<LONG>(platform::last_error());
  UnregisterServerClass(*id_);
  return rc;
}

bool CServiceModule::IsInstalled() {
  ScHandle manager(platform::OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return false;
  // Existence is tested by opening the service, so any failure to open it, or the manager above,
  // reads as not installed.
  ScHandle service(platform::OpenService(manager.h, serviceName_.c_str(), SERVICE_QUERY_CONFIG));
  return static_cast<bool>(service);
}

bool CServiceModule::Install() {
  // An existing service is neither updated nor started; RegisterServer removes the old one before
  // it comes here.
  if (IsInstalled()) return true;
  ScHandle manager(platform::OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    ErrorBox("Couldn't open service manager");
    return false;
  }
  // The quotes keep a path with blanks in one piece; without them C:\My Dir\a.exe could be read as
  // the program C:\My with an argument.
  const std::string path = "\"" + platform::executable_path() + "\"";
  static const char kDependencies[] = "RPCSS\0";  // one entry; the literal adds the second NUL
  ScHandle service(platform::CreateService(manager.h, serviceName_.c_str(), displayName_.c_str(), SERVICE_ALL_ACCESS,
                                           SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS,
                                           SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr,
                                           kDependencies, nullptr, nullptr));
  if (!service) {
    ErrorBox("Couldn't create service");
    return false;
  }
  LogEvent("service installed");
  // The service exists by now, so a failed start still counts as installed.
  if (platform::StartService(service.h, 0, nullptr)) LogEvent("service started");
  return true;
}

bool CServiceModule::Uninstall() {
  if (!IsInstalled()) return true;
  ScHandle manager(platform::OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    // Saved across ErrorBox, whose calls may change the last error; RegisterServer and
    // UnregisterServer return this number to their caller.
    const DWORD error = platform::last_error();
    ErrorBox("Couldn't open service manager");
    platform::set_last_error(error);
    return false;
  }
  ScHandle service(platform::OpenService(manager.h, serviceName_.c_str(), SERVICE_ALL_ACCESS));
  if (!service) {
    const DWORD error = platform::last_error();
    ErrorBox("Couldn't open service");
    platform::set_last_error(error);
    return false;
  }
  // Stop it and wait, within a bound, until it reports stopped: a service that
  // never stops must not hang the registration.
  SERVICE_STATUS status;
  // The result is not needed: a service that is already stopped refuses the control, and the first
  // query below then finds it stopped.
  platform::ControlService(service.h, SERVICE_CONTROL_STOP, &status);
  const std::uint64_t deadline = platform::tick_ms() + stopWaitMs_;
  for (;;) {
    if (platform::QueryServiceStatus(service.h, &status) && status.dwCurrentState == SERVICE_STOPPED) break;
    // Tested after the query, so even a stop wait of 0 gets one look at the state. With the
    // default 30000 ms and sleeps of 100 ms there are at most about 300 polls.
    if (platform::tick_ms() >= deadline) {
      LogEvent("service could not be stopped");
      ErrorBox("Service could not be stopped");
      platform::set_last_error(ERROR_SERVICE_REQUEST_TIMEOUT);
      return false;
    }
    platform::sleep_ms(kStopPollMs);
  }
  LogEvent("service uninstalled");
  if (!platform::DeleteService(service.h)) {
    const DWORD error = platform::last_error();
    ErrorBox("Service could not be deleted");
    platform::set_last_error(error);
    return false;
  }
  platform::RegKey appId;
  // A key that cannot be opened is no error here: UnregisterServer has deleted it before calling
  // Uninstall.
  if (OpenServerAppIdKey(*id_, KEY_WRITE, &appId) == ERROR_SUCCESS) appId.delete_value("LocalService");
  return true;
}

void CServiceModule::Start() {
  if (service_) {
    const SERVICE_TABLE_ENTRY table[] = {{id_->serviceName, ServiceMainEntry}, {nullptr, nullptr}};
    // The dispatcher returns success only after the service has stopped, and fails when the
    // service manager did not start the process. Clearing service_ before Run then lets the last
    // Unlock end the loop and sends LogEvent's text to standard output.
    if (platform::StartServiceCtrlDispatcher(table) || !hooks_.localServerWithoutManager) return;
    service_ = false;
  }
  Run();
}

void CServiceModule::RunStopping() {
  // The hook is emptied before it is called, so the calls from ServiceMain and RunServerProgram
  // run it once between them.
  if (auto stopping = std::exchange(hooks_.stopping, nullptr)) stopping();
}

void CServiceModule::SetServiceStatus(DWORD state) {
  ++status_.dwCheckPoint;
  status_.dwCurrentState = state;
  if (statusHandle_) platform::SetServiceStatus(statusHandle_, &status_);
}

void CServiceModule::ServiceMain(DWORD, char**) {
  status_.dwCurrentState = SERVICE_START_PENDING;
  statusHandle_ = platform::RegisterServiceCtrlHandler(serviceName_.c_str(), HandlerEntry);
  if (!statusHandle_) {
    LogEvent("Handler not installed");
    if (hooks_.handlerNotInstalled) hooks_.handlerNotInstalled();
    return;
  }
  SetServiceStatus(SERVICE_START_PENDING);
  status_.dwWin32ExitCode = 0;
  status_.dwCheckPoint = 0;
  status_.dwWaitHint = WaitHint();
  // Blocks this thread for the service's whole working life, until Handler posts WM_QUIT.
  Run();
  RunStopping();
  SetServiceStatus(SERVICE_STOPPED);
  LogEvent("Service stopped");
}

void CServiceModule::Handler(DWORD control) {
  if (hooks_.control) hooks_.control(control);
  // The hook above has already seen the control; with stopOnShutdown false the loop keeps running
  // and no status is reported.
  if (control == SERVICE_CONTROL_SHUTDOWN && !hooks_.stopOnShutdown) return;
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      status_.dwWin32ExitCode = 0;
      // Reported before the quit message is posted: the other way round, ServiceMain could report
      // stopped first and this late report would put the service back to stop pending.
      SetServiceStatus(SERVICE_STOP_PENDING);
      platform::PostThreadMessage(threadId_, WM_QUIT, 0, 0);
      break;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
    case SERVICE_CONTROL_INTERROGATE:
      break;
    default:
      LogEvent("Bad service request");
  }
}

void CServiceModule::Run() {
  // Set before the class is served, because the last Unlock of a client's object posts WM_QUIT to
  // this thread.
  threadId_ = platform::GetCurrentThreadId();
  const HRESULT joined = platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Who may connect is the object layer's peer check (same user, root, or the
  // configured access group); the arguments are kept for the record.
  platform::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE,
                                 nullptr, EOAC_NONE, nullptr);
  platform::ComPtr<IClassFactory> factory = id_->makeClassFactory(this);
  DWORD cookie = 0;
  // REGCLS_MULTIPLEUSE lets this one class object serve many clients; the cookie is what revokes
  // it after the loop.
  const HRESULT registered = platform::CoRegisterClassObject(id_->clsid, factory.get(),
                                                             CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  if (FAILED(registered)) {
    TavoLogAt(platform::format("CServiceModule::Run(): class not registered, hr=0x%08X",
                               static_cast<unsigned>(registered)),
              TAVO_LOG_ERROR);
    if (hooks_.notServed) hooks_.notServed(registered);
  }
  {
    ScHandle manager(platform::OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT));
    ScHandle service(manager ? platform::OpenService(manager.h, serviceName_.c_str(), SERVICE_QUERY_STATUS)
                             : nullptr);
    SERVICE_STATUS current;
    // Needs an installed service that can be queried. A local server may pass this test too if the
    // service is installed, but it has no status handle, so only its own record changes to
    // running.
    if (service && platform::QueryServiceStatus(service.h, &current)) {
      LogEvent("Service started");
      SetServiceStatus(SERVICE_RUNNING);
    }
  }
  if (hooks_.serving) hooks_.serving(service_);
  // A service runs its loop whether or not its class could be registered: it keeps
  // answering the service controller, and its stop control ends the loop. A local
  // server whose class could not be registered would never get the client whose
  // last release ends the loop, so it ends at once.
  if (SUCCEEDED(registered) || service_) {
    MSG msg;
    while (platform::GetMessage(&msg)) platform::DispatchMessage(&msg);
  }
  // Revoked before the apartment is left, so no new client is handed the class object while the
  // server shuts down.
  if (SUCCEEDED(registered)) platform::CoRevokeClassObject(cookie);
  // S_FALSE, meaning the thread had already joined, also counts as success and needs its own
  // CoUninitialize.
  if (SUCCEEDED(joined)) platform::CoUninitialize();
}

LONG CServiceModule::Lock() {
  std::lock_guard guard(lockMutex_);
  return ++lock_count_;
}

LONG CServiceModule::Unlock() {
  std::lock_guard guard(lockMutex_);
  const LONG count = --lock_count_;
  // Count and ending_ change under one mutex, so a concurrent TryLock either comes first and keeps
  // the count above 0, or comes later and is refused. Example: at count 1, TryLock then Unlock
  // gives 2, then 1, and the server lives on; Unlock first gives 0 and posts WM_QUIT. A service
  // skips this and waits for its stop control.
  if (count == 0 && !service_ && !ending_) {
    ending_ = true;
    platform::PostThreadMessage(threadId_, WM_QUIT, 0, 0);
  }
  return count;
}

bool CServiceModule::TryLock() {
  std::lock_guard guard(lockMutex_);
  // On false no lock was taken, so the caller must not answer it with Unlock.
  if (ending_) return false;
  ++lock_count_;
  return true;
}
