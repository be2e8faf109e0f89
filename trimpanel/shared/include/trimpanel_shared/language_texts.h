// The numbered texts of the user interface, shared by the control-panel applet and
// the port tool. Every visible text is taken by number from the language file
// chosen by the user's interface language:
//   <InstallDir>\languages\language_<code>.txt   (InstallDir of HKLM
//   SOFTWARE\Orvanta\LumoPrinterDriver; without it "%ProgramFiles%\Orvanta\Lumo\languages")
//   German DEU_276, Spanish ESP_724, French FRA_250, Italian ITA_380, else GBR_826.
// A line "2;<number>=<text>" gives text 1..511 (the component number 2 is the
// applet's and the port tool's; the port monitor's lines carry 1). The text runs to
// the end of the line and may hold ";" and "=". Lines are read in pieces of at most
// 255 characters; a later line of the same number wins. "Text not found!" stands
// in for a missing text or file.
//
// Thread contract: user-interface thread only (the table and the path cache are
// process-wide and unguarded, as the programs are single-threaded).
#pragma once
#include <cstddef>
#include <string>

inline constexpr const char* kTextNotFound = "Text not found!";

// Full path of the language file, built once and then cached; null when neither
// the registry nor the environment yields a folder.
const char* GetLanguageFilePath();

// Copies text `number` into `buffer` (cut to `size`, NUL-terminated) and answers the
// buffer; null only when the buffer is null. Number 0 frees the table instead (the
// next request loads the file again). A file that cannot be read leaves the table
// unloaded, so the next request tries again.
char* GetLanguageText(unsigned number, char* buffer, std::size_t size);

// Reads text `number` into `out` and answers its text (captions and messages).
const std::string& LoadLanguageString(unsigned number, std::string& out);

// Frees the table and forgets the cached path (tests; a new interface language).
void ResetLanguageTexts();
