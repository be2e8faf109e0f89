// The install launcher's logic, apart from its forms: the product folders found
// beside the launcher, the product chosen, its information text and preview in
// the chosen language, starting its set-up program, and the labels' slide-in.
//
// Paths are native: the launcher folder ends in "/", and a product's folder is
// the launcher folder + its name + "/". Every file and process operation passes
// its errors over: a missing file leaves the matching part empty.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace lauvik {

// A file counts as present when it exists with a length above 0.
bool CheckFile(const std::string& path);

struct ProductEntry {
  std::string name;
  std::string folder;         // launcher folder + name + "/"
  std::string setup_command;  // launcher folder + name + "/Setup.exe"
};

enum class Language { German, English };

// Twips of the labels' slide-in.
inline constexpr int kLabelWidth = 5055;
inline constexpr int kLabelRest = 360;
inline constexpr int kSlideStep = 500;
inline constexpr int kMaxProducts = 9;

class LauncherModel {
 public:
  // Starts a program by its full path without waiting; false when it cannot.
  using Starter = std::function<bool(const std::string& program)>;

  explicit LauncherModel(std::string folder, Starter starter = {});

  // The menu's background picture (launcher folder + "background.jpg") when
  // present, "" when not.
  std::string background() const;

  // Scans the launcher folder: the sub-folders holding a present "Setup.exe",
  // the first nine found, sorted by name in plain byte order.
  void GetDir();
  int product_count() const { return count_; }
  // Product k = 1 .. product_count().
  const ProductEntry& product(int k) const { return cells_[static_cast<std::size_t>(k)]; }
  // How many product folders the scan counted (also those beyond nine).
  int found() const { return found_; }

  // Chooses the product of label `index` (0-based); false when there is none.
  bool Choose(int index);
  bool chosen() const { return !selected_.name.empty(); }
  const ProductEntry& selected() const { return selected_; }

  void SetLanguage(Language language);
  Language language() const { return language_; }

  // The information panel for the selected product in the current language.
  void RefreshPreview();
  const std::string& caption() const { return caption_; }
  const std::string& info_text() const { return info_text_; }
  // The preview picture's path, "" when there is none.
  const std::string& preview() const { return preview_; }

  // Starts the selected product's set-up program; nothing before a choice.
  bool Install();

  // The slide-in: the labels start just left of the edge and move right each
  // tick until they rest; false once they rest.
  void StartSlide() { label_left_ = -kLabelWidth; }
  bool SlideTick();
  int label_left() const { return label_left_; }

 private:
  std::string folder_;
  Starter starter_;
  std::array<ProductEntry, kMaxProducts + 1> cells_{};
  int count_ = 0;
  int found_ = 0;
  ProductEntry selected_;
  Language language_ = Language::German;
  std::string caption_ = "TestProgramm";
  std::string info_text_;
  std::string preview_;
  int label_left_ = -kLabelWidth;
};

}  // namespace lauvik
