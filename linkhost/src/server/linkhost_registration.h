// The registry entries of the communication server: its application id (with the
// values that make it a service), its class with the ProgIDs and its type
// library. Results are Win32 numbers.
#pragma once
#include "platform/registry.h"
#include "platform/wintypes.h"

// HKCR\AppID\{...} = "Linkhost", RunAs = "Interactive User";
// HKCR\AppID\Linkhost.EXE, AppID = {...}.
LONG RegisterLinkhostAppId();
// Removes both keys whole; HKCR\AppID itself stays.
LONG UnregisterLinkhostAppId();
// The class with its ProgIDs, LocalServer32 = `modulePath`; with the type
// library's key when asked.
LONG RegisterLinkhostClass(const std::string& modulePath, bool typeLib);
LONG UnregisterLinkhostClass();
// Opens HKCR\AppID and then its {AppID} key, as the run decision and the
// registration do: the first failure's number.
LONG OpenLinkhostAppIdKey(REGSAM access, platform::RegKey* key);
