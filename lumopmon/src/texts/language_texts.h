// The numbered user-visible texts (dialogs, job status texts), read from the
// language file chosen by the user's interface language:
//   <InstallDir>\languages\language_<code>.txt   (InstallDir: HKLM
//   SOFTWARE\Orvanta\LumoPrinterDriver; without it "%ProgramFiles%\Orvanta\Lumo\languages")
//   German DEU_276, Spanish ESP_724, French FRA_250, Italian ITA_380, else GBR_826.
// A line "1;<number>=<text>" (each of the first two fields ends at ';' or '=') gives
// text 1..511; other lines are ignored; lines are read in pieces of at most 255
// characters. The table is loaded on first use and may be used from any thread.
#pragma once
#include <cstddef>
#include <string>

// The language file's path (computed once, then cached until resetLanguageTexts).
std::string getLanguageFilePath();
// Copies text `number` into `buffer` (cut to `size`, NUL-terminated) and returns the
// buffer: "Text not found!" for a number above 511, a missing text or a missing
// file (which is tried again at the next call). Number 0 releases all texts.
char* getText(unsigned number, char* buffer, std::size_t size);
std::string getText(unsigned number);
// Releases the texts and forgets the cached path (module tear-down and tests).
void resetLanguageTexts();
