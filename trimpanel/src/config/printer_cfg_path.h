// Where a printer's definition file lies: "\Orvanta\LumoPrinterDriver\config\printers\"
// below the common application-data folder, named after the printer. The port
// monitor makes the same name by the same rule, so both must cut a long name at
// the same place:
// - ASCII letters and digits are kept, a blank, "-", "/" and "_" become "_", every
//   other byte is dropped (so accented letters vanish), ".cfg" is appended;
// - the whole path with ".cfg" and its terminator fits `size` characters (callers
//   pass 263); name characters that do not fit are not copied.
#pragma once
#include <cstddef>
#include <string>

inline constexpr const char* kPrintersSubFolder = "\\Orvanta\\LumoPrinterDriver\\config\\printers\\";
inline constexpr std::size_t kCfgPathSize = 263;

// The full path into `buffer`; false (nothing built) for a null or empty printer
// name or a null buffer. With `create_folder` the printers folder and its parents
// are made first. `identity` is not used (callers pass the printer's identity or
// nothing).
bool GetPrinterCfgFile(const char* printer, const char* identity, char* buffer, std::size_t size, bool create_folder);

// The printers folder with its trailing backslash; empty when no folder can be had.
std::string PrintersFolder();
