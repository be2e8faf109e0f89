// A second process for the files tests: holds or tries a named mutex, or rewrites
// a file until it is killed.
//   platform_files_helper hold <name>       owns the mutex, prints "owned" (or
//                                           "exists"), then waits to be killed
//   platform_files_helper try <name> <ms>   prints the wait result number
//   platform_files_helper rewrite <file> <bytes>
//                                           replaces the file atomically again and
//                                           again (each time <bytes> of one letter,
//                                           the next letter each time), prints
//                                           "written" after the first, and goes on
//                                           until it is killed
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/named_mutex.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string cmd = argv[1];
  platform::NamedMutex mutex;
  bool existed = false;
  if (cmd == "hold") {
    if (!mutex.create(argv[2], true, &existed)) return 1;
    std::printf("%s\n", existed ? "exists" : "owned");
    std::fflush(stdout);
    while (true) ::pause();
  }
  if (cmd == "rewrite" && argc >= 4) {
    const std::size_t bytes = static_cast<std::size_t>(std::atol(argv[3]));
    for (unsigned n = 0;; ++n) {
      if (!platform::write_file_atomic(argv[2], std::string(bytes, static_cast<char>('a' + n % 26)))) return 1;
      if (n == 0) {
        std::printf("written\n");
        std::fflush(stdout);
      }
    }
  }
  if (cmd == "try" && argc >= 4) {
    if (!mutex.create(argv[2], false, &existed)) return 1;
    DWORD r = mutex.wait(static_cast<DWORD>(std::atoi(argv[3])));
    std::printf("%u\n", r);
    std::fflush(stdout);
    return 0;
  }
  return 2;
}
