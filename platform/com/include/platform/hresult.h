// HRESULT values the object layer and the servers answer, and the helpers to test
// and build them. An HRESULT is a 32-bit signed number: negative means failure;
// 0 (S_OK), 1 (S_FALSE) and any other non-negative value mean success and reach the
// caller unchanged across a process boundary.
#pragma once
#include <string>

#include "platform/wintypes.h"

constexpr HRESULT hresult_of(std::uint32_t v) { return static_cast<HRESULT>(v); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = hresult_of(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = hresult_of(0x80004002u);
inline constexpr HRESULT E_POINTER = hresult_of(0x80004003u);
inline constexpr HRESULT E_ABORT = hresult_of(0x80004004u);
inline constexpr HRESULT E_FAIL = hresult_of(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = hresult_of(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = hresult_of(0x80070005u);
inline constexpr HRESULT E_HANDLE = hresult_of(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = hresult_of(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = hresult_of(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = hresult_of(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresult_of(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hresult_of(0x80040154u);
inline constexpr HRESULT REGDB_E_READREGDB = hresult_of(0x80040150u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = hresult_of(0x800401F0u);
inline constexpr HRESULT CO_E_ALREADYINITIALIZED = hresult_of(0x800401F1u);
inline constexpr HRESULT CO_E_OBJNOTREG = hresult_of(0x800401FBu);
inline constexpr HRESULT CO_E_APPNOTFOUND = hresult_of(0x800401F5u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = hresult_of(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = hresult_of(0x800401F9u);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = hresult_of(0x80080005u);
inline constexpr HRESULT CO_E_SERVER_STOPPING = hresult_of(0x80080008u);
inline constexpr HRESULT CO_E_OBJISREG = hresult_of(0x800401FCu);
inline constexpr HRESULT RPC_E_CHANGED_MODE = hresult_of(0x80010106u);
inline constexpr HRESULT RPC_E_TOO_LATE = hresult_of(0x80010119u);
inline constexpr HRESULT RPC_E_DISCONNECTED = hresult_of(0x80010108u);
inline constexpr HRESULT RPC_E_SERVER_DIED = hresult_of(0x80010007u);
inline constexpr HRESULT RPC_E_INVALID_DATAPACKET = hresult_of(0x80010009u);
inline constexpr HRESULT RPC_E_SERVERFAULT = hresult_of(0x80010105u);
inline constexpr HRESULT RPC_E_TIMEOUT = hresult_of(0x8001011Fu);
inline constexpr HRESULT RPC_E_SERVERCALL_RETRYLATER = hresult_of(0x8001010Au);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// A Win32 error number as an HRESULT (facility 7); 0 stays S_OK.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) {
  return static_cast<HRESULT>(code) <= 0 ? static_cast<HRESULT>(code)
                                         : hresult_of((code & 0x0000FFFFu) | 0x80070000u);
}
constexpr DWORD HRESULT_CODE(HRESULT hr) { return static_cast<DWORD>(hr) & 0xFFFFu; }

namespace platform {

// A short English text for an HRESULT listed above ("" for others; a code built by
// HRESULT_FROM_WIN32 answers the text of its Win32 number, platform/errors.h).
std::string hresult_text(HRESULT hr);

}  // namespace platform
