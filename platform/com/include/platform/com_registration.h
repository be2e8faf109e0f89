// Writing and removing a class's and an application's registration in
// HKEY_CLASSES_ROOT, in the layout servers register themselves with:
//
//   <ProgID>                      = description; CLSID = {clsid}
//   <VersionIndependentProgID>    = description; CLSID = {clsid}; CurVer = <ProgID>
//   CLSID\{clsid}                 = description; value AppID = {appid}
//     ProgID, VersionIndependentProgID, Programmable (empty), TypeLib = {libid},
//     LocalServer32 = the program's path (or InprocServer32 = the module's path,
//     with value ThreadingModel)
//   AppID\{appid}                 = name; value RunAs when given
//   AppID\<exe name>              value AppID = {appid}
//
// Unregistering removes those keys whole; CLSID and AppID themselves stay. Results
// are Win32 numbers (the first failure).
#pragma once
#include <optional>
#include <string>

#include "platform/unknown.h"

namespace platform {

struct ClassRegistration {
  CLSID clsid;
  std::string description;
  std::string prog_id;                    // "" for none
  std::string version_independent_prog_id;  // "" for none
  std::string local_server;               // LocalServer32, "" for none
  std::string inproc_server;              // InprocServer32, "" for none
  std::string threading_model;            // with InprocServer32, e.g. "Both"
  std::optional<GUID> app_id;
  std::optional<GUID> type_lib;
  bool programmable = false;
};

LONG register_class(const ClassRegistration& r);
LONG unregister_class(const ClassRegistration& r);

struct AppIdRegistration {
  GUID app_id;
  std::string name;      // the default value
  std::string exe_name;  // e.g. "Linkhost.EXE", "" for none
  std::string run_as;    // "" for none
};

LONG register_app_id(const AppIdRegistration& r);
LONG unregister_app_id(const AppIdRegistration& r);

}  // namespace platform
