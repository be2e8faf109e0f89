// Activation of a class served by a local server: connect to its socket, or start
// the server as the registry says and wait until it listens.
#include <errno.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "connection.h"
#include "platform/clock.h"
#include "platform/detached_process.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/unix_socket.h"
#include "runtime.h"

namespace platform::com {
namespace {

std::atomic<DWORD> g_timeout_ms{30000};

enum class Reach { Created, NotRunning };

// Connects to a running server and asks it for a new object. *reach tells whether
// a server was there at all.
HRESULT connect_and_create(REFCLSID clsid, const InterfaceInfo& info, void** object, Reach* reach) {
  *reach = Reach::Created;
  int fd = unix_connect(class_socket_path(clsid));
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) return E_ACCESSDENIED;
    *reach = Reach::NotRunning;
    return S_OK;
  }
  auto conn = Connection::make(fd);
  conn->start();
  Writer w;
  w.value(clsid);
  w.value(info.iid);
  std::string reply;
  HRESULT status = conn->call(kActivatorId, kSlotCreateInstance, w.data(), reply);
  if (FAILED(status)) return status;
  Reader r(reply);
  HRESULT hr = r.value<HRESULT>();
  void* p = nullptr;
  if (!read_object(r, *conn, info, &p) || !r.at_end()) {
    if (p) info.unknown_of(p)->Release();
    return RPC_E_INVALID_DATAPACKET;
  }
  if (FAILED(hr)) {
    if (p) info.unknown_of(p)->Release();
    return hr;
  }
  if (!p) return E_NOINTERFACE;
  *object = p;
  return hr;
}

// What the registry says about starting the class's server.
struct ServerStart {
  std::string service;  // a service name, or ""
  std::vector<std::string> service_args;
  std::vector<std::string> command;  // program and arguments of a local server
};

HRESULT read_registration(REFCLSID clsid, ServerStart* out) {
  std::string key = "CLSID\\" + string_from_guid(clsid);
  RegKey k;
  if (k.open(HKEY_CLASSES_ROOT, key, KEY_READ) != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
  std::string app_id;
  if (k.get_string("AppID", &app_id) == ERROR_SUCCESS && !app_id.empty()) {
    std::string app_key = "AppID\\" + app_id;
    if (auto service = reg_get_string(HKEY_CLASSES_ROOT, app_key, "LocalService"); service && !service->empty()) {
      out->service = *service;
      if (auto params = reg_get_string(HKEY_CLASSES_ROOT, app_key, "ServiceParameters")) {
        out->service_args = split_command_line(*params);
      }
      return S_OK;
    }
  }
  auto server = reg_get_string(HKEY_CLASSES_ROOT, key + "\\LocalServer32", "");
  if (!server || server->empty()) return REGDB_E_CLASSNOTREG;
  out->command = split_command_line(expand_environment(*server));
  if (out->command.empty()) return REGDB_E_CLASSNOTREG;
  return S_OK;
}

// Starts the server; *pid receives the local server's process id (-1 for a service).
HRESULT start_server(const ServerStart& s, pid_t* pid) {
  *pid = -1;
  if (!s.service.empty()) {
    DWORD rc = start_service(s.service, s.service_args);
    if (rc == ERROR_SUCCESS || rc == ERROR_SERVICE_ALREADY_RUNNING) return S_OK;
    if (rc == ERROR_ACCESS_DENIED) return E_ACCESSDENIED;
    return CO_E_SERVER_EXEC_FAILURE;
  }
  std::string program = to_native_path(s.command[0]);
  std::vector<std::string> args(s.command.begin() + 1, s.command.end());
  args.push_back("-Embedding");
  *pid = spawn_detached(program, args);
  return *pid > 0 ? S_OK : CO_E_SERVER_EXEC_FAILURE;
}

bool server_gone(const ServerStart& s, pid_t pid) {
  if (!s.service.empty()) {
    SERVICE_STATUS st;
    return query_service_status(s.service, &st) != ERROR_SUCCESS || st.dwCurrentState == SERVICE_STOPPED ||
           st.dwCurrentState == SERVICE_STOP_PENDING;
  }
  return !process_alive(pid);
}

}  // namespace

void set_activation_timeout(DWORD ms) { g_timeout_ms = ms; }

HRESULT activate_local(REFCLSID clsid, REFIID riid, void** object) {
  const InterfaceInfo* info = find_interface_info(riid);
  if (!info) return E_NOINTERFACE;
  Reach reach;
  HRESULT hr = connect_and_create(clsid, *info, object, &reach);
  if (reach == Reach::Created && hr != RPC_E_DISCONNECTED && hr != CO_E_SERVER_STOPPING) return hr;

  // One client at a time starts the server; the others find it running.
  FileLock lock;
  lock.acquire(class_lock_path(clsid, "start"));
  std::uint64_t deadline = tick_ms() + g_timeout_ms.load();
  ServerStart start;
  bool started = false;
  pid_t pid = -1;
  for (;;) {
    hr = connect_and_create(clsid, *info, object, &reach);
    if (reach == Reach::Created && hr != RPC_E_DISCONNECTED && hr != CO_E_SERVER_STOPPING) return hr;
    if (!started) {
      hr = read_registration(clsid, &start);
      if (FAILED(hr)) return hr;
      hr = start_server(start, &pid);
      if (FAILED(hr)) return hr;
      started = true;
    } else if (reach == Reach::NotRunning && server_gone(start, pid)) {
      return CO_E_SERVER_EXEC_FAILURE;  // it ended without registering its class
    }
    if (tick_ms() >= deadline) return CO_E_SERVER_EXEC_FAILURE;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace platform::com
