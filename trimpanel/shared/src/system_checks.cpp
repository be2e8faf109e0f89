// The operating-system test for elevation and the port monitor's version text.
#include "trimpanel_shared/system_checks.h"

#include <vector>

#include "platform/registry.h"
#include "platform/sysinfo.h"

bool IsVistaOrServer() {
  const platform::OsVersion v = platform::os_version();
  constexpr BYTE kServer = 3;
  // Major 5 counts just with product type 3: 5.2 gives true for type 3 and false for 1 or 2, while
  // 6.0 gives true for any type.
  return v.major >= 6 || (v.product_type == kServer && v.major >= 5);
}

std::string GetMonitorVersion() {
  platform::RegKey key;
  if (key.open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", KEY_QUERY_VALUE) != ERROR_SUCCESS)
    return "???";
  std::string value;
  // A value that is no string ends here too.
  if (key.get_string("MonitorVersion", &value) != ERROR_SUCCESS) return "???";
  return value;
}
