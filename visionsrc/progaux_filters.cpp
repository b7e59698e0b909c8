// The filter, colour-map and grabber classes of the class library
// "zelvision" and its free functions. A filter object of a program holds the
// filter of the depth chosen at construction and the images given to it; a
// wrapper dispatches on that depth and reports every failure through
// prog_throw.
#include <map>
#include <mutex>
#include <type_traits>
#include <vector>

#include "CColorFilters.h"
#include "CColormap.h"
#include "CCombineChannel.h"
#include "CConvolution.h"
#include "CConvolutionFilter.h"
#include "CHsiRgbFilter.h"
#include "CImageTVGrab.h"
#include "CImageUSBGrab.h"
#include "CMedianFilter.h"
#include "CSelectChannel.h"
#include "CShadingFilter.h"
#include "pixel_traits.h"
#include "progaux_util.h"
#include "progaux_vision.h"

namespace zvprog {

namespace {

// Registry of the images that filter objects currently hold, guarded by this one mutex together
// with the image and gone fields of the registered uses. The key is the bare image address. It is
// a multimap because one image can be held several times, for example as the output of one filter
// and the input of the next.
std::mutex gUsesMutex;
std::multimap<void*, ImageUse*> gUses;

std::mutex& usesMutex() { return gUsesMutex; }
std::multimap<void*, ImageUse*>& uses() { return gUses; }

// The caller must already hold the mutex; it is not recursive, so locking it again here would be
// an error. Entries are compared by the address of the use, since other holders may be registered
// under the same image and must stay. The loop returns right after the erase because the iterator
// is no longer valid.
void eraseUse(ImageUse& use) {
  auto range = uses().equal_range(use.image);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == &use) {
      uses().erase(it);
      return;
    }
}

}  // namespace

// Moves a use to another image in one locked step, so that imageFreed sees either the old entry or
// the new one. A use marked gone has no entry left, as imageFreed already took it out, hence the
// test before erasing. Binding the same image again removes and re-adds the entry, which keeps it
// single. A null image leaves the use unregistered.
void bindUse(ImageUse& use, void* image) {
  std::lock_guard<std::mutex> l(usesMutex());
  if (use.image && !use.gone) eraseUse(use);
  use.image = image;
  use.gone = false;
  if (image) uses().emplace(image, &use);
}

// Has to run before the memory of the use goes away: the map stores its address, and imageFreed
// would otherwise write the gone flag into a dead object. A second call does nothing, because
// image is null after the first.
void dropUse(ImageUse& use) {
  std::lock_guard<std::mutex> l(usesMutex());
  if (use.image && !use.gone) eraseUse(use);
  use.image = nullptr;
}

bool useGone(const ImageUse& use) {
  std::lock_guard<std::mutex> l(usesMutex());
  return use.gone;
}

// Marks each holder of the image and then removes their entries. Removing them matters because the
// allocator may give the same address to a later image, which must start without old holders. The
// gone flags stay set until bindUse gives the use a new image. With no holder the range is empty
// and nothing changes.
void imageFreed(void* image) {
  std::lock_guard<std::mutex> l(usesMutex());
  auto range = uses().equal_range(image);
  for (auto it = range.first; it != range.second; ++it) it->second->gone = true;
  uses().erase(range.first, range.second);
}

}  // namespace zvprog

namespace {

using namespace zvprog;

// Carries a pixel type as an ordinary argument, so that a generic lambda can recover it with
// decltype(tag)::type without needing a pixel value.
template <class T>
struct Tag {
  using type = T;
};

// Recovers T from a filter type F<T>. The primary template has no definition, so any type of
// another shape fails to compile. FPix first strips reference and const, because decltype of an
// auto& parameter is a reference: CMedianFilter<float>& gives float.
template <class X>
struct PixelOfFilter;
template <template <class> class F, class T>
struct PixelOfFilter<F<T>> {
  using type = T;
};
template <class X>
using FPix = typename PixelOfFilter<std::remove_cv_t<std::remove_reference_t<X>>>::type;

// Depth codes of the framework filters and the colour map: 8/-1, 16/-2, 32/-3.
int frameworkDepth(int code) {
  // Zero is the answer for an unknown code, and the constructors test for it before they allocate
  // anything.
  switch (code) {
    case 8:
    case -1:
      return 8;
    case 16:
    case -2:
      return 16;
    case 32:
    case -3:
      return 32;
    default:
      return 0;
  }
}

// Depth codes of the CFilter classes: also 0 and below give float.
int filterDepth(int code) {
  // The order of the tests matters: -1 and -2 must be caught before the last rule takes everything
  // at or below zero as float. So -2 gives 16, while 0, -3 and -7 give 32, and a code such as 24
  // gives 0 and is refused.
  if (code == 8 || code == -1) return 8;
  if (code == 16 || code == -2) return 16;
  if (code == 32 || code <= 0) return 32;
  return 0;
}

// A filter of one of three depths with the images given to it.
template <template <class> class F>
struct Held {
  // The only record of the type behind the untyped filter pointer. It must be set before filter
  // is, and must not change afterwards, since by() casts according to it.
  int depth = 0;
  void* filter = nullptr;
  ImageUse in, out;
  template <class Fn>
  void by(Fn&& fn) {
    // Calls fn once with the filter cast back to its real type. The compiler builds fn for all
    // three pixel types, so the body of each lambda passed in must compile for every one of them,
    // even though a single branch runs.
    switch (depth) {
      case 8:
        fn(*static_cast<F<unsigned char>*>(filter));
        break;
      case 16:
        fn(*static_cast<F<unsigned short>*>(filter));
        break;
      default:
        fn(*static_cast<F<float>*>(filter));
        break;
    }
  }
  Held() = default;
  // A copy would delete the same filter twice, and the registry stores the addresses of in and
  // out, which a copied or moved holder would not keep.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // Both uses leave the registry first, while their addresses are still valid. The filter is then
  // deleted through by(), because deleting a void pointer would run no destructor. It is null when
  // construction failed. The images themselves are not deleted here.
  ~Held() {
    dropUse(in);
    dropUse(out);
    if (filter) by([](auto& f) { delete &f; });
  }
};

// Builds the holder first and the filter second. The make callable receives a Tag and must return
// a pointer to exactly F<T> for that tag, because by() casts the untyped pointer back to that
// type.
template <template <class> class F, class Make>
void* makeHeld(int depth, Make&& make) {
  return guarded<void*>(nullptr, [&]() -> void* {
    auto* h = new Held<F>;
    h->depth = depth;
    try {
      if (depth == 8)
        h->filter = make(Tag<unsigned char>{});
      else if (depth == 16)
        h->filter = make(Tag<unsigned short>{});
      else
        h->filter = make(Tag<float>{});
    } catch (...) {
      // The filter pointer is still null here, so this frees just the holder. The exception then
      // travels on to guarded, which is given nullptr as the result for a failure.
      delete h;
      throw;
    }
    return h;
  });
}

// For classes that are built without arguments; their parameters arrive later through the setter
// wrappers. CSobelFilter and CColormap need constructor arguments and therefore call makeHeld
// directly.
template <template <class> class F>
void* makeFramework(int code, const char* cls) {
  int d = frameworkDepth(code);
  if (!d) {
    prog_throw("badarg", "unsupported depth for %s\n", cls);
    return nullptr;
  }
  return makeHeld<F>(d, [](auto tag) { return new F<typename decltype(tag)::type>(); });
}

// The cast is unchecked: self must come from makeHeld with the same F. A null self is reported and
// also returned as null, so callers test the result before using it.
template <template <class> class F>
Held<F>* held(void* self) {
  if (!self) prog_throw("badop", "no filter object\n");
  return static_cast<Held<F>*>(self);
}

template <template <class> class F>
void setImage(void* self, void* image, bool input) {
  Held<F>* h = held<F>(self);
  if (!h) return;
  if (!image) {
    prog_throw("badarg", "no image given\n");
    return;
  }
  // The casts to CImage<T> below rest on this test: a 16-bit filter reads its images as unsigned
  // short, so an 8-bit image has to be turned away here.
  if (depthOf(image) != h->depth) {
    prog_throw("badarg", "Different filter and image depth.\n");
    return;
  }
  guardedVoid([&] {
    h->by([&](auto& f) {
      using T = FPix<decltype(f)>;
      if (input)
        f.setInput(static_cast<CImage<T>*>(image));
      else
        f.setOutput(static_cast<CImage<T>*>(image));
    });
    // Comes after the filter has taken the image. If setInput or setOutput throws, this line is
    // skipped and the registry keeps describing the previous image.
    bindUse(input ? h->in : h->out, image);
  });
}

template <template <class> class F>
void execHeld(void* self, const char* cls) {
  Held<F>* h = held<F>(self);
  if (!h) return;
  // The images were given in earlier calls, and the program may have freed them since; the flags
  // set by imageFreed reveal that. When both are gone, the message names the input.
  if (useGone(h->in) || useGone(h->out)) {
    prog_throw("badop", "%s: its %s image was freed\n", cls, useGone(h->in) ? "input" : "output");
    return;
  }
  guardedVoid([&] { h->by([](auto& f) { f.exec(); }); });
}

// Common path of the setters: checks the object, then runs fn on the typed filter inside
// guardedVoid. With a null self fn is not run, so a result variable captured by the caller keeps
// its starting value.
template <template <class> class F, class Fn>
void withFilter(void* self, Fn&& fn) {
  Held<F>* h = held<F>(self);
  if (h) guardedVoid([&] { h->by(fn); });
}

template <template <class> class F>
int selectText(void* self, const std::string& text) {
  // This zero is what the program gets when the call fails before r is assigned.
  int r = 0;
  withFilter<F>(self, [&](auto& f) { r = f.selectChannel(text.c_str()); });
  return r;
}

template <template <class> class F>
int selectedOf(void* self) {
  int r = 0;
  withFilter<F>(self, [&](auto& f) { r = f.selected(); });
  return r;
}

// A CFilter<T, T> of one of three depths; the convolution filter's mask.
struct Plain {
  int depth = 0;
  void* filter = nullptr;
  // Storage for the mask that a convolution filter points to; it stays empty for the other
  // classes. The destructor body runs before the members are destroyed, so the filter is deleted
  // while its mask still exists. Resizing the vector later could move the data and leave the
  // filter with an old address.
  std::vector<float> mask;
  template <class Fn>
  void by(Fn&& fn) {
    switch (depth) {
      case 8:
        fn(*static_cast<CFilter<unsigned char, unsigned char>*>(filter));
        break;
      case 16:
        fn(*static_cast<CFilter<unsigned short, unsigned short>*>(filter));
        break;
      default:
        fn(*static_cast<CFilter<float, float>*>(filter));
        break;
    }
  }
  Plain() = default;
  Plain(const Plain&) = delete;
  Plain& operator=(const Plain&) = delete;
  ~Plain() {
    if (filter) by([](auto& f) { delete &f; });
  }
};

// Works like makeHeld, but also passes the holder to make, so that the convolution filter can
// place its mask in it. The other callers ignore that argument.
template <class Make>
void* makePlain(int code, Make&& make) {
  int d = filterDepth(code);
  if (!d) {
    prog_throw("badarg", "unsupported depth for FILTER_CONSTRUCTOR\n");
    return nullptr;
  }
  return guarded<void*>(nullptr, [&]() -> void* {
    auto* p = new Plain;
    p->depth = d;
    try {
      if (d == 8)
        p->filter = make(Tag<unsigned char>{}, *p);
      else if (d == 16)
        p->filter = make(Tag<unsigned short>{}, *p);
      else
        p->filter = make(Tag<float>{}, *p);
    } catch (...) {
      delete p;
      throw;
    }
    return p;
  });
}

template <class X>
struct PixelOfPlain;
template <class T>
struct PixelOfPlain<CFilter<T, T>> {
  using type = T;
};

void execPlain(void* self, void* in, void* out) {
  auto* p = static_cast<Plain*>(self);
  if (!p) {
    prog_throw("badop", "no filter object\n");
    return;
  }
  // These filters receive both images with each call and keep no ImageUse, so no check for freed
  // images takes place here. The null test must come before depthOf looks at the images.
  if (!in || !out) {
    prog_throw("badarg", "no image given\n");
    return;
  }
  // Input and output must both have the filter's depth, because the same T is used in the two
  // casts below.
  if (depthOf(in) != p->depth || depthOf(out) != p->depth) {
    prog_throw("badarg", "Different filter and image depth.\n");
    return;
  }
  guardedVoid([&] {
    p->by([&](auto& f) {
      using T = typename PixelOfPlain<std::remove_reference_t<decltype(f)>>::type;
      f.exec(static_cast<const CImage<T>*>(in), static_cast<CImage<T>*>(out));
    });
  });
}

// Converts a program's float to the filter's pixel type by truncating and wrapping, not by
// clamping. For 8 bits, 300.7 becomes 300 and is stored as 44, and -1.5 becomes -1 and is stored
// as 255. Float keeps the value.
template <class T>
T pixelOf(float v) {
  return wrapPixel<T>(v);
}

}  // namespace

// The free functions work on float images.
namespace {

// Reports a missing image or one of another depth and returns null, which lets callers chain
// further checks and stop at the first failure.
CImage<float>* floatImage(void* image) {
  if (!image || depthOf(image) != 32) {
    prog_throw("badarg", "a 32-bit image is needed\n");
    return nullptr;
  }
  return static_cast<CImage<float>*>(image);
}

// Allocates a minimal 1x1x1 image as a target and assigns the computed image to it. On success the
// caller owns the returned object; if make or the assignment throws, it is deleted before the
// exception moves on to guarded.
template <class F>
void* newResult(F&& make) {
  return guarded<void*>(nullptr, [&]() -> void* {
    auto* out = new CImage<float>(1, 1, 1);
    try {
      *out = make();
    } catch (...) {
      delete out;
      throw;
    }
    return out;
  });
}

}  // namespace

// Wrappers every framework filter has.
#define ZV_FRAMEWORK_FILTER(C)                                                                              \
  ZV_API void* C##_0_##C(int*, void** argv) { return makeFramework<C>(intArg(argv, 0), #C); }              \
  ZV_API void C##_0_FREE_##C(void* self) { delete static_cast<Held<C>*>(self); }                          \
  ZV_API void C##_0_setInput(int*, void** argv, void* self) { setImage<C>(self, argv[0], true); }         \
  ZV_API void C##_0_setOutput(int*, void** argv, void* self) { setImage<C>(self, argv[0], false); }       \
  ZV_API void C##_0_exec(int*, void**, void* self) { execHeld<C>(self, #C); }                              \
  ZV_API int C##_0_selectChannel(int* d, void** argv, void* self) {                                       \
    return selectText<C>(self, textArg(d, argv, 0));                                                      \
  }                                                                                                       \
  ZV_API int C##_0_selected(int*, void**, void* self) { return selectedOf<C>(self); }                     \
  ZV_API void C##_1_selectChannel(int*, void** argv, void* self) {                                        \
    int c = intArg(argv, 0);                                                                              \
    bool on = intArg(argv, 1) != 0;                                                                       \
    withFilter<C>(self, [&](auto& f) { f.selectChannel(c, on); });                                        \
  }

extern "C" {

// Each use defines eight functions with C linkage. Such functions cannot be overloaded, so the
// digit in the name separates the two forms of selectChannel: 0 takes a text, 1 takes a channel
// number and a switch. Each class named here must be constructible without arguments for all three
// pixel types.
ZV_FRAMEWORK_FILTER(CMedianFilter)
ZV_FRAMEWORK_FILTER(CCombineChannel)
ZV_FRAMEWORK_FILTER(CNormalizeRGB)
ZV_FRAMEWORK_FILTER(CDistance)
ZV_FRAMEWORK_FILTER(CThreshold)
ZV_FRAMEWORK_FILTER(CGenericConvolution)
ZV_FRAMEWORK_FILTER(CGaussFilter)
ZV_FRAMEWORK_FILTER(CMeanFilter)
ZV_FRAMEWORK_FILTER(CRankFilter)
ZV_FRAMEWORK_FILTER(CShadingFilter)
ZV_FRAMEWORK_FILTER(CSelectChannel)

// CSobelFilter takes its width and direction at construction.
ZV_API void* CSobelFilter_0_CSobelFilter(int*, void** argv) {
  int d = frameworkDepth(intArg(argv, 0));
  if (!d) {
    prog_throw("badarg", "unsupported depth for CSobelFilter\n");
    return nullptr;
  }
  int width = intArg(argv, 1);
  // TDirection is nested in the class template, so a type has to be picked before the depth is
  // known. The value is held as the float version's enum and cast again to that of the chosen T
  // inside the lambda.
  auto dir = static_cast<typename CSobelFilter<float>::TDirection>(intArg(argv, 2));
  return makeHeld<CSobelFilter>(d, [&](auto tag) {
    using T = typename decltype(tag)::type;
    return new CSobelFilter<T>(width, static_cast<typename CSobelFilter<T>::TDirection>(dir));
  });
}
ZV_API void CSobelFilter_0_FREE_CSobelFilter(void* self) { delete static_cast<Held<CSobelFilter>*>(self); }
ZV_API void CSobelFilter_0_setInput(int*, void** argv, void* self) { setImage<CSobelFilter>(self, argv[0], true); }
ZV_API void CSobelFilter_0_setOutput(int*, void** argv, void* self) { setImage<CSobelFilter>(self, argv[0], false); }
ZV_API void CSobelFilter_0_exec(int*, void**, void* self) { execHeld<CSobelFilter>(self, "CSobelFilter"); }
ZV_API int CSobelFilter_0_selectChannel(int* d, void** argv, void* self) {
  return selectText<CSobelFilter>(self, textArg(d, argv, 0));
}
ZV_API int CSobelFilter_0_selected(int*, void**, void* self) { return selectedOf<CSobelFilter>(self); }
ZV_API void CSobelFilter_1_selectChannel(int*, void** argv, void* self) {
  int c = intArg(argv, 0);
  bool on = intArg(argv, 1) != 0;
  withFilter<CSobelFilter>(self, [&](auto& f) { f.selectChannel(c, on); });
}
ZV_API void CSobelFilter_0_setNeighborhood(int*, void** argv, void* self) {
  int n = intArg(argv, 0);
  // One number is passed for both extents, so the neighbourhood is square.
  withFilter<CSobelFilter>(self, [&](auto& f) { f.setNeighborhood(n, n); });
}
ZV_API void CSobelFilter_0_setDirection(int*, void** argv, void* self) {
  int dir = intArg(argv, 0);
  withFilter<CSobelFilter>(self, [&](auto& f) {
    // The reference must be stripped first: decltype(f) is a reference type here, and a reference
    // has no nested TDirection.
    f.setDirection(static_cast<typename std::remove_reference_t<decltype(f)>::TDirection>(dir));
  });
}
ZV_API void CSobelFilter_0_prohibitMMX(int*, void**, void* self) {
  withFilter<CSobelFilter>(self, [](auto& f) { f.prohibitMMX(); });
}

// ---- parameters of single classes

ZV_API void CCombineChannel_0_setOperation(int*, void** argv, void* self) {
  int op = intArg(argv, 0);
  withFilter<CCombineChannel>(self, [&](auto& f) { f.setOperator(static_cast<TOperation>(op)); });
}
ZV_API void CMedianFilter_0_setNeighborhood(int*, void** argv, void* self) {
  int n = intArg(argv, 0);
  withFilter<CMedianFilter>(self, [&](auto& f) { f.setSize(n); });
}
ZV_API void CRankFilter_0_setNeighborhood(int*, void** argv, void* self) {
  int n = intArg(argv, 0);
  withFilter<CRankFilter>(self, [&](auto& f) { f.setSize(n); });
}
ZV_API void CRankFilter_0_setRank(int*, void** argv, void* self) {
  int r = intArg(argv, 0);
  withFilter<CRankFilter>(self, [&](auto& f) { f.setRank(r); });
}
ZV_API void CShadingFilter_0_setSize(int*, void** argv, void* self) {
  int n = intArg(argv, 0);
  withFilter<CShadingFilter>(self, [&](auto& f) { f.setSize(n); });
}
ZV_API void CShadingFilter_0_setConstant(int*, void** argv, void* self) {
  float v = floatArg(argv, 0);
  // The constant is converted to the filter's own pixel type, so for integer depths its fraction
  // is lost and values out of range wrap as described at pixelOf.
  withFilter<CShadingFilter>(self, [&](auto& f) { f.setConstant(pixelOf<FPix<decltype(f)>>(v)); });
}
ZV_API void CGenericConvolution_0_setParameters(int* d, void** argv, void* self) {
  float factor = floatArg(argv, 1);
  int w = intArg(argv, 2), h = intArg(argv, 3);
  // Number of mask elements to ask for, for example 15 for a 5 by 3 mask. The cast comes before
  // the multiplication so that the product is formed in long instead of int. A width or height of
  // zero or less gives 0 instead of a negative or misleading product.
  long need = w > 0 && h > 0 ? static_cast<long>(w) * h : 0;
  const float* mask = floatArray(d, argv, 0, need, "CGenericConvolution::setParameters");
  if (!mask) return;
  withFilter<CGenericConvolution>(self, [&](auto& f) { f.setParameters(mask, factor, w, h); });
}
ZV_API void CGaussFilter_0_setBandwidth(int*, void** argv, void* self) {
  float sigma = floatArg(argv, 0);
  withFilter<CGaussFilter>(self, [&](auto& f) { f.setBandwidth(sigma); });
}
ZV_API void CGaussFilter_0_prohibitMMX(int*, void**, void* self) {
  withFilter<CGaussFilter>(self, [](auto& f) { f.prohibitMMX(); });
}
ZV_API void CMeanFilter_0_setNeighborhood(int*, void** argv, void* self) {
  int n = intArg(argv, 0);
  withFilter<CMeanFilter>(self, [&](auto& f) { f.setNeighborhood(n, n); });
}
ZV_API void CMeanFilter_0_setParameters(int*, void** argv, void* self) {
  int w = intArg(argv, 0), h = intArg(argv, 1);
  // Unlike the wrapper above, this one passes width and height separately and so allows a
  // rectangular neighbourhood.
  withFilter<CMeanFilter>(self, [&](auto& f) { f.setNeighborhood(w, h); });
}
ZV_API void CMeanFilter_0_prohibitMMX(int*, void**, void* self) {
  withFilter<CMeanFilter>(self, [](auto& f) { f.prohibitMMX(); });
}

// ---- the colour map

ZV_API void* CColormap_0_CColormap(int*, void** argv) {
  int d = frameworkDepth(intArg(argv, 0));
  if (!d) {
    prog_throw("badarg", "unsupported depth for CColormap\n");
    return nullptr;
  }
  auto type = static_cast<TColormapType>(intArg(argv, 1));
  // The type is handed to the constructor, and as its enum does not depend on the pixel type, a
  // single cast before the dispatch is enough.
  return makeHeld<CColormap>(d, [&](auto tag) { return new CColormap<typename decltype(tag)::type>(type); });
}
ZV_API void CColormap_0_FREE_CColormap(void* self) { delete static_cast<Held<CColormap>*>(self); }
ZV_API void CColormap_0_setType(int*, void** argv, void* self) {
  auto type = static_cast<TColormapType>(intArg(argv, 0));
  withFilter<CColormap>(self, [&](auto& f) { f.setType(type); });
}
ZV_API void CColormap_0_setInput(int*, void** argv, void* self) { setImage<CColormap>(self, argv[0], true); }
ZV_API void CColormap_0_setOutput(int*, void** argv, void* self) { setImage<CColormap>(self, argv[0], false); }
ZV_API void CColormap_0_exec(int*, void**, void* self) { execHeld<CColormap>(self, "CColormap"); }

// ---- the CFilter classes

ZV_API void* CsimpleMedian_0_CsimpleMedian(int*, void** argv) {
  int size = intArg(argv, 1);
  // The unnamed Plain parameter is there because makePlain calls every make callable with a tag
  // and the holder.
  return makePlain(intArg(argv, 0), [&](auto tag, Plain&) { return new CsimpleMedian<typename decltype(tag)::type>(size); });
}
ZV_API void* CHsiRgbFilter_0_CHsiRgbFilter(int*, void** argv) {
  int mode = intArg(argv, 1);
  return makePlain(intArg(argv, 0), [&](auto tag, Plain&) { return new CHsiRgbFilter<typename decltype(tag)::type>(mode); });
}
ZV_API void* CYuv2Rgb_0_CYuv2Rgb(int*, void** argv) {
  bool offset = intArg(argv, 1) != 0;
  return makePlain(intArg(argv, 0), [&](auto tag, Plain&) { return new CYuv2Rgb<typename decltype(tag)::type>(offset); });
}
// The filter works on a copy of the program's mask array, taken here, so
// that it never reads an array the program has freed or resized.
ZV_API void* CConvolutionFilter_0_CConvolutionFilter(int* d, void** argv) {
  int code = intArg(argv, 0), size = intArg(argv, 2), type = intArg(argv, 3), external = intArg(argv, 6);
  float orientation = floatArg(argv, 4), zoom = floatArg(argv, 5);
  // The bounds are checked before the square is computed. At the upper limit it is 4096 * 4096 =
  // 16,777,216 elements, which still fits a 32-bit long.
  if (size < 1 || size > 4096) {
    prog_throw("badarg", "CConvolutionFilter: mask size %d\n", size);
    return nullptr;
  }
  const float* mask = floatArray(d, argv, 1, static_cast<long>(size) * size, "CConvolutionFilter");
  if (!mask) return nullptr;
  return makePlain(code, [&](auto tag, Plain& p) {
    auto* f = new CConvolutionFilter<typename decltype(tag)::type>(size, static_cast<float>(type), orientation, zoom,
                                                                   external);
    // The copy must be complete before data() is taken, since assign allocates the buffer. The
    // filter then points into its own holder, which lives as long as the filter does.
    p.mask.assign(mask, mask + static_cast<long>(size) * size);
    f->pfMask = p.mask.data();
    return f;
  });
}

// These classes get just a release and an exec wrapper; their parameters are fixed at
// construction. In exec, argument 0 is the input image and argument 1 the output.
#define ZV_PLAIN_FILTER(C)                                                    \
  ZV_API void C##_0_FREE_##C(void* self) { delete static_cast<Plain*>(self); } \
  ZV_API void C##_0_exec(int*, void** argv, void* self) { execPlain(self, argv[0], argv[1]); }

ZV_PLAIN_FILTER(CsimpleMedian)
ZV_PLAIN_FILTER(CHsiRgbFilter)
ZV_PLAIN_FILTER(CYuv2Rgb)
ZV_PLAIN_FILTER(CConvolutionFilter)

// ---- the grabbers

ZV_API void* CImageTVGrab_0_CImageTVGrab(int*, void** argv) {
  int w = intArg(argv, 0), h = intArg(argv, 1), dev = intArg(argv, 2), ch = intArg(argv, 3);
  bool mirror = intArg(argv, 4) != 0;
  // Grabbers have no pixel type of their own, so the program holds the object directly, without
  // Held or Plain. The cast makes the lambda return void*, the type guarded is asked for.
  return guarded<void*>(nullptr, [&] { return static_cast<void*>(new CImageTVGrab(w, h, dev, ch, mirror)); });
}
ZV_API void CImageTVGrab_0_FREE_CImageTVGrab(void* self) { delete static_cast<CImageTVGrab*>(self); }
ZV_API float CImageTVGrab_0_grab(int*, void** argv, void* self) {
  void* image = argv[0];
  // The tests run from left to right, so depthOf sees only a non-null image. The depth test
  // justifies the cast to an unsigned char image below.
  if (!self || !image || depthOf(image) != 8) {
    prog_throw("badarg", "CImageTVGrab::grab takes an 8-bit image\n");
    return 0.0f;
  }
  return guarded(0.0f, [&] { return static_cast<CImageTVGrab*>(self)->grab(*static_cast<CImage<unsigned char>*>(image)); });
}
ZV_API void CImageTVGrab_0_setsize(int*, void** argv, void* self) {
  int w = intArg(argv, 0), h = intArg(argv, 1);
  if (self) guardedVoid([&] { static_cast<CImageTVGrab*>(self)->setsize(w, h); });
}

ZV_API void* CImageUSBGrab_0_CImageUSBGrab(int*, void** argv) {
  int w = intArg(argv, 0), h = intArg(argv, 1), dev = intArg(argv, 2);
  return guarded<void*>(nullptr, [&] { return static_cast<void*>(new CImageUSBGrab(w, h, dev)); });
}
ZV_API void CImageUSBGrab_0_FREE_CImageUSBGrab(void* self) { delete static_cast<CImageUSBGrab*>(self); }
ZV_API float CImageUSBGrab_0_grab(int*, void** argv, void* self) {
  void* image = argv[0];
  int layout = intArg(argv, 1);
  if (!self || !image) {
    prog_throw("badarg", "no image given\n");
    return 0.0f;
  }
  auto* g = static_cast<CImageUSBGrab*>(self);
  return guarded(0.0f, [&] {
    // Picks the grab overload that matches the image's pixel type; the filter classes instead fix
    // the depth at construction. The three calls must return the same type, because the lambda's
    // return type is deduced from them.
    switch (depthOf(image)) {
      case 8:
        return g->grab(static_cast<CImage<unsigned char>*>(image), layout);
      case 16:
        return g->grab(static_cast<CImage<unsigned short>*>(image), layout);
      default:
        return g->grab(static_cast<CImage<float>*>(image), layout);
    }
  });
}
ZV_API void CImageUSBGrab_0_setsize(int*, void** argv, void* self) {
  int w = intArg(argv, 0), h = intArg(argv, 1);
  if (self) guardedVoid([&] { static_cast<CImageUSBGrab*>(self)->setsize(w, h); });
}


ZV_API void* CColorFilters_0_DiffImage(int*, void** argv) {
  CImage<float>* a = floatImage(argv[0]);
  // The second image is looked at only if the first was accepted, so at most one error is raised,
  // and the single test of b covers both.
  CImage<float>* b = a ? floatImage(argv[1]) : nullptr;
  if (!b) return nullptr;
  return newResult([&] { return DiffImage(a, b); });
}
ZV_API void* CColorFilters_0_blob_emph(int* d, void** argv) {
  CImage<float>* img = floatImage(argv[0]);
  // The reference array is requested with one float per channel of the image, so 3 for a
  // three-channel image. A rejected image skips this step, because channels() needs a valid one.
  const float* ref = img ? floatArray(d, argv, 1, img->channels(), "blob_emph") : nullptr;
  if (!ref) return nullptr;
  int x = intArg(argv, 2), y = intArg(argv, 3);
  return newResult([&] { return blob_emph(img, ref, x, y); });
}
ZV_API void* CColorFilters_0_HistogramDistance(int* d, void** argv) {
  CImage<float>* img = floatImage(argv[0]);
  const float* ref = img ? floatArray(d, argv, 1, img->channels(), "HistogramDistance") : nullptr;
  // Argument 4 is a one-element float array of the program, and that element itself is passed on
  // below. The checks form a chain of image, reference and result, so testing the last pointer
  // catches a failure in any of them.
  float* result = ref ? floatArray(d, argv, 4, 1, "HistogramDistance") : nullptr;
  if (!result) return nullptr;
  float fraction = floatArg(argv, 2), limit = floatArg(argv, 3);
  return newResult([&] { return HistogramDistance(img, ref, fraction, limit, result[0]); });
}
ZV_API void* CColorFilters_0_PointerDistance(int* d, void** argv) {
  CImage<float>* img = floatImage(argv[0]);
  const float* ref = img ? floatArray(d, argv, 1, img->channels(), "PointerDistance") : nullptr;
  // Same chain of checks as in HistogramDistance: nothing is computed or allocated until the image
  // and both arrays have been accepted.
  float* result = ref ? floatArray(d, argv, 4, 1, "PointerDistance") : nullptr;
  if (!result) return nullptr;
  float a = floatArg(argv, 2), b = floatArg(argv, 3);
  return newResult([&] { return PointerDistance(img, ref, a, b, result[0]); });
}

}  // extern "C"
