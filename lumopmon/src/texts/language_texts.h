// The numbered user-visible texts of the port monitor (dialogs, job status texts):
// the lines of component 1 of the language file (see "langtexts/language_table.h"
// for the file, its choice and its lines). May be used from any thread.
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
