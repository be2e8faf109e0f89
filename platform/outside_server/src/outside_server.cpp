// The stand-in server's registration and its serving loop: a local server that
// ends with its last object.
#include "outside_server/outside_server.h"

#include <atomic>

#include "outside_server/pelk_device_info.h"
#include "pelk_device_info_object.h"
#include "platform/apartment.h"
#include "platform/com_registration.h"
#include "platform/com_runtime.h"
#include "platform/message_queue.h"

namespace outside_server {

namespace {

platform::ClassRegistration Registration(const std::string& program) {
  platform::ClassRegistration r;
  r.clsid = CLSID_PelkDeviceInfo;
  r.description = "PelkDeviceInfo Class";
  r.prog_id = "PelkComm.PelkDeviceInfo.1";
  r.version_independent_prog_id = "PelkComm.PelkDeviceInfo";
  r.local_server = program;
  r.programmable = true;
  return r;
}

class ServerModule : public platform::ComModule {
 public:
  explicit ServerModule(DWORD loop_thread) : loop_thread_(loop_thread) {}
  LONG Unlock() override {
    const LONG n = --lock_count_;
    if (n == 0) platform::PostThreadMessage(loop_thread_, WM_QUIT, 0, 0);
    return n;
  }

 private:
  DWORD loop_thread_;
};

}  // namespace

LONG RegisterServer(const std::string& program) { return platform::register_class(Registration(program)); }

LONG UnregisterServer() { return platform::unregister_class(Registration("")); }

int Serve() {
  if (FAILED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
  int code = 0;
  {
    ServerModule module(platform::GetCurrentThreadId());
    platform::ComPtr<IClassFactory> factory(new platform::ClassFactory<PelkDeviceInfoObject>(&module));
    DWORD cookie = 0;
    if (FAILED(platform::CoRegisterClassObject(CLSID_PelkDeviceInfo, factory.get(), CLSCTX_LOCAL_SERVER,
                                               REGCLS_MULTIPLEUSE, &cookie))) {
      code = 3;
    } else {
      MSG msg;
      while (platform::GetMessage(&msg)) {
      }
      platform::CoRevokeClassObject(cookie);
    }
  }
  platform::CoUninitialize();
  return code;
}

}  // namespace outside_server
