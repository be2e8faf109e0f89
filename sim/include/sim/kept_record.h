// The newest entries of a record that would otherwise grow with every job a
// simulated printer serves: at most `maxEntries` entries holding at most
// `maxBytes` bytes (an entry's size() for containers, sizeof for anything else;
// the newest entry stays whatever its size). Older entries are dropped as new
// ones come. Not locked: its owner's lock covers it.
#pragma once
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace sim {

template <typename T>
class KeptRecord {
 public:
  KeptRecord(std::size_t maxEntries, std::size_t maxBytes) : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

  void Add(T entry) {
    bytes_ += SizeOf(entry);
    entries_.push_back(std::move(entry));
    while (entries_.size() > 1 && (entries_.size() > maxEntries_ || bytes_ > maxBytes_)) {
      bytes_ -= SizeOf(entries_.front());
      entries_.pop_front();
    }
  }
  template <typename It>
  void Add(It first, It last) {
    for (; first != last; ++first) Add(*first);
  }
  void Clear() {
    entries_.clear();
    entries_.shrink_to_fit();
    bytes_ = 0;
  }

  const std::deque<T>& Entries() const { return entries_; }
  template <typename Container = std::vector<T>>
  Container Copy() const {
    return Container(entries_.begin(), entries_.end());
  }

 private:
  static std::size_t SizeOf(const T& entry) {
    if constexpr (requires { entry.size(); }) {
      return entry.size();
    } else {
      return sizeof(T);
    }
  }

  std::size_t maxEntries_;
  std::size_t maxBytes_;
  std::size_t bytes_ = 0;
  std::deque<T> entries_;
};

}  // namespace sim
