// linkhost: the communication server program (see src/linkhost_server.h).
#include "server/linkhost_link_kinds.h"
#include "server/linkhost_server.h"

int main(int argc, char** argv) { return LinkhostMain(LinkhostCommandLine(argc, argv), TavoRegisterLinkKinds); }
