// Textswap: overwrites every copy of one file in a folder tree with a new version
// of it. Argument 1 is the new version, a Windows or native path, absolute or
// relative to the current folder; the name looked for is the part of its full
// path behind the last "\" (or "/" for a native path).
#pragma once
#include <string>

#include "console/tree_walk.h"

namespace textswap {

class Replacer : public installtools::TreeWalk {
 protected:
  bool TakeName(const std::u16string& file, std::u16string* name) override;
  bool PassOver(const std::u16string& path) const override;
  bool Handle(const std::u16string& path) override;
  const char16_t* ToolName() const override { return u"Textswap"; }
  const char16_t* DoneWord() const override { return u"replaced"; }
  const char16_t* ErrorWords() const override { return u"replace"; }

 private:
  std::u16string source_;  // argument 1 as a full path
};

// One run: the number of files replaced.
int RunReplace(const std::u16string& file, const std::u16string& folder);

}  // namespace textswap
