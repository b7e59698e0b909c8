// Helpers of the class-library wrappers: arguments, the "CImageException:"
// guard, and the record of the images that filters hold, which learns when
// the program frees one.
#ifndef ZELVISION_PROGAUX_UTIL_H
#define ZELVISION_PROGAUX_UTIL_H

#include <cstring>
#include <exception>
#include <string>

#include "CImage.h"
#include "vok.h"

namespace zvprog {

inline int depthOf(const void* image) { return static_cast<const CImage<unsigned char>*>(image)->depth(); }
inline int intArg(void** argv, int i) { return *static_cast<const int*>(argv[i]); }
inline float floatArg(void** argv, int i) { return *static_cast<const float*>(argv[i]); }

inline std::string textArg(int* argDims, void** argv, int i) {
  const char* p = static_cast<const char*>(argv[i]);
  int n = argDims[i];
  if (!p || n <= 0) return std::string();
  return std::string(p, strnlen(p, static_cast<size_t>(n)));
}

// A float array argument of at least `need` elements, else "badarg" and null.
inline float* floatArray(int* argDims, void** argv, int i, long need, const char* what) {
  float* p = static_cast<float*>(argv[i]);
  if (!p || need < 0 || static_cast<long>(argDims[i]) < need) {
    prog_throw("badarg", "%s: the array holds %d elements, %ld needed\n", what, p ? argDims[i] : 0, need);
    return nullptr;
  }
  return p;
}

// The body's result, or `failed` after an exception reported as
// "CImageException:".
template <class R, class F>
R guarded(R failed, F&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    prog_throw("CImageException:", "%s", e.what());
  } catch (...) {
    prog_throw("CImageException:", "%s", "unknown exception");
  }
  return failed;
}

template <class F>
void guardedVoid(F&& body) noexcept {
  guarded(0, [&] {
    body();
    return 0;
  });
}

// An image a filter holds. When the program (or the runtime, through the pin
// type) frees the image, the use is marked gone before the image goes.
struct ImageUse {
  void* image = nullptr;
  bool gone = false;
};
void bindUse(ImageUse& use, void* image);
void dropUse(ImageUse& use);
bool useGone(const ImageUse& use);
// Called by the image's destructor wrapper before it deletes the image.
void imageFreed(void* image);

}  // namespace zvprog

#endif
