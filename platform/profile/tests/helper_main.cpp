// A second process for the profile tests:
//   platform_profile_helper write <file> <section> <prefix> <count>
// writes the keys <prefix>0 ... <prefix><count-1> (value: the key's number), one
// write call each; exits 1 at the first failed write.
#include <cstdlib>
#include <string>

#include "platform/profile.h"

int main(int argc, char** argv) {
  if (argc != 6 || std::string(argv[1]) != "write") return 2;
  int count = std::atoi(argv[5]);
  for (int i = 0; i < count; ++i) {
    std::string key = std::string(argv[4]) + std::to_string(i);
    if (!platform::WritePrivateProfileStringA(argv[3], key.c_str(), std::to_string(i).c_str(), argv[2])) return 1;
  }
  return 0;
}
