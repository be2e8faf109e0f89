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
};
std::optional<StoredStatus> read_status(std::string_view name);
bool write_status(std::string_view name, const StoredStatus& s);

// The control message: u32 control; the answer: u32 Win32 result, then the status.
struct ControlAnswer {
  DWORD result;
  SERVICE_STATUS status;
};

}  // namespace platform::service_detail
