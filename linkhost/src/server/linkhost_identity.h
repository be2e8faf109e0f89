// The names under which the communication server registers itself.
#pragma once

inline constexpr const char* kLinkhostServiceName = "Linkhost";
inline constexpr const char* kLinkhostDisplayName = "Orvanta Corvel-Server Lumo-80/160, Mirex-x";
inline constexpr const char* kLinkhostProgId = "Linkhost.TavoDriverCommunication.1";
inline constexpr const char* kLinkhostVersionIndependentProgId = "Linkhost.TavoDriverCommunication";
inline constexpr const char* kLinkhostClassDescription = "TavoDriverCommunication Class";
inline constexpr const char* kLinkhostExeName = "Linkhost.EXE";
inline constexpr const char* kLinkhostTypeLibHelp = "Linkhost 1.0 Type Library";
// The arguments the object layer gives the service when it starts it for a client.
inline constexpr const char* kLinkhostServiceParameters = "-Service";
