// The installer's usage box and its parameter box.
#pragma once
#include <string>
#include <vector>

namespace deploytool {

// The usage text: its lines joined by CR LF, every line after the first opened by
// 18 blanks.
std::string UsageText();
// Shows the usage box (caption "LumoInstall", information icon, OK).
void ShowUsage();
// The "-testparam" box: every word of the command line with its index, at most
// 32768 bytes (a longer text is cut at a line's end).
void ShowParameters(const std::vector<const char*>& words);

}  // namespace deploytool
