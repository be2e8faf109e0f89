// The process frame of a communication server (its identity: server_identity.h): the registration of its class,
// its application id and its service; the installation and removal of the
// service; the service's entry points (ServiceMain, the control handler and the
// status reports); the thread that serves the object class and runs the message
// loop; and the module lock count that ends a local server with its last object.
//
// One instance per process (TavoServiceModule()). Threads: the message loop and
// the class registration run on the thread that calls Run; the control handler
// runs on the service dispatcher's thread and only posts WM_QUIT to the loop; the
// lock count changes on the object layer's worker threads.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "platform/com_object.h"
#include "platform/service.h"
#include "platform/wintypes.h"
#include "servicehost/server_identity.h"

// What a server adds to the frame's run; every part may be left empty.
struct CServerRunHooks {
  // Runs once serving has ended: as a service before the stopped report (so a
  // service manager that sees "stopped" finds the server's work done), else
  // after the loop.
  std::function<void()> stopping;
  // Sees each control request of the service manager before it is acted on.
  std::function<void(DWORD control)> control;
  // Runs when the class is served, with true as a service.
  std::function<void(bool asService)> serving;
  // A program meant to run as a service but not started by the service manager
  // runs as a local server instead of ending.
  bool localServerWithoutManager = false;
  // The wait hint of the service's pending reports; 0 keeps the frame's own
  // (CServiceModule::kWaitHintMs).
  DWORD waitHintMs = 0;
  // Whether the shutdown control stops the service as the stop control does;
  // when false it is only seen (`control`).
  bool stopOnShutdown = true;
  // Runs when the service's control handler cannot be registered (the service
  // then ends at once).
  std::function<void()> handlerNotInstalled;
  // Runs when the class cannot be registered with the object layer, with the
  // failure; the run goes on as the frame says (Run).
  std::function<void(HRESULT)> notServed;
};

class CServiceModule : public platform::ComModule {
 public:
  static constexpr DWORD kWaitHintMs = 10000;
  // How long Uninstall waits for a running service to stop.
  static constexpr DWORD kStopWaitMs = 30000;

  // The server's identity (kept by reference: it lives as long as the program),
  // names, flags and the status record's defaults.
  void Init(const CServerIdentity& identity);
  const CServerIdentity& Identity() const { return *id_; }

  // Registers application id, class and (asService) the service; answers the
  // class registration's result, or the first failure before it.
  LONG RegisterServer(bool registerTypeLib, bool asService);
  // Removes class, application id and service; 0, or the failure to stop or
  // delete the service (the registry entries are removed all the same).
  LONG UnregisterServer();
  bool IsInstalled();
  bool Install();
  // Stops (waiting at most the stop wait) and deletes the service, then removes
  // the value LocalService. False, with the last error set, when the service did
  // not stop in time or could not be opened or deleted.
  bool Uninstall();

  // Service mode: the service dispatcher; otherwise Run on this thread.
  void Start();
  void ServiceMain(DWORD argc, char** argv);
  void Handler(DWORD control);
  // Serves the class until WM_QUIT reaches the loop.
  void Run();
  void LogEvent(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // A local server ends with its last lock: from then on no new object is made
  // (TryLock refuses), so a client does not reach a server that is going.
  LONG Lock() override;
  LONG Unlock() override;
  bool TryLock() override;

  void SetServiceMode(bool on) { service_ = on; }
  bool IsServiceMode() const { return service_; }
  const std::string& GetServiceName() const { return serviceName_; }
  const std::string& GetDisplayName() const { return displayName_; }
  const SERVICE_STATUS& GetStatus() const { return status_; }
  void SetStopWait(DWORD ms) { stopWaitMs_ = ms; }
  // Takes the server's hooks; their wait hint goes into the status record.
  void SetRunHooks(CServerRunHooks hooks);
  // Runs the stopping hook unless it has run already.
  void RunStopping();

 private:
  void SetServiceStatus(DWORD state);
  DWORD WaitHint() const;
  // A message box, only when the error log shows errors; caption the service name.
  void ErrorBox(const char* text);

  const CServerIdentity* id_ = nullptr;
  std::string serviceName_;
  std::string displayName_;
  std::atomic<bool> service_{false};
  SERVICE_STATUS_HANDLE statusHandle_ = nullptr;
  SERVICE_STATUS status_;
  std::atomic<DWORD> threadId_{0};
  DWORD stopWaitMs_ = kStopWaitMs;
  CServerRunHooks hooks_;
  // Guards the lock count's changes together with ending_.
  std::mutex lockMutex_;
  // A local server's last lock went: it quits and makes no new object.
  bool ending_ = false;
};

// The process's module.
CServiceModule& TavoServiceModule();
