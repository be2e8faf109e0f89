// AttributeTable: the attributes of the tag being scanned, in 13 buckets by the
// first byte of the name. A new entry goes in front of its bucket, so of two
// attributes with the same name the later one is found.
#pragma once
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class AttributeTable {
 public:
  AttributeTable() = default;
  AttributeTable(const AttributeTable&) = delete;
  AttributeTable& operator=(const AttributeTable&) = delete;
  ~AttributeTable();

  void add(std::string_view name, std::string_view value);
  // The value of the entry with exactly this name (case sensitive), or none.
  std::optional<std::string> get(std::string_view name) const;
  std::size_t count() const { return count_; }
  // Calls f(name, value) for every entry, bucket by bucket, the later of two equal
  // names first.
  template <class F>
  void forEach(F&& f) const {
    for (const auto& head : buckets_) {
      for (const Entry* e = head.get(); e; e = e->next.get()) f(std::string_view(e->name), std::string_view(e->value));
    }
  }

 private:
  struct Entry {
    std::unique_ptr<Entry> next;
    std::string name;
    std::string value;
  };
  static constexpr std::size_t kBuckets = 13;
  std::array<std::unique_ptr<Entry>, kBuckets> buckets_{};
  std::size_t count_ = 0;
};
