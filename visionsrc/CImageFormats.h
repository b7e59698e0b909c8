// Readers and writers of the image file formats that need no image library:
// MTX (the system's own gzip-compressed raw format), GIPL (big-endian volumes
// whose slices are channels; packed ".Z" files are read too) and ERDAS LAN
// (8-bit band-interleaved lines, read only).
//
// Each returns 1 on success and 0 on failure; messages go to standard output.
// A failed read leaves the caller's image unchanged, except a GIPL read that
// fails after its header was taken, which leaves the image resized to the
// header's size. Files shorter than their header says, unknown MTX versions
// and depths, and sizes beyond 32-bit byte counts are failures.
#ifndef ZELVISION_CIMAGEFORMATS_H
#define ZELVISION_CIMAGEFORMATS_H

#include <cstdint>
#include <type_traits>

#include "CImage.h"
#include "pixel_traits.h"

// GIPL pixel types.
enum TGiplType {
  GIPL_CHAR = 7,
  GIPL_U_CHAR = 8,
  GIPL_SHORT = 15,
  GIPL_U_SHORT = 16,
  GIPL_U_INT = 31,
  GIPL_INT = 32,
  GIPL_FLOAT = 64
};
constexpr uint32_t kGiplMagic = 0x2AE389B8u;
constexpr int kGiplHeaderSize = 256;
constexpr int kLanHeaderSize = 128;
constexpr int kMtxHeaderSize = 20;
constexpr int kMtxInfoSize = 64;

template <typename T>
int saveMTX(const CImage<T>& image, const char* path);
template <typename T>
int loadMTX(CImage<T>& image, const char* path);
template <typename T>
int saveGIPL(const CImage<T>& image, const char* path);
template <typename T>
int loadGIPL(CImage<T>& image, const char* path);
template <typename T>
int loadLAN(CImage<T>& image, const char* path);

// A value read from a file in its stored type, as a pixel of type T: float
// takes the value; the integer depths truncate a floating-point value toward
// zero to 32 bits, take an integer unchanged, and keep the low 8 or 16 bits.
template <typename T, typename V>
inline T filePixel(V v) {
  if constexpr (std::is_same_v<T, float>) {
    return static_cast<float>(v);
  } else if constexpr (std::is_floating_point_v<V>) {
    return wrapPixel<T>(static_cast<float>(v));
  } else {
    return static_cast<T>(static_cast<uint32_t>(v));
  }
}

// True when a plane of w x h pixels of `size` bytes, and c such planes, stay
// within a 32-bit signed byte count (negative sizes never do).
inline bool imageBytesFit(long w, long h, long c, long size) {
  if (w < 0 || h < 0 || c < 0 || size < 1 || w > 0x7FFFFFFFL || h > 0x7FFFFFFFL) return false;
  const long limit = 0x7FFFFFFFL;
  const long wh = w * h;
  if (wh > limit / size) return false;
  const long plane = wh * size;
  return c == 0 || plane <= limit / c;
}

#endif
