// profibus: the Profibus card service (see host/service_host.h).
#include "host/service_host.h"
#include "servicehost/server_program.h"

int main(int argc, char** argv) { return profibus::ProfibusMain(ServerCommandLine(argc, argv)); }
