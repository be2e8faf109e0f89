// spoold: the print spooler daemon (see src/spooler_daemon.h).
#include "spooler_daemon.h"

int main(int argc, char** argv) { return platform::spooler::SpooldMain(argc, argv); }
