// CImageChannel<T>: one reference-counted plane of pixels of an image.
//
// Pixels lie row after row without padding in one block that starts on a
// 64-byte line (a loop that walks the block in 64-byte vectors reads whole
// lines); a row table points at the start of every row. The plane only carries the
// reference count; CImage<T> decides when a shared plane is freed.
#ifndef ZELVISION_CIMAGECHANNEL_H
#define ZELVISION_CIMAGECHANNEL_H

#include <vector>

template <typename T>
class CImageChannel {
 public:
  CImageChannel(int width, int height);
  CImageChannel(const CImageChannel& other);
  CImageChannel& operator=(const CImageChannel& other);
  ~CImageChannel();

  // Takes new zero-filled storage of the new size; info and count stay.
  void resize(int width, int height);
  void clear();

  // Unchecked pixel access: 0 <= x < width, 0 <= y < height.
  T getPixel(int x, int y) const { return ppRows[y][x]; }
  T operator()(int x, int y) const { return ppRows[y][x]; }
  void setPixel(int x, int y, T value) { ppRows[y][x] = value; }

  // Checked row access: throws CException for a row outside 0 .. height - 1.
  T* getRowPtr(int iRow) const;
  void setRowData(const T* data, int iRow);
  T* getDataPtr() const { return pData; }

  void setChannelInfo(const char* text);
  const char* getChannelInfo() const { return acChannelInfo; }
  int width() const { return iWidth; }
  int height() const { return iHeight; }
  int depth() const { return iDepth; }

  int refs() const { return iRefs; }
  void incRefCounter() { ++iRefs; }
  void decRefCounter() { --iRefs; }

  // Extremes over the plane; 0 for a plane without pixels.
  T min() const;
  T max() const;
  // Linear map of [oldMin, oldMax] onto [newMin, newMax], clamped to the new
  // range; integer depths round to the nearest integer (ties to even).
  void scaleRange(T newMin, T newMax, T oldMin, T oldMax);
  std::vector<int> histogram(float lo, float hi, int bins) const;

  // Number of pixels (0 for a plane without storage).
  long pixelCount() const { return pData ? static_cast<long>(iWidth) * iHeight : 0; }

 private:
  template <typename>
  friend class CImage;
  struct Unfilled {};
  // Storage whose pixels are left as they come: for planes that are written
  // in full right away.
  CImageChannel(int width, int height, Unfilled);
  void allocate(bool zeroFill = true);
  void release();

  int iDepth;
  int iWidth;
  int iHeight;
  T* pData;
  T** ppRows;
  char acChannelInfo[65];
  int iRefs;
  void* pBlock;
};

#endif
