// What the console installation tools share around their work: turning the
// process's arguments back into one command line, the file-tree tools' main
// routine, and the mapping of a tool's result onto the 8-bit exit status.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace installtools {

// The command line the program was started with, in the ANSI code page: the
// words of argv (UTF-8, as Linux hands them over) converted and joined by one
// blank; a word that is empty or holds a blank or tab is put in double quotes, so
// that splitting the line again gives the same words.
std::string CommandLineFromArgs(int argc, char** argv);

// The exit status of a result on an 8-bit process status. Results 0 to 254 stay
// as they are; every larger count becomes 254, so a count is never mistaken for a
// small one (256 files would otherwise read as 0); -1 (and any negative result,
// the tools' "wrong arguments") becomes 255, which no count reaches.
int ExitStatus(int result);

// A run of a file-tree tool: argument 1 (the file) and argument 2 (the folder),
// answering the number of files handled.
using TreeToolRun = std::function<int(const std::u16string& file, const std::u16string& folder)>;

// The file-tree tools' main routine: with other than exactly two arguments after
// the program's name it answers -1 and traces nothing; otherwise the run's result.
// The arguments are UTF-8 and are handed to the run as UTF-16.
int TreeToolMain(int argc, char** argv, const TreeToolRun& run);

}  // namespace installtools
