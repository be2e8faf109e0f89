// The utilities object itself and its shared instance.
#include "kelv/core/utilities.h"

#include <mutex>

namespace nsKelvUtilities {

// Builds and tears down the utilities object and hands out one shared instance, created on first
// request under a mutex that GetInstance and DestroySingleton both take.
CUtilities* CUtilities::m_Instance = nullptr;

namespace {
// A local static is built on first use, so it is ready even for callers that run during static
// initialisation.
std::mutex& InstanceMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

CUtilities::CUtilities() { InitVars(); }

void CUtilities::InitVars() {
  try {
    m_pLogger = CDebugLogger::GetInstance();
    m_pTrace = std::make_unique<CKelvTrace>(KELV_LEVEL_DEBUG);
    m_pCriticalSection = std::make_unique<CKelvCriticalSection>(u"Utilities");
  } catch (...) {
  }
}

CUtilities::~CUtilities() {
  m_pTrace.reset();
  m_pCriticalSection.reset();
}

CUtilities* CUtilities::GetInstance() {
  std::lock_guard lock(InstanceMutex());
  if (!m_Instance) m_Instance = new CUtilities();
  return m_Instance;
}

std::int32_t CUtilities::DestroySingleton() {
  std::lock_guard lock(InstanceMutex());
  try {
    // Pointers from earlier GetInstance calls dangle after this; the next call creates a new
    // object.
    delete m_Instance;
    m_Instance = nullptr;
    return 0;
  } catch (...) {
    CDebugLogger::GetInstance()->Print(KELV_LEVEL_ERROR, u"nsKelvUtilities::CUtilities::DestroySingleton",
                                       u"Exception");
    return KELV_EXCEPTION;
  }
}

}  // namespace nsKelvUtilities
