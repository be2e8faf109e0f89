// The thread-local last error and the texts of the Win32 numbers the system uses.
#include "platform/errors.h"

#include <cerrno>

namespace platform {

namespace {
// One value per thread, so a failure in one thread cannot overwrite the code another is about to
// read. It starts as success in each new thread.
thread_local DWORD t_last_error = ERROR_SUCCESS;
}

// Reading does not clear the value; it stays until the same thread sets another.
DWORD last_error() { return t_last_error; }
void set_last_error(DWORD code) { t_last_error = code; }

// Several errno values share one result, so the mapping cannot be reversed: EACCES, EPERM and
// EROFS all become ERROR_ACCESS_DENIED.
DWORD win32_from_errno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    // Callers that test for an existing file after a mapped errno must compare with this code, not
    // with ERROR_FILE_EXISTS, which this function does not return.
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY: return ERROR_BUSY;
    // A descriptor that would block is reported as busy, the same result as EBUSY.
    case EAGAIN: return ERROR_BUSY;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    case EISDIR: return ERROR_DIRECTORY;
    case ECONNREFUSED: return ERROR_CONNECTION_REFUSED;
    case EIO: return ERROR_GEN_FAILURE;
    // An errno outside the table still counts as a failure, so it can't be mistaken for success.
    default: return ERROR_GEN_FAILURE;
  }
}

// Takes the errno value as an argument, so the caller can save it before other calls change it.
// Returning the stored code lets a caller record and report the failure in one step: EPERM stores
// and returns ERROR_ACCESS_DENIED, for which error_text() gives "Access is denied."
DWORD set_last_error_from_errno(int err) {
  DWORD code = win32_from_errno(err);
  set_last_error(code);
  return code;
}

// The texts are fixed English, independent of the locale, and carry no line break at the end.
std::string error_text(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_INVALID_FUNCTION: return "Incorrect function.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_TOO_MANY_OPEN_FILES: return "The system cannot open the file.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough storage is available to process this command.";
    case ERROR_INVALID_DATA: return "The data is invalid.";
    case ERROR_GEN_FAILURE: return "A device attached to the system is not functioning.";
    case ERROR_SHARING_VIOLATION:
      return "The process cannot access the file because it is being used by another process.";
    case ERROR_FILE_EXISTS: return "The file exists.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_BROKEN_PIPE: return "The pipe has been ended.";
    case ERROR_DISK_FULL: return "There is not enough space on the disk.";
    case ERROR_CALL_NOT_IMPLEMENTED: return "This function is not supported on this system.";
    case ERROR_INSUFFICIENT_BUFFER: return "The data area passed to a system call is too small.";
    case ERROR_INVALID_NAME: return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists.";
    case ERROR_MORE_DATA: return "More data is available.";
    // A wait that ran out has its own number and text, separate from ERROR_TIMEOUT below, which is
    // the code that ETIMEDOUT maps to.
    case WAIT_TIMEOUT: return "The wait operation timed out.";
    case ERROR_NO_MORE_ITEMS: return "No more data is available.";
    case ERROR_OPERATION_ABORTED:
      return "The I/O operation has been aborted because of either a thread exit or an application request.";
    case ERROR_IO_PENDING: return "Overlapped I/O operation is in progress.";
    case ERROR_SERVICE_DOES_NOT_EXIST: return "The specified service does not exist as an installed service.";
    case ERROR_SERVICE_ALREADY_RUNNING: return "An instance of the service is already running.";
    case ERROR_SERVICE_NOT_ACTIVE: return "The service has not been started.";
    case ERROR_SERVICE_EXISTS: return "The specified service already exists.";
    case ERROR_TIMEOUT: return "This operation returned because the timeout period expired.";
    case ERROR_CANCELLED: return "The operation was canceled by the user.";
    // Empty means that the code has no text here, so a caller that shows messages should print the
    // number as well.
    default: return "";
  }
}

}  // namespace platform
