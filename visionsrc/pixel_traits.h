// Pixel types of the image library and the conversions of computed values
// back to pixels.
#ifndef ZELVISION_PIXEL_TRAITS_H
#define ZELVISION_PIXEL_TRAITS_H

#include <cmath>
#include <cstdint>

template <typename T>
struct PixelTraits;

template <>
struct PixelTraits<unsigned char> {
  static constexpr int depth = 8;
};
template <>
struct PixelTraits<unsigned short> {
  static constexpr int depth = 16;
};
template <>
struct PixelTraits<float> {
  static constexpr int depth = 32;
};

// Truncation toward zero to a 32-bit integer. Values outside the 32-bit range
// and NaN give INT32_MIN, the x86 "integer indefinite" value, whose low 8 and
// 16 bits are 0.
inline int32_t truncToInt32(float v) {
  return (v > -2147483904.0f && v < 2147483648.0f) ? static_cast<int32_t>(v) : INT32_MIN;
}
inline int32_t truncToInt32(double v) {
  return (v > -2147483649.0 && v < 2147483648.0) ? static_cast<int32_t>(v) : INT32_MIN;
}

// A computed value stored as a pixel: float stays as it is; the integer depths
// truncate toward zero and keep the low 8 or 16 bits (no saturation).
template <typename T>
inline T wrapPixel(float v);
template <>
inline float wrapPixel<float>(float v) {
  return v;
}
template <>
inline unsigned char wrapPixel<unsigned char>(float v) {
  return static_cast<unsigned char>(static_cast<uint32_t>(truncToInt32(v)));
}
template <>
inline unsigned short wrapPixel<unsigned short>(float v) {
  return static_cast<unsigned short>(static_cast<uint32_t>(truncToInt32(v)));
}

// Rounding to the nearest integer (halfway cases to even) before the store of
// the integer depths; float keeps the value.
template <typename T>
inline T roundPixel(float v) {
  if constexpr (PixelTraits<T>::depth == 32) {
    return v;
  } else {
    return wrapPixel<T>(std::nearbyint(v));
  }
}

// Explicit instances of a class template for the three pixel types.
#define ZELVISION_INSTANTIATE(cls)   \
  template class cls<unsigned char>;  \
  template class cls<unsigned short>; \
  template class cls<float>;

#endif
