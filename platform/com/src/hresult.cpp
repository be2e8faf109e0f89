// Texts of the HRESULT values the object layer answers, for log lines.
#include "platform/hresult.h"

#include "platform/errors.h"

namespace platform {

// Looks a result code up in two steps: first the fixed sentences of the switch, then, for codes
// that wrap a Win32 error, error_text() on the wrapped number. The switch goes first, so
// E_ACCESSDENIED, itself a wrapped Win32 code, gets its sentence here and never reaches
// error_text(). A code neither step knows gives an empty string, which a caller has to expect.
std::string hresult_text(HRESULT hr) {
  switch (hr) {
    case S_OK: return "Success.";
    case S_FALSE: return "Success (false).";
    case E_NOTIMPL: return "Not implemented.";
    case E_NOINTERFACE: return "No such interface supported.";
    case E_POINTER: return "Invalid pointer.";
    case E_ABORT: return "Operation aborted.";
    case E_FAIL: return "Unspecified error.";
    case E_UNEXPECTED: return "Catastrophic failure.";
    case E_ACCESSDENIED: return "Access is denied.";
    case E_HANDLE: return "The handle is invalid.";
    case E_OUTOFMEMORY: return "Not enough memory.";
    case E_INVALIDARG: return "The parameter is incorrect.";
    case CLASS_E_NOAGGREGATION: return "The class does not support aggregation.";
    case CLASS_E_CLASSNOTAVAILABLE: return "The class factory does not make this class.";
    case REGDB_E_CLASSNOTREG: return "Class not registered.";
    case REGDB_E_READREGDB: return "The registration could not be read.";
    case CO_E_NOTINITIALIZED: return "The object layer has not been initialised on this thread.";
    case CO_E_ALREADYINITIALIZED: return "The object layer is already initialised.";
    case CO_E_OBJNOTREG: return "The class object is not registered.";
    case CO_E_OBJISREG: return "The class object is already registered.";
    case CO_E_APPNOTFOUND: return "The application is not registered.";
    case CO_E_DLLNOTFOUND: return "The in-process server could not be loaded.";
    case CO_E_ERRORINDLL: return "The in-process server is not valid.";
    case CO_E_SERVER_EXEC_FAILURE: return "The server could not be started.";
    case CO_E_SERVER_STOPPING: return "The server is stopping.";
    case RPC_E_CHANGED_MODE: return "The thread was already initialised in another mode.";
    case RPC_E_TOO_LATE: return "Security must be initialised earlier.";
    case RPC_E_DISCONNECTED: return "The object is disconnected from its clients.";
    case RPC_E_SERVER_DIED: return "The server ended during the call.";
    case RPC_E_INVALID_DATAPACKET: return "The call's data was malformed.";
    case RPC_E_SERVERFAULT: return "The server failed during the call.";
    case RPC_E_TIMEOUT: return "The call timed out.";
    case RPC_E_SERVERCALL_RETRYLATER: return "The server is busy; try again later.";
    default: break;
  }
  // The upper half 0x8007 marks a failure that carries a Win32 error in its low 16 bits. For
  // example 0x80070002 masks to 0x80070000 and asks for the text of error 2, while 0x80040002
  // masks to 0x80040000 and falls through.
  if ((static_cast<std::uint32_t>(hr) & 0xFFFF0000u) == 0x80070000u) return error_text(HRESULT_CODE(hr));
  // Unlisted success codes end here too: 155 has an upper half of 0.
  return "";
}

}  // namespace platform
