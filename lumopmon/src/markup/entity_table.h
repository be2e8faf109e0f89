// EntityTable: the names of character references the markup may use in text, with
// their code points. The lookup is a binary search that compares over the
// reference's own length without regard to case, then settles the letter case by
// the exact first letter; printer descriptions were written against exactly this
// behaviour, so it is kept (a reference that begins a table name can match it).
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

class EntityTable {
 public:
  EntityTable();
  // The code point for the name between '&' and ';', or none.
  std::optional<unsigned> lookup(std::string_view name) const;
  // The length of the longest name (8).
  std::size_t longestName() const { return longest_; }
  std::size_t size() const;

 private:
  std::size_t longest_ = 0;
};
