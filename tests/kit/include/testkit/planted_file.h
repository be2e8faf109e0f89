// What someone who may write a shared folder (a log folder, the spool folder) puts
// in place of a file a program writes there: a symbolic link or a hard link to a
// file of the program's user outside, or a pipe that blocks whoever opens it. The
// tests of each writer plant one, let the program write, and check that the file
// outside is untouched and that nothing blocked.
#pragma once
#include <functional>
#include <string>

namespace testkit {

enum class Planted { Symlink, HardLink, Fifo };
inline constexpr Planted kPlantedKinds[] = {Planted::Symlink, Planted::HardLink, Planted::Fifo};
const char* PlantedName(Planted kind);

class PlantedFile {
 public:
  // Makes `outside` ("secret", mode 0600; on the same file system, for the hard
  // link) and plants `kind` at `at` (a native path).
  PlantedFile(Planted kind, std::string at, std::string outside);
  ~PlantedFile();
  PlantedFile(const PlantedFile&) = delete;
  PlantedFile& operator=(const PlantedFile&) = delete;

  // The file outside holds what it held and has its mode; the planted entry is
  // still what was planted (nothing wrote through it or replaced it).
  bool Untouched() const;
  // Runs `work` on a thread and waits for it to end, with a deadline. When it is
  // still running then (blocked on the pipe), the pipe's reading end is opened so
  // that it can end, and the answer is false.
  bool RunsWithoutBlocking(const std::function<void()>& work, int ms = 20000);

 private:
  Planted kind_;
  std::string at_, outside_;
  int reader_ = -1;
};

}  // namespace testkit
