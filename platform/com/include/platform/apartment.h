// Joining and leaving the object layer on a thread, and process-wide security.
//
// A thread joins with CoInitializeEx before it creates or serves objects and leaves
// with one CoUninitialize per successful join. The first join of a thread answers
// S_OK, later ones S_FALSE; joining again in the other mode answers
// RPC_E_CHANGED_MODE. Calls between processes always run on worker threads, so
// the apartment-threaded mode is accepted but behaves like the multithreaded one.
// A thread that has not joined may still use objects while any thread of the
// process is in the multithreaded apartment, as on Windows.
//
// For tests the join can be made to fail: set_initialize_failure(hr), or the
// environment variable ORVANTA_COINIT_FAIL (an HRESULT in hex, e.g. 8000FFFF) for a
// program started by a test.
#pragma once
#include "platform/hresult.h"
#include "platform/wintypes.h"

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;

inline constexpr DWORD RPC_C_AUTHN_LEVEL_DEFAULT = 0;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_NONE = 1;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_CONNECT = 2;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_PKT = 4;
inline constexpr DWORD RPC_C_IMP_LEVEL_IDENTIFY = 2;
inline constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
inline constexpr DWORD EOAC_NONE = 0;

namespace platform {

HRESULT CoInitializeEx(void* reserved, DWORD coinit);
inline HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }
void CoUninitialize();

// Process-wide security. Every connection is checked against the peer's
// credentials anyway (see platform/com_runtime.h); the arguments are kept for the
// record. RPC_E_TOO_LATE on a second call.
HRESULT CoInitializeSecurity(void* security_descriptor, LONG auth_services, void* auth_list, void* reserved1,
                             DWORD authn_level, DWORD imp_level, void* auth_info, DWORD capabilities,
                             void* reserved3);

namespace com {

// Makes every following CoInitializeEx in this process answer `hr` (S_OK: normal).
void set_initialize_failure(HRESULT hr);
// True when the calling thread may use objects (it joined, or the process has a
// multithreaded apartment).
bool apartment_usable();

}  // namespace com
}  // namespace platform
