// The Windows-shaped manager calls on handles, over the C++ functions.
#include <string>

#include "platform/service.h"

// Wraps the service functions in handle-based calls. One object type serves both kinds of handle:
// a manager handle has the flag set and no name, a service handle carries the name that each later
// call passes on. Return codes of the functions below become a BOOL or a null handle plus the last
// error. Handles are allocated by the open and create calls and belong to the caller until
// CloseServiceHandle.
struct ScHandleObject {
  bool manager = false;
  std::string name;  // the service's name for a service handle
  DWORD access = 0;
};

namespace platform {
namespace {

// Sets the last error on failure only; a success leaves the earlier value untouched.
BOOL result(DWORD rc) {
  if (rc == ERROR_SUCCESS) return TRUE;
  set_last_error(rc);
  return FALSE;
}

bool is_service(SC_HANDLE h) { return h && !h->manager; }

}  // namespace

SC_HANDLE OpenSCManager(const char*, const char*, DWORD access) { return new ScHandleObject{true, {}, access}; }

SC_HANDLE OpenService(SC_HANDLE manager, const char* name, DWORD access) {
  if (!manager || !manager->manager) {
    set_last_error(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!name) {
    set_last_error(ERROR_INVALID_NAME);
    return nullptr;
  }
  SERVICE_STATUS st;
  // Serves as the existence check. It also succeeds for a service that was deleted while its
  // process still runs, so such a service can still be opened and stopped.
  if (DWORD rc = query_service_status(name, &st); rc != ERROR_SUCCESS) {
    set_last_error(rc);
    return nullptr;
  }
  auto config = query_service_config(name);
  // A deleted but running service has no configuration, hence the fallback to the name as given.
  return new ScHandleObject{false, config ? config->name : std::string(name), access};
}

SC_HANDLE CreateService(SC_HANDLE manager, const char* name, const char* display_name, DWORD access,
                        DWORD service_type, DWORD start_type, DWORD error_control, const char* binary_path,
                        const char*, DWORD* tag_id, const char* dependencies, const char* account, const char*) {
  if (!manager || !manager->manager) {
    set_last_error(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!name || !binary_path) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ServiceConfig c;
  c.name = name;
  c.display_name = display_name ? display_name : name;
  c.image_path = binary_path;
  c.type = service_type;
  c.start_type = start_type;
  c.error_control = error_control;
  c.account = account ? account : "";
  // The list is a run of terminated strings closed by an empty one: "A\0B\0\0" gives A and B. A
  // null pointer or an empty first string gives no dependencies.
  for (const char* p = dependencies; p && *p; p += std::char_traits<char>::length(p) + 1) c.dependencies.push_back(p);
  DWORD rc = install_service(c);
  if (rc != ERROR_SUCCESS) {
    set_last_error(rc);
    return nullptr;
  }
  if (tag_id) *tag_id = 0;
  return new ScHandleObject{false, c.name, access};
}

BOOL DeleteService(SC_HANDLE s) {
  if (!is_service(s)) return result(ERROR_INVALID_HANDLE);
  // The handle outlives the service's entry and still has to be closed.
  return result(delete_service(s->name));
}

BOOL StartService(SC_HANDLE s, DWORD argc, const char** argv) {
  if (!is_service(s)) return result(ERROR_INVALID_HANDLE);
  std::vector<std::string> args;
  // A null array means no arguments, whatever argc says; a null entry becomes an empty string so
  // that the positions of the others hold.
  for (DWORD i = 0; i < argc && argv; ++i) args.push_back(argv[i] ? argv[i] : "");
  return result(start_service(s->name, args));
}

BOOL ControlService(SC_HANDLE s, DWORD control, SERVICE_STATUS* status) {
  if (!is_service(s)) return result(ERROR_INVALID_HANDLE);
  return result(control_service(s->name, control, status));
}

BOOL QueryServiceStatus(SC_HANDLE s, SERVICE_STATUS* status) {
  if (!is_service(s)) return result(ERROR_INVALID_HANDLE);
  return result(query_service_status(s->name, status));
}

BOOL CloseServiceHandle(SC_HANDLE h) {
  if (!h) return result(ERROR_INVALID_HANDLE);
  delete h;
  return TRUE;
}

}  // namespace platform
