// The daemon's process frame (see spooler_daemon.h).
#include "spooler_daemon.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include "platform/process.h"
#include "platform/text.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/apartment.h"
#include "platform/bstr.h"
#include "platform/com_call.h"
#include "platform/com_registration.h"
#include "platform/com_runtime.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/winspool.h"
#include "spool_log.h"
#include "spooler.h"
#include "spooler_calls.h"

namespace platform::spooler {

namespace {

// Remote calls running now. The daemon's spooler is destroyed only when none
// runs; a call that starts after the spooler left finds none and fails.
std::atomic<int> g_calls_in_flight{0};

struct InFlight {
  InFlight() { ++g_calls_in_flight; }
  ~InFlight() { --g_calls_in_flight; }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
};

// The name of user `uid`, or its number when it has none.
std::u16string user_name_of(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buf[1024];
  if (::getpwuid_r(uid, &entry, buf, sizeof buf, &found) == 0 && found) return utf8_to_utf16(found->pw_name);
  return utf8_to_utf16(std::to_string(uid));
}

// One remote client handle: a session on the daemon's spooler.
class SpoolerCallsObject : public ComObject<ISpoolerCalls> {
 public:
  ~SpoolerCallsObject() override {
    InFlight guard;
    if (Spooler* s = Spooler::local()) s->close_session(session_);
  }
  HRESULT Call(BSTR request, BSTR* reply) override {
    if (!reply) return E_POINTER;
    InFlight guard;
    Spooler* s = Spooler::local();
    if (!s) return E_UNEXPECTED;
    std::string_view in = request ? std::string_view(reinterpret_cast<const char*>(request), SysStringByteLen(request))
                                  : std::string_view();
    std::string out;
    {
      std::lock_guard lock(mutex_);
      if (!identified_) {
        // The rights follow who the caller is, never what it asks for.
        identified_ = true;
        const std::optional<PeerCredentials> caller = com::call_caller();
        if (caller && caller->uid != 0 && caller->uid != ::geteuid()) {
          session_.may_administer = false;
          session_.user = user_name_of(caller->uid);
        }
      }
      out = s->handle(session_, in);
    }
    *reply = SysAllocStringByteLen(out.data(), static_cast<UINT>(out.size()));
    return *reply ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::mutex mutex_;
  bool identified_ = false;
  Session session_;
};

// The daemon ends on a stop control or a signal; both only set this.
struct StopFlag {
  std::mutex mutex;
  std::condition_variable cv;
  bool stop = false;
  void set() {
    std::lock_guard lock(mutex);
    stop = true;
    cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return stop; });
  }
};

StopFlag& stop_flag() {
  static StopFlag flag;
  return flag;
}

// How long a stop waits for the printers' despoolers to leave their monitors.
constexpr std::chrono::milliseconds kDespoolerStopWait{1000};

SERVICE_STATUS_HANDLE g_status_handle = nullptr;
SERVICE_STATUS g_status{};

void report(DWORD state) {
  if (!g_status_handle) return;
  g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  g_status.dwCurrentState = state;
  g_status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  g_status.dwWaitHint = 10000;
  ++g_status.dwCheckPoint;
  SetServiceStatus(g_status_handle, &g_status);
}

void handler(DWORD control) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    report(SERVICE_STOP_PENDING);
    stop_flag().set();
  }
}

// Runs the spooler and serves its class until the stop flag is set.
int serve() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  Spooler spooler;
  if (const char* chunk = std::getenv("ORVANTA_SPOOL_CHUNK")) spooler.set_chunk_size(static_cast<DWORD>(std::atoi(chunk)));
  // Tests stop the daemon between a job's reported end and what follows it.
  if (std::getenv("ORVANTA_SPOOL_TEST_EXIT_AFTER_END")) spooler.set_after_end_doc([](DWORD) { ::_exit(9); });
  Spooler::set_local(&spooler);
  spooler.start();
  ComPtr<IClassFactory> factory(new ClassFactory<SpoolerCallsObject>());
  DWORD cookie = 0;
  HRESULT hr = CoRegisterClassObject(CLSID_SpoolerCalls, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  if (FAILED(hr)) {
    spool_log("the spooler's class cannot be served (0x%08X)", static_cast<unsigned>(hr));
    Spooler::set_local(nullptr);
    spooler.stop();
    CoUninitialize();
    return 1;
  }
  spool_log("spooler running");
  report(SERVICE_RUNNING);
  stop_flag().wait();
  CoRevokeClassObject(cookie);
  if (!spooler.stop(kDespoolerStopWait)) {
    // A despooler is inside its port monitor (a printer that does not answer):
    // neither it nor the monitor can be ended from here, so the process ends
    // without them. Its job is recorded as being written and prints again at the
    // next start.
    spool_log("a printer's port monitor did not return within %u ms; the spooler stops without waiting for it",
              static_cast<unsigned>(kDespoolerStopWait.count()));
    spool_log("spooler stopped");
    g_status.dwWin32ExitCode = ERROR_SUCCESS;
    report(SERVICE_STOPPED);
    std::_Exit(0);
  }
  Spooler::set_local(nullptr);
  // Let the remote calls still inside the spooler end before it goes.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (g_calls_in_flight.load() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  spool_log("spooler stopped");
  CoUninitialize();
  return 0;
}

void service_main(DWORD, char** argv) {
  g_status_handle = RegisterServiceCtrlHandler(argv[0], handler);
  report(SERVICE_START_PENDING);
  g_status.dwWin32ExitCode = serve() == 0 ? ERROR_SUCCESS : ERROR_SERVICE_SPECIFIC_ERROR;
  report(SERVICE_STOPPED);
}

int run_foreground() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread waiter([set] {
    int sig = 0;
    sigwait(&set, &sig);
    stop_flag().set();
  });
  waiter.detach();
  return serve();
}

}  // namespace

DWORD InstallSpoolerService(const std::string& daemon_path) {
  ServiceConfig config;
  config.name = kSpoolerServiceName;
  config.display_name = "Print Spooler";
  config.image_path = "\"" + daemon_path + "\"";
  config.start_type = SERVICE_AUTO_START;
  DWORD rc = install_service(config);
  if (rc != ERROR_SUCCESS && rc != ERROR_SERVICE_EXISTS) return rc;
  AppIdRegistration app;
  app.app_id = APPID_Spooler;
  app.name = "Print Spooler";
  LONG lrc = register_app_id(app);
  if (lrc != ERROR_SUCCESS) return static_cast<DWORD>(lrc);
  lrc = reg_set_string(HKEY_CLASSES_ROOT, "AppID\\" + string_from_guid(APPID_Spooler), "LocalService",
                       kSpoolerServiceName);
  if (lrc != ERROR_SUCCESS) return static_cast<DWORD>(lrc);
  ClassRegistration cls;
  cls.clsid = CLSID_SpoolerCalls;
  cls.description = "Print Spooler";
  cls.app_id = APPID_Spooler;
  return static_cast<DWORD>(register_class(cls));
}

DWORD UninstallSpoolerService() {
  SERVICE_STATUS status{};
  control_service(kSpoolerServiceName, SERVICE_CONTROL_STOP, &status);
  ClassRegistration cls;
  cls.clsid = CLSID_SpoolerCalls;
  unregister_class(cls);
  AppIdRegistration app;
  app.app_id = APPID_Spooler;
  unregister_app_id(app);
  return delete_service(kSpoolerServiceName);
}

int SpooldMain(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "-install") == 0) {
    DWORD rc = InstallSpoolerService(executable_path());
    if (rc != ERROR_SUCCESS) std::fprintf(stderr, "spoold: installation failed: %s (%u)\n", error_text(rc).c_str(), rc);
    return rc == ERROR_SUCCESS ? 0 : 2;
  }
  if (argc > 1 && std::strcmp(argv[1], "-uninstall") == 0) {
    DWORD rc = UninstallSpoolerService();
    if (rc != ERROR_SUCCESS) std::fprintf(stderr, "spoold: removal failed: %s (%u)\n", error_text(rc).c_str(), rc);
    return rc == ERROR_SUCCESS ? 0 : 2;
  }
  if (std::getenv("ORVANTA_SERVICE_NAME")) {
    static const SERVICE_TABLE_ENTRY table[] = {{kSpoolerServiceName, service_main}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcher(table) ? 0 : 1;
  }
  return run_foreground();
}

}  // namespace platform::spooler
