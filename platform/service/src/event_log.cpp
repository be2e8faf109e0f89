// The event-log stand-in: one appended text file per source.
#include "platform/event_log.h"

#include <string>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

// Writes events as text lines, one log file per source. The handle carries nothing but the source
// name: RegisterEventSource checks and stores it, each ReportEvent derives the path from it and
// opens the file anew, and DeregisterEventSource frees the handle. No file therefore stays open
// between reports.
struct EventSourceObject {
  std::string source;
};

namespace platform {
namespace {

const char* type_name(WORD type) {
  switch (type) {
    case EVENTLOG_SUCCESS: return "Success";
    case EVENTLOG_ERROR_TYPE: return "Error";
    case EVENTLOG_WARNING_TYPE: return "Warning";
    case EVENTLOG_INFORMATION_TYPE: return "Information";
    default: return "Event";
  }
}

}  // namespace

std::string event_log_path(const std::string& source) {
  return to_native_path(known_folder(KnownFolder::Windows) + "\\EventLog\\" + source + ".log");
}

EVENTLOG_HANDLE RegisterEventSource(const char*, const char* source) {
  // The source becomes a file name in event_log_path, so it must be a single path component.
  if (!source || !is_single_component(source)) {
    set_last_error(ERROR_INVALID_NAME);
    return nullptr;
  }
  return new EventSourceObject{source};
}

BOOL ReportEvent(EVENTLOG_HANDLE h, WORD type, WORD category, DWORD event_id, void*, WORD num_strings, DWORD,
                 const char** strings, void*) {
  if (!h) {
    set_last_error(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::string text;
  // A null array gives an empty text. A null entry adds nothing but keeps its separator, so a,
  // null, b becomes "a  b" with two blanks.
  for (WORD i = 0; i < num_strings && strings; ++i) {
    if (i) text += ' ';
    if (strings[i]) text += strings[i];
  }
  // One line per event: line breaks inside the text become blanks.
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  SystemTime t = local_time();
  std::string line = format("%04d-%02d-%02d %02d:%02d:%02d %s category=%u id=%u: ", t.year, t.month, t.day, t.hour,
                            t.minute, t.second, type_name(type), static_cast<unsigned>(category),
                            static_cast<unsigned>(event_id));
  line += text;
  line += '\n';
  std::string path = event_log_path(h->source);
  // Cuts the file name off at the last '/' and creates the folder, so the first report of a source
  // needs no setup.
  create_directories(path.substr(0, path.rfind('/')));
  File f;
  // Not followed nor waited on: a link or pipe planted in the log's place is refused.
  if (!f.open(path, GENERIC_WRITE, Disposition::OpenAlways, true, true)) return FALSE;
  // The finished line goes out in one write call, line break included.
  return f.write(line) ? TRUE : FALSE;
}

BOOL DeregisterEventSource(EVENTLOG_HANDLE h) {
  if (!h) {
    set_last_error(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The handle is owned by the caller until here and must not be used afterwards.
  delete h;
  return TRUE;
}

}  // namespace platform
