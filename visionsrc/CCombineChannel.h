// CCombineChannel<T>: one output channel combining, pixel by pixel, the values
// of the selected channels by sum, product, maximum, minimum, mean or median.
#ifndef ZELVISION_CCOMBINECHANNEL_H
#define ZELVISION_CCOMBINECHANNEL_H

#include "CTransformation.h"

enum TOperation : int { OP_SUM = 0, OP_MUL = 1, OP_MAX = 2, OP_MIN = 3, OP_MEAN = 4, OP_MEDIAN = 5 };

template <typename T>
class CCombineChannel : public CTransformation<T> {
 public:
  CCombineChannel() { this->setMutliChannelOp(true); }
  void setOperator(TOperation op) { iOperation = op; }
  // The operation from p[0], truncated toward zero.
  void setParameters(const float* p);
  TOperation operation() const { return static_cast<TOperation>(iOperation); }
  // Throws CException for an operation outside 0 to 5 (after the output has
  // been resized).
  void multiChannelOperation(const CImage<T>& src, CImage<T>& dst) override;
  void preOperation() override {}
  void postOperation() override {}

 private:
  int iOperation = OP_MEAN;
};

#endif
