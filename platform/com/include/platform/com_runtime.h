// Creating objects and serving classes.
//
// Client: CoCreateInstance looks for the class, in the order the context allows,
//   1. among the class objects this process registered (CoRegisterClassObject);
//   2. in-process: HKCR\CLSID\{clsid}\InprocServer32 names a shared object, loaded
//      with dlopen, whose DllGetClassObject makes the class object;
//   3. local server: connects to the class's socket; when no server runs, starts it
//      as the registry says (HKCR\CLSID\{clsid} value AppID -> HKCR\AppID\{appid}
//      value LocalService names a service, started with the words of
//      ServiceParameters as its arguments; otherwise LocalServer32 is the program,
//      started detached with "-Embedding" added), and waits until the server has
//      registered its class object (at most the activation time-out, 30 s unless
//      set). Each creation gets its own new object and connection.
//   Answers: REGDB_E_CLASSNOTREG (class unknown), CO_E_SERVER_EXEC_FAILURE (the
//   server could not be started, ended before registering, or did not register in
//   time), E_ACCESSDENIED (the server refused this user), E_NOINTERFACE (the
//   interface is not described in this process or the object lacks it),
//   CO_E_NOTINITIALIZED (the thread has not joined, platform/apartment.h).
//
// Server: CoRegisterClassObject with CLSCTX_LOCAL_SERVER listens on the class's
//   socket <root>/.platform/com/{CLSID}.sock (mode 0660, group set to the access
//   group when one is configured). Every connection is checked against the peer's
//   credentials (platform/peer_check.h): same user, root, or the access group; any
//   other peer gets E_ACCESSDENIED. Calls of all clients run at the same time on
//   worker threads. When a client disconnects or dies, every reference it held is
//   released at once, so the objects end (and with them their module locks).
//   Single-use registration is treated as multiple use.
#pragma once
#include <string>

#include "platform/com_interface.h"
#include "platform/unknown.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;
inline constexpr DWORD REGCLS_MULTI_SEPARATE = 2;
inline constexpr DWORD REGCLS_SUSPENDED = 4;

namespace platform {

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** object);
// The class object of a class registered by this process or in-process (a local
// server's class object is not handed out across processes).
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, void* server_info, REFIID riid, void** object);
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* class_object, DWORD clsctx, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);
// Unloads in-process servers whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();
// Puts an object into its running state: every object here runs once created.
inline HRESULT OleRun(IUnknown* object) { return object ? S_OK : E_INVALIDARG; }

// Typed form of CoCreateInstance; makes sure I's description is registered.
template <class I>
HRESULT create_instance(REFCLSID clsid, DWORD clsctx, ComPtr<I>* out) {
  com::info_of<I>();
  return CoCreateInstance(clsid, nullptr, clsctx, iid_of<I>(), out->put_void());
}

// GUID text forms for registry keys: "{XXXXXXXX-...}".
std::string string_from_guid(REFGUID g);

namespace com {

// How long an activation waits for a started server to register (ms).
void set_activation_timeout(DWORD ms);
// The socket a local server of `clsid` listens on.
std::string class_socket_path(REFCLSID clsid);
// Live connections of this process's local-server registrations (diagnostics).
std::size_t server_connection_count();

}  // namespace com
}  // namespace platform
