// The service host: the service database, starting, stopping and querying services
// (the manager's side), and the calls a service program makes (the service's side).
//
// There is no manager daemon. The database is the registry:
//   HKLM\SYSTEM\CurrentControlSet\Services\<name>
//     ImagePath (REG_EXPAND_SZ)  the program, in double quotes when it has blanks, then arguments
//     DisplayName (REG_SZ), Type, Start, ErrorControl (REG_DWORD),
//     DependOnService (REG_MULTI_SZ), ObjectName (REG_SZ, the account)
// The state of a started service lives in files under <root>/.platform/services:
//   <name>.status   its last status report and process id (rewritten atomically)
//   <name>.ctl      the socket on which its control dispatcher takes controls
// Starting runs the image as a detached process (new session, not a child of the
// starter) with ORVANTA_SERVICE_NAME=<name> in its environment: that tells the
// program's StartServiceCtrlDispatcher that it runs as that service. Without it the
// dispatcher fails with ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, as for a program
// started from a console.
//
// A service whose process has ended without reporting stopped counts as stopped
// with exit code ERROR_PROCESS_ABORTED. Dependencies that are installed are started
// first; names of Windows' own services (e.g. "RPCSS") have no stand-in here and
// count as running.
//
// Waits: StartService waits up to 30 s for the program to reach its dispatcher,
// ControlService up to 30 s for the handler's answer (ERROR_SERVICE_REQUEST_TIMEOUT),
// as Windows does. Names are case-insensitive and must be one path component.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/wintypes.h"

inline constexpr DWORD ERROR_SERVICE_DEPENDENCY_FAIL = 1068;
inline constexpr DWORD ERROR_CIRCULAR_DEPENDENCY = 1059;
inline constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
inline constexpr DWORD ERROR_DUPLICATE_SERVICE_NAME = 1078;

inline constexpr DWORD SERVICE_KERNEL_DRIVER = 0x1;
inline constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x20;
inline constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x100;

inline constexpr DWORD SERVICE_BOOT_START = 0;
inline constexpr DWORD SERVICE_SYSTEM_START = 1;
inline constexpr DWORD SERVICE_AUTO_START = 2;
inline constexpr DWORD SERVICE_DEMAND_START = 3;
inline constexpr DWORD SERVICE_DISABLED = 4;

inline constexpr DWORD SERVICE_ERROR_IGNORE = 0;
inline constexpr DWORD SERVICE_ERROR_NORMAL = 1;

inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;
inline constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
inline constexpr DWORD SERVICE_PAUSE_PENDING = 6;
inline constexpr DWORD SERVICE_PAUSED = 7;

inline constexpr DWORD SERVICE_CONTROL_STOP = 1;
inline constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
inline constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
inline constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
inline constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;

inline constexpr DWORD SERVICE_ACCEPT_STOP = 0x1;
inline constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 0x2;
inline constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 0x4;

inline constexpr DWORD SC_MANAGER_CONNECT = 0x1;
inline constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x2;
inline constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x4;
inline constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr DWORD SERVICE_QUERY_CONFIG = 0x1;
inline constexpr DWORD SERVICE_CHANGE_CONFIG = 0x2;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x4;
inline constexpr DWORD SERVICE_START = 0x10;
inline constexpr DWORD SERVICE_STOP = 0x20;
inline constexpr DWORD SERVICE_INTERROGATE = 0x80;
inline constexpr DWORD SERVICE_DELETE = 0x10000;  // Windows' DELETE right
inline constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

struct SERVICE_STATUS {
  DWORD dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  DWORD dwCurrentState = SERVICE_STOPPED;
  DWORD dwControlsAccepted = 0;
  DWORD dwWin32ExitCode = 0;
  DWORD dwServiceSpecificExitCode = 0;
  DWORD dwCheckPoint = 0;
  DWORD dwWaitHint = 0;
};

struct ScHandleObject;
using SC_HANDLE = ScHandleObject*;
struct ServiceStatusObject;
using SERVICE_STATUS_HANDLE = ServiceStatusObject*;

using LPSERVICE_MAIN_FUNCTION = void (*)(DWORD argc, char** argv);
using LPHANDLER_FUNCTION = void (*)(DWORD control);

struct SERVICE_TABLE_ENTRY {
  const char* lpServiceName;
  LPSERVICE_MAIN_FUNCTION lpServiceProc;
};

namespace platform {

// ---------------------------------------------------------------------------------
// The database and the manager, in C++ form. Results are Win32 numbers.

struct ServiceConfig {
  std::string name;
  std::string display_name;
  std::string image_path;  // as stored (Windows command line)
  DWORD type = SERVICE_WIN32_OWN_PROCESS;
  DWORD start_type = SERVICE_DEMAND_START;
  DWORD error_control = SERVICE_ERROR_NORMAL;
  std::vector<std::string> dependencies;
  std::string account;  // "" is LocalSystem
};

// ERROR_SERVICE_EXISTS when a service of that name is installed.
DWORD install_service(const ServiceConfig& config);
// Removes the service from the database. A running service goes on until it stops
// and can still be queried and controlled; until then installing the name again
// answers ERROR_SERVICE_MARKED_FOR_DELETE.
DWORD delete_service(std::string_view name);
std::optional<ServiceConfig> query_service_config(std::string_view name);
// The installed services' names in name order.
std::vector<std::string> list_services();
// Starts the service; `args` reach its ServiceMain after its name.
DWORD start_service(std::string_view name, const std::vector<std::string>& args = {});
// Sends a control and answers the status the service's handler reported while
// handling it (or, when it reported none, the status then current).
DWORD control_service(std::string_view name, DWORD control, SERVICE_STATUS* status);
DWORD query_service_status(std::string_view name, SERVICE_STATUS* status);
// Starts every service with start type automatic that is not running (booting the
// machine); answers ERROR_SUCCESS or the first failure (the others are still tried).
DWORD start_automatic_services();
// The process id of a running service's program, or -1.
int service_process_id(std::string_view name);

// ---------------------------------------------------------------------------------
// The Windows calls. Handles are closed with CloseServiceHandle; failures answer
// null or FALSE with the last error set.

SC_HANDLE OpenSCManager(const char* machine, const char* database, DWORD access);
SC_HANDLE OpenService(SC_HANDLE manager, const char* name, DWORD access);
// `dependencies` is a list of names each ending with a NUL, ended by a second NUL.
SC_HANDLE CreateService(SC_HANDLE manager, const char* name, const char* display_name, DWORD access,
                        DWORD service_type, DWORD start_type, DWORD error_control, const char* binary_path,
                        const char* load_order_group, DWORD* tag_id, const char* dependencies,
                        const char* account, const char* password);
BOOL DeleteService(SC_HANDLE service);
BOOL StartService(SC_HANDLE service, DWORD argc, const char** argv);
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
BOOL CloseServiceHandle(SC_HANDLE handle);

// ---------------------------------------------------------------------------------
// The service's side.

// Runs the service: calls the table's ServiceMain on a new thread and handles
// controls on the calling thread until the service reports stopped (and its
// ServiceMain has returned), or ServiceMain returns without reporting. FALSE with
// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT when the process was not started as a
// service.
BOOL StartServiceCtrlDispatcher(const SERVICE_TABLE_ENTRY* table);
// The handler runs on the dispatcher's thread for each control received.
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandler(const char* name, LPHANDLER_FUNCTION handler);
// Stores the status for queries and controls; a report of SERVICE_STOPPED ends
// the dispatcher once ServiceMain returns.
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, const SERVICE_STATUS* status);

}  // namespace platform
