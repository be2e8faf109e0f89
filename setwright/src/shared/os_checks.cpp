/*
 * Both tests ask platform::os_version() on each call and keep nothing.
 */
#include "shared/os_checks.h"

#include "platform/sysinfo.h"

bool IsWindowsNT4() {
  platform::OsVersion v = platform::os_version();
  return v.platform_id == 2 && v.major == 4;
}

bool IsWindows6OrLater() { return platform::os_version().major >= 6; }
