// The numbered texts of the user interface, shared by the control-panel applet and
// the port tool: the lines of component 2 of the language file (see
// "langtexts/language_table.h" for the file, its choice and its lines). "Text not
// found!" stands in for a missing text or file.
//
// Thread contract: user-interface thread (the path GetLanguageFilePath answers
// stays valid until its next call).
#pragma once
#include <cstddef>
#include <string>

#include "langtexts/language_table.h"

using langtexts::kTextNotFound;

// Full path of the language file, built once and then cached.
const char* GetLanguageFilePath();

// Copies text `number` into `buffer` (cut to `size`, NUL-terminated) and answers the
// buffer; null when the buffer is null. Number 0 frees the table instead (the next
// request loads the file again). A file that cannot be read leaves the table
// unloaded, so the next request tries again.
char* GetLanguageText(unsigned number, char* buffer, std::size_t size);

// Reads text `number` into `out` and answers its text (captions and messages).
const std::string& LoadLanguageString(unsigned number, std::string& out);

// Frees the table and forgets the cached path (tests; a new interface language).
void ResetLanguageTexts();
