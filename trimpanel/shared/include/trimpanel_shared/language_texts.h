// The numbered texts of the user interface, shared by the control-panel applet and
// the port tool: the lines of component 2 of the language file (see
// "langtexts/language_table.h" for the file, its choice and its lines). "Text not
// found!" stands in for a missing text or file. Texts are asked for by their name
// in the component's table (PanelText, "langtexts/text_numbers.h"), so the shipped
// language files, which carry every number of that table, have each of them.
//
// Thread contract: user-interface thread (the path GetLanguageFilePath answers
// stays valid until its next call).
#pragma once
#include <cstddef>
#include <string>

#include "langtexts/language_table.h"
#include "langtexts/text_numbers.h"

using langtexts::kTextNotFound;
using langtexts::PanelText;

// Full path of the language file, built once and then cached.
const char* GetLanguageFilePath();

// Copies the text into `buffer` (cut to `size`, NUL-terminated) and answers the
// buffer; null when the buffer is null. A file that cannot be read leaves the table
// unloaded, so the next request tries again.
char* GetLanguageText(PanelText text, char* buffer, std::size_t size);
// Frees the table (the applet's unloading, the port tool's end); the next request
// loads the file again.
void FreeLanguageTexts();

// Reads the text into `out` and answers it (captions and messages).
const std::string& LoadLanguageString(PanelText text, std::string& out);
// The text itself.
std::string LanguageText(PanelText text);
// A text that holds one "%s" (a question naming a printer) with `argument` in its
// place and "%%" as "%". The text is never used as a format: any other "%" stays as
// it stands, so a language file cannot make the program read arguments it was not
// given.
std::string FormatLanguageText(PanelText text, const std::string& argument);

// Frees the table and forgets the cached path (tests; a new interface language).
void ResetLanguageTexts();
