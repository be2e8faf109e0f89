// textswap <new file> <folder>: replaces every file of the new file's name in the
// folder tree; the exit status is the number replaced (see ExitStatus).
#include "console/console_main.h"
#include "textswap.h"

int main(int argc, char** argv) {
  return installtools::ExitStatus(installtools::TreeToolMain(argc, argv, textswap::RunReplace));
}
