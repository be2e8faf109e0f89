// The log folder tool: with arguments it carries out the command line, without it
// opens the log folder dialog.
#include <string>
#include <vector>

#include "command_line.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(platform::utf8_to_utf16(argv[i]));
  if (!args.empty()) return tracedir::RunCommandLine(args);
  return 0;
}
