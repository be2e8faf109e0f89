// The install launcher's logic.
#include "model/launcher_model.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/process.h"

namespace lauvik {

namespace fs = std::filesystem;

bool CheckFile(const std::string& path) {
  std::error_code ec;
  // With an error code, a missing file does not throw. The size returned on failure is the largest
  // possible value, so `size > 0` alone would pass and `ec` must be tested too.
  const auto size = fs::file_size(path, ec);
  return !ec && size > 0;
}

LauncherModel::LauncherModel(std::string folder, Starter starter) : folder_(std::move(folder)), starter_(std::move(starter)) {
  // An empty folder is tested first because `back()` needs a character; it becomes "/".
  if (folder_.empty() || folder_.back() != '/') folder_ += '/';
  if (!starter_) {
    starter_ = [](const std::string& program) {
      platform::Process p;
      platform::ProcessOptions options;
      options.detached = true;
      return p.start(program, {}, options);
    };
  }
}

std::string LauncherModel::background() const {
  const std::string path = folder_ + "background.jpg";
  return CheckFile(path) ? path : std::string();
}

void LauncherModel::GetDir() {
  count_ = 0;
  found_ = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code dir_ec;
    if (!it->is_directory(dir_ec) || !CheckFile(folder_ + name + "/Setup.exe")) continue;
    ++found_;
    // The loop goes on so that `found_` still counts: twelve folders give `found_` 12 and `count_`
    // 9.
    if (count_ >= kMaxProducts) continue;  // only nine cells exist
    // Cells are filled from 1, so product k is `cells_[k]` and cell 0 stays unused.
    ProductEntry& cell = cells_[static_cast<std::size_t>(++count_)];
    cell.name = name;
    cell.folder = folder_ + name + "/";
    cell.setup_command = folder_ + name + "/Setup.exe";
  }
  std::sort(cells_.begin() + 1, cells_.begin() + 1 + count_,
            [](const ProductEntry& a, const ProductEntry& b) { return a.name < b.name; });
}

bool LauncherModel::Choose(int index) {
  if (index < 0 || index >= count_) return false;
  // A copy, so a later scan that refills the cells leaves the selection as it was.
  selected_ = cells_[static_cast<std::size_t>(index + 1)];
  RefreshPreview();
  return true;
}

void LauncherModel::SetLanguage(Language language) {
  language_ = language;
  RefreshPreview();
}

void LauncherModel::RefreshPreview() {
  info_text_.clear();
  caption_ = selected_.name;
  const std::string file = selected_.folder + (language_ == Language::German ? "info.ger" : "info.eng");
  if (!selected_.name.empty() && CheckFile(file)) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      // Binary mode keeps the "\r" of a "\r\n" file; it is dropped here so that both line endings
      // come out as one "\r\n".
      if (!line.empty() && line.back() == '\r') line.pop_back();
      info_text_ += line + "\r\n";
    }
  } else {
    info_text_ = language_ == Language::German ? "Keine Informationen gefunden..." : "No information found...";
  }
  preview_.clear();
  if (!selected_.name.empty() && CheckFile(selected_.folder + "preview.jpg")) preview_ = selected_.folder + "preview.jpg";
}

bool LauncherModel::Install() {
  if (!chosen()) return false;
  return starter_(selected_.setup_command);
}

bool LauncherModel::SlideTick() {
  if (label_left_ >= kLabelRest) return false;
  label_left_ += kSlideStep;
  // From -5055, ten ticks reach -55; the eleventh would give 445 and is held at 360. That tick
  // already answers false, so the caller must still move the labels after it.
  if (label_left_ >= kLabelRest) {
    label_left_ = kLabelRest;
    return false;
  }
  return true;
}

}  // namespace lauvik
