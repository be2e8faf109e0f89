// Label file names and the numbering that goes on after an earlier run.
#include "sim/label_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace sim {

namespace {

// The number of a file named "label-<n>.png", or 0.
int LabelNumberOf(const std::string& name) {
  if (name.size() < 11 || name.rfind("label-", 0) != 0 || name.substr(name.size() - 4) != ".png") return 0;
  const std::string digits = name.substr(6, name.size() - 10);
  if (digits.size() > 9) return 0;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::string LabelFileName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "label-%06d.png", number);
  return name;
}

int NextLabelNumber(const std::string& folder) {
  int next = 1;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    next = std::max(next, LabelNumberOf(entry.path().filename().string()) + 1);
  return next;
}

}  // namespace sim
