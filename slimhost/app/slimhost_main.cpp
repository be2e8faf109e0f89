// slimhost: the compact-printer communication server (see server/slimhost_server.h).
#include "server/slimhost_server.h"
#include "servicehost/server_program.h"

int main(int argc, char** argv) { return SlimhostMain(ServerCommandLine(argc, argv)); }
