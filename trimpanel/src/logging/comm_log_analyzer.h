// The communication-log analyser: turns one communication trace of a server (one
// line per telegram: "dd.mm hh:mm:ss:mmm", a blank, the telegram as hexadecimal
// text) into a readable text for service work. Each telegram's direction is
// marked, command and operand codes are spelled as letters and digits, operand
// data, lists and byte strings are shown, and the compressed pixel data of print
// jobs is decoded and checked row by row against the announced line width.
//
// Malformed telegram text never stops the analysis: each fault is written into the
// line where it occurs and the next line is analysed afresh. Every output line
// ends with CR LF.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Reads `count` hexadecimal digits (either case) of `text` into `value`; false at
// the first character that is not one (the end of a NUL-terminated text counts as
// such) and for a null text or out pointer.
bool ParseHex(const char* text, int count, std::uint32_t* value);

// Writes the decoded pixel codes of `byte_count` bytes of the hexadecimal text
// `hex`. `pixels_per_line` 0 checks no rows. The code table is the compact
// printer's when `compact` is set. False when the data end early or hold a
// character that is not hexadecimal.
bool DecodeRasterData(std::string& out, bool compact, std::uint32_t pixels_per_line, std::string_view hex,
                      std::uint32_t byte_count);

// Writes the decoded items of one telegram; `text` is the telegram's hexadecimal
// text after its eight header digits.
void DecodeTelegramLine(std::string& out, bool compact, std::string_view text);

// The analysis of one trace line (its line end already cut off), without the CR LF.
std::string AnalyzeTraceLine(std::string_view line, bool compact);

// Reads the trace at `trace_path` and writes its analysis to `output_path`
// (replaced whole). Returns 0 on success, 1 when the trace cannot be read (nothing is
// written), 2 when the output cannot be made.
int AnalyzeCommLog(const std::string& trace_path, const std::string& output_path, bool compact);
