// The communication server program: the command line, the run decision and the
// start and stop of the device layer around the process frame (service_module.h).
//
//   linkhost -UnregServer   removes class, application id and service; its result
//   linkhost -RegServer     registers as a local server only; the registration's result
//   linkhost -Service       registers as a service and starts it; the registration's result
//   linkhost [-Embedding]   runs: as the service when the application id names one
//                           (value LocalService), else as a local server that ends
//                           with its last object. Exit code 0, or the registry error
//                           when the application id is not registered.
// Options may begin with '-' or '/' and are compared without regard to case; the
// text after the option character must be the option and nothing else.
#pragma once
#include <functional>
#include <string>

enum class LinkhostOption { kRun, kUnregServer, kRegServer, kService };

// Scans the whole command line (program path included) for '-' and '/'; the
// first place where the rest of the line is an option decides.
LinkhostOption FindLinkhostOption(const std::string& commandLine);

// Device manager, firewall warning, deletion of old traces.
void StartDevices();
void StopDevices();
// Warns in the error log when the system firewall service starts automatically.
void CheckFirewallActive();
// Deletes the communication traces older than DRIVER/DeleteLogAfterDay days
// (nothing when the value is 0 or less). Answers the files deleted.
int DeleteOldTraceFiles();

// The program: `registerLinkKinds` runs once the device layer has started and
// before the first client can open a device.
int LinkhostMain(const std::string& commandLine, const std::function<void()>& registerLinkKinds);

// The program's command line from its arguments: each argument with blanks in
// double quotes, joined with blanks.
std::string LinkhostCommandLine(int argc, char** argv);
