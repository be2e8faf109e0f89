// The user-interface texts by number, from the installed language text file of
// the user's interface language ("<InstallDir>\languages\language_<code>.txt",
// lines "2;<number>=<text>"). Missing texts read "Text not found!".
#pragma once
#include <cstddef>
#include <string>

// The full path of the language file; empty when no folder can be found.
std::string GetLanguageFilePath();
// Copies text `number` into `buffer` (cut to `size` - 1). Number 0 frees the table;
// the next request loads the file again. Null only when `buffer` is null.
char* GetLanguageText(int number, char* buffer, size_t size);
// Text `number` as a string.
std::string LoadLanguageString(int number);
