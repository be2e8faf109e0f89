// A second process for the registry tests:
//   platform_registry_helper write <subkey> <prefix> <count>
// creates the keys HKLM\<subkey>\<prefix><i> with the REG_DWORD value "n" = i, one
// call pair each; exits 1 at the first failure.
#include <cstdlib>
#include <string>

#include "platform/registry.h"

int main(int argc, char** argv) {
  if (argc != 5 || std::string(argv[1]) != "write") return 2;
  int count = std::atoi(argv[4]);
  for (int i = 0; i < count; ++i) {
    std::string key = std::string(argv[2]) + "\\" + argv[3] + std::to_string(i);
    if (platform::reg_set_dword(HKEY_LOCAL_MACHINE, key, "n", static_cast<DWORD>(i)) != ERROR_SUCCESS) return 1;
  }
  return 0;
}
