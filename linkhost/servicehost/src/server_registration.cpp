// A communication server's registry entries (see server_registration.h).
#include "servicehost/server_registration.h"

#include "platform/com_registration.h"
#include "platform/com_runtime.h"

namespace {

// Translates a server's identity into the platform's registration records and writes them to the
// registry or removes them. ClassEntry and AppIdEntry build the records for both directions, so
// removal names the same identities that registration wrote. The type library key is not part of
// that removal and is handled here directly.
platform::ClassRegistration ClassEntry(const CServerIdentity& id, const std::string& modulePath) {
  platform::ClassRegistration r;
  r.clsid = id.clsid;
  r.description = id.classDescription;
  r.prog_id = id.progId;
  r.version_independent_prog_id = id.versionIndependentProgId;
  r.local_server = modulePath;
  r.app_id = id.appId;
  r.type_lib = id.libId;
  r.programmable = true;
  return r;
}

platform::AppIdRegistration AppIdEntry(const CServerIdentity& id) {
  // A null runAs is treated like "", which writes no RunAs value.
  return platform::AppIdRegistration{id.appId, id.serviceName, id.exeName, id.runAs ? id.runAs : ""};
}

std::string TypeLibKey(const CServerIdentity& id) { return "TypeLib\\" + platform::string_from_guid(id.libId); }

}  // namespace

LONG RegisterServerAppId(const CServerIdentity& id) { return platform::register_app_id(AppIdEntry(id)); }

LONG UnregisterServerAppId(const CServerIdentity& id) { return platform::unregister_app_id(AppIdEntry(id)); }

LONG RegisterServerClass(const CServerIdentity& id, const std::string& modulePath, bool typeLib) {
  LONG rc = platform::register_class(ClassEntry(id, modulePath));
  // Written only after the class succeeded, so rc is the first failure; the class entries stay if
  // this key fails.
  if (rc == ERROR_SUCCESS && typeLib) {
    // The type library is kept for the record: its key with version and help text.
    rc = platform::reg_set_string(HKEY_CLASSES_ROOT, TypeLibKey(id) + "\\1.0", "", id.typeLibHelp);
  }
  return rc;
}

LONG UnregisterServerClass(const CServerIdentity& id) {
  LONG rc = platform::unregister_class(ClassEntry(id, ""));
  LONG lib = platform::reg_delete_tree(HKEY_CLASSES_ROOT, TypeLibKey(id));
  // The class's failure wins over the library's. A missing library key is no failure, since
  // registration may have been asked to leave it out.
  if (rc == ERROR_SUCCESS && lib != ERROR_FILE_NOT_FOUND && lib != ERROR_SUCCESS) rc = lib;
  return rc;
}

LONG OpenServerAppIdKey(const CServerIdentity& id, REGSAM access, platform::RegKey* key) {
  platform::RegKey appIds;
  // If AppID itself cannot be opened, its error is returned and key stays untouched.
  LONG rc = appIds.open(HKEY_CLASSES_ROOT, "AppID", access);
  if (rc != ERROR_SUCCESS) return rc;
  return key->open(appIds.get(), platform::string_from_guid(id.appId), access);
}
