// The card service's process: its identity for the shared server frame (class
// ComDpr, application id, service "Profibus"), the binding of the vendor's
// library, the card start with the re-initialisation of saved channels, and the
// end of every card's threads when serving has ended.
//
// The vendor library is bound by an absolute path only: the configuration value
// "VendorLibrary" when set, else "libProfibus.so" beside the program.
#pragma once
#include <string>

#include "servicehost/server_identity.h"
#include "servicehost/service_module.h"

namespace profibus {

const CServerIdentity& ProfibusIdentity();

// The vendor library's path as configured (see above).
std::string VendorLibraryPath();

// Reads the configuration, creates the logger, starts every configured card and,
// where ResetBusWhenFree is 0, re-initialises the channels saved in the registry.
void StartServer();
// Ends every card's threads (resetting the cards when `reset`) and the logger.
void StopServer(bool reset);

// What the card service adds to the shared frame's run: the card stop, the log
// lines of the run and of each control request, its wait hint (2001 ms), a
// shutdown that is only logged, and the failures it reports its own way.
CServerRunHooks ProfibusRunHooks();

// The program: "-Version", the registration options of the shared frame, or the
// run as a service or local server. Exit code 1 when the vendor library cannot be
// bound (nothing is registered or started then).
int ProfibusMain(const std::string& commandLine);

}  // namespace profibus
