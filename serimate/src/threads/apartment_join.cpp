/*
 * Guards each CoInitializeEx with a flag and the caller's thread id, so repeated joins count once
 * and a Leave from another thread keeps the flag for the right one.
 */
#include "threads/apartment_join.h"

#include "platform/apartment.h"
#include "platform/thread.h"

namespace nsSerimate {

std::int32_t CApartmentJoin::Join(nsKelvUtilities::CDebugLogger* logger, const TCHAR* function) {
  if (m_Joined) return SM_OK;
  const HRESULT hr = platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // S_FALSE, an apartment joined before, counts as success and still needs its CoUninitialize.
  if (FAILED(hr)) {
    logger->Print(nsKelvUtilities::KELV_LEVEL_ERROR, function, u"CoInitializeEx failed: >%ld<", std::int32_t(hr));
    return std::int32_t(hr);
  }
  m_Joined = true;
  m_Thread = platform::current_thread_id();
  return SM_OK;
}

void CApartmentJoin::Leave() {
  if (!m_Joined || m_Thread != platform::current_thread_id()) return;
  m_Joined = false;
  platform::CoUninitialize();
}

}  // namespace nsSerimate
