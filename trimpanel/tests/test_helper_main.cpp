// The second process of the applet's tests:
//   trimpanel_test_helper hold-cfg <printer> <ready file> <release file>
//     opens the printer's definition file as the applet does, writes its state to
//     <ready file>, keeps the file until <release file> exists (at most 60 s),
//     then closes it.
//   trimpanel_test_helper die-holding-enum-lock <ready file>
//     takes the printer enumeration mutex, says so in <ready file> and ends
//     without releasing it.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "config/clumo_registry.h"
#include "platform/files.h"
#include "printers/printer_enum.h"

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "hold-cfg") == 0) {
    ClumoRegistry reg;
    const int state = reg.Open(argv[2], "{helper}", 0);
    platform::write_file_atomic(argv[3], std::to_string(state));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!platform::file_exists(argv[4]) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    reg.Close();
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "die-holding-enum-lock") == 0) {
    platform::NamedMutex mutex;
    if (!LockPrinterEnumeration(mutex)) return 1;
    platform::write_file_atomic(argv[2], "locked");
    _exit(0);
  }
  return 2;
}
