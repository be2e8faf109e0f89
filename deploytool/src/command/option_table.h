// The installer's option words: which words each takes and which worker runs.
#pragma once
#include <string_view>

#include "command/install_context.h"

namespace deploytool {

// How an option takes its words.
enum class GroupKind {
  kWords,      // a fixed number of plain words per run; the option stays pending
  kRemaining,  // every remaining word ("-instdrv")
  kFileList,   // plain words up to one that begins with "-" or "/" ("-chkdrv")
  kAtOnce,     // no words; runs when its word is met
  kFlag,       // "-v"
};

using GroupRun = void (*)(InstallContext& ctx, char* const* group, int count);

struct OptionEntry {
  const char* word;
  GroupKind kind;
  int words;  // kWords: the group's size; kRemaining: the fewest words a run needs
  GroupRun run;
};

// The entry of an option word (exact, case-sensitive), or null.
const OptionEntry* FindOption(std::string_view word);

}  // namespace deploytool
