/*
 * A small hash table with chained buckets: add puts an entry at the head of its chain and get
 * walks that chain comparing whole names.
 */
#include "markup/attribute_table.h"

namespace {
// The 13 must match kBuckets. 'h' is 104, which gives bucket 0; the cast keeps bytes above 127
// from giving a negative index.
std::size_t bucketOf(std::string_view name) {
  return name.empty() ? 0 : static_cast<unsigned char>(name[0]) % 13;
}
}  // namespace

AttributeTable::~AttributeTable() {
  // Unlink iteratively so a long bucket never recurses deeply.
  for (auto& head : buckets_) {
    while (head) head = std::move(head->next);
  }
}

void AttributeTable::add(std::string_view name, std::string_view value) {
  auto entry = std::make_unique<Entry>();
  entry->name = name;
  entry->value = value;
  auto& head = buckets_[bucketOf(name)];
  entry->next = std::move(head);
  head = std::move(entry);
  ++count_;
}

std::optional<std::string> AttributeTable::get(std::string_view name) const {
  for (const Entry* e = buckets_[bucketOf(name)].get(); e; e = e->next.get()) {
    if (e->name == name) return e->value;
  }
  return std::nullopt;
}
