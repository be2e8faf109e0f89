// The operating-system tests the port tool makes.
#pragma once

// The NT family with major version 4.
bool IsWindowsNT4();
// Major version 6 or later.
bool IsWindows6OrLater();
