// The state files of started services.
#include "service_state.h"

#include <cstdio>
#include <sstream>

#include "platform/access_group.h"
#include "platform/files.h"
#include "platform/text.h"

namespace platform::service_detail {

std::string state_folder() {
  std::string folder = machine_root() + "/.platform/services";
  create_directories(folder);
  return folder;
}

std::string stem(std::string_view name) { return ascii_lower(name); }
std::string status_path(std::string_view name) { return state_folder() + "/" + stem(name) + ".status"; }
std::string control_path(std::string_view name) { return state_folder() + "/" + stem(name) + ".ctl"; }
std::string start_lock_path(std::string_view name) { return state_folder() + "/" + stem(name) + ".lock"; }

std::optional<StoredStatus> read_status(std::string_view name) {
  std::string text;
  if (!read_whole_file(status_path(name), &text)) return std::nullopt;
  std::istringstream in(text);
  StoredStatus s;
  long pid = -1;
  SERVICE_STATUS& st = s.status;
  if (!(in >> pid >> st.dwServiceType >> st.dwCurrentState >> st.dwControlsAccepted >> st.dwWin32ExitCode >>
        st.dwServiceSpecificExitCode >> st.dwCheckPoint >> st.dwWaitHint)) {
    return std::nullopt;
  }
  s.pid = static_cast<pid_t>(pid);
  return s;
}

bool write_status(std::string_view name, const StoredStatus& s) {
  const SERVICE_STATUS& st = s.status;
  std::string text = format("%ld %u %u %u %u %u %u %u\n", static_cast<long>(s.pid), st.dwServiceType,
                            st.dwCurrentState, st.dwControlsAccepted, st.dwWin32ExitCode,
                            st.dwServiceSpecificExitCode, st.dwCheckPoint, st.dwWaitHint);
  // Only the service's owner (and the access group) may read what runs.
  return write_file_atomic(status_path(name), text, state_file_access());
}

}  // namespace platform::service_detail
