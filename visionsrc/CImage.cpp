/*
 * Keeps an image's list of plane pointers and moves pixels between planes, caller buffers and
 * images of other pixel types. The methods here keep each plane's reference count equal to the
 * number of channel slots that hold it, and slots are given up through releasePlane, which frees a
 * plane with its last holder. Methods that change the list length build a new pointer array first
 * and then replace the old one, so planes stay where they are. Copy construction duplicates pixels
 * while assignment only shares planes, and copy and the loaders' final assignment rely on that
 * difference. Apart from getChannel, channel indices are the caller's responsibility.
 */
#include "CImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "CException.h"
#include "pixel_traits.h"

// A count of 1 means the caller holds the last reference, so the plane is deleted rather than
// counted down to 0. The counter is a plain int, so images that share planes must not change their
// sharing from several threads at once.
template <typename T>
void CImage<T>::releasePlane(CImageChannel<T>* plane) {
  if (!plane) return;
  if (plane->refs() == 1)
    delete plane;
  else
    plane->decRefCounter();
}

// Leaves the image with a null list and 0 channels, a state in which a second call does nothing.
// The size and name stay.
template <typename T>
void CImage<T>::releaseAll() {
  for (int c = 0; c < iChannels; ++c) releasePlane(ppChannels[c]);
  delete[] ppChannels;
  ppChannels = nullptr;
  iChannels = 0;
}

// A list of new zero planes of the image's size for an image without one; on
// failure the planes made so far are released again.
template <typename T>
void CImage<T>::allocatePlanes(int channels) {
  // Expects an image whose iChannels is 0 and whose list is null; a request below 1 leaves it that
  // way.
  if (channels < 1) return;
  ppChannels = new CImageChannel<T>*[channels]();
  try {
    for (int c = 0; c < channels; ++c) {
      ppChannels[c] = new CImageChannel<T>(iWidth, iHeight);
      // Counted up only after the plane exists, so that releaseAll in the handler visits exactly
      // the finished planes. If the third allocation fails, iChannels is 2 and two planes are
      // freed.
      iChannels = c + 1;
    }
  } catch (...) {
    releaseAll();
    throw;
  }
}

// iChannels starts at 0 because allocatePlanes counts it up. That method also has to clean up
// after itself, since the destructor does not run for an object whose constructor throws.
template <typename T>
CImage<T>::CImage(int width, int height, int channels)
    : ppChannels(nullptr), iDepth(PixelTraits<T>::depth), iWidth(width), iHeight(height), iChannels(0) {
  std::strcpy(acName, "No name");
  allocatePlanes(channels);
}

// Each new plane starts with a count of 1, however many images share the source plane. A failure
// part way releases the planes copied so far, as in allocatePlanes.
template <typename T>
CImage<T>::CImage(const CImage& other)
    : ppChannels(nullptr), iDepth(other.iDepth), iWidth(other.iWidth), iHeight(other.iHeight), iChannels(0) {
  std::memcpy(acName, other.acName, sizeof acName);
  if (other.iChannels < 1) return;
  ppChannels = new CImageChannel<T>*[other.iChannels]();
  try {
    for (int c = 0; c < other.iChannels; ++c) {
      ppChannels[c] = new CImageChannel<T>(*other.ppChannels[c]);
      iChannels = c + 1;
    }
  } catch (...) {
    releaseAll();
    throw;
  }
}

template <typename T>
CImage<T>::~CImage() {
  releaseAll();
}

// The new list is allocated before anything of this image is touched, so a failed allocation
// leaves it as it was. The references are taken before the old ones are dropped, so a plane held
// by both images goes from 2 to 3 and back to 2.
template <typename T>
CImage<T>& CImage<T>::operator=(const CImage& other) {
  if (this == &other) return *this;
  CImageChannel<T>** list = other.iChannels > 0 ? new CImageChannel<T>*[other.iChannels] : nullptr;
  for (int c = 0; c < other.iChannels; ++c) {
    list[c] = other.ppChannels[c];
    list[c]->incRefCounter();
  }
  releaseAll();
  ppChannels = list;
  iChannels = other.iChannels;
  iDepth = other.iDepth;
  iWidth = other.iWidth;
  iHeight = other.iHeight;
  std::memcpy(acName, other.acName, sizeof acName);
  return *this;
}

// Goes through the copy constructor on purpose: an assignment would share the planes instead.
template <typename T>
CImage<T> CImage<T>::deepCopy() const {
  return CImage(*this);
}

template <typename T>
CImage<T>* CImage<T>::copy(CImage* destination) const {
  // The final assignment shares the temporary's planes, raising each count to 2. When the
  // temporary is destroyed at the end of the statement the counts fall to 1, and the destination
  // is the sole owner.
  if (!destination)
    destination = new CImage(iWidth, iHeight, iChannels);
  else
    destination->resize(iWidth, iHeight, iChannels);
  *destination = deepCopy();
  return destination;
}

template <typename T>
bool CImage<T>::isAttached() const {
  for (int c = 0; c < iChannels; ++c)
    if (ppChannels[c]->refs() > 1) return true;
  return false;
}

// Const although it replaces entries of the plane list, because the list pointer itself does not
// change. Pointers to pixels fetched earlier keep pointing into the old shared plane, so fetch
// them again after this call.
template <typename T>
void CImage<T>::detach(int iChannel) const {
  const int first = iChannel < 0 ? 0 : iChannel;
  const int last = iChannel < 0 ? iChannels - 1 : iChannel;
  for (int c = first; c <= last; ++c) {
    CImageChannel<T>* shared = ppChannels[c];
    if (shared->refs() > 1) {
      // Copy first, count down second: if the copy throws, the channel still holds its shared
      // plane with a correct count.
      ppChannels[c] = new CImageChannel<T>(*shared);
      shared->decRefCounter();
    }
  }
}

template <typename T>
void CImage<T>::attachChannel(int iThisChannel, int iThatChannel, const CImage& img) {
  CImageChannel<T>* plane = img.ppChannels[iThatChannel];
  // Attaching the plane that already sits in the slot must not change its count.
  if (ppChannels[iThisChannel] == plane) return;
  plane->incRefCounter();
  releasePlane(ppChannels[iThisChannel]);
  ppChannels[iThisChannel] = plane;
}

// The new channel gets the index iChannels had before the call. The image's own size is not
// adjusted to the plane.
template <typename T>
void CImage<T>::appendChannel(int iChannel, const CImage& img) {
  CImageChannel<T>* plane = img.ppChannels[iChannel];
  CImageChannel<T>** list = new CImageChannel<T>*[iChannels + 1];
  for (int c = 0; c < iChannels; ++c) list[c] = ppChannels[c];
  list[iChannels] = plane;
  plane->incRefCounter();
  delete[] ppChannels;
  ppChannels = list;
  ++iChannels;
}

template <typename T>
void CImage<T>::appendImage(const CImage& img) {
  // Read before iChannels changes and, like the old list below, before anything is deleted, so an
  // image can be appended to itself: 3 channels become 6, with each plane counted once more.
  const int added = img.iChannels;
  if (added < 1) return;
  CImageChannel<T>** list = new CImageChannel<T>*[iChannels + added];
  for (int c = 0; c < iChannels; ++c) list[c] = ppChannels[c];
  for (int c = 0; c < added; ++c) {
    list[iChannels + c] = img.ppChannels[c];
    list[iChannels + c]->incRefCounter();
  }
  delete[] ppChannels;
  ppChannels = list;
  iChannels += added;
}

template <typename T>
void CImage<T>::removeChannel(int iChannel) {
  CImageChannel<T>* removed = ppChannels[iChannel];
  // Removing the last channel leaves a null list, the same state releaseAll produces. Later
  // channels move down by one index.
  CImageChannel<T>** list = iChannels > 1 ? new CImageChannel<T>*[iChannels - 1] : nullptr;
  for (int c = 0, k = 0; c < iChannels; ++c)
    if (c != iChannel) list[k++] = ppChannels[c];
  delete[] ppChannels;
  ppChannels = list;
  --iChannels;
  releasePlane(removed);
}

// Only pointers change places, so the counts stay right and the info texts travel with their
// planes.
template <typename T>
void CImage<T>::swapChannels(int a, int b) {
  CImageChannel<T>* t = ppChannels[a];
  ppChannels[a] = ppChannels[b];
  ppChannels[b] = t;
}

template <typename T>
CImage<T> CImage<T>::extractChannel(int iChannel) const {
  // Starting with 0 channels makes the appended plane channel 0 of the result, whatever its index
  // was here.
  CImage result(iWidth, iHeight, 0);
  result.appendChannel(iChannel, *this);
  return result;
}

template <typename T>
CImage<T> CImage<T>::unfilledChannel(int iChannel) {
  // The new plane is made and given the old info text before the old plane is released, as that
  // release may delete the text's owner. Other images sharing the old plane keep it unchanged.
  CImageChannel<T>* plane =
      new CImageChannel<T>(iWidth, iHeight, typename CImageChannel<T>::Unfilled{});
  plane->setChannelInfo(ppChannels[iChannel]->getChannelInfo());
  releasePlane(ppChannels[iChannel]);
  ppChannels[iChannel] = plane;
  CImage result(iWidth, iHeight, 0);
  result.appendChannel(iChannel, *this);
  return result;
}

// Gives null for a plane without pixels. getChannelDataPtr goes through the checked row access
// instead and throws CException when the height is below 1.
template <typename T>
T* CImage<T>::getChannelPtr(int iChannel) const {
  return ppChannels[iChannel]->getDataPtr();
}

template <typename T>
T* CImage<T>::getChannelDataPtr(int iChannel) const {
  return ppChannels[iChannel]->getRowPtr(0);
}

template <typename T>
CImageChannel<T>* CImage<T>::getChannel(int iChannel) const {
  if (iChannel < 0 || iChannel >= iChannels)
    throw CException("Bad value: %d for parameter '%s' (File:%s / Line:%d).\nExpected was 0<=%s<%d\n", iChannel,
                     "iChannel", "CImage.h", 182, "iChannel", iChannels);
  return ppChannels[iChannel];
}

template <typename T>
void CImage<T>::getPixel(int x, int y, T* values) const {
  for (int c = 0; c < iChannels; ++c) values[c] = ppChannels[c]->getPixel(x, y);
}

template <typename T>
void CImage<T>::setPixel(int x, int y, const T* values) {
  for (int c = 0; c < iChannels; ++c) ppChannels[c]->setPixel(x, y, values[c]);
}

template <typename T>
int CImage<T>::getFilteredPixel(int x, int y, const bool* selected, T* values) const {
  // Selected values are packed without gaps: with channels 0 and 2 of three selected, they land in
  // values[0] and values[1] and the result is 2. The flag array needs one entry per channel.
  int n = 0;
  for (int c = 0; c < iChannels; ++c)
    if (selected[c]) values[n++] = ppChannels[c]->getPixel(x, y);
  return n;
}

template <typename T>
void CImage<T>::getChannelData(T* buffer, int iChannel) const {
  const CImageChannel<T>* plane = ppChannels[iChannel];
  // Without this exit a plane without pixels would hand memcpy a null row, and a negative width
  // would turn into a huge size.
  if (iWidth < 1) return;
  for (int y = 0; y < iHeight; ++y) {
    const T* row = plane->getRowPtr(y);
    std::memcpy(buffer + static_cast<long>(y) * iWidth, row, sizeof(T) * iWidth);
  }
}

// A nonzero flip mirrors the rows: with height 4, buffer row 0 goes to plane row 3 and row 3 to
// row 0.
template <typename T>
void CImage<T>::setChannelData(const T* buffer, int iChannel, int flip) {
  CImageChannel<T>* plane = ppChannels[iChannel];
  if (iWidth < 1) return;
  for (int i = 0; i < iHeight; ++i)
    plane->setRowData(buffer + static_cast<long>(i) * iWidth, flip == 0 ? i : iHeight - 1 - i);
}

// Planar output places channel c at offset pixelsPerChannel() * c. Otherwise the channels
// alternate: two RGB pixels come out as r0 g0 b0 r1 g1 b1. Either way the buffer needs pixels()
// elements.
template <typename T>
void CImage<T>::getImageData(T* buffer, bool planar) const {
  if (planar) {
    for (int c = 0; c < iChannels; ++c) getChannelData(buffer + pixelsPerChannel() * c, c);
    return;
  }
  long k = 0;
  for (int y = 0; y < iHeight; ++y)
    for (int x = 0; x < iWidth; ++x)
      for (int c = 0; c < iChannels; ++c) buffer[k++] = ppChannels[c]->getPixel(x, y);
}

// The buffer is read front to back and the flips only choose the target pixel. They act on
// interleaved input alone; planar input is stored unflipped.
template <typename T>
void CImage<T>::setImageData(const T* buffer, bool planar, bool flipY, bool flipX) {
  if (planar) {
    for (int c = 0; c < iChannels; ++c) setChannelData(buffer + pixelsPerChannel() * c, c, 0);
    return;
  }
  long k = 0;
  for (int i = 0; i < iHeight; ++i) {
    const int y = flipY ? iHeight - 1 - i : i;
    for (int j = 0; j < iWidth; ++j) {
      const int x = flipX ? iWidth - 1 - j : j;
      for (int c = 0; c < iChannels; ++c) ppChannels[c]->setPixel(x, y, buffer[k++]);
    }
  }
}

template <typename T>
void CImage<T>::getImageDataWithCoordinates(T* buffer, int step) const {
  // A step of 0 would never leave the loops below. For a valid step the buffer needs a record of 2
  // + channels values per sampled pixel: width 5, height 4 and step 2 give 3 * 2 = 6 records.
  if (step < 1) throw CException("getImageDataWithCoordinates: step %d below 1", step);
  long k = 0;
  for (int y = 0; y < iHeight; y += step)
    for (int x = 0; x < iWidth; x += step) {
      buffer[k++] = static_cast<T>(x);
      buffer[k++] = static_cast<T>(y);
      for (int c = 0; c < iChannels; ++c) buffer[k++] = ppChannels[c]->getPixel(x, y);
    }
}

// Rows are as long as the destination plane; a shorter source row is copied
// only as far as it reaches.
template <typename T>
void CImage<T>::fillChannel(const CImage& src, int srcChannel, int dstChannel) {
  const CImageChannel<T>* from = src.ppChannels[srcChannel];
  CImageChannel<T>* to = ppChannels[dstChannel];
  const int n = std::min(to->width(), from->width());
  // Two slots may hold the same plane, and memcpy must not be given overlapping ranges.
  if (from == to || n < 1) return;
  for (int y = 0; y < iHeight; ++y) std::memcpy(to->getRowPtr(y), from->getRowPtr(y), sizeof(T) * n);
}

// Unlike fillChannel this also carries the info text over. The row count comes from the
// destination, so its height must not exceed the source plane's, or getRowPtr throws CException.
template <typename T>
void CImage<T>::cloneChannel(int srcChannel, CImage* dst, int dstChannel) const {
  if (dst == this) return;
  const CImageChannel<T>* from = ppChannels[srcChannel];
  CImageChannel<T>* to = dst->ppChannels[dstChannel];
  const int n = std::min(dst->iWidth, from->width());
  if (from != to && n > 0)
    for (int y = 0; y < dst->iHeight; ++y) std::memcpy(to->getRowPtr(y), from->getRowPtr(y), sizeof(T) * n);
  to->setChannelInfo(from->getChannelInfo());
}

template <typename T>
void CImage<T>::clear(int iChannel) {
  if (iChannel < 0) {
    for (int c = 0; c < iChannels; ++c) ppChannels[c]->clear();
  } else {
    ppChannels[iChannel]->clear();
  }
}

template <typename T>
void CImage<T>::setName(const char* name) {
  if (!name) name = "";
  // strncpy writes no terminator when the name has 63 characters or more, hence the explicit one
  // in the last byte.
  std::strncpy(acName, name, 63);
  acName[63] = '\0';
}

namespace {

template <typename To, typename From>
To convertPixel(From v) {
  if constexpr (std::is_same_v<To, float>) {
    return static_cast<float>(v);
  } else if constexpr (std::is_same_v<From, float>) {
    // Values outside the target range wrap rather than clamp, as only the low bits are kept: 300
    // becomes 44 in 8 bits. The step through uint32_t gives negative numbers the same treatment,
    // so -1 becomes 255.
    return static_cast<To>(static_cast<uint32_t>(truncToInt32(v)));
  } else {
    return static_cast<To>(v);  // integer to integer: low bits
  }
}

// Walks each plane as one run of pixels, which works because rows have no padding. With keepTexts
// false, as for the 8 and 16 bit results, the output keeps the default name and info texts.
template <typename To, typename From>
CImage<To> convertImage(const CImage<From>& src, bool keepTexts) {
  CImage<To> out(src.width(), src.height(), src.channels());
  if (keepTexts) out.setName(src.getName());
  const long n = src.pixelsPerChannel();
  for (int c = 0; c < src.channels(); ++c) {
    if (keepTexts) out.setChannelInfo(src.getChannelInfo(c), c);
    const From* s = src.getChannelPtr(c);
    To* d = out.getChannelPtr(c);
    if (!s || !d) continue;
    for (long i = 0; i < n; ++i) d[i] = convertPixel<To>(s[i]);
  }
  return out;
}

}  // namespace

template <typename T>
CImage<unsigned char> CImage<T>::convertTo8Bit() const {
  return convertImage<unsigned char>(*this, false);
}

template <typename T>
CImage<unsigned short> CImage<T>::convertTo16Bit() const {
  return convertImage<unsigned short>(*this, false);
}

template <typename T>
CImage<float> CImage<T>::convertTo32Bit() const {
  return convertImage<float>(*this, true);
}

template <typename T>
const char* CImage<T>::describe() const {
  static char acDescription[2000];
  int len = std::snprintf(acDescription, sizeof acDescription,
                          "Image object:\nWidth    %d pixel\nHeight   %d pixel\nChannels %d\nDepth    %d bit\n"
                          "Title    %s\nChannel info:\n",
                          iWidth, iHeight, iChannels, iDepth, acName);
  // At most ten channels are listed, each taking no more than 69 bytes (4 for the index, 64 of
  // text, 1 line end). That keeps len below the buffer size, so the remaining size passed to
  // snprintf cannot wrap around.
  for (int c = 0; c < iChannels && c < 10; ++c)
    len += std::snprintf(acDescription + len, sizeof acDescription - len, " %d: %s\n", c,
                         ppChannels[c]->getChannelInfo());
  if (iChannels > 10) std::snprintf(acDescription + len, sizeof acDescription - len, " X: ...");
  return acDescription;
}

ZELVISION_INSTANTIATE(CImage)
