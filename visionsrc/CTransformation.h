// CTransformation<T>: filter bound to an input and an output image, working on
// the input channels its channel mask selects, either once per selected
// channel (single-channel mode) or once on the image of all selected channels
// (multi-channel mode).
#ifndef ZELVISION_CTRANSFORMATION_H
#define ZELVISION_CTRANSFORMATION_H

#include "CImage.h"

template <typename T>
class CTransformation {
 public:
  CTransformation();
  CTransformation(const CTransformation&) = delete;
  CTransformation& operator=(const CTransformation&) = delete;
  virtual ~CTransformation();

  virtual void multiChannelOperation(const CImage<T>& src, CImage<T>& dst);
  virtual void singleChannelOperation(const CImage<T>& src, CImage<T>& dst);
  virtual void preOperation() = 0;
  virtual void postOperation() = 0;

  // Binds the input and selects all its channels.
  void setInput(const CImage<T>* pSrc);
  void setOutput(CImage<T>* pTgt);
  void setMutliChannelOp(bool bMulti) { bMultiChannel = bMulti; }
  int depth() const { return iDepth; }

  void selectChannel(int iChannel, bool bSelect);
  // Applies a selection string such as "X#X#", "2X 2#", "#+" or "X*"; returns
  // 1 when applied, 0 when rejected (every channel is then deselected).
  int selectChannel(const char* pcCommand);
  void resetMask();
  // Copies the filter's mask out into pbMask (one entry per input channel).
  void setMask(bool* pbMask);
  int selected() const { return iSelected; }
  bool isSelected(int iChannel) const { return pbMask[iChannel]; }

  // Runs the filter; nothing happens while no channel is selected. Throws
  // CException when input or output is not bound or the input's channel
  // count changed since setInput.
  void exec();

 protected:
  // True when singleChannelOperation sets every pixel of channel 0 of dst
  // whatever dst held before: exec then lets it write straight into the new
  // plane of the output channel instead of a work image that is copied.
  virtual bool singleChannelOperationWritesAll() const { return false; }
  const CImage<T>* source() const { return pSource; }
  CImage<T>* target() const { return pTarget; }

 private:
  void deselectAll();

  bool* pbMask;
  bool bMultiChannel;
  const CImage<T>* pSource;
  CImage<T>* pTarget;
  int iSelected;
  int iDepth;
  int iMaskLength;
};

#endif
