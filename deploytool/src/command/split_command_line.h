// Splitting the installer's command line into words, in place.
//
// Words are separated by blanks (space, tab). A double quote between words starts
// a quoted word that runs to the next double quote (blanks belong to it; the
// closing quote ends it whatever follows, so characters right behind it start a
// new word). A double quote inside a plain word is an ordinary character. There
// is no escape character; an empty line gives no words.
#pragma once
#include <memory>

namespace deploytool {

// Splits the writable `text` in place (a NUL where each word ends) and gives the
// word pointers (exactly `*count` of them, into `text`). Answers the count, or -1
// when any of the three pointers is null.
int SplitCommandLine(char* text, std::unique_ptr<char*[]>* words, int* count);

}  // namespace deploytool
