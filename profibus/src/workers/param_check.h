// The comparison of a channel's set-up parameters given again by a later client
// with the ones its first client set it up with.
#pragma once
#include <initializer_list>

namespace profibus {

// One parameter: its name in the log, the value given now and the value kept.
struct ParamField {
  const char* text;
  long fresh;
  long saved;
};

// True when every field has its kept value; otherwise logs the first that
// differs ("    Wrong Parameter: <name> <now> instead of <kept>") and is false.
bool ParamsMatch(std::initializer_list<ParamField> fields);

}  // namespace profibus
