// The names under which the compact-printer server registers itself.
#pragma once

inline constexpr const char* kSlimhostServiceName = "Slimhost";
inline constexpr const char* kSlimhostDisplayName = "Orvanta Corvel-Server Lumo-58";
inline constexpr const char* kSlimhostProgId = "Slimhost.SlimhostCommunication.1";
inline constexpr const char* kSlimhostVersionIndependentProgId = "Slimhost.SlimhostCommunication";
inline constexpr const char* kSlimhostClassDescription = "SlimhostCommunication Class";
inline constexpr const char* kSlimhostExeName = "Slimhost.EXE";
inline constexpr const char* kSlimhostTypeLibHelp = "Slimhost 1.0 Type Library";
// The arguments the object layer gives the service when it starts it for a client.
inline constexpr const char* kSlimhostServiceParameters = "-Service";
