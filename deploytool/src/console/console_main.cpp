// The installation tools' shared main routines and exit statuses.
#include "console/console_main.h"

#include <climits>

#include "platform/text.h"

namespace installtools {

// Quotes keep an empty word, or one with blanks, whole when the line is split again: the words a,
// b c and an empty one give a "b c" "".
std::string CommandLineFromArgs(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    std::string word = platform::utf8_to_cp1252(argv[i] ? argv[i] : "");
    if (i > 0) line += ' ';
    if (word.empty() || word.find_first_of(" \t") != std::string::npos) {
      line += '"' + word + '"';
    } else {
      line += word;
    }
  }
  return line;
}

// An exit status holds 0 to 255, and 255 is kept for negative results: -1 gives 255, 300 gives
// 254.
int ExitStatus(int result) {
  if (result < 0) return 255;
  if (result > 254) return 254;
  return result;
}

int TreeToolMain(int argc, char** argv, const TreeToolRun& run) {
  if (argc != 3) return -1;
  return run(platform::utf8_to_utf16(argv[1]), platform::utf8_to_utf16(argv[2]));
}

}  // namespace installtools
