// The printheads of the Lumo printers (see printhead_types.h).
#include "sim/printhead_types.h"

namespace sim {

// Looks a type number up in a fixed table and returns a copy of its row. The numbers have gaps: 14
// and 100 are found, 15 gives nothing.
std::optional<PrintheadType> PrintheadOfType(int type) {
  static constexpr PrintheadType kTypes[] = {
      {0, 75, 85},   {1, 60, 105},  {2, 75, 51},   {3, 80, 56},   {4, 80, 80},   {5, 80, 104},
      {6, 80, 168},  {7, 120, 54},  {8, 120, 81},  {9, 120, 108}, {10, 120, 162}, {11, 60, 54},
      {12, 60, 81},  {13, 60, 108}, {14, 60, 162}, {100, 80, 54},
  };
  for (const auto& head : kTypes)
    if (head.type == type) return head;
  return std::nullopt;
}

}  // namespace sim
