// Arithmetic that stops at the ends of its range instead of wrapping around:
// screen offsets are stepped by keys and narrowed by frames with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace vurn {

template <class T>
constexpr T saturating_add(T value, std::type_identity_t<T> delta) {
    static_assert(std::is_unsigned_v<T>);
    return value > std::numeric_limits<T>::max() - delta ? std::numeric_limits<T>::max()
                                                         : static_cast<T>(value + delta);
}

// value - delta, or 0 when delta is larger.
template <class T>
constexpr T saturating_sub(T value, std::type_identity_t<T> delta) {
    static_assert(std::is_unsigned_v<T>);
    return value > delta ? static_cast<T>(value - delta) : T{0};
}

// a + b, taken as at most `cap`.
constexpr std::size_t capped_sum(std::size_t a, std::size_t b, std::size_t cap) {
    return a > cap || b > cap - a ? cap : a + b;
}

// A value computed in a wider type, taken as at most what T holds.
template <class T>
constexpr T clamp_to(std::size_t value) {
    static_assert(std::is_unsigned_v<T>);
    return value > std::numeric_limits<T>::max() ? std::numeric_limits<T>::max() : static_cast<T>(value);
}

}  // namespace vurn
