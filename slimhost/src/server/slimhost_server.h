// The compact-printer server program: its identity for the shared process frame
// (servicehost/), the deletion of old communication traces at start, and the
// program itself. The default configuration and the device manager are built
// before the command line is looked at and live until the program ends; there is
// no separate device start or stop.
#pragma once
#include <string>

#include "servicehost/server_identity.h"

const CServerIdentity& SlimhostIdentity();

// Deletes the traces "aedv58*.log" in the log folder that were last written
// [DRIVER] DeleteLogAfterDay days ago or earlier (nothing when that is 0 or
// less). Answers the files deleted.
int DeleteOldSlimTraces();

// The program (see servicehost/server_program.h for the options).
int SlimhostMain(const std::string& commandLine);
