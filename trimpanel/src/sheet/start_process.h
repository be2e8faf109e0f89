// Starting other programs from the applet: the port tool and the system's printer
// dialogs. The program and its arguments are an argument vector, never a command
// line: a printer or port name is one argument whatever characters it holds, and
// environment variables are expanded in the program path only.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace platform::ui {
class Dialog;
}

// Starts `program` (environment variables expanded) with `args`; the owner is
// disabled meanwhile. With `wait` it waits for the program's end. False with the
// last error set when it cannot be started.
bool StartProcess(platform::ui::Dialog* owner, const std::string& program, const std::vector<std::string>& args,
                  bool elevate, bool wait);

// The starter itself, replaceable by tests (which record the argument vector).
using ProcessStarter = std::function<bool(const std::string& program, const std::vector<std::string>& args,
                                          bool elevate, bool wait)>;
void SetProcessStarter(ProcessStarter starter);
