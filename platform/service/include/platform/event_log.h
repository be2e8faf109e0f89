// The event log: events reported by a source are appended, one line each, to the
// text file "EventLog\<source>.log" in the Windows folder of the machine root:
//
//   2024-05-10 12:00:01 Information category=0 id=0: Service stopped
//
// The strings of an event are joined with a blank. The source name must be one path
// component (ERROR_INVALID_NAME otherwise).
#pragma once
#include <string>

#include "platform/wintypes.h"

inline constexpr WORD EVENTLOG_SUCCESS = 0x0000;
inline constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
inline constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
inline constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;

struct EventSourceObject;
using EVENTLOG_HANDLE = EventSourceObject*;

namespace platform {

EVENTLOG_HANDLE RegisterEventSource(const char* server, const char* source);
BOOL ReportEvent(EVENTLOG_HANDLE source, WORD type, WORD category, DWORD event_id, void* user_sid,
                 WORD num_strings, DWORD data_size, const char** strings, void* raw_data);
BOOL DeregisterEventSource(EVENTLOG_HANDLE source);

// The native path of a source's event file.
std::string event_log_path(const std::string& source);

}  // namespace platform
