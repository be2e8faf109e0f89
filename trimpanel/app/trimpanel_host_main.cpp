// trimpanel-host: the control panel for one applet module. Loads the module, sends
// it the control panel's messages in the control panel's order and prints what the
// applet tells about itself:
//
//   trimpanel-host [--module <path>] [--list] [<start parameter>]
//
// CPL_INIT, CPL_GETCOUNT, CPL_INQUIRE and CPL_NEWINQUIRE for each applet (printed
// as "applet <n>: <name> | <information>"), then, unless --list, the first applet
// is opened: with a start parameter through CPL_STARTWPARMS (the property sheet's
// page number), else through CPL_DBLCLK. CPL_STOP for each applet and CPL_EXIT end
// the session. Exit code 0, 1 when the module cannot be loaded or refuses
// CPL_INIT, 2 for a wrong command line. The module defaults to libtrimpanel.so in
// the build's library folder beside the program's folder.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/cpl.h"
#include "platform/process.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: trimpanel-host [--module <path>] [--list] [<start parameter>]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string module = platform::executable_dir() + "/../lib/libtrimpanel.so";
  bool list = false;
  const char* start = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc) {
      module = argv[++i];
    } else if (std::strcmp(argv[i], "--list") == 0) {
      list = true;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      return usage();
    } else if (!start) {
      start = argv[i];
    } else {
      return usage();
    }
  }

  // The applet keeps process-long state (its copy of the object layer, the
  // toolkit's), so letting it go never unmaps its code.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    std::fprintf(stderr, "trimpanel-host: %s\n", dlerror());
    return 1;
  }
  auto applet = reinterpret_cast<CplAppletProc>(dlsym(handle, "CPlApplet"));
  if (!applet) {
    std::fprintf(stderr, "trimpanel-host: %s has no CPlApplet\n", module.c_str());
    dlclose(handle);
    return 1;
  }
  if (applet(nullptr, CPL_INIT, 0, 0) == 0) {
    std::fprintf(stderr, "trimpanel-host: the applet refused CPL_INIT\n");
    dlclose(handle);
    return 1;
  }
  const LONG count = applet(nullptr, CPL_GETCOUNT, 0, 0);
  for (LONG i = 0; i < count; ++i) {
    CPLINFO info{};
    applet(nullptr, CPL_INQUIRE, i, reinterpret_cast<std::intptr_t>(&info));
    NEWCPLINFOA newInfo{};
    applet(nullptr, CPL_NEWINQUIRE, i, reinterpret_cast<std::intptr_t>(&newInfo));
    std::printf("applet %ld: %s | %s\n", static_cast<long>(i), newInfo.szName, newInfo.szInfo);
  }
  std::fflush(stdout);
  if (!list && count > 0) {
    if (start) {
      applet(nullptr, CPL_STARTWPARMS, 0, reinterpret_cast<std::intptr_t>(start));
    } else {
      applet(nullptr, CPL_DBLCLK, 0, 0);
    }
  }
  for (LONG i = 0; i < count; ++i) applet(nullptr, CPL_STOP, i, 0);
  applet(nullptr, CPL_EXIT, 0, 0);
  dlclose(handle);
  return 0;
}
