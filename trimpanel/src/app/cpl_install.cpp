// Install and Uninstall: the applet's control-panel category value.
#include "app/cpl_install.h"

#include "platform/registry.h"

namespace {

// The first of the two keys that opens with `access`.
platform::RegKey openCategoryKey(REGSAM access) {
  platform::RegKey key;
  if (key.open(HKEY_LOCAL_MACHINE, kCategoryKey, access) == ERROR_SUCCESS) return key;
  key.open(HKEY_LOCAL_MACHINE, kCategoryKeyOld, access);
  return key;
}

}  // namespace

extern "C" long Install() {
  platform::RegKey key = openCategoryKey(KEY_READ | KEY_WRITE);
  if (!key) return 0;
  DWORD type = 0, size = 0;
  if (platform::reg_query_value(key.get(), std::string_view(kAppletValueName), &type, nullptr, &size) == ERROR_SUCCESS)
    return 0;
  key.set_dword(kAppletValueName, kAppletCategory);
  return 0;
}

extern "C" long Uninstall() {
  platform::RegKey key = openCategoryKey(KEY_WRITE);
  if (key) key.delete_value(kAppletValueName);
  return 0;
}
