// The command line and the run decision of a communication server program:
//
//   <program> -UnregServer   removes class, application id and service; its result
//   <program> -RegServer     registers as a local server only; the registration's result
//   <program> -Service       registers as a service and starts it; the registration's result
//   <program> [-Embedding]   runs: as the service when the application id names one
//                            (value LocalService), else as a local server that ends
//                            with its last object. Exit code 0, or the registry error
//                            when the application id is not registered.
// Options may begin with '-' or '/' and are compared without regard to case; the
// text after the option character must be the option and nothing else.
#pragma once
#include <functional>
#include <string>

#include "servicehost/server_identity.h"
#include "servicehost/service_module.h"

enum class ServerOption { kRun, kUnregServer, kRegServer, kService };

// Scans the whole command line (program path included) for '-' and '/'; the
// first place where the rest of the line is an option decides.
ServerOption FindServerOption(const std::string& commandLine);

// The program's command line from its arguments: each argument with blanks in
// double quotes, joined with blanks.
std::string ServerCommandLine(int argc, char** argv);

// The program. `start` runs once the run decision is made (service or local
// server) and before the class is served; `stop` once serving has ended.
int RunServerProgram(const CServerIdentity& identity, const std::string& commandLine,
                     const std::function<void()>& start, const std::function<void()>& stop);
// The same with the server's hooks into the run (service_module.h); `hooks.stopping`
// takes the place of `stop`.
int RunServerProgram(const CServerIdentity& identity, const std::string& commandLine,
                     const std::function<void()>& start, CServerRunHooks hooks);
