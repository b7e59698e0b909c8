/*
 * Owns the storage of one pixel plane and does the arithmetic that needs only that plane:
 * extremes, linear range mapping and histogram. The constructors, resize and a size-changing
 * assignment obtain storage through allocate, and release gives it back. The block, the pixel
 * pointer and the row table are set together or are all null, and code that walks pixels relies on
 * pixelCount() being 0 in the null case. Construction sets the reference count to 1 and nothing
 * here changes it afterwards.
 */
#include "CImageChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "CException.h"
#include "pixel_traits.h"

template <typename T>
CImageChannel<T>::CImageChannel(int width, int height)
    : iDepth(PixelTraits<T>::depth), iWidth(width), iHeight(height), pData(nullptr),
      ppRows(nullptr), iRefs(1), pBlock(nullptr) {
  std::strcpy(acChannelInfo, "No info");
  allocate();
}

template <typename T>
CImageChannel<T>::CImageChannel(int width, int height, Unfilled)
    : iDepth(PixelTraits<T>::depth), iWidth(width), iHeight(height), pData(nullptr), ppRows(nullptr), iRefs(1),
      pBlock(nullptr) {
  std::strcpy(acChannelInfo, "No info");
  allocate(false);
}

// The storage need not be zeroed because memcpy overwrites every pixel. The copy starts with its
// own count of 1, not the source's.
template <typename T>
CImageChannel<T>::CImageChannel(const CImageChannel& other)
    : iDepth(other.iDepth), iWidth(other.iWidth), iHeight(other.iHeight), pData(nullptr),
      ppRows(nullptr), iRefs(1), pBlock(nullptr) {
  setChannelInfo(other.acChannelInfo);
  allocate(false);
  if (pData) std::memcpy(pData, other.pData, sizeof(T) * pixelCount());
}

// The target keeps its reference count, so images sharing this plane see the new pixels. With
// equal sizes the storage is reused and pointers into it stay valid; otherwise they dangle after
// release().
template <typename T>
CImageChannel<T>& CImageChannel<T>::operator=(const CImageChannel& other) {
  if (this == &other) return *this;
  if (iWidth != other.iWidth || iHeight != other.iHeight || iDepth != other.iDepth) {
    release();
    iWidth = other.iWidth;
    iHeight = other.iHeight;
    iDepth = other.iDepth;
    allocate();
  }
  if (pData) std::memcpy(pData, other.pData, sizeof(T) * pixelCount());
  setChannelInfo(other.acChannelInfo);
  return *this;
}

template <typename T>
CImageChannel<T>::~CImageChannel() {
  release();
}

// Storage for width x height pixels, or none when the plane has no pixels
// (either size below 1).
template <typename T>
void CImageChannel<T>::allocate(bool zeroFill) {
  pData = nullptr;
  ppRows = nullptr;
  pBlock = nullptr;
  if (iWidth < 1 || iHeight < 1) return;
  const uint64_t count = static_cast<uint64_t>(iWidth) * static_cast<uint64_t>(iHeight);
  // Keeps count * sizeof(T) + 63 from wrapping round to a small allocation that the row pointers
  // would run past.
  if (count > (UINT64_MAX - 63) / sizeof(T)) throw std::bad_alloc();
  char* block = new char[count * sizeof(T) + 63];
  T** rows = nullptr;
  try {
    rows = new T*[iHeight];
  } catch (...) {
    // The members are still null at this point, so the block has to be freed here by its local
    // pointer.
    delete[] block;
    throw;
  }
  // Rounds up to the next multiple of 64, for which the 63 spare bytes were requested. A block at
  // 0x1010 gives 0x104F and, with the low six bits cleared, 0x1040; a block already at 0x1040
  // stays there.
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + 63) & ~static_cast<uintptr_t>(63);
  pBlock = block;
  pData = reinterpret_cast<T*>(aligned);
  ppRows = rows;
  for (int y = 0; y < iHeight; ++y) ppRows[y] = pData + static_cast<size_t>(y) * iWidth;
  if (zeroFill) std::memset(static_cast<void*>(pData), 0, count * sizeof(T));
}

template <typename T>
void CImageChannel<T>::release() {
  // Freed through pBlock, the address new returned; pData may lie up to 63 bytes further on. The
  // cast restores the char type that delete[] needs.
  delete[] static_cast<char*>(pBlock);
  delete[] ppRows;
  pBlock = nullptr;
  pData = nullptr;
  ppRows = nullptr;
}

template <typename T>
void CImageChannel<T>::resize(int width, int height) {
  release();
  iWidth = width;
  iHeight = height;
  allocate();
}

template <typename T>
void CImageChannel<T>::clear() {
  if (pData) std::memset(static_cast<void*>(pData), 0, sizeof(T) * pixelCount());
}

template <typename T>
T* CImageChannel<T>::getRowPtr(int iRow) const {
  if (!(iRow >= 0))
    throw CException("Precondition 'iRow >= 0' failed (iRow = %d) in CImageChannel: T* getRowPtr(int iRow)",
                     iRow);
  if (!(iRow < iHeight))
    throw CException(
        "Precondition 'iRow < iHeight' failed (iRow = %d, iHeight = %d) in CImageChannel: T* getRowPtr(int iRow)",
        iRow, iHeight);
  // A plane of height >= 1 but width < 1 has no row table.
  return ppRows ? ppRows[iRow] : nullptr;
}

template <typename T>
void CImageChannel<T>::setRowData(const T* data, int iRow) {
  // The row check runs before any copying, so a bad index throws with the plane unchanged. The
  // source must hold a full row of iWidth pixels.
  T* row = getRowPtr(iRow);
  if (row && iWidth > 0) std::memcpy(row, data, sizeof(T) * iWidth);
}

template <typename T>
void CImageChannel<T>::setChannelInfo(const char* text) {
  if (!text) text = "";
  std::strncpy(acChannelInfo, text, 64);
  acChannelInfo[64] = '\0';
}

template <typename T>
T CImageChannel<T>::min() const {
  const long n = pixelCount();
  if (n < 1) return T(0);
  // For float, a NaN in the first pixel stays the result, since no comparison with it holds, while
  // later NaNs are passed over. max behaves the same way.
  T m = pData[0];
  for (long i = 1; i < n; ++i)
    if (pData[i] < m) m = pData[i];
  return m;
}

template <typename T>
T CImageChannel<T>::max() const {
  const long n = pixelCount();
  if (n < 1) return T(0);
  T m = pData[0];
  for (long i = 1; i < n; ++i)
    if (pData[i] > m) m = pData[i];
  return m;
}

template <typename T>
void CImageChannel<T>::scaleRange(T newMin, T newMax, T oldMin, T oldMax) {
  const long n = pixelCount();
  if (n < 1) return;
  const float fNewMin = static_cast<float>(newMin);
  const float fNewMax = static_cast<float>(newMax);
  const float fOldMin = static_cast<float>(oldMin);
  const float fOldMax = static_cast<float>(oldMax);
  const bool bRound = iDepth == 8 || iDepth == 16;
  if (fOldMax == fOldMin) {
    // Nothing to stretch: every pixel goes to the lower end of the new range.
    std::fill(pData, pData + n, bRound ? roundPixel<T>(fNewMin) : wrapPixel<T>(fNewMin));
    return;
  }
  // Mapping 50..150 onto 0..200 gives scale 200 / 100 = 2 and offset (0 * 150 - 50 * 200) / 100 =
  // -100. Pixel 100 then becomes 100, and pixel 40 becomes -20, which is clamped to 0.
  const float scale = (fNewMax - fNewMin) / (fOldMax - fOldMin);
  const float offset = (fNewMin * fOldMax - fOldMin * fNewMax) / (fOldMax - fOldMin);
  for (long i = 0; i < n; ++i) {
    const float v = static_cast<float>(pData[i]) * scale + offset;
    float r;
    if (fNewMin >= v)
      r = fNewMin;
    else if (v > fNewMax)
      r = fNewMax;
    else
      r = v;  // also a NaN
    pData[i] = bRound ? wrapPixel<T>(std::nearbyint(r)) : wrapPixel<T>(r);
  }
}

template <typename T>
std::vector<int> CImageChannel<T>::histogram(float lo, float hi, int bins) const {
  if (bins < 1) return std::vector<int>();
  std::vector<int> counts(bins, 0);
  const long n = pixelCount();
  const float binWidth = (hi - lo) / static_cast<float>(bins);
  for (long i = 0; i < n; ++i) {
    const float v = static_cast<float>(pData[i]);
    // Values at or beyond the limits go into the end bins instead of being dropped. When lo equals
    // hi, every number is caught by these two branches, so the division by a zero bin width is not
    // reached.
    if (lo >= v) {
      ++counts[0];
    } else if (v >= hi) {
      ++counts[bins - 1];
    } else if (v == v) {
      const float q = (v - lo) / binWidth;
      // Rounding in the division can lift a value just below hi to q == bins, which would index
      // past the end. Normally, with range 0..10 and 5 bins, the width is 2 and the value 4 lands
      // in bin 2.
      const int bin = q < static_cast<float>(bins) ? static_cast<int>(q) : bins - 1;
      ++counts[bin];
    }
    // NaN pixels are not counted.
  }
  return counts;
}

ZELVISION_INSTANTIATE(CImageChannel)
