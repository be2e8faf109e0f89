// One join of the calling thread to the object layer's multithreaded apartment,
// as the program's thread objects make it in Init (on the thread that starts
// them) so that their threads may call the server back end's objects, and leave
// again in Exit. Leave undoes only a join that succeeded, and only on the thread
// that made it; the destructor leaves when Exit did not.
#pragma once
#include <cstdint>

#include "kelv/log/debuglogger.h"
#include "serimate_codes.h"

namespace nsSerimate {

class CApartmentJoin {
 public:
  CApartmentJoin() = default;
  CApartmentJoin(const CApartmentJoin&) = delete;
  CApartmentJoin& operator=(const CApartmentJoin&) = delete;
  ~CApartmentJoin() { Leave(); }

  // 0, or the failing HRESULT, logged as "CoInitializeEx failed: >%ld<" under `function`.
  std::int32_t Join(nsKelvUtilities::CDebugLogger* logger, const TCHAR* function);
  void Leave();

 private:
  bool m_Joined = false;
  std::uint64_t m_Thread = 0;
};

}  // namespace nsSerimate
