// Byte order helpers of the image file streams and formats.
#ifndef ZELVISION_BYTE_ORDER_H
#define ZELVISION_BYTE_ORDER_H

#include <bit>
#include <cstdint>
#include <cstring>

// 1 when the host's byte order differs from big-endian.
inline int hostSwapsBigEndian() {
  return std::endian::native == std::endian::big ? 0 : 1;
}

// Reverses the bytes of each of n values of `size` bytes from a into b;
// a == b works in place.
inline void reverseValueBytes(const char* a, char* b, int n, int size) {
  for (int i = 0; i < n; ++i) {
    const char* src = a + static_cast<long>(i) * size;
    char* dst = b + static_cast<long>(i) * size;
    for (int lo = 0, hi = size - 1; lo <= hi; ++lo, --hi) {
      const char l = src[lo], h = src[hi];
      dst[lo] = h;
      dst[hi] = l;
    }
  }
}

// Byte order of the file streams: values are big-endian in the file.
class CByteSwap {
 public:
  CByteSwap() : swapFlag(swapping()) {}

  // When swapFlag is set: reverses the bytes of each of n values of 2, 4 or 8
  // bytes from a into b (a == b works in place).
  void swap16(char* a, char* b, int n) {
    if (swapFlag) reverseValueBytes(a, b, n, 2);
  }
  void swap32(char* a, char* b, int n) {
    if (swapFlag) reverseValueBytes(a, b, n, 4);
  }
  void swap64(char* a, char* b, int n) {
    if (swapFlag) reverseValueBytes(a, b, n, 8);
  }
  // 1 when host order differs from the big-endian file order.
  static int swapping() { return hostSwapsBigEndian(); }

  int swapFlag;  // nonzero: values are swapped between file and host
};

// Little-endian fields of a byte buffer, whatever the host order.
inline uint32_t loadLE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t loadLE16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void storeLE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}
inline void storeLE16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline float floatFromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
inline uint32_t bitsFromFloat(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

#endif
