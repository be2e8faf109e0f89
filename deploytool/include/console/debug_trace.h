// The debugger trace of the installation tools: every line goes through the
// platform's debugger-output sink (a file named by ORVANTA_DEBUG_OUTPUT, or a
// test's capture) as one write of Windows-1252 bytes ending in a line feed.
#pragma once
#include <string_view>

namespace installtools {

// One line of 8-bit text; a line feed is added unless the text ends in one.
void TraceLine(std::string_view text);

// One line of wide text: the text and a line feed, narrowed to the ANSI code page
// as the debugger channel carries it (characters beyond it become "?").
void DebugTrace(std::u16string_view text);

}  // namespace installtools
