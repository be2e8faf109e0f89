// The lines of a printer definition file (written by the control-panel applet):
// the encoding comes from a byte-order mark (EF BB BF UTF-8, FF FE UTF-16
// little-endian; FE FF is refused), without one every byte is the character of
// the same value. Lines end with LF; a CR before it is dropped; a line longer than
// 259 characters is read as several lines of at most 259.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The lines of the file's content; none when the content cannot be read (FE FF).
std::optional<std::vector<std::u16string>> definitionFileLines(std::string_view content);

// KEY=VALUE of one line; false for an empty line, one beginning with ";" or "=",
// and one without "=".
bool splitDefinitionLine(std::u16string_view line, std::u16string_view* key, std::u16string_view* value);
