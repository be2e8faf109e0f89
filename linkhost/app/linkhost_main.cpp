// linkhost: the communication server program (see src/linkhost_server.h).
#include <malloc.h>

#include "server/linkhost_link_kinds.h"
#include "server/linkhost_server.h"

int main(int argc, char** argv) {
  // The server starts and ends threads all the time (five for each client's open of
  // a device). With an allocation arena for each new thread, up to eight per core,
  // every arena keeps free memory of its own and the process grows over a long
  // run; its threads mostly wait, so a few arenas serve them as well.
  mallopt(M_ARENA_MAX, 4);
  return LinkhostMain(LinkhostCommandLine(argc, argv), TavoRegisterLinkKinds);
}
