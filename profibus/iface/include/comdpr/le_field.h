// Little-endian integer fields of fixed width for records that cross a process
// boundary or reach a card byte for byte. A field is an array of bytes (alignment
// 1), so a record made of such fields has exactly the layout it declares on any
// host; reading and writing convert to and from the host's integers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace comdpr {

template <class T>
struct LeField {
  static_assert(std::is_integral_v<T>);
  std::uint8_t b[sizeof(T)] = {};

  constexpr LeField() = default;
  constexpr LeField(T v) { set(v); }  // NOLINT: implicit, so a field reads like its integer
  constexpr LeField& operator=(T v) {
    set(v);
    return *this;
  }
  constexpr operator T() const { return get(); }  // NOLINT

  constexpr T get() const {
    using U = std::make_unsigned_t<T>;
    U v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<U>(v | (U(b[i]) << (8 * i)));
    return static_cast<T>(v);
  }
  constexpr void set(T v) {
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<std::uint8_t>(u >> (8 * i));
  }
};

using Le16 = LeField<std::uint16_t>;
using LeS16 = LeField<std::int16_t>;
using Le32 = LeField<std::uint32_t>;
using LeS32 = LeField<std::int32_t>;

}  // namespace comdpr
