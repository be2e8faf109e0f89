// Registering the monitor with the spooler and removing it again (the module's
// Install and Uninstall exports).
#pragma once

// 0 when the monitor is registered now or was already; else a message box with
// the reason and -1.
int installMonitor();
// Up to ten tries half a second apart; 0 at the first success, else a message box
// with the last reason and -1.
int uninstallMonitor();
