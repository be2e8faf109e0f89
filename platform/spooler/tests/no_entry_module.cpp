// A shared object that is no port monitor: it lacks InitializePrintMonitor2.
extern "C" __attribute__((visibility("default"))) int NotAMonitor() { return 1; }
