// Filepurge: deletes every file of one name in a folder tree. Argument 1 is the
// name itself; one holding a path separator matches nothing.
#pragma once
#include <string>

#include "console/tree_walk.h"

namespace filepurge {

class Purger : public installtools::TreeWalk {
 protected:
  bool TakeName(const std::u16string& file, std::u16string* name) override {
    *name = file;
    return true;
  }
  bool Handle(const std::u16string& path) override;
  const char16_t* ToolName() const override { return u"Filepurge"; }
  const char16_t* DoneWord() const override { return u"deleted"; }
  const char16_t* ErrorWords() const override { return u"deletion"; }
};

// One run: the number of files deleted.
int RunDelete(const std::u16string& file, const std::u16string& folder);

}  // namespace filepurge
