// Helpers of the codec tests: a codec with the log captured, a record map that
// frees its records, and texts handed out by the codec taken over as strings.
#pragma once
#include <string>
#include <vector>

#include "kelv/codec/tavonet.h"
#include "kelv_test_support.h"

namespace kelvtest {

// Takes a TCHAR buffer handed out by the codec and frees it.
inline std::u16string Take(nsKelvUtilities::TCHAR*& buffer) {
  std::u16string out = buffer ? std::u16string(buffer) : std::u16string();
  delete[] buffer;
  buffer = nullptr;
  return out;
}

inline std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline std::string N(const std::u16string& s) { return std::string(s.begin(), s.end()); }

struct Rec {
  std::u16string command, value, dimension;
  bool operator==(const Rec&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rec& r) {
  return os << N(r.command) << "/" << N(r.value) << "/" << N(r.dimension);
}

// A record map owned by a test: its records are freed through the codec.
class Records {
 public:
  explicit Records(nsKelvUtilities::CTavoNet& codec) : codec_(codec) {}
  ~Records() { codec_.DeleteTavoNetTelegramData(&map); }
  std::vector<Rec> list() {
    std::vector<Rec> out;
    for (int i = 0; i < map.Size(); ++i) {
      std::int32_t index = 0;
      void* p = nullptr;
      map.Get(i, index, p);
      auto* r = static_cast<nsKelvUtilities::TavoNetTelegramData*>(p);
      out.push_back({r->command, r->value, r->dimension});
    }
    return out;
  }
  nsKelvUtilities::CKelvIndexPointerMap map;

 private:
  nsKelvUtilities::CTavoNet& codec_;
};

}  // namespace kelvtest
