// CImage<T>: multi-channel image over reference-counted channel planes.
//
// Planes are shared explicitly: assignment and the channel operations share,
// copy construction, deepCopy, copy, detach and resize make private planes.
// There is no copy on write; a pixel write through a shared plane is seen by
// every image that holds it. Instances exist for unsigned char (depth 8),
// unsigned short (depth 16) and float (depth 32).
#ifndef ZELVISION_CIMAGE_H
#define ZELVISION_CIMAGE_H

#include <vector>

#include "CImageChannel.h"

// Method of CImage<T>::scale.
enum TScaleMethod : int {
  SCALE_NEAREST = 0,   // nearest neighbour
  SCALE_BILINEAR = 1,  // bilinear interpolation
  SCALE_AVERAGE = 2    // block averaging, reduction only
};

template <typename T>
class CImage {
 public:
  CImage(int iWidth, int iHeight, int iChannels);
  CImage(const CImage& other);  // private copies of every plane
  ~CImage();
  CImage& operator=(const CImage& other);  // shares every plane of other

  CImage deepCopy() const;
  // Deep copy into destination (resized first), or into a new heap image that
  // the caller owns when destination is null.
  CImage* copy(CImage* destination) const;

  // ---- sharing and channel list
  bool isAttached() const;
  void detach(int iChannel) const;  // iChannel < 0: every shared plane
  void attachChannel(int iThisChannel, int iThatChannel, const CImage& img);
  void appendChannel(int iChannel, const CImage& img);
  void appendImage(const CImage& img);
  void removeChannel(int iChannel);
  void swapChannels(int a, int b);
  CImage extractChannel(int iChannel) const;
  T* getChannelPtr(int iChannel) const;
  T* getChannelDataPtr(int iChannel) const;
  // Checked channel accessor: throws CException for an index outside
  // 0 .. channels - 1.
  CImageChannel<T>* getChannel(int iChannel) const;

  // ---- pixel access (unchecked)
  T getPixel(int x, int y, int iChannel) const { return ppChannels[iChannel]->getPixel(x, y); }
  void setPixel(int x, int y, int iChannel, T value) { ppChannels[iChannel]->setPixel(x, y, value); }
  void getPixel(int x, int y, T* values) const;
  void setPixel(int x, int y, const T* values);
  int getFilteredPixel(int x, int y, const bool* selected, T* values) const;

  // ---- bulk data (rows through the checked row access of the planes)
  void getChannelData(T* buffer, int iChannel) const;
  void setChannelData(const T* buffer, int iChannel, int flip);
  void getImageData(T* buffer, bool planar) const;
  void setImageData(const T* buffer, bool planar, bool flipY, bool flipX);
  // Records of x, y and the channel values for every step-th row and column;
  // throws CException for a step below 1.
  void getImageDataWithCoordinates(T* buffer, int step) const;
  void fillChannel(const CImage& src, int srcChannel, int dstChannel);
  void cloneChannel(int srcChannel, CImage* dst, int dstChannel) const;
  void clear(int iChannel);

  // ---- sizes and names
  int depth() const { return iDepth; }
  int width() const { return iWidth; }
  int height() const { return iHeight; }
  int channels() const { return iChannels; }
  long pixels() const { return static_cast<long>(iWidth) * iHeight * iChannels; }
  long pixelsPerChannel() const { return static_cast<long>(iWidth) * iHeight; }
  void setName(const char* name);  // keeps at most 63 characters
  const char* getName() const { return acName; }
  void setChannelInfo(const char* text, int iChannel) { ppChannels[iChannel]->setChannelInfo(text); }
  const char* getChannelInfo(int iChannel) const { return ppChannels[iChannel]->getChannelInfo(); }

  // ---- conversions
  CImage<unsigned char> convertTo8Bit() const;
  CImage<unsigned short> convertTo16Bit() const;
  CImage<float> convertTo32Bit() const;

  // Text in a buffer per pixel type, valid until the next describe() of an
  // image of the same type.
  const char* describe() const;

  // ---- geometry and values
  CImage getRegion(int x, int y, int w, int h) const;
  void getRegion(int x, int y, int iChannel, int w, int h, T* buffer) const;
  void resize(int iWidth, int iHeight, int iChannels);
  CImage rotate(float angle, int cx, int cy) const;
  // Throws CException for a zoom that is not above 0, a block-averaging zoom
  // of 1 or more and an unknown method.
  CImage scale(float fZoom, TScaleMethod method) const;
  // Throws CException ("badarg:value") outside the image.
  T interpolate(float x, float y, int iChannel) const;
  void scaleRange(T lo, T hi, bool perChannel);
  void scalelRange(std::vector<T> newMin, std::vector<T> newMax, std::vector<T> oldMin, std::vector<T> oldMax);
  // Throws CException when a percentile position falls outside the values.
  void clipPercentage(float lowPercent, float highPercent, bool perChannel);
  void findMinMax(T& min, T& max) const;
  T min(int iChannel) const { return ppChannels[iChannel]->min(); }
  T max(int iChannel) const { return ppChannels[iChannel]->max(); }
  std::vector<int> histogram(int iChannel, float lo, float hi, int bins) const {
    return ppChannels[iChannel]->histogram(lo, hi, bins);
  }

 private:
  template <typename>
  friend class CTransformation;
  // Replaces channel iChannel by a new plane of the image's size whose pixels
  // are not set, carrying the old plane's info text; returns a one-channel
  // image sharing it. For an output channel that is written in full at once.
  CImage unfilledChannel(int iChannel);
  static void releasePlane(CImageChannel<T>* plane);
  void releaseAll();
  void allocatePlanes(int channels);

  CImageChannel<T>** ppChannels;
  int iDepth;
  int iWidth;
  int iHeight;
  int iChannels;
  char acName[64];
};

#endif
