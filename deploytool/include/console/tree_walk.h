// The walk that the file-tree tools share: one run over a folder tree that handles
// every file of one name, depth first, and reports each step on the debugger
// trace. A tool keeps only what differs: how it takes the name from its first
// argument, which files it passes over, what it does to a file, and its words.
//
// Paths are Windows paths under the machine root ("C:\tree") or native ones
// ("/srv/tree"); a path is joined with "\" or, for a native one, "/". The folder
// argument is made a full path before it becomes the current folder, so a
// relative folder names the same tree for the walk as for the change. Symbolic
// links to folders are not walked: a link loop would never end, and a link out of
// the tree would let the tool touch files outside it.
#pragma once
#include <string>

namespace installtools {

class TreeWalk {
 public:
  virtual ~TreeWalk() = default;

  // The run: takes the name, makes the folder current, traces the start line,
  // walks, traces the closing line and answers the number of files handled.
  int Run(const std::u16string& file, const std::u16string& folder);

  // One folder of the walk and, through recursion, all below it.
  int Walk(const std::u16string& folder);

  const std::u16string& name() const { return name_; }
  int count() const { return count_; }

 protected:
  // The name to look for, from argument 1; false ends the run at once with 0.
  virtual bool TakeName(const std::u16string& file, std::u16string* name) = 0;
  // True for a matching file the tool must leave alone.
  virtual bool PassOver(const std::u16string& path) const {
    (void)path;
    return false;
  }
  // Handles one file; false with the last error set when that fails.
  virtual bool Handle(const std::u16string& path) = 0;
  // "Textswap", "replaced", "replace": the words of the trace lines.
  virtual const char16_t* ToolName() const = 0;
  virtual const char16_t* DoneWord() const = 0;
  virtual const char16_t* ErrorWords() const = 0;

  const std::u16string& file() const { return file_; }

 private:
  std::u16string file_;
  std::u16string name_;
  int count_ = 0;
};

// `path` as a full path: Windows and native absolute paths stay as they are; a
// relative one is taken from the current folder (in Windows form when it lies
// under the machine root).
std::u16string FullPath(const std::u16string& path);

// The separator that joins names onto `folder`: "/" for a native path, else "\".
char16_t PathSeparator(const std::u16string& folder);

}  // namespace installtools
