// A medium folder in a test root: product folders with their files, and the
// launcher's model over it with a starter that records what it would start.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/launcher_model.h"
#include "platform/test_root.h"
#include "platform/ui/jpeg.h"

namespace lauvik_test {

namespace fs = std::filesystem;

using platform::ui::Rgb;
using platform::ui::RgbImage;

inline constexpr Rgb kOrange{255, 128, 0}, kTeal{0, 128, 128};

// A picture of two halves: `left` on the left, `right` on the right.
inline RgbImage Halves(int w, int h, Rgb left = kOrange, Rgb right = kTeal) {
  RgbImage image(w, h, right);
  platform::ui::fill_rect(image, 0, 0, w / 2, h, left);
  return image;
}

// Equal within what the JPEG compression changes in a flat area.
inline bool Near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) <= 16 && std::abs(a.g - b.g) <= 16 && std::abs(a.b - b.b) <= 16;
}

class Medium : public ::testing::Test {
 protected:
  void Put(const std::string& relative, const std::string& text) {
    const fs::path p = fs::path(folder_) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  void Product(const std::string& name) { Put(name + "/Setup.exe", "#!/bin/sh\n"); }
  void PutJpeg(const std::string& relative, const platform::ui::RgbImage& image) {
    const fs::path p = fs::path(folder_) / relative;
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(platform::ui::save_jpeg(image, p.string()));
  }
  lauvik::LauncherModel Model() {
    return lauvik::LauncherModel(folder_, [this](const std::string& p) {
      started_.push_back(p);
      return true;
    });
  }

  platform::TestRoot root_;
  std::string folder_ = root_.path() + "/medium";
  std::vector<std::string> started_;
};

}  // namespace lauvik_test
