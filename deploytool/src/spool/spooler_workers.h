// The installer's workers that change the spooler: ports, forms, drivers,
// monitors, driver packages, printers, and the removal of everything of the
// system. Each takes its group's words (ANSI text) and reports a failure only
// through the error report (result code 2). All calls go to the local spooler,
// always for the environment "Windows NT x86".
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "command/install_context.h"

namespace deploytool {

inline constexpr const char* kEnvironment = "Windows NT x86";

void addDevice(InstallContext& ctx, const char* monitor);
void addForm(InstallContext& ctx, const char* printer, const char* form, const char* width, const char* height);
void deleteDriver(InstallContext& ctx, const char* model);
void deleteMonitor(InstallContext& ctx, const char* monitor, const char* environment);
void extract(InstallContext& ctx, const char* cabinet, const char* file, const char* destination);
// `dependent`: the double-NUL-terminated list of dependent files, or null.
void installDriver(InstallContext& ctx, const char* environment, const char* model, const char* driver,
                   const char* data, const char* config, const char* help, const char* dependent);
void installInf(InstallContext& ctx, const char* inf);
void installMonitor(InstallContext& ctx, const char* dll, const char* monitor, const char* environment);
void installPrinter(InstallContext& ctx, const char* printer, const char* model, const char* port);
void removeAll(InstallContext& ctx, const char* driver, const char* monitor);
void removeMonitors(InstallContext& ctx);

// True when `file` is a readable regular file of more than 0 bytes in the
// printer-driver directory. A path too long for its 260-byte buffer is not there.
bool checkDriverFiles(const char* file);

// The printer-driver directory in a buffer of `size` bytes; false when it cannot
// be read or does not fit.
bool DriverDirectory(std::string* out, std::size_t size);

// Deletes every monitor whose name `wanted` picks, tracing each; false (traced)
// when the monitors cannot be listed.
bool DeleteMonitorsWhere(const std::function<bool(const std::string&)>& wanted, bool announce);

// Of a list of names, the one equal to `wanted`, else the first; -1 for none.
int ChooseNamedOrFirst(const std::vector<std::string>& names, const char* wanted);

}  // namespace deploytool
