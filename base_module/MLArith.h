// Element arithmetic shared by the vector and matrix classes.
//
// int arithmetic wraps on overflow (it is done in unsigned 32-bit), and
// conversions of a double to int truncate toward zero; a value that has no int
// (NaN, out of range) becomes INT_MIN, as the processor's own conversion does.
#ifndef ML_MLARITH_H
#define ML_MLARITH_H

#include <climits>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace mlarith {

inline int truncToInt(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT_MIN;
  return static_cast<int>(v);
}

inline int truncToInt(float v) { return truncToInt(static_cast<double>(v)); }

// A double (or float) converted to T: truncation for int.
template <class T, class S>
inline T fromReal(S v) {
  if constexpr (std::is_same_v<T, int>)
    return truncToInt(v);
  else
    return static_cast<T>(v);
}

template <class T>
inline T add(T a, T b) {
  if constexpr (std::is_same_v<T, int>)
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  else
    return a + b;
}

template <class T>
inline T sub(T a, T b) {
  if constexpr (std::is_same_v<T, int>)
    return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  else
    return a - b;
}

template <class T>
inline T mul(T a, T b) {
  if constexpr (std::is_same_v<T, int>)
    return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
  else
    return a * b;
}

// Quotient for a divisor known to be non-zero (int: INT_MIN / -1 wraps).
template <class T>
inline T div(T a, T b) {
  if constexpr (std::is_same_v<T, int>) {
    if (b == -1) return sub(0, a);
    return a / b;
  } else {
    return a / b;
  }
}

template <class T>
inline bool isNaN(T v) {
  if constexpr (std::is_same_v<T, int>)
    return false;
  else
    return std::isnan(v);
}

// Square root of an element as the vectors define it (int: of the value as a
// double, truncated).
template <class T>
inline T sqrtOf(T v) {
  if constexpr (std::is_same_v<T, int>)
    return truncToInt(std::sqrt(static_cast<double>(v)));
  else
    return std::sqrt(v);
}

}  // namespace mlarith

#endif
