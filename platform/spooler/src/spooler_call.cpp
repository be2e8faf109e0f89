/*
 * Turns spooler error codes and job status bits into short lowercase English for messages; the
 * functions keep no state, and the full error text is built from the bare reason.
 */
#include "platform/spooler_call.h"

#include <utility>

#include "platform/winspool_types.h"

namespace platform {

// Codes listed here get wording specific to printing, so one text may cover two causes, such as a
// missing job or a bad value.
std::string spooler_error_reason(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_BAD_FORMAT: return "the module is not a shared object";
    case ERROR_MOD_NOT_FOUND: return "the module does not exist";
    case ERROR_PROC_NOT_FOUND: return "the module is no port monitor (it lacks InitializePrintMonitor2)";
    case ERROR_UNKNOWN_PORT: return "no monitor reports that port";
    case ERROR_INVALID_PRINTER_NAME: return "no such printer, or a name that is not allowed";
    case ERROR_PRINTER_ALREADY_EXISTS: return "the printer exists already";
    case ERROR_INVALID_FORM_NAME: return "no such form, or a name that is not allowed";
    case ERROR_FILE_EXISTS: return "the form exists already";
    case ERROR_PRINT_MONITOR_ALREADY_INSTALLED: return "the monitor is installed already";
    case ERROR_UNKNOWN_PRINT_MONITOR: return "no such monitor";
    case ERROR_PRINT_MONITOR_IN_USE: return "the monitor's ports are in use";
    case ERROR_INVALID_PARAMETER: return "no such job, or a value that is not allowed";
    case RPC_S_SERVER_UNAVAILABLE: return "the spooler service is not available";
    default: break;
  }
  std::string text = error_text(error);
  // Strips trailing line ends, spaces and full stops in any mix, so the number can follow on the
  // same line; text made only of these ends up empty.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text.empty() ? "unknown error" : text;
}

// Keeps the number beside the words: ERROR_ACCESS_DENIED gives "access denied (error 5)".
std::string spooler_error_text(DWORD error) {
  return spooler_error_reason(error) + " (error " + std::to_string(error) + ")";
}

std::string job_status_words(DWORD status) {
  std::string s;
  // Table order sets word order: PRINTING with PAUSED gives "paused,printing".
  const std::pair<DWORD, const char*> bits[] = {{JOB_STATUS_PAUSED, "paused"},     {JOB_STATUS_ERROR, "error"},
                                                {JOB_STATUS_DELETING, "deleting"}, {JOB_STATUS_SPOOLING, "spooling"},
                                                {JOB_STATUS_PRINTING, "printing"}, {JOB_STATUS_RESTART, "restart"}};
  for (auto [bit, word] : bits)
    if (status & bit) s += (s.empty() ? "" : ",") + std::string(word);
  // Bits outside the table add no word, so a status holding only those also reads "queued", as
  // zero does.
  return s.empty() ? "queued" : s;
}

}  // namespace platform
