// The guard of the information and configuration clients: the work runs under
// the object's lock; a failed server call logs "COM-Error: >%s<" and an exception
// "Exception", both answering -10004.
#pragma once
#include <new>

#include "kelv/log/debuglogger.h"
#include "kelv/sync/kelvcriticalsection.h"
#include "pelkproxy/pelk_server.h"

namespace nsKelvPelkProxy {

template <typename Work>
std::int32_t ClientGuarded(nsKelvUtilities::CKelvCriticalSection& lock, nsKelvUtilities::CDebugLogger* logger,
                           const TCHAR* function, Work&& work) {
  std::int32_t result;
  lock.Enter(function);
  try {
    result = work();
  } catch (const ComFailure& failure) {
    if (logger) logger->Print(50, function, u"COM-Error: >%s<", ComErrorText(failure.hr).c_str());
    result = PELK_EXCEPTION;
  } catch (...) {
    if (logger) logger->Print(50, function, u"Exception");
    result = PELK_EXCEPTION;
  }
  lock.Leave(function);
  return result;
}

// The explanation of a COM status code, answered locally.
inline void ExplainComStatus(nsKelvUtilities::CDebugLogger* logger, const TCHAR* function, std::int32_t code,
                             std::int32_t* error, std::int32_t* systemError, TCHAR** text, std::int32_t* isCom) {
  const std::u16string message = ComErrorText(code);
  if (isCom) *isCom = 1;
  if (logger) logger->Print(50, function, u"COM error: ErrorNr = >%ld<, ErrorText: >%s<", code, message.c_str());
  if (error) *error = code;
  if (systemError) *systemError = -1;
  if (text) *text = CopyText(message.c_str());
}

}  // namespace nsKelvPelkProxy
