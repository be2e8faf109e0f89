// Where a started service keeps its state, shared by the manager's calls and the
// service's dispatcher: the status file, the control socket and the start lock.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/service.h"

namespace platform::service_detail {

inline constexpr const char* kServiceNameVariable = "ORVANTA_SERVICE_NAME";
inline constexpr const char* kServiceArgsVariable = "ORVANTA_SERVICE_ARGS";
inline constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services";

// The folder <root>/.platform/services (made when missing).
std::string state_folder();
// The file stem of a service: its name in lower case.
std::string stem(std::string_view name);
std::string status_path(std::string_view name);
std::string control_path(std::string_view name);
std::string start_lock_path(std::string_view name);

struct StoredStatus {
  pid_t pid = -1;
  SERVICE_STATUS status;
  uid_t owner = 0;  // who wrote the status file (read_status fills it in)
};
// The status file as it stands; nullopt when missing, unreadable or not a plain file.
std::optional<StoredStatus> read_status(std::string_view name);
// Whether the process a status names is the service's: alive, of the user who
// wrote the status (only the service's user can write it) and, where this process
// may look, running `program` (the service's image, a native path; "" when not
// known) itself or as the script its interpreter runs.
bool status_process_is_service(const StoredStatus& s, const std::string& program);
bool write_status(std::string_view name, const StoredStatus& s);

// The control message: u32 control; the answer: u32 Win32 result, then the status.
struct ControlAnswer {
  DWORD result;
  SERVICE_STATUS status;
};

}  // namespace platform::service_detail
