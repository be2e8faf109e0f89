// The shape of a public library operation once its arguments have been tested:
// enter the object's lock under the operation's qualified name, run the work
// inside a catch-all (an exception is logged as "Exception" at level 50 and turns
// the result into -10004), leave the lock, return the result.
#pragma once
#include <cstdint>

#include "kelv/kelv_codes.h"
#include "kelv/log/debuglogger.h"
#include "kelv/sync/kelvcriticalsection.h"

namespace nsKelvUtilities {

template <typename Work>
std::int32_t KelvLockedOperation(CKelvCriticalSection& lock, CDebugLogger* logger, const TCHAR* name,
                                 Work&& work, int exceptionLevel = KELV_LEVEL_ERROR) {
  lock.Enter(name);
  std::int32_t result;
  try {
    result = work();
  } catch (...) {
    if (logger) logger->Print(exceptionLevel, name, u"Exception");
    result = KELV_EXCEPTION;
  }
  lock.Leave(name);
  return result;
}

}  // namespace nsKelvUtilities
