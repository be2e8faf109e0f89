// filepurge <name> <folder>: deletes every file of that name in the folder tree;
// the exit status is the number deleted (see ExitStatus).
#include "console/console_main.h"
#include "filepurge.h"

int main(int argc, char** argv) {
  return installtools::ExitStatus(installtools::TreeToolMain(argc, argv, filepurge::RunDelete));
}
