// The registry entries of a communication server: its application id (with the
// values that make it a service), its class with the ProgIDs and its type
// library. Results are Win32 numbers.
#pragma once
#include <string>

#include "platform/registry.h"
#include "platform/wintypes.h"
#include "servicehost/server_identity.h"

// HKCR\AppID\{appId} = serviceName, RunAs = "Interactive User";
// HKCR\AppID\<exeName>, AppID = {appId}.
LONG RegisterServerAppId(const CServerIdentity& id);
// Removes both keys whole; HKCR\AppID itself stays.
LONG UnregisterServerAppId(const CServerIdentity& id);
// The class with its ProgIDs, LocalServer32 = `modulePath`; with the type
// library's key when asked.
LONG RegisterServerClass(const CServerIdentity& id, const std::string& modulePath, bool typeLib);
LONG UnregisterServerClass(const CServerIdentity& id);
// Opens HKCR\AppID and then its {AppID} key, as the run decision and the
// registration do: the first failure's number.
LONG OpenServerAppIdKey(const CServerIdentity& id, REGSAM access, platform::RegKey* key);
