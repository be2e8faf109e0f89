// The stand-in server's registration and its serving loop: a local server that
// ends with its last object.
#include "outside_server/outside_server.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "outside_server/pelk_device_info.h"
#include "outside_server/pelk_communication.h"
#include "outside_server/pelk_device_config.h"
#include "pelk_communication_object.h"
#include "pelk_device_config_object.h"
#include "pelk_device_info_object.h"
#include "platform/apartment.h"
#include "platform/com_registration.h"
#include "platform/com_runtime.h"
#include "platform/message_queue.h"

namespace outside_server {

namespace {

// Builds one class's registration from its short name, which feeds three texts: "PelkDeviceInfo"
// gives the description "PelkDeviceInfo Class", the program id "PelkComm.PelkDeviceInfo.1" and the
// version-independent id "PelkComm.PelkDeviceInfo".
platform::ClassRegistration Registration(const std::string& program, const CLSID& clsid, const char* name) {
  platform::ClassRegistration r;
  r.clsid = clsid;
  r.description = std::string(name) + " Class";
  r.prog_id = std::string("PelkComm.") + name + ".1";
  r.version_independent_prog_id = std::string("PelkComm.") + name;
  r.local_server = program;
  r.programmable = true;
  return r;
}

// The server's classes: device information, device configuration, communication.
std::vector<platform::ClassRegistration> Registrations(const std::string& program) {
  return {Registration(program, CLSID_PelkDeviceInfo, "PelkDeviceInfo"),
          Registration(program, CLSID_PelkDeviceConfig, "PelkDeviceConfig"),
          Registration(program, CLSID_PelkCommunication, "PelkCommunication")};
}

// Ties the process's life to its lock count: when the count falls to zero, a quit message goes to
// the thread that runs the loop in Serve. The thread id is passed in because Unlock may run on
// another thread of the multithreaded apartment.
class ServerModule : public platform::ComModule {
 public:
  explicit ServerModule(DWORD loop_thread) : loop_thread_(loop_thread) {}
  LONG Unlock() override {
    // The decremented value is kept in a local, so the test and the return value speak of the same
    // moment even if another thread changes the count.
    const LONG n = --lock_count_;
    if (n == 0) platform::PostThreadMessage(loop_thread_, WM_QUIT, 0, 0);
    return n;
  }

 private:
  DWORD loop_thread_;
};

}  // namespace

// Stops at the first class that fails and returns its error; classes registered before it stay
// registered.
LONG RegisterServer(const std::string& program) {
  for (const auto& r : Registrations(program)) {
    if (LONG e = platform::register_class(r)) return e;
  }
  return 0;
}

// Goes on after a failure so that one bad entry does not keep the others registered, and returns
// the first error met.
LONG UnregisterServer() {
  LONG first = 0;
  for (const auto& r : Registrations("")) {
    LONG e = platform::unregister_class(r);
    if (!first) first = e;
  }
  return first;
}

// Returns 0 after normal serving, 2 when COM cannot be initialised and 3 when a class object
// cannot be registered.
int Serve() {
  if (FAILED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
  int code = 0;
  {
    // The inner block makes the factories and then the module go away before CoUninitialize. The
    // factories hold a pointer to the module, so it is declared first and destroyed last.
    ServerModule module(platform::GetCurrentThreadId());
    const std::pair<CLSID, platform::ComPtr<IClassFactory>> classes[] = {
        {CLSID_PelkDeviceInfo, platform::ComPtr<IClassFactory>(new platform::ClassFactory<PelkDeviceInfoObject>(&module))},
        {CLSID_PelkDeviceConfig,
         platform::ComPtr<IClassFactory>(new platform::ClassFactory<PelkDeviceConfigObject>(&module))},
        {CLSID_PelkCommunication,
         platform::ComPtr<IClassFactory>(new platform::ClassFactory<PelkCommunicationObject>(&module))}};
    std::vector<DWORD> cookies;
    for (const auto& [clsid, factory] : classes) {
      DWORD cookie = 0;
      if (FAILED(platform::CoRegisterClassObject(clsid, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                                 &cookie))) {
        code = 3;
        break;
      }
      cookies.push_back(cookie);
    }
    if (code == 0) {
      // A client may have created an object after the last one went and before
      // the loop saw the quit message: then the server goes on serving.
      do {
        MSG msg;
        while (platform::GetMessage(&msg)) {
        }
      } while (module.GetLockCount() > 0);
    }
    // Also runs after a failed registration: cookies then holds just the classes registered before
    // the failing one.
    for (DWORD cookie : cookies) platform::CoRevokeClassObject(cookie);
  }
  platform::CoUninitialize();
  return code;
}

}  // namespace outside_server
