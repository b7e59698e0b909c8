/*
 * Keeps the channel mask and drives a filter run over it. setInput has to come first, since it
 * allocates the mask that the selection methods and exec index by input channel; binding an input
 * again selects all channels anew. exec checks the bindings, calls preOperation, runs the
 * operation per selected channel or once on a reduced image, and ends with postOperation.
 * iSelected follows the number of true mask entries, and at 0 exec returns before any of these
 * calls, leaving the output untouched.
 */
#include "CTransformation.h"

#include <cstdio>
#include <cstring>

#include "CException.h"
#include "pixel_traits.h"

template <typename T>
CTransformation<T>::CTransformation()
    : pbMask(nullptr), bMultiChannel(false), pSource(nullptr), pTarget(nullptr), iSelected(0),
      iDepth(PixelTraits<T>::depth), iMaskLength(0) {}

template <typename T>
CTransformation<T>::~CTransformation() {
  delete[] pbMask;
}

template <typename T>
void CTransformation<T>::multiChannelOperation(const CImage<T>&, CImage<T>&) {
  std::printf("No implementation for multi-channel mode.\n");
}

template <typename T>
void CTransformation<T>::singleChannelOperation(const CImage<T>&, CImage<T>&) {
  std::printf("No implementation for single-channel mode.\n");
}

template <typename T>
void CTransformation<T>::setInput(const CImage<T>* pSrc) {
  if (!pSrc) throw CException("CTransformation::setInput: no input image");
  const int n = pSrc->channels();
  // Allocated before the old mask is released, so a failing new leaves the previous binding
  // intact.
  bool* mask = new bool[n > 0 ? n : 1];
  for (int c = 0; c < n; ++c) mask[c] = true;
  delete[] pbMask;
  pbMask = mask;
  iMaskLength = n;
  pSource = pSrc;
  iSelected = n;
}

template <typename T>
void CTransformation<T>::setOutput(CImage<T>* pTgt) {
  if (!pTgt) throw CException("CTransformation::setOutput: no output image");
  pTarget = pTgt;
}

template <typename T>
void CTransformation<T>::selectChannel(int iChannel, bool bSelect) {
  if (!pSource) throw CException("CTransformation::selectChannel: no input image");
  if (!pbMask) throw CException("CTransformation::selectChannel: no channel mask");
  if (iChannel < 0 || iChannel >= iMaskLength)
    throw CException("CTransformation::selectChannel: channel %d outside 0 .. %d", iChannel, iMaskLength - 1);
  // Only a real change moves the count; selecting a channel twice must not count it twice.
  if (pbMask[iChannel] != bSelect) {
    pbMask[iChannel] = bSelect;
    iSelected += bSelect ? 1 : -1;
  }
}

template <typename T>
void CTransformation<T>::deselectAll() {
  for (int c = 0; c < iMaskLength; ++c) pbMask[c] = false;
  iSelected = 0;
}

// Parses into a local array and writes the mask only once the whole string is accepted. For four
// channels "2X 2#" gives true, true, false, false; for three, "#+" gives false, true, true.
template <typename T>
int CTransformation<T>::selectChannel(const char* pcCommand) {
  if (!pSource) throw CException("CTransformation::selectChannel: no input image");
  if (!pbMask) throw CException("CTransformation::selectChannel: no channel mask");
  if (!pcCommand) throw CException("CTransformation::selectChannel: no selection string");
  constexpr int kMaxEntries = 512;
  bool work[kMaxEntries];
  int entries = 0;
  int count = 0;
  bool tooLong = false;
  const int channels = iMaskLength;
  for (const char* p = pcCommand; *p && !tooLong; ++p) {
    const char ch = *p;
    if (ch == ' ') continue;
    if (ch >= '0' && ch <= '9') {
      // Counts beyond the working selection are rejected anyway; stop growing.
      if (count <= kMaxEntries) count = count * 10 + (ch - '0');
      continue;
    }
    if (ch == 'X' || ch == 'x' || ch == '#') {
      // A missing or zero count stands for one entry, so "0X" equals "X".
      const int k = count > 0 ? count : 1;
      count = 0;
      if (entries + k > kMaxEntries) {
        tooLong = true;
        break;
      }
      for (int i = 0; i < k; ++i) work[entries++] = ch != '#';
      continue;
    }
    // Fills the remaining channels, selected for '+' and deselected for '*', and ends the parse,
    // so later characters are not looked at.
    if (ch == '*' || ch == '+') {
      const int upTo = channels < kMaxEntries ? channels : kMaxEntries;
      while (entries < upTo) work[entries++] = ch == '+';
      if (channels > kMaxEntries) tooLong = true;
      break;
    }
    std::printf(" Illegal token in selection string: '%c'! Deselecting all channels!\a\n", ch);
    deselectAll();
    return 0;
  }
  if (tooLong) {
    std::printf(" Illegal selection length: more than %d set but %d required!\a\n", kMaxEntries, channels);
    std::printf(" Deselecting all channels!\n");
    deselectAll();
    return 0;
  }
  // Also catches strings that name too many channels before a '+' or '*'. A trailing count without
  // a letter adds no entry: "X3" has length 1.
  if (entries != channels) {
    std::printf(" Illegal selection length: %d set but %d required!\a\n", entries, channels);
    std::printf(" Deselecting all channels!\n");
    deselectAll();
    return 0;
  }
  iSelected = 0;
  for (int c = 0; c < channels; ++c) {
    pbMask[c] = work[c];
    if (work[c]) ++iSelected;
  }
  return 1;
}

template <typename T>
void CTransformation<T>::resetMask() {
  if (!pbMask) throw CException("CTransformation::resetMask: no channel mask");
  if (!pSource) throw CException("CTransformation::resetMask: no input image");
  for (int c = 0; c < iMaskLength; ++c) pbMask[c] = true;
  iSelected = iMaskLength;
}

// Besides copying the mask out, recounts iSelected from it.
template <typename T>
void CTransformation<T>::setMask(bool* pbOut) {
  if (!pbOut) throw CException("CTransformation::setMask: no mask array");
  if (!pSource) throw CException("CTransformation::setMask: no input image");
  iSelected = 0;
  for (int c = 0; c < iMaskLength; ++c) {
    pbOut[c] = pbMask[c];
    if (pbOut[c]) ++iSelected;
  }
}

template <typename T>
void CTransformation<T>::exec() {
  if (!pSource) throw CException("CTransformation::exec: no input image");
  if (!pTarget) throw CException("CTransformation::exec: no output image");
  if (iSelected == 0) return;
  // The image may have been changed since setInput, and a mask of another length would be indexed
  // out of bounds below.
  if (pSource->channels() != iMaskLength)
    throw CException("CTransformation::exec: the input has %d channels, the selection was made for %d",
                     pSource->channels(), iMaskLength);
  preOperation();
  const CImage<T>& src = *pSource;
  if (!bMultiChannel) {
    const bool direct = singleChannelOperationWritesAll();
    CImage<T> work(src.width(), src.height(), direct ? 0 : 1);
    *pTarget = src;
    // The target now has all source channels, so those skipped here pass through unchanged.
    for (int c = 0; c < src.channels(); ++c) {
      if (!pbMask[c]) continue;
      const CImage<T> channel = src.extractChannel(c);
      if (direct) {
        // The same result as detaching the output channel and copying the
        // work image over all its pixels.
        CImage<T> fresh = pTarget->unfilledChannel(c);
        singleChannelOperation(channel, fresh);
      } else {
        // Planes can be shared between images after an assignment, so the output channel gets its
        // own before it is overwritten.
        pTarget->detach(c);
        singleChannelOperation(channel, work);
        pTarget->fillChannel(work, 0, c);
      }
    }
  } else {
    CImage<T> selection(0, 0, 0);
    selection = src;
    // Runs from the top because a removal shifts the higher channels down; indices below c still
    // match the mask. With channels 0 and 3 of four selected, 2 goes first, then 1.
    for (int c = selection.channels() - 1; c >= 0; --c)
      if (!pbMask[c]) selection.removeChannel(c);
    // The operation starts with a one-channel target and may replace it, as CSelectChannel does by
    // assignment.
    pTarget->resize(src.width(), src.height(), 1);
    multiChannelOperation(selection, *pTarget);
  }
  postOperation();
}

ZELVISION_INSTANTIATE(CTransformation)
