// Starting a program that runs on its own: it gets a new session and is not a
// child of the caller (started through an intermediate process that ends at once),
// so it outlives the caller and never becomes the caller's zombie. Used for servers
// that are started on demand and for services.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace platform {

// Starts `program` with `args` (argv[1...]; never through a shell) and the extra
// environment variables `env`. Standard input and output go to /dev/null, standard
// error stays the caller's. Answers the new process id, or -1 with the last error set
// (ERROR_FILE_NOT_FOUND when the program does not exist or cannot be run).
pid_t spawn_detached(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {});

// True while process `pid` exists and has not ended (a zombie counts as ended).
bool process_alive(pid_t pid);

// Splits a Windows command line into the program and its arguments: the program
// may be in double quotes; the arguments are separated by blanks and may be quoted.
// Never goes through a shell.
std::vector<std::string> split_command_line(const std::string& command_line);

}  // namespace platform
