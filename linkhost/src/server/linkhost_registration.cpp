// The communication server's registry entries (see linkhost_registration.h).
#include "server/linkhost_registration.h"

#include "linkhost/tavo_driver_communication.h"
#include "server/linkhost_identity.h"
#include "platform/com_registration.h"
#include "platform/com_runtime.h"

namespace {

platform::ClassRegistration ClassEntry(const std::string& modulePath) {
  platform::ClassRegistration r;
  r.clsid = CLSID_TavoDriverCommunication;
  r.description = kLinkhostClassDescription;
  r.prog_id = kLinkhostProgId;
  r.version_independent_prog_id = kLinkhostVersionIndependentProgId;
  r.local_server = modulePath;
  r.app_id = APPID_Linkhost;
  r.type_lib = LIBID_LINKHOSTLib;
  r.programmable = true;
  return r;
}

platform::AppIdRegistration AppIdEntry() {
  return platform::AppIdRegistration{APPID_Linkhost, kLinkhostServiceName, kLinkhostExeName, "Interactive User"};
}

std::string TypeLibKey() { return "TypeLib\\" + platform::string_from_guid(LIBID_LINKHOSTLib); }

}  // namespace

LONG RegisterLinkhostAppId() { return platform::register_app_id(AppIdEntry()); }

LONG UnregisterLinkhostAppId() { return platform::unregister_app_id(AppIdEntry()); }

LONG RegisterLinkhostClass(const std::string& modulePath, bool typeLib) {
  LONG rc = platform::register_class(ClassEntry(modulePath));
  if (rc == ERROR_SUCCESS && typeLib) {
    // The type library is kept for the record: its key with version and help text.
    rc = platform::reg_set_string(HKEY_CLASSES_ROOT, TypeLibKey() + "\\1.0", "", kLinkhostTypeLibHelp);
  }
  return rc;
}

LONG UnregisterLinkhostClass() {
  LONG rc = platform::unregister_class(ClassEntry(""));
  LONG lib = platform::reg_delete_tree(HKEY_CLASSES_ROOT, TypeLibKey());
  if (rc == ERROR_SUCCESS && lib != ERROR_SUCCESS && lib != ERROR_FILE_NOT_FOUND) rc = lib;
  return rc;
}

LONG OpenLinkhostAppIdKey(REGSAM access, platform::RegKey* key) {
  platform::RegKey appIds;
  LONG rc = appIds.open(HKEY_CLASSES_ROOT, "AppID", access);
  if (rc != ERROR_SUCCESS) return rc;
  return key->open(appIds.get(), platform::string_from_guid(APPID_Linkhost), access);
}
