// How other programs start the port tool: one name, under which it is installed
// and by which the port monitor and the applet start it.
#pragma once

namespace setwright {

// The port tool's program, a Windows path expanded before the start (the
// program `setwright`, installed under this name, without an extension).
inline constexpr const char* kPortToolPath = "%WINDIR%\\System32\\Setwright";

}  // namespace setwright
