// The daemon's process frame: the spooler service's entry points, the class that
// serves remote clients, and the installation of both.
//
//   spoold            run as the service (started by the service host), or in the
//                     foreground when started by hand (until SIGTERM/SIGINT)
//   spoold -install   install the service and register the class (with the
//                     service as its local service, so clients start it)
//   spoold -uninstall stop and remove both
#pragma once

namespace platform::spooler {

int SpooldMain(int argc, char** argv);

}  // namespace platform::spooler
