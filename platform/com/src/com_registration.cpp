// Class and application registration keys.
#include "platform/com_registration.h"

#include "platform/com_runtime.h"
#include "platform/registry.h"

namespace platform {
namespace {

// Writes and deletes the keys under HKEY_CLASSES_ROOT that describe a COM class or an application
// id. Each function carries on after a failed step and returns the first error, so a failed call
// can leave part of its keys changed. Unregistering rebuilds the key names from the record it is
// given, which must hold the ids and names used to register.
struct FirstError {
  LONG rc = ERROR_SUCCESS;
  void operator()(LONG r) {
    if (rc == ERROR_SUCCESS && r != ERROR_SUCCESS) rc = r;
  }
};

// A key that is already gone counts as deleted, so unregistering twice, or after a partial
// registration, still succeeds.
LONG delete_tree_if_present(const std::string& key) {
  LONG rc = reg_delete_tree(HKEY_CLASSES_ROOT, key);
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

}  // namespace

LONG register_class(const ClassRegistration& r) {
  FirstError e;
  std::string clsid = string_from_guid(r.clsid);
  if (!r.prog_id.empty()) {
    e(reg_set_string(HKEY_CLASSES_ROOT, r.prog_id, "", r.description));
    e(reg_set_string(HKEY_CLASSES_ROOT, r.prog_id + "\\CLSID", "", clsid));
  }
  if (!r.version_independent_prog_id.empty()) {
    const std::string& vi = r.version_independent_prog_id;
    e(reg_set_string(HKEY_CLASSES_ROOT, vi, "", r.description));
    e(reg_set_string(HKEY_CLASSES_ROOT, vi + "\\CLSID", "", clsid));
    // CurVer leads from the version-independent name to the versioned one, so it needs both.
    if (!r.prog_id.empty()) e(reg_set_string(HKEY_CLASSES_ROOT, vi + "\\CurVer", "", r.prog_id));
  }
  std::string key = "CLSID\\" + clsid;
  e(reg_set_string(HKEY_CLASSES_ROOT, key, "", r.description));
  if (!r.prog_id.empty()) e(reg_set_string(HKEY_CLASSES_ROOT, key + "\\ProgID", "", r.prog_id));
  if (!r.version_independent_prog_id.empty()) {
    e(reg_set_string(HKEY_CLASSES_ROOT, key + "\\VersionIndependentProgID", "", r.version_independent_prog_id));
  }
  if (r.programmable) {
    // The key holds no value: its presence alone is the mark.
    RegKey k;
    e(k.create(HKEY_CLASSES_ROOT, key + "\\Programmable"));
  }
  if (!r.local_server.empty()) e(reg_set_string(HKEY_CLASSES_ROOT, key + "\\LocalServer32", "", r.local_server));
  if (!r.inproc_server.empty()) {
    e(reg_set_string(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "", r.inproc_server));
    // The threading model is a named value on the InprocServer32 key, so it is ignored when no
    // in-process server is given.
    if (!r.threading_model.empty()) {
      e(reg_set_string(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel", r.threading_model));
    }
  }
  if (r.type_lib) e(reg_set_string(HKEY_CLASSES_ROOT, key + "\\TypeLib", "", string_from_guid(*r.type_lib)));
  // Unlike TypeLib, which is a subkey, AppID is a named value on the class key itself.
  if (r.app_id) e(reg_set_string(HKEY_CLASSES_ROOT, key, "AppID", string_from_guid(*r.app_id)));
  return e.rc;
}

LONG unregister_class(const ClassRegistration& r) {
  FirstError e;
  if (!r.prog_id.empty()) e(delete_tree_if_present(r.prog_id));
  if (!r.version_independent_prog_id.empty()) e(delete_tree_if_present(r.version_independent_prog_id));
  e(delete_tree_if_present("CLSID\\" + string_from_guid(r.clsid)));
  return e.rc;
}

LONG register_app_id(const AppIdRegistration& r) {
  FirstError e;
  std::string key = "AppID\\" + string_from_guid(r.app_id);
  e(reg_set_string(HKEY_CLASSES_ROOT, key, "", r.name));
  if (!r.run_as.empty()) e(reg_set_string(HKEY_CLASSES_ROOT, key, "RunAs", r.run_as));
  if (!r.exe_name.empty()) {
    // Maps the executable to its application: exe_name "server.exe" gives the key
    // AppID\server.exe, whose AppID value is the GUID string.
    e(reg_set_string(HKEY_CLASSES_ROOT, "AppID\\" + r.exe_name, "AppID", string_from_guid(r.app_id)));
  }
  return e.rc;
}

LONG unregister_app_id(const AppIdRegistration& r) {
  FirstError e;
  e(delete_tree_if_present("AppID\\" + string_from_guid(r.app_id)));
  if (!r.exe_name.empty()) e(delete_tree_if_present("AppID\\" + r.exe_name));
  return e.rc;
}

}  // namespace platform
