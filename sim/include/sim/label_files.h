// The names of printed label files in a simulator's output folder:
// "label-000001.png", "label-000002.png", ... A simulator started again on a
// folder keeps the labels of its earlier runs and numbers on after them.
#pragma once
#include <string>

namespace sim {

// "label-<n>.png" with n in six digits at least.
std::string LabelFileName(int number);
// The number after the highest "label-<n>.png" in `folder`; 1 when it holds none
// (or cannot be read).
int NextLabelNumber(const std::string& folder);

}  // namespace sim
