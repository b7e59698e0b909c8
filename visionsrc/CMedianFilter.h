// Order-statistic filters over square windows: the median with the window
// clipped at the border, the value of a chosen rank (border pixels keep their
// value) and the simple median of (2 size + 1)^2 windows (border set to 0).
// The median filter is the rank filter at the middle rank of the values its
// window holds; they differ only at the border (and in the fast paths the
// median has).
#ifndef ZELVISION_CMEDIANFILTER_H
#define ZELVISION_CMEDIANFILTER_H

#include <vector>

#include "CFilter.h"
#include "CTransformation.h"

template <typename T>
class CMedianFilter : public CTransformation<T> {
 public:
  CMedianFilter() {}
  void setSize(int size) { iSize = size; }
  void setParameters(const float* p);
  // Median of the window of (x, y) inside img (channel 0).
  T scanSingleChannelRegion(const CImage<T>& img, int x, int y);
  void singleChannelOperation(const CImage<T>& src, CImage<T>& dst) override;
  // Throws CException for a size below 1.
  void preOperation() override;
  void postOperation() override {}

 protected:
  bool singleChannelOperationWritesAll() const override;

 private:
  int iSize = 3;
  std::vector<float> buffer;
};

template <typename T>
class CRankFilter : public CTransformation<T> {
 public:
  CRankFilter() {}
  void setSize(int size) { iSize = size; }
  void setRank(int rank) { iRank = rank; }
  void setParameters(const float* p);
  // Value of the rank in the window of (x, y); the pixel itself when the
  // window does not fit into img.
  T scanSingleChannelRegion(const CImage<T>& img, int x, int y);
  void singleChannelOperation(const CImage<T>& src, CImage<T>& dst) override;
  // Throws CException for a size below 1 and a rank that is not set or lies
  // outside 0 .. size^2 - 1.
  void preOperation() override;
  void postOperation() override {}

 protected:
  bool singleChannelOperationWritesAll() const override;

 private:
  int iSize = 3;
  int iRank = -1;  // not set
  std::vector<T> buffer;
};

template <typename T>
class CsimpleMedian : public CFilter<T, T> {
 public:
  // size: the half side r of the (2r + 1) x (2r + 1) window.
  explicit CsimpleMedian(int size);
  // Throws CException when in and out are the same image, for a negative
  // half side and when the window buffer cannot be had.
  void exec(const CImage<T>* in, CImage<T>* out) override;

  int size;
};

#endif
