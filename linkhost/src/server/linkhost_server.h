// The communication server program: its identity and the start and stop of the
// device layer around the shared process frame (servicehost/server_program.h has
// the command line and the run decision).
#pragma once
#include <functional>
#include <string>

#include "servicehost/server_identity.h"
#include "servicehost/server_program.h"

using LinkhostOption = ServerOption;
inline LinkhostOption FindLinkhostOption(const std::string& commandLine) { return FindServerOption(commandLine); }
inline std::string LinkhostCommandLine(int argc, char** argv) { return ServerCommandLine(argc, argv); }

// The names, identities and class object of the communication server.
const CServerIdentity& LinkhostIdentity();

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
