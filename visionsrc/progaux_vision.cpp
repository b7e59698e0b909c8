// The pin type "zelvision.CImage" and the image class of the class library
// "zelvision": the record CImage_c and its wrappers. A wrapper reads the
// image's depth and calls the member of that pixel type; every failure is
// reported through prog_throw and no exception leaves a wrapper.
#include "progaux_vision.h"

#include <Magick++.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "CImage.h"
#include "CImageFileIO.h"
#include "pixel_traits.h"
#include "progaux_util.h"

namespace {

using Img8 = CImage<unsigned char>;
using Img16 = CImage<unsigned short>;
using Img32 = CImage<float>;

// Shared by guarded and the constructor wrapper, so a refused depth code and an exception of the
// image library reach the program under one label.
const char kException[] = "CImageException:";

// The pixel type of an image instance.
template <class I>
struct PixelOf;
// Only this specialisation has a body, so asking for the pixel type of anything but a CImage
// instance stops the build instead of giving a wrong type.
template <class T>
struct PixelOf<CImage<T>> {
  using type = T;
};
// Inside the generic lambdas decltype(img) is a reference such as CImage<float>&, which would not
// match PixelOf. The reference and const are therefore stripped first.
template <class I>
using Pix = typename PixelOf<std::remove_cv_t<std::remove_reference_t<I>>>::type;

// Every instance keeps its depth at the same place.
int depthOf(const void* image) { return static_cast<const Img8*>(image)->depth(); }

// Runs body with the image as the instance of its depth; false (after the
// report of the hooks) for a damaged object.
template <class F>
bool byDepth(void* image, F&& body) {
  // A null image counts as depth 0 and lands in the default branch, so it is reported instead of
  // being read. The body is compiled for all three instances, which is why the lambdas passed in
  // must be valid for each pixel type or branch with if constexpr.
  switch (image ? depthOf(image) : 0) {
    case 8:
      body(*static_cast<Img8*>(image));
      return true;
    case 16:
      body(*static_cast<Img16*>(image));
      return true;
    case 32:
      body(*static_cast<Img32*>(image));
      return true;
    default:
      // The wrappers do not look at the returned false. They preset their result to 0 or null
      // before the call, and that preset value is what the program gets after this report.
      prog_throw("badop", "unknown depth of CImage\n");
      return false;
  }
}

// The body's result, or `failed` after an exception of the image library
// was reported as "CImageException:".
template <class R, class F>
R guarded(R failed, F&& body) noexcept {
  // The function is noexcept, so an exception passing this block would end the process. Work that
  // can throw, allocation included, has to happen inside body and not while its arguments are
  // prepared.
  try {
    return body();
  } catch (const std::exception& e) {
    // The message goes through "%s", so a percent sign in it, for example from a file name, is not
    // taken as a conversion.
    prog_throw(kException, "%s", e.what());
  } catch (...) {
    // Catches what does not derive from std::exception and so has no text to pass on.
    prog_throw(kException, "%s", "unknown exception");
  }
  // Reached only after one of the two reports. The caller picks a `failed` value that suits its
  // own result type, such as 0 or null.
  return failed;
}

// For members without a result; a failure is visible to the program through the report alone.
template <class F>
void guardedVoid(F&& body) noexcept {
  // guarded needs a value to return, so the body is wrapped in a lambda that yields a dummy 0,
  // which is then dropped.
  guarded(0, [&] {
    body();
    return 0;
  });
}

// ---- arguments ---------------------------------------------------------------

int intArg(void** argv, int i) { return *static_cast<const int*>(argv[i]); }
// As with intArg, the slot holds a pointer to the value and not the value itself. It is read
// without a null test, so the slot must be filled.
float floatArg(void** argv, int i) { return *static_cast<const float*>(argv[i]); }

// A text argument, bounded by its array.
std::string textArg(int* argDims, void** argv, int i) {
  // argDims[i] is the element count of the array in argv[i]. strnlen stops at the first zero byte
  // or at that count, so an array of 4 holding T, I, F, F with no terminator still gives "TIFF"
  // and nothing behind it is read.
  const char* p = static_cast<const char*>(argv[i]);
  int n = argDims[i];
  // The test on n must come before the cast to size_t, where a negative count would turn into a
  // huge bound.
  if (!p || n <= 0) return std::string();
  return std::string(p, strnlen(p, static_cast<size_t>(n)));
}

// An array argument of at least `need` elements; reports "badarg" otherwise.
template <class E>
E* arrayArg(int* argDims, void** argv, int i, long need) {
  // The pointer is handed back as it came in, with no copy, so writes through it land in the
  // program's own array.
  E* p = static_cast<E*>(argv[i]);
  // A null array is refused even when no elements are needed. Counts are compared as long because
  // callers multiply image sizes to get `need`.
  if (need < 0 || !p || static_cast<long>(argDims[i]) < need) {
    // The index is printed from 1, so argv[0] appears as argument 1. A null array is shown as
    // holding 0 elements, whatever its dimension entry says.
    prog_throw("badarg", "array argument %d holds %d elements, %ld needed\n", i + 1, p ? argDims[i] : 0, need);
    return nullptr;
  }
  return p;
}

// Callers run this before handing a channel index to the image and skip the call on false, so a
// bad index leaves the image untouched. For an image without channels each index is refused.
template <class T>
bool channelOk(const CImage<T>& img, int c) {
  if (c >= 0 && c < img.channels()) return true;
  prog_throw("badarg", "channel %d outside 0..%d\n", c, img.channels() - 1);
  return false;
}

// Coordinates count from 0, so on a 10 x 5 image (9, 4) is the last point accepted and (10, 4) is
// refused. An image of zero width or height has no valid point.
template <class T>
bool pointOk(const CImage<T>& img, int x, int y) {
  if (x >= 0 && y >= 0 && x < img.width() && y < img.height()) return true;
  prog_throw("badarg", "pixel (%d, %d) outside the %d x %d image\n", x, y, img.width(), img.height());
  return false;
}

// Only negative values are refused; zero passes. getRegion uses this too and gives 0 for the
// channel count, so that just its width and height are tested.
bool sizeOk(int w, int h, int c) {
  if (w >= 0 && h >= 0 && c >= 0) return true;
  prog_throw("badarg", "illegal image size %d x %d with %d channels\n", w, h, c);
  return false;
}

// ---- value conversions between programs and pixels -----------------------------

template <class T>
T fromFloat(float v) {
  // Used for single values, as in setPixel and scaleRange. Within arrays convertValues comes here
  // for 16-bit pixels only, because floats bound for bytes take the toByte branch.
  return wrapPixel<T>(v);
}

// Keeps the low eight bits and neither clamps nor rescales: the 16-bit value 300 becomes 300 - 256
// = 44.
template <class T>
unsigned char toByte(T v) {
  // Casting a float outside 0..255 straight to unsigned char is undefined in C++. Going through a
  // 32-bit integer makes the result defined: an integer of 300 ends as 44 and one of -1 as 255.
  if constexpr (std::is_same_v<T, float>)
    return static_cast<unsigned char>(static_cast<uint32_t>(truncToInt32(v)));
  else
    return static_cast<unsigned char>(v);
}

// The number is kept and not stretched to the wider range, so byte 200 becomes 200 in a 16-bit
// image and 200.0 in a float image.
template <class T>
T fromByte(unsigned char v) {
  return static_cast<T>(v);
}

// Converts n values between element types (pixel values, bytes, floats).
template <class To, class From>
void convertValues(To* dst, const From* src, long n) {
  // The order of the branches matters. Bytes as target are tested before float as source, so float
  // to byte uses toByte and not fromFloat. With the element types used in this file the last
  // branch carries 16-bit pixels to floats. A count of zero or less converts nothing.
  for (long i = 0; i < n; ++i) {
    if constexpr (std::is_same_v<To, From>)
      dst[i] = src[i];
    else if constexpr (std::is_same_v<To, unsigned char>)
      dst[i] = toByte(src[i]);
    else if constexpr (std::is_same_v<From, unsigned char>)
      dst[i] = fromByte<To>(src[i]);
    else if constexpr (std::is_same_v<From, float>)
      dst[i] = fromFloat<To>(src[i]);
    else
      dst[i] = static_cast<To>(src[i]);
  }
}

// The program's array of element type E seen as pixels of type T: itself when
// the types agree, else a temporary copy (copied back by finish when asked).
template <class T, class E>
struct PixelBuffer {
  // Borrowed from the caller, who has already checked that it holds n elements; the buffer does
  // not free it.
  E* program;
  long n;
  // Stays empty when T and E agree, since the image then works on the program's array directly.
  std::vector<T> temp;
  PixelBuffer(E* p, long count, bool fill) : program(p), n(count) {
    if constexpr (!std::is_same_v<T, E>) {
      // A negative count is raised to 0 before the cast to size_t. resize also zeroes the
      // elements, so an unfilled buffer starts out as zeros.
      temp.resize(static_cast<size_t>(n > 0 ? n : 0));
      // Setters ask for the fill because the image reads the buffer. Getters leave it out, as the
      // image writes there and the old contents would be converted for nothing.
      if (fill) convertValues(temp.data(), program, n);
    }
  }
  // In the converting case the pointer leads into temp, so it must not be used once the buffer is
  // gone.
  T* data() {
    if constexpr (std::is_same_v<T, E>)
      return program;
    else
      return temp.data();
  }
  // Getters must call this after the image has written its values, since no destructor does it for
  // them. If the image throws first, the call is skipped and a converted array keeps its old
  // contents. Setters leave it out, so their input is not written back.
  void finish() {
    if constexpr (!std::is_same_v<T, E>) convertValues(program, temp.data(), n);
  }
};

// The caller owns the image. Negative sizes have to be sorted out beforehand, which CImage_CImage
// does with sizeOk.
template <class T>
void* newImage(int w, int h, int c) {
  return new CImage<T>(w, h, c);
}

// A new image of a depth code (8/-1, 16/-2, 32/-3), or null for another code.
void* newImageOfCode(int code, int w, int h, int c) {
  // CImage_CImage tests for the same six codes before coming here, so a new code has to be added
  // in both places. One added here alone would still be refused there.
  switch (code) {
    case 8:
    case -1:
      return newImage<unsigned char>(w, h, c);
    case 16:
    case -2:
      return newImage<unsigned short>(w, h, c);
    case 32:
    case -3:
      return newImage<float>(w, h, c);
    default:
      // Returned without a report, because the caller has already reported codes that it does not
      // accept.
      return nullptr;
  }
}

// A result image: made 1 x 1 x 1 on the heap, then given the member's result.
template <class T, class F>
void* resultImage(F&& make) {
  // T is the pixel type of the result, which for convertDepth differs from that of the source. The
  // small image only gives the assignment a heap object to fill; its size is replaced by the
  // assigned result.
  auto* out = new CImage<T>(1, 1, 1);
  try {
    *out = make();
  } catch (...) {
    // If the member or the assignment throws, no one else holds this image yet, so it is freed
    // here.
    delete out;
    // Thrown on so that the enclosing guarded can report it and return null.
    throw;
  }
  // Ownership passes to the caller and through the wrapper to the program, which gives the image
  // back through CImage_FREE_CImage.
  return out;
}

// The match is exact and case-sensitive, so "tiff" or an empty text gives OTHER. LAN is known here
// but not in saveFormat.
TDataFormat loadFormat(const std::string& f) {
  if (f == "TIFF") return TIFF;
  if (f == "MTX") return MTX;
  if (f == "LAN") return LAN;
  return OTHER;
}

// Differs from loadFormat on purpose of use: GIPL is a name for saving only, while "LAN" falls
// through to OTHER here.
TDataFormat saveFormat(const std::string& f) {
  if (f == "TIFF") return TIFF;
  if (f == "MTX") return MTX;
  if (f == "GIPL") return GIPL;
  return OTHER;
}

// Copies a text out into the program's array of n elements, terminated
// inside it.
void copyTextOut(int* argDims, void** argv, int i, const char* text) {
  char* dst = static_cast<char*>(argv[i]);
  int n = argDims[i];
  // With at least one element there is always room for the terminator. Without this test n - 1
  // would be negative for n = 0 and become a huge size_t below.
  if (!dst || n < 1) return;
  // A null text is treated as empty, so the program's array still receives a terminator.
  size_t len = text ? std::strlen(text) : 0;
  // The text is cut to what fits beside the terminator: "abcdef" into an array of 4 copies 3
  // characters and stores "abc" plus the zero byte.
  size_t k = len < static_cast<size_t>(n - 1) ? len : static_cast<size_t>(n - 1);
  if (k) std::memcpy(dst, text, k);
  dst[k] = '\0';
}

}  // namespace

extern "C" {

// ---- the pin type -------------------------------------------------------------

ZV_API void CImage_FREE_CImage(void* image) {
  // Freeing null does nothing and makes no report, whereas byDepth would report it.
  if (!image) return;
  zvprog::imageFreed(image);  // filters that hold it learn that it is gone
  // The delete must run on the instance the image was created as, and byDepth supplies that type.
  // An object with an unknown depth is reported and not deleted.
  guardedVoid([&] { byDepth(image, [](auto& img) { delete &img; }); });
}

// Returns the image the program should hold afterwards. Without a source the destination comes
// back unchanged, and it may itself be null.
ZV_API void* CImage_COPY_CImage(void* destination, void* source) {
  if (!source) return destination;
  if (destination && depthOf(destination) != depthOf(source)) {
    // Never reached through compatible values: the destination stays as it is.
    prog_throw("badarg", "copy of a %d-bit CImage into a %d-bit CImage\n", depthOf(source), depthOf(destination));
    // Handing back the destination keeps the program's value valid after the report.
    return destination;
  }
  // Stays null when copy throws or the source has an unknown depth, which selects the fallback at
  // the end.
  void* result = nullptr;
  guardedVoid([&] {
    byDepth(source, [&](auto& src) {
      using I = std::remove_reference_t<decltype(src)>;
      // The cast gives the destination the source's pixel type. That holds because differing
      // depths were turned away above; a null destination is passed on as null.
      result = src.copy(static_cast<I*>(destination));
    });
  });
  // A failed copy into a destination leaves the destination to its owner.
  return result ? result : destination;
}

// Null goes with anything. Otherwise only the depth decides, so images of different size or
// channel count are compatible, in line with the test in CImage_COPY_CImage.
ZV_API int CImage_COMPATIBLE_CImage(void* a, void* b) {
  if (!a || !b) return 1;
  return depthOf(a) == depthOf(b) ? 1 : 0;
}

// A null image has no description and is not reported.
ZV_API const char* CImage_DESCRIBE_CImage(void* image) {
  if (!image) return nullptr;
  int d = depthOf(image);
  // Tested before byDepth is reached, so a damaged object leads to a printed line and null here
  // and not to a prog_throw report.
  if (d != 8 && d != 16 && d != 32) {
    std::printf("CImage unknown depth!\n");
    return nullptr;
  }
  return guarded<const char*>(nullptr, [&] {
    // The pointer from describe is passed on as it is, with no copy made here. It stays null if
    // describe throws.
    const char* text = nullptr;
    byDepth(image, [&](auto& img) { text = img.describe(); });
    return text;
  });
}

// The order in a row is copy before compatible, while vok_typedef takes compatible first;
// vision_type_init goes by field name, so the two orders do not have to match. The row with a null
// name ends both loops over the table.
ZV_API VisionPinType gasVisionPinTypes[] = {
    {"zelvision.CImage", CImage_COPY_CImage, CImage_COMPATIBLE_CImage, CImage_FREE_CImage, CImage_DESCRIBE_CImage,
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};

// Runs when the library is loaded, so the pin type is registered before a program can call a
// wrapper.
__attribute__((constructor)) ZV_API void vision_type_init(void) {
  try {
    // An exception leaving a load-time constructor would end the process. A failure is therefore
    // printed to stderr, and the types are registered all the same.
    Magick::InitializeMagick(nullptr);
  } catch (...) {
    std::fprintf(stderr, "zelvision: GraphicsMagick could not be initialised\n");
  }
  // Description and base type are optional and registered separately, after the vok_typedef call
  // for the same name. The CImage row has no base type, so that step is skipped for it.
  for (VisionPinType* t = gasVisionPinTypes; t->name; ++t) {
    vok_typedef(t->name, t->compatible, t->copy, t->free_fn);
    if (t->describe) vok_typedef_description(t->name, t->describe);
    if (t->base) vok_typedef_basetype(t->name, t->base);
  }
}

// Runs when the library is unloaded or the process ends. Each name is passed again with null
// callbacks, so that the runtime is not left with pointers into code that is going away.
__attribute__((destructor)) ZV_API void vision_type_fini(void) {
  for (VisionPinType* t = gasVisionPinTypes; t->name; ++t) vok_typedef(t->name, nullptr, nullptr, nullptr);
}

// ---- the class CImage -----------------------------------------------------------

ZV_API void* CImage_CImage(int* argDims, void** argv) {
  (void)argDims;
  // The arguments are depth code, width, height and channels, in the order of the constructor
  // entry in CImage_c.
  int code = intArg(argv, 0), w = intArg(argv, 1), h = intArg(argv, 2), c = intArg(argv, 3);
  // Checked ahead of the size, so a call with both wrong reports only the depth. The negative
  // codes are second names: -1, -2 and -3 stand for 8, 16 and 32 bits.
  if (code != 8 && code != -1 && code != 16 && code != -2 && code != 32 && code != -3) {
    prog_throw(kException, "unsupported depth for CImage\n");
    return nullptr;
  }
  if (!sizeOk(w, h, c)) return nullptr;
  // The allocation happens inside guarded, so running out of memory becomes a report and a null
  // result.
  return guarded<void*>(nullptr, [&] { return newImageOfCode(code, w, h, c); });
}

// A null or damaged object gives 0 after the report from byDepth; height, depth and channels
// behave the same way.
ZV_API int CImage_width(int*, void**, void* self) {
  int r = 0;
  byDepth(self, [&](auto& img) { r = img.width(); });
  return r;
}

ZV_API int CImage_height(int*, void**, void* self) {
  int r = 0;
  byDepth(self, [&](auto& img) { r = img.height(); });
  return r;
}

// Goes through byDepth and not straight to depthOf, so a damaged object yields 0 and a report and
// not the number found in it.
ZV_API int CImage_depth(int*, void**, void* self) {
  int r = 0;
  byDepth(self, [&](auto& img) { r = img.depth(); });
  return r;
}

ZV_API int CImage_channels(int*, void**, void* self) {
  int r = 0;
  byDepth(self, [&](auto& img) { r = img.channels(); });
  return r;
}

// Takes the format by name. The result is that of CImageFileIO, or 0 for an empty path, a damaged
// object or an exception, so 0 alone does not tell these cases apart.
ZV_API int CImage_load(int* argDims, void** argv, void* self) {
  std::string path = textArg(argDims, argv, 0);
  // An empty path also covers a null or zero-length argument, as textArg maps both to an empty
  // string.
  if (path.empty()) {
    std::printf("No path specified!\n");
    return 0;
  }
  TDataFormat f = loadFormat(textArg(argDims, argv, 1));
  return guarded(0, [&] {
    int r = 0;
    byDepth(self, [&](auto& img) {
      using T = Pix<decltype(img)>;
      // The reader is chosen by the pixel type of the existing image, so loading fills an image of
      // the depth the program created.
      r = CImageFileIO<T>().load(img, path.c_str(), f);
    });
    return r;
  });
}

// Mirrors CImage_load, with the format names of saveFormat and a third argument that picks the
// image type for the writer.
ZV_API int CImage_save(int* argDims, void** argv, void* self) {
  std::string path = textArg(argDims, argv, 0);
  if (path.empty()) {
    std::printf("No path specified!\n");
    return 0;
  }
  TDataFormat f = saveFormat(textArg(argDims, argv, 1));
  TImageType type = static_cast<TImageType>(intArg(argv, 2));
  return guarded(0, [&] {
    int r = 0;
    byDepth(self, [&](auto& img) {
      using T = Pix<decltype(img)>;
      r = CImageFileIO<T>().save(&img, path.c_str(), f, type);
    });
    return r;
  });
}

// The program gets an int, so the answer is reduced to exactly 1 or 0.
ZV_API int CImage_isAttached(int*, void**, void* self) {
  int r = 0;
  byDepth(self, [&](auto& img) { r = img.isAttached() ? 1 : 0; });
  return r;
}

// A null or empty argument passes an empty name to the image.
ZV_API void CImage_setName(int* argDims, void** argv, void* self) {
  std::string name = textArg(argDims, argv, 0);
  byDepth(self, [&](auto& img) { img.setName(name.c_str()); });
}

// A name longer than the program's array arrives cut, still with its terminator.
ZV_API void CImage_getName(int* argDims, void** argv, void* self) {
  byDepth(self, [&](auto& img) { copyTextOut(argDims, argv, 0, img.getName()); });
}

ZV_API void CImage_setChannelInfo(int* argDims, void** argv, void* self) {
  std::string text = textArg(argDims, argv, 0);
  // At most 64 characters reach the image: a text of 70 loses its last 6, a shorter one is
  // unchanged.
  if (text.size() > 64) text.resize(64);
  int c = intArg(argv, 1);
  byDepth(self, [&](auto& img) {
    // The index is checked against this image, so a refused call leaves its channel texts as they
    // were.
    if (channelOk(img, c)) img.setChannelInfo(text.c_str(), c);
  });
}

// When the channel is refused, the program's array is not written at all, not even with a
// terminator.
ZV_API void CImage_getChannelInfo(int* argDims, void** argv, void* self) {
  int c = intArg(argv, 1);
  byDepth(self, [&](auto& img) {
    if (channelOk(img, c)) copyTextOut(argDims, argv, 0, img.getChannelInfo(c));
  });
}

ZV_API void CImage_resize(int*, void** argv, void* self) {
  int w = intArg(argv, 0), h = intArg(argv, 1), c = intArg(argv, 2);
  // Refused sizes return before the image is touched, so it keeps its old size and pixels.
  if (!sizeOk(w, h, c)) return;
  guardedVoid([&] { byDepth(self, [&](auto& img) { img.resize(w, h, c); }); });
}

ZV_API void CImage_setPixel(int*, void** argv, void* self) {
  int x = intArg(argv, 0), y = intArg(argv, 1), c = intArg(argv, 2);
  float v = floatArg(argv, 3);
  byDepth(self, [&](auto& img) {
    using T = Pix<decltype(img)>;
    // The channel is tested first and && stops there, so a call with both a bad channel and a bad
    // point makes one report. The float is converted to the pixel type only once both tests have
    // passed.
    if (channelOk(img, c) && pointOk(img, x, y)) img.setPixel(x, y, c, fromFloat<T>(v));
  });
}

ZV_API void CImage_swapChannels(int*, void** argv, void* self) {
  int a = intArg(argv, 0), b = intArg(argv, 1);
  byDepth(self, [&](auto& img) {
    // Both indices must be valid before anything moves; if the first is bad, the second is not
    // tested or reported.
    if (channelOk(img, a) && channelOk(img, b)) img.swapChannels(a, b);
  });
}

ZV_API void CImage_scaleRange(int* argDims, void** argv, void* self) {
  const float* lo = arrayArg<const float>(argDims, argv, 0, 1);
  // The upper limit is looked at only when the lower one is usable, so one call reports at most
  // one bad array.
  const float* hi = lo ? arrayArg<const float>(argDims, argv, 1, 1) : nullptr;
  if (!lo || !hi) return;
  bool per = intArg(argv, 2) != 0;
  guardedVoid([&] {
    byDepth(self, [&](auto& img) {
      using T = Pix<decltype(img)>;
      // The limits become pixel values of the image's own type, so on 8-bit and 16-bit images they
      // cannot keep a fraction. Only the first element of each array is read, whatever `per` says.
      img.scaleRange(fromFloat<T>(lo[0]), fromFloat<T>(hi[0]), per);
    });
  });
}

ZV_API void CImage_scalelRange(int* argDims, void** argv, void* self) {
  // For float images only: null and other depths return with no report. The test also makes the
  // cast to Img32 on the next line valid.
  if (!self || depthOf(self) != 32) return;
  auto& img = *static_cast<Img32*>(self);
  // Each of the four arrays must hold one value per channel, so a 3-channel image needs at least 3
  // in each. The loop stops at the first that is too short, before the image is changed.
  const int c = img.channels();
  const float* a[4];
  for (int i = 0; i < 4; ++i)
    if (!(a[i] = arrayArg<const float>(argDims, argv, i, c))) return;
  guardedVoid([&] {
    std::printf("scalelrange creating %dd vectors\n", c);
    std::vector<float> v[4];
    // Copies exactly c values; extra elements in a longer array are ignored.
    for (int i = 0; i < 4; ++i) v[i].assign(a[i], a[i] + c);
    for (int k = 0; k < c; ++k) std::printf("%f\n", static_cast<double>(a[0][0]));
    std::printf("scalelrange created cvectors\n");
    img.scalelRange(v[0], v[1], v[2], v[3]);
  });
}

ZV_API void CImage_clipPercentage(int*, void** argv, void* self) {
  float lo = floatArg(argv, 0), hi = floatArg(argv, 1);
  bool per = intArg(argv, 2) != 0;
  // Unlike the limits of scaleRange, these two are handed over as floats with no conversion to the
  // pixel type.
  guardedVoid([&] { byDepth(self, [&](auto& img) { img.clipPercentage(lo, hi, per); }); });
}

ZV_API void CImage_clear(int*, void**, void* self) {
  // Passes -1 as channel, the one value outside the channel range that CImage_1_clear also lets
  // through.
  byDepth(self, [&](auto& img) { img.clear(-1); });
}

// attachChannel, appendChannel and append: both images of one depth and size.
static bool sameKind(void* self, void* other) {
  // Only `other` is tested for null. The callers must have ruled out a null self before, since its
  // depth is read next.
  if (!other) {
    prog_throw("badarg", "no image given\n");
    return false;
  }
  // Equal depth is what lets the callers cast `other` to the type of self, so this must hold
  // before any such cast.
  if (depthOf(self) != depthOf(other)) {
    prog_throw("badarg", "Assert failed\n");
    return false;
  }
  // Both are viewed as Img8 whatever their depth, just to read width and height. This relies on
  // those fields sitting at the same place in each instance, as depthOf does for the depth.
  const auto& a = *static_cast<const Img8*>(self);
  const auto& b = *static_cast<const Img8*>(other);
  // Channel counts may differ; only the planes must have the same shape.
  if (a.width() != b.width() || a.height() != b.height()) {
    prog_throw("badarg", "planes of a %d x %d image cannot join a %d x %d image\n", b.width(), b.height(), a.width(),
               a.height());
    return false;
  }
  return true;
}

ZV_API void CImage_attachChannel(int*, void** argv, void* self) {
  int mine = intArg(argv, 0), theirs = intArg(argv, 1);
  // An image argument is the object pointer itself, unlike numbers, where argv holds a pointer to
  // the value.
  void* other = argv[2];
  // A null self returns without a report; sameKind makes its own.
  if (!self || !sameKind(self, other)) return;
  guardedVoid([&] {
    byDepth(self, [&](auto& img) {
      auto& o = *static_cast<std::remove_reference_t<decltype(img)>*>(other);
      // Each index is checked against its own image, because the two may have different channel
      // counts.
      if (channelOk(img, mine) && channelOk(o, theirs)) img.attachChannel(mine, theirs, o);
    });
  });
}

ZV_API void CImage_appendChannel(int*, void** argv, void* self) {
  int theirs = intArg(argv, 0);
  void* other = argv[1];
  if (!self || !sameKind(self, other)) return;
  guardedVoid([&] {
    byDepth(self, [&](auto& img) {
      auto& o = *static_cast<std::remove_reference_t<decltype(img)>*>(other);
      // Only the source index needs a check, as the call names no channel of self.
      if (channelOk(o, theirs)) img.appendChannel(theirs, o);
    });
  });
}

ZV_API void CImage_removeChannel(int*, void** argv, void* self) {
  int c = intArg(argv, 0);
  guardedVoid([&] {
    byDepth(self, [&](auto& img) {
      if (channelOk(img, c)) img.removeChannel(c);
    });
  });
}

ZV_API void CImage_detach(int*, void**, void* self) {
  // As with clear, -1 is passed in place of a channel index.
  guardedVoid([&] { byDepth(self, [&](auto& img) { img.detach(-1); }); });
}

ZV_API void CImage_append(int*, void** argv, void* self) {
  void* other = argv[0];
  if (!self || !sameKind(self, other)) return;
  guardedVoid([&] {
    // Takes the whole other image, so there is no index to check; the cast rests on the equal
    // depth found by sameKind.
    byDepth(self, [&](auto& img) { img.appendImage(*static_cast<std::remove_reference_t<decltype(img)>*>(other)); });
  });
}

// A refused point or channel gives 0, which a real pixel can also hold, so only the report tells
// them apart. 8-bit and 16-bit values fit a float exactly.
ZV_API float CImage_getPixel(int*, void** argv, void* self) {
  int x = intArg(argv, 0), y = intArg(argv, 1), c = intArg(argv, 2);
  float r = 0;
  byDepth(self, [&](auto& img) {
    if (channelOk(img, c) && pointOk(img, x, y)) r = static_cast<float>(img.getPixel(x, y, c));
  });
  return r;
}

ZV_API float CImage_interpolate(int*, void** argv, void* self) {
  float x = floatArg(argv, 0), y = floatArg(argv, 1);
  int c = intArg(argv, 2);
  return guarded(0.0f, [&] {
    float r = 0;
    byDepth(self, [&](auto& img) {
      // Only the channel is tested here; the coordinates are fractional and go to interpolate as
      // given. On integer images its result is widened to float afterwards.
      if (channelOk(img, c)) r = static_cast<float>(img.interpolate(x, y, c));
    });
    return r;
  });
}

// Returns 0 when the channel is refused, which may also be a true minimum; CImage_max works alike.
ZV_API float CImage_min(int*, void** argv, void* self) {
  int c = intArg(argv, 0);
  float r = 0;
  byDepth(self, [&](auto& img) {
    if (channelOk(img, c)) r = static_cast<float>(img.min(c));
  });
  return r;
}

ZV_API float CImage_max(int*, void** argv, void* self) {
  int c = intArg(argv, 0);
  float r = 0;
  byDepth(self, [&](auto& img) {
    if (channelOk(img, c)) r = static_cast<float>(img.max(c));
  });
  return r;
}

ZV_API void CImage_histogram(int* argDims, void** argv, void* self) {
  int c = intArg(argv, 0);
  float lo = floatArg(argv, 1), hi = floatArg(argv, 2);
  int bins = intArg(argv, 3);
  float* out = static_cast<float*>(argv[4]);
  // The array must have exactly `bins` elements, not merely enough: 256 bins with an array of 300
  // is refused.
  if (!out || argDims[4] != bins) {
    prog_throw("badop", "wrong histogram dimension\n");
    return;
  }
  guardedVoid([&] {
    byDepth(self, [&](auto& img) {
      if (!channelOk(img, c)) return;
      std::vector<int> counts;
      // The limits are floats, so the counting is done on float pixels. A 32-bit image is used
      // directly.
      if constexpr (std::is_same_v<std::remove_reference_t<decltype(img)>, Img32>) {
        counts = img.histogram(c, lo, hi, bins);
      } else {
        // Other depths are counted on a temporary float image, which costs a full conversion per
        // call and leaves the original as it is.
        Img32 f = img.convertTo32Bit();
        counts = f.histogram(c, lo, hi, bins);
      }
      // Bounded by both the counts returned and the array size, so neither is overrun. If fewer
      // counts come back than bins, the remaining elements keep their old values.
      for (size_t k = 0; k < counts.size() && static_cast<int>(k) < bins; ++k) out[k] = static_cast<float>(counts[k]);
    });
  });
}

ZV_API void CImage_getImageDataWithCoordinates(int* argDims, void** argv, void* self) {
  if (!self) return;
  // Other depths get a printed line and no prog_throw report, and the program's array stays
  // unchanged.
  if (depthOf(self) != 32) {
    std::printf("CImage unsupported depth for getImgDataWithCoords !\n");
    return;
  }
  auto& img = *static_cast<Img32*>(self);
  int step = intArg(argv, 1);
  long need = 0;
  // Also keeps a step of 0 out of the divisions below.
  if (step >= 1) {
    // Rounds up, since a started step still yields a sample. A 5 x 4 image with step 2 has (5 + 1)
    // / 2 = 3 columns and (4 + 1) / 2 = 2 rows.
    long cols = (img.width() + step - 1) / step, rows = (img.height() + step - 1) / step;
    // Room for two coordinates plus one value per channel at each sample: with 3 channels the 3 x
    // 2 samples above need 6 * 5 = 30 floats.
    need = cols * rows * (2 + img.channels());
  }
  float* out = arrayArg<float>(argDims, argv, 0, need);
  if (!out && need > 0) return;
  guardedVoid([&] { img.getImageDataWithCoordinates(out, step); });
}

ZV_API void* CImage_rotate(int*, void** argv, void* self) {
  float angle = floatArg(argv, 0);
  // The centre arrives as floats and is cut toward zero, so 12.9 becomes 12; the default of -1 in
  // the class table stays -1.
  int cx = static_cast<int>(floatArg(argv, 1)), cy = static_cast<int>(floatArg(argv, 2));
  return guarded<void*>(nullptr, [&] {
    void* r = nullptr;
    byDepth(self, [&](auto& img) {
      using T = Pix<decltype(img)>;
      // The source is not modified; the result is a new heap image of the same depth. A damaged
      // self or an exception leaves r null.
      r = resultImage<T>([&] { return img.rotate(angle, cx, cy); });
    });
    return r;
  });
}

ZV_API void* CImage_getRegion(int*, void** argv, void* self) {
  int x = intArg(argv, 0), y = intArg(argv, 1), w = intArg(argv, 2), h = intArg(argv, 3);
  // The 0 stands in for a channel count, which this call does not take.
  if (!sizeOk(w, h, 0)) return nullptr;
  return guarded<void*>(nullptr, [&] {
    void* r = nullptr;
    byDepth(self, [&](auto& img) {
      using T = Pix<decltype(img)>;
      r = resultImage<T>([&] { return img.getRegion(x, y, w, h); });
    });
    return r;
  });
}

ZV_API void* CImage_deepCopy(int*, void**, void* self) {
  return guarded<void*>(nullptr, [&] {
    void* r = nullptr;
    byDepth(self, [&](auto& img) {
      using T = Pix<decltype(img)>;
      // The result has the depth of self, and the program frees it separately from the original.
      r = resultImage<T>([&] { return img.deepCopy(); });
    });
    return r;
  });
}

ZV_API void* CImage_scale(int*, void** argv, void* self) {
  float zoom = floatArg(argv, 0);
  // The number from the program is passed on as the enum value.
  TScaleMethod method = static_cast<TScaleMethod>(intArg(argv, 1));
  return guarded<void*>(nullptr, [&] {
    void* r = nullptr;
    byDepth(self, [&](auto& img) {
      using T = Pix<decltype(img)>;
      r = resultImage<T>([&] { return img.scale(zoom, method); });
    });
    return r;
  });
}

ZV_API void* CImage_convertDepth(int*, void** argv, void* self) {
  int code = intArg(argv, 0);
  return guarded<void*>(nullptr, [&] {
    void* r = nullptr;
    byDepth(self, [&](auto& img) {
      // byDepth fixes the source type and this switch the target type, so each of the nine pairs
      // is compiled. The codes match those of the constructor.
      switch (code) {
        case 32:
        case -3:
          r = resultImage<float>([&] { return img.convertTo32Bit(); });
          break;
        case 16:
        case -2:
          r = resultImage<unsigned short>([&] { return img.convertTo16Bit(); });
          break;
        case 8:
        case -1:
          r = resultImage<unsigned char>([&] { return img.convertTo8Bit(); });
          break;
        // An unknown code gives null without a report, unlike the constructor, which reports it.
        default:
          break;
      }
    });
    return r;
  });
}

ZV_API void CImage_1_clear(int*, void** argv, void* self) {
  int c = intArg(argv, 0);
  byDepth(self, [&](auto& img) {
    // -1 has to be let through before the check, because channelOk would refuse it. Other values
    // must name an existing channel.
    if (c == -1)
      img.clear(-1);
    else if (channelOk(img, c))
      img.clear(c);
  });
}

// Takes the format as a number where CImage_load takes a name. An empty path is not caught here
// but goes on to CImageFileIO.
ZV_API int CImage_1_load(int* argDims, void** argv, void* self) {
  std::string path = textArg(argDims, argv, 0);
  TDataFormat f = static_cast<TDataFormat>(intArg(argv, 1));
  return guarded(0, [&] {
    int r = 0;
    byDepth(self, [&](auto& img) {
      using T = Pix<decltype(img)>;
      r = CImageFileIO<T>().load(img, path.c_str(), f);
    });
    return r;
  });
}

// The numbered counterpart of CImage_save; both format and image type are passed on as enum
// values.
ZV_API int CImage_1_save(int* argDims, void** argv, void* self) {
  std::string path = textArg(argDims, argv, 0);
  TDataFormat f = static_cast<TDataFormat>(intArg(argv, 1));
  TImageType type = static_cast<TImageType>(intArg(argv, 2));
  return guarded(0, [&] {
    int r = 0;
    byDepth(self, [&](auto& img) {
      using T = Pix<decltype(img)>;
      r = CImageFileIO<T>().save(&img, path.c_str(), f, type);
    });
    return r;
  });
}

}  // extern "C"

// ---- pixel data in the program's byte and float arrays ------------------------------

namespace {

// E is the element type of the program's array and T that of the image, found by byDepth. The
// array's size can only be checked once the image is known, so the checks sit inside the lambda,
// channel first.
template <class E>
void setChannelData(int* argDims, void** argv, void* self) {
  int c = intArg(argv, 1);
  byDepth(self, [&](auto& img) {
    using T = Pix<decltype(img)>;
    if (!channelOk(img, c)) return;
    E* a = arrayArg<E>(argDims, argv, 0, img.pixelsPerChannel());
    if (!a) return;
    guardedVoid([&] {
      // Filled before the call, since the image reads from it. The temporary is allocated inside
      // guardedVoid, so a lack of memory is reported.
      PixelBuffer<T, E> buf(a, img.pixelsPerChannel(), true);
      img.setChannelData(buf.data(), c, 0);
    });
  });
}

template <class E>
void getChannelData(int* argDims, void** argv, void* self) {
  int c = intArg(argv, 1);
  byDepth(self, [&](auto& img) {
    using T = Pix<decltype(img)>;
    if (!channelOk(img, c)) return;
    E* a = arrayArg<E>(argDims, argv, 0, img.pixelsPerChannel());
    if (!a) return;
    guardedVoid([&] {
      PixelBuffer<T, E> buf(a, img.pixelsPerChannel(), false);
      img.getChannelData(buf.data(), c);
      // Must come last: for differing types the program's array receives its values only here.
      buf.finish();
    });
  });
}

// The array must cover all channels, so the needed count is pixels() and not pixelsPerChannel().
// The flags come in the order planar, flipY, flipX.
template <class E>
void setImageData(int* argDims, void** argv, void* self) {
  bool planar = intArg(argv, 1) != 0, flipY = intArg(argv, 2) != 0, flipX = intArg(argv, 3) != 0;
  byDepth(self, [&](auto& img) {
    using T = Pix<decltype(img)>;
    E* a = arrayArg<E>(argDims, argv, 0, img.pixels());
    if (!a) return;
    guardedVoid([&] {
      PixelBuffer<T, E> buf(a, img.pixels(), true);
      img.setImageData(buf.data(), planar, flipY, flipX);
    });
  });
}

// Takes the planar flag but no flips.
template <class E>
void getImageData(int* argDims, void** argv, void* self) {
  bool planar = intArg(argv, 1) != 0;
  byDepth(self, [&](auto& img) {
    using T = Pix<decltype(img)>;
    E* a = arrayArg<E>(argDims, argv, 0, img.pixels());
    if (!a) return;
    guardedVoid([&] {
      PixelBuffer<T, E> buf(a, img.pixels(), false);
      img.getImageData(buf.data(), planar);
      buf.finish();
    });
  });
}

// Reads one point across all channels, so the array needs one element per channel: 3 for a
// 3-channel image.
template <class E>
void getPixels(int* argDims, void** argv, void* self) {
  int x = intArg(argv, 0), y = intArg(argv, 1);
  byDepth(self, [&](auto& img) {
    using T = Pix<decltype(img)>;
    if (!pointOk(img, x, y)) return;
    E* a = arrayArg<E>(argDims, argv, 2, img.channels());
    if (!a) return;
    PixelBuffer<T, E> buf(a, img.channels(), false);
    img.getPixel(x, y, buf.data());
    buf.finish();
  });
}

// The buffer is filled first and finish is not called, so the program's values are only read.
template <class E>
void setPixels(int* argDims, void** argv, void* self) {
  int x = intArg(argv, 0), y = intArg(argv, 1);
  byDepth(self, [&](auto& img) {
    using T = Pix<decltype(img)>;
    if (!pointOk(img, x, y)) return;
    E* a = arrayArg<E>(argDims, argv, 2, img.channels());
    if (!a) return;
    PixelBuffer<T, E> buf(a, img.channels(), true);
    img.setPixel(x, y, static_cast<const T*>(buf.data()));
  });
}

template <class E>
void getChannelRegion(int* argDims, void** argv, void* self) {
  int x = intArg(argv, 0), y = intArg(argv, 1), c = intArg(argv, 2), w = intArg(argv, 3), h = intArg(argv, 4);
  byDepth(self, [&](auto& img) {
    using T = Pix<decltype(img)>;
    if (!channelOk(img, c)) return;
    // The sums are made in long so that a large x plus w does not overflow int. A region may touch
    // the border: on a width of 10, x = 6 with w = 4 gives 10 and passes, while w = 5 gives 11 and
    // is refused. Empty regions pass.
    if (w < 0 || h < 0 || x < 0 || y < 0 || x + static_cast<long>(w) > img.width() ||
        y + static_cast<long>(h) > img.height()) {
      prog_throw("badarg", "region %d x %d at (%d, %d) outside the %d x %d image\n", w, h, x, y, img.width(),
                 img.height());
      return;
    }
    // Computed after the test, so both factors are known to be non-negative and within the image.
    // Widening w first keeps the product out of int.
    long n = static_cast<long>(w) * h;
    E* a = arrayArg<E>(argDims, argv, 5, n);
    if (!a) return;
    guardedVoid([&] {
      PixelBuffer<T, E> buf(a, n, false);
      img.getRegion(x, y, c, w, h, buf.data());
      buf.finish();
    });
  });
}

}  // namespace

extern "C" {

// The 8 in these names is the element type of the program's array, not the depth of the image.
// They work on images of each depth and convert where the types differ, so wide values lose their
// high bits when read as bytes.
ZV_API void CImage8_setChannelData(int* d, void** a, void* s) { setChannelData<unsigned char>(d, a, s); }
ZV_API void CImage8_getChannelData(int* d, void** a, void* s) { getChannelData<unsigned char>(d, a, s); }
ZV_API void CImage8_setImageData(int* d, void** a, void* s) { setImageData<unsigned char>(d, a, s); }
ZV_API void CImage8_getImageData(int* d, void** a, void* s) { getImageData<unsigned char>(d, a, s); }
ZV_API void CImage8_getPixel(int* d, void** a, void* s) { getPixels<unsigned char>(d, a, s); }
ZV_API void CImage8_setPixel(int* d, void** a, void* s) { setPixels<unsigned char>(d, a, s); }
ZV_API void CImage8_getChannelRegion(int* d, void** a, void* s) { getChannelRegion<unsigned char>(d, a, s); }

// The float versions of the same templates. On a 32-bit image they use the program's array
// directly with no temporary copy; on the others the values are converted.
ZV_API void CImage32_setChannelData(int* d, void** a, void* s) { setChannelData<float>(d, a, s); }
ZV_API void CImage32_getChannelData(int* d, void** a, void* s) { getChannelData<float>(d, a, s); }
ZV_API void CImage32_setImageData(int* d, void** a, void* s) { setImageData<float>(d, a, s); }
ZV_API void CImage32_getImageData(int* d, void** a, void* s) { getImageData<float>(d, a, s); }
ZV_API void CImage32_getPixel(int* d, void** a, void* s) { getPixels<float>(d, a, s); }
ZV_API void CImage32_setPixel(int* d, void** a, void* s) { setPixels<float>(d, a, s); }
ZV_API void CImage32_getChannelRegion(int* d, void** a, void* s) { getChannelRegion<float>(d, a, s); }

// ---- the class-library tables ---------------------------------------------------

ZV_API const char* CImage_c[] = {
    "CImage_:",
    "CImage(int iDepth=32, int iWidth=1, int iHeight=1, int iChannels=1)",
    "~CImage()",
    "COPY_CImage()",
    "COMPATIBLE_CImage ()",
    "DESCRIBE_CImage()",
    "int width()",
    "int height()",
    "int depth()",
    "int channels()",
    "int load(char* pcPath, char* pcFormat)",
    "int save(char* pcPath, char* pcFormat,int=0)",
    "int isAttached(void)",
    "void setName(char*)",
    "void getName(char*)",
    "void setChannelInfo(char*,int)",
    "void getChannelInfo(char*,int)",
    "void resize(int,int,int)",
    "void setPixel(int,int,int,float)",
    "void swapChannels(int,int)",
    "void scaleRange(float*,float*,int)",
    "void scalelRange(float*,float*,float*,float*)",
    "void clipPercentage(float, float, int)",
    "CImage_:",
    "void clear()",
    "void attachChannel(int iThisChannel, int iThatChannel, class CImage)",
    "void appendChannel(int iChannel, class CImage)",
    "void removeChannel(int iChannel)",
    "void detach()",
    "void append(class CImage)",
    "float getPixel(int,int,int)",
    "float interpolate(float,float,int)",
    "float min(int)",
    "float max(int)",
    "void  histogram(int, float, float, int, float*)",
    "void  getImageDataWithCoordinates(float*, int)",
    "class CImage rotate(float,float=-1,float=-1)",
    "class CImage getRegion(int,int,int,int)",
    "class CImage deepCopy()",
    "class CImage scale(float fZoom, int method)",
    "class CImage convertDepth(int)",
    "CImage_1_:",
    "void clear(int)",
    "int load(char* pcPath, int iFormat=2)",
    "int save(char* pcPath, int iFormat=2,int=0)",
    "CImage8_:",
    "void setChannelData(byte*,int)",
    "void getChannelData(byte*,int)",
    "void setImageData(byte*,int,int,int=0)",
    "void getImageData(byte*,int)",
    "void getPixel(int,int,byte*)",
    "void setPixel(int,int,byte*)",
    "CImage32_:",
    "void setChannelData(float*,int)",
    "void getChannelData(float*,int)",
    "void setImageData(float*,int,int,int=0)",
    "void getImageData(float*,int)",
    "void getPixel(int,int,float*)",
    "void setPixel(int,int,float*)",
    nullptr};

// Records of the filter, colour-map and grabber classes and the free
// functions; their wrappers are in progaux_filters.cpp.
ZV_API const char* CImageTVGrab_c[] = {"CImageTVGrab_0_:", "CImageTVGrab(int=200,int=0,int=0,int=1,int=0)",
                                       "~CImageTVGrab()", "float grab(class CImage)", "void setsize(int,int=0)",
                                       nullptr};
// Laid out like the other records: a prefix ending in a colon, then the signatures, then null as
// the end mark. In CImage_c the prefix plus the member name gives the exported wrapper, as with
// "CImage_1_:" and clear for CImage_1_clear.
ZV_API const char* CImageUSBGrab_c[] = {"CImageUSBGrab_0_:", "CImageUSBGrab(int=160,int=120,int=0)",
                                        "~CImageUSBGrab()", "float grab(class CImage,int=0)", "void setsize(int,int)",
                                        nullptr};
ZV_API const char* CMedianFilter_c[] = {"CMedianFilter_0_:",         "CMedianFilter(int iDEpth = 32)",
                                        "~CMedianFilter(void)",      "void setInput(class CImage)",
                                        "void setOutput(class CImage)", "void setNeighborhood(int)",
                                        "void exec()",               "int selectChannel(  char*)",
                                        nullptr};
// Has no setInput or setOutput; both images are arguments of exec.
ZV_API const char* CsimpleMedian_c[] = {"CsimpleMedian_0_:", "CsimpleMedian(int iDepth=32, int size=1)",
                                        "~CsimpleMedian(void)", "void exec(class CImage, class CImage)", nullptr};
// selectChannel exists in two forms, by text and by two ints. C symbols cannot be overloaded, so
// the second form stands under a prefix of its own.
ZV_API const char* CCombineChannel_c[] = {"CCombineChannel_0_:",
                                          "CCombineChannel(int iDepth=32)",
                                          "~CCombineChannel(void)",
                                          "void setInput(class CImage)",
                                          "void setOutput(class CImage)",
                                          "void setOperation(int)",
                                          "void exec()",
                                          "int selectChannel(  char*)",
                                          "int selected()",
                                          "CCombineChannel_1_:",
                                          "void selectChannel(int,int)",
                                          nullptr};
ZV_API const char* CNormalizeRGB_c[] = {"CNormalizeRGB_0_:",          "CNormalizeRGB(int iDepth=32)",
                                        "~CNormalizeRGB(void)",       "void setInput(class CImage)",
                                        "void setOutput(class CImage)", "void exec()",
                                        nullptr};
ZV_API const char* CDistance_c[] = {"CDistance_0_:",       "CDistance(int iDepth=32)",       "~CDistance(void)",
                                    "void setInput(class CImage)", "void setOutput(class CImage)", "void exec()",
                                    nullptr};
ZV_API const char* CThreshold_c[] = {"CThreshold_0_:",      "CThreshold(int iDepth=32)",      "~CThreshold(void)",
                                     "void setInput(class CImage)", "void setOutput(class CImage)", "void exec()",
                                     nullptr};
ZV_API const char* CGenericConvolution_c[] = {"CGenericConvolution_0_:",
                                              "CGenericConvolution(int iDepth=32)",
                                              "~CGenericConvolution(void)",
                                              "void setInput(class CImage)",
                                              "void setOutput(class CImage)",
                                              "void exec()",
                                              "void setParameters(float*,float,int,int)",
                                              "int selectChannel(char*)",
                                              nullptr};
ZV_API const char* CGaussFilter_c[] = {"CGaussFilter_0_:",
                                       "CGaussFilter(int iDepth = 32)",
                                       "~CGaussFilter(void)",
                                       "void setInput(class CImage)",
                                       "void setOutput(class CImage)",
                                       "void exec()",
                                       "void setBandwidth(float)",
                                       "int selectChannel(char*)",
                                       nullptr};
// Neither constructor argument has a default here, so a program must give both.
ZV_API const char* CColormap_c[] = {"CColormap_0_:",        "CColormap(int iDepth,int)",
                                    "~CColormap(void)",     "void setType(int)",
                                    "void setInput(class CImage)", "void setOutput(class CImage)",
                                    "void exec()",          nullptr};
ZV_API const char* CMeanFilter_c[] = {"CMeanFilter_0_:",
                                      "CMeanFilter(int iDepth)",
                                      "~CMeanFilter(void)",
                                      "void setInput(class CImage)",
                                      "void setOutput(class CImage)",
                                      "void exec()",
                                      "void prohibitMMX()",
                                      "void setParameters(int,int)",
                                      "void setNeighborhood(int)",
                                      "int selectChannel(char*)",
                                      nullptr};
ZV_API const char* CSobelFilter_c[] = {"CSobelFilter_0_:",
                                       "CSobelFilter(int iDepth = 32, int iWidth=3,int iDirection = 0)",
                                       "~CSobelFilter(void)",
                                       "void setInput(class CImage)",
                                       "void setOutput(class CImage)",
                                       "void setNeighborhood(int)",
                                       "void exec()",
                                       "void setDirection(int iDir=0)",
                                       "int selectChannel(char*)",
                                       nullptr};
ZV_API const char* CRankFilter_c[] = {"CRankFilter_0_:",
                                      "CRankFilter(int iDepth = 32)",
                                      "~CRankFilter(void)",
                                      "void setInput(class CImage)",
                                      "void setOutput(class CImage)",
                                      "void setNeighborhood(int)",
                                      "void setRank(int iRank)",
                                      "void exec()",
                                      "int selectChannel(  char*)",
                                      nullptr};
ZV_API const char* CShadingFilter_c[] = {"CShadingFilter_0_:",
                                         "CShadingFilter(int iDepth = 32)",
                                         "~CShadingFilter(void)",
                                         "void setInput(class CImage)",
                                         "void setOutput(class CImage)",
                                         "void setSize(int)",
                                         "void setConstant(float)",
                                         "void exec()",
                                         "int selectChannel(  char*)",
                                         nullptr};
ZV_API const char* CSelectChannel_c[] = {"CSelectChannel_0_:",         "CSelectChannel(int iDepth = 32)",
                                         "~CSelectChannel(void)",      "void setInput(class CImage)",
                                         "void setOutput(class CImage)", "int selectChannel(char*)",
                                         "void exec()",                nullptr};
// The default depth is 8 here, as in the two records that follow, while most filter records above
// default to 32.
ZV_API const char* CHsiRgbFilter_c[] = {"CHsiRgbFilter_0_:", "CHsiRgbFilter(int iSrcDepth=8, int iMode = 0)",
                                        "~CHsiRgbFilter(void)", "void exec(class CImage, class CImage)", nullptr};
ZV_API const char* CConvolutionFilter_c[] = {
    "CConvolutionFilter_0_:",
    "CConvolutionFilter(int iSrcDepth=8, float*=0, int=1, int=0, float=0, float=1, int=0)",
    "~CConvolutionFilter(void)", "void exec(class CImage, class CImage)", nullptr};
ZV_API const char* CYuv2Rgb_c[] = {"CYuv2Rgb_0_:", "CYuv2Rgb(int iDepth=8, int yuvOffset=1)", "~CYuv2Rgb(void)",
                                   "void exec(class CImage, class CImage)", nullptr};

// Lists the records by address and ends with null. A class record that is not entered here is not
// part of the library's class list, so a new one needs both its own array and a line here.
ZV_API const char** CLASSES_zelvision[] = {CImage_c,         CImageTVGrab_c,        CImageUSBGrab_c,
                                           CMedianFilter_c,  CsimpleMedian_c,       CCombineChannel_c,
                                           CNormalizeRGB_c,  CDistance_c,           CThreshold_c,
                                           CGenericConvolution_c, CGaussFilter_c,   CColormap_c,
                                           CMeanFilter_c,    CSobelFilter_c,        CRankFilter_c,
                                           CShadingFilter_c, CSelectChannel_c,      CHsiRgbFilter_c,
                                           CConvolutionFilter_c, CYuv2Rgb_c,        nullptr};

// Free functions share one flat list with a single prefix, unlike the classes with a record each.
// All four return a new value of type class CImage.
ZV_API const char* FUNCTIONS_zelvision[] = {
    "CColorFilters_0_:",
    "class CImage DiffImage(class CImage, class CImage)",
    "class CImage blob_emph(class CImage, float*,int,int)",
    "class CImage HistogramDistance(class CImage, float *, float, float, float*)",
    "class CImage PointerDistance(class CImage, float *, float, float, float*)",
    nullptr};

}  // extern "C"
