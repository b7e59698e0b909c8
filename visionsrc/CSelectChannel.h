// CSelectChannel<T>: the output holds the selected input channels in input
// order, sharing their planes.
#ifndef ZELVISION_CSELECTCHANNEL_H
#define ZELVISION_CSELECTCHANNEL_H

#include "CTransformation.h"

template <typename T>
class CSelectChannel : public CTransformation<T> {
 public:
  CSelectChannel() { this->setMutliChannelOp(true); }
  void multiChannelOperation(const CImage<T>& src, CImage<T>& dst) override { dst = src; }
  void preOperation() override {}
  void postOperation() override {}
};

extern template class CSelectChannel<unsigned char>;
extern template class CSelectChannel<unsigned short>;
extern template class CSelectChannel<float>;

#endif
