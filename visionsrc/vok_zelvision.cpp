// The converter and filter units of the image folder. Image pins hold
// CImage<T> values of the pin type "zelvision.CImage"; each unit puts an image
// of its pixel type on its image pins when it is made, and the runtime owns it.
#include "vok_zelvision.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CConvolutionFilter.h"
#include "CCortLayerFilter.h"
#include "CHsiRgbFilter.h"
#include "CImage.h"
#include "pixel_traits.h"
#include "zel_plugin.h"

namespace {

const char kImagePin[] = "<zelvision.CImage>";
const char kException[] = "CImageException:";

// Returns null for a missing field list, an index out of range or an empty field slot, so callers
// need not check the unit's shape first.
vok_pin* pinOf(unitptr u, bool out, int field, int k) {
  vok_field** fs = out ? u->out : u->inp;
  int n = out ? u->nout : u->ninp;
  if (!fs || field < 0 || field >= n || !fs[field] || k < 0 || k >= fs[field]->npins) return nullptr;
  return fs[field]->pins[k];
}

// A missing pin or value reads as 0, so the size read by PinsToCImage becomes 0 x 0 when its size
// pins have no values.
float scalarAt(unitptr u, int field, int k) {
  vok_pin* p = pinOf(u, false, field, k);
  return p && p->val ? *static_cast<const float*>(p->val) : 0.0f;
}

// Drops the sign of n and caps it at most: -3 gives 3, and 300 with a cap of 251 gives 251. Zero
// stays zero, which makes a unit without channel fields.
int channelFields(int n, int most) {
  long a = n < 0 ? -static_cast<long>(n) : n;
  return static_cast<int>(a < most ? a : most);
}

// The image on a pin, when it is one of pixel type T; otherwise the unit
// raises the runtime exception (an image of another depth never reaches a
// unit through a join that checked the values).
template <typename T>
CImage<T>* imageOn(vok_pin* p, const char* who, int& result) {
  void* v = p ? p->val : nullptr;
  if (!v) {
    // An input without an image is no error: result 0 lets the caller end its run quietly. On
    // success result is left untouched, so callers start it at 0.
    result = 0;
    return nullptr;
  }
  // The pixel type is not known yet, so the depth is read through the unsigned char variant. This
  // relies on depth() working alike for each CImage<T>; the pointer is cast to T only after the
  // comparison.
  int d = static_cast<const CImage<unsigned char>*>(v)->depth();
  if (d != PixelTraits<T>::depth) {
    result = vok_throw("badarg", "%s: a %d-bit image at an input for %d-bit images\n", who, d, PixelTraits<T>::depth);
    return nullptr;
  }
  return static_cast<CImage<T>*>(v);
}

// Elements of a float vector pin: its own storage, or a dynamic array's.
float* vectorOf(vok_pin* p, int& count) {
  count = 0;
  if (!p || !p->val) return nullptr;
  // A '<' pin holds a vok_dynarray, which carries its own count, while an 'f' pin has the length
  // dim. Any other pin type, or a dynamic array not of type "F", gives null with count 0.
  if (p->type == '<') {
    if (!p->tname || std::strcmp(p->tname, "F") != 0) return nullptr;
    auto* d = static_cast<vok_dynarray*>(p->val);
    count = d->buf ? d->count : 0;
    return static_cast<float*>(d->buf);
  }
  if (p->type != 'f') return nullptr;
  count = p->dim;
  return static_cast<float*>(p->val);
}

unitptr madeOrWarn(unitptr u, const char* name) {
  if (!u) vok_warning("%S: failed to create unit!", name);
  return u;
}

// The returned pointers point into the strings of texts, so that vector must outlive them and must
// not grow or change afterwards.
std::vector<char*> descriptors(std::vector<std::string>& texts) {
  std::vector<char*> v;
  for (std::string& t : texts) v.push_back(t.data());
  return v;
}

// ---- CImageToPins, dynamic outputs -------------------------------------------------

// What the dynamic variant keeps: a share of the planes its outputs show, so
// that they stay valid until its next run or its removal, and the buffers it
// lent to each output.
struct Lent {
  // The load and remove functions know the object only as a Lent; the virtual destructor lets
  // delete free the planes of whichever pixel type the unit has.
  virtual ~Lent() = default;
  std::vector<void*> buffers;
};

template <typename T>
struct LentPlanes : Lent {
  CImage<T> planes{0, 0, 0};
};

// Takes the unit's buffer back from output i; a buffer the runtime made
// itself (loaded data) stays with the runtime.
void takeBack(unitptr u, Lent* lent, int i) {
  vok_pin* p = pinOf(u, true, i, 0);
  auto* d = p ? static_cast<vok_dynarray*>(p->val) : nullptr;
  // Only a buffer that is still the one recorded for output i is detached. Clearing pointer, count
  // and capacity together leaves an empty array, so the output holds no pointer into planes that
  // lent is about to release.
  if (d && lent && static_cast<size_t>(i) < lent->buffers.size() && d->buf == lent->buffers[static_cast<size_t>(i)] &&
      d->buf) {
    d->buf = nullptr;
    d->count = 0;
    d->capacity = 0;
  }
  if (lent && static_cast<size_t>(i) < lent->buffers.size()) lent->buffers[static_cast<size_t>(i)] = nullptr;
}

template <typename T>
int runCImageToDynPins(unitptr u) {
  int r = 0;
  CImage<T>* img = imageOn<T>(pinOf(u, false, 0, 0), "CImageToPins", r);
  auto* lent = static_cast<LentPlanes<T>*>(u->object);
  // Without a usable input the run ends before any output is touched, so the outputs keep showing
  // the planes of the last good run, which lent still holds.
  if (!img || !lent) return r;
  const long pixels = static_cast<long>(img->width()) * img->height();
  const int P = pixels <= INT_MAX ? static_cast<int>(pixels) : 0;
  const int C = img->channels();
  lent->buffers.resize(static_cast<size_t>(u->nout));
  // All outputs are detached before planes is overwritten, because the assignment may free memory
  // they still point into. On the first run resize has filled the records with null, so nothing is
  // detached.
  for (int i = 0; i < u->nout; ++i) takeBack(u, lent, i);
  lent->planes = *img;  // shares the planes; the former share is given up
  for (int i = 0; i < u->nout; ++i) {
    // The pointer comes from the kept share rather than from img, so it belongs to the planes that
    // last until the next run. An output past the last channel is emptied: with four outputs and
    // three channels, output 3 gets length 0.
    T* plane = i < C ? lent->planes.getChannelPtr(i) : nullptr;
    if (plane && P > 0) {
      vok_reassign(u, i, 0, P, plane);
      lent->buffers[static_cast<size_t>(i)] = plane;
    } else {
      vok_reassign(u, i, 0, 0, nullptr);
    }
  }
  return 0;
}

template <typename T>
int exec_CImageToDynPins(unitptr u) {
  return zel_plugin_guard_exec(kException, "CImageToPins", [&] { return runCImageToDynPins<T>(u); });
}

// Loaded output values go into buffers of the runtime's own.
int load_CImageToDynPins(FILE* fp, unitptr u) {
  // The pixel type does not matter here, so the object is used through its base. Lent buffers are
  // detached first, since reading into one would write over planes shared with an image.
  auto* lent = static_cast<Lent*>(u->object);
  for (int i = 0; i < u->nout; ++i) takeBack(u, lent, i);
  return ivread(fp, FFMT, u) < 0 ? -1 : 0;
}

// ---- CImageToPins, fixed outputs -------------------------------------------------

template <typename T>
int runCImageToFixPins(unitptr u) {
  if (u->nout < 1) return 0;
  int r = 0;
  CImage<T>* img = imageOn<T>(pinOf(u, false, 0, 0), "CImageToPins", r);
  if (!img) return r;
  const long P = static_cast<long>(img->width()) * img->height();
  const int C = img->channels();
  const int k = u->nout;
  vok_pin* first = pinOf(u, true, 0, 0);
  // All outputs were created from one descriptor, so the first one's length D stands for the
  // others.
  const long D = first ? dim_of_p(first) : 0;
  // Copies the shorter of image and pin vector: 6 pixels into 8 elements copy 6 and zero the last
  // 2, while 10 pixels into 8 copy 8 and drop the rest.
  const long M = P < D ? P : D;
  int i = 0;
  for (; i < C && i < k; ++i) {
    vok_pin* p = pinOf(u, true, i, 0);
    T* out = p ? static_cast<T*>(p->val) : nullptr;
    const T* plane = img->getChannelPtr(i);
    if (!out) continue;
    if (M > 0 && plane) std::memcpy(out, plane, sizeof(T) * static_cast<size_t>(M));
    if (P < D) std::memset(out + P, 0, sizeof(T) * static_cast<size_t>(D - P));
  }
  for (; i < k; ++i) {
    vok_pin* p = pinOf(u, true, i, 0);
    if (p && p->val && D > 0) std::memset(p->val, 0, sizeof(T) * static_cast<size_t>(D));
  }
  return 0;
}

template <typename T>
int exec_CImageToFixPins(unitptr u) {
  return zel_plugin_guard_exec(kException, "CImageToPins", [&] { return runCImageToFixPins<T>(u); });
}

// ---- PinsToCImage ------------------------------------------------------------------

template <typename T>
int runDynPinsToCImage(unitptr u) {
  int r = 0;
  CImage<T>* img = imageOn<T>(pinOf(u, true, 0, 0), "PinsToCImage", r);
  if (!img || u->ninp < 1) return r;
  // The last input field holds width and height, and the fields before it are the channels, so k
  // is both the index of that field and the number of planes.
  const int last = u->ninp - 1;
  const int W = truncToInt32(scalarAt(u, last, 0));
  const int H = truncToInt32(scalarAt(u, last, 1));
  const long long P = static_cast<long long>(W) * H;
  const int k = u->ninp - 1;
  // Both signs are checked because two negative sizes would give a positive product: -4 and -3
  // make 12. For 4 x 3 each channel input must hold exactly 12 elements; otherwise the run warns
  // and leaves the output image as it was.
  bool coherent = W >= 0 && H >= 0 && P <= INT_MAX;
  for (int i = 0; i < k && coherent; ++i) coherent = vok_dim_of_dyn_inp(u, i, 0) == P;
  if (!coherent) {
    vok_warning("%S: incoherent dimension of input pins!\n", "PinsToCImage");
    return 0;
  }
  if (W != img->width() || H != img->height() || img->channels() != k) img->resize(W, H, k);
  for (int i = 0; i < k; ++i) {
    vok_pin* p = pinOf(u, false, i, 0);
    auto* d = p ? static_cast<vok_dynarray*>(p->val) : nullptr;
    T* plane = img->getChannelPtr(i);
    if (d && d->buf && plane && P > 0) std::memcpy(plane, d->buf, sizeof(T) * static_cast<size_t>(P));
  }
  return 0;
}

template <typename T>
int exec_DynPinsToCImage(unitptr u) {
  return zel_plugin_guard_exec(kException, "PinsToCImage", [&] { return runDynPinsToCImage<T>(u); });
}

// ---- the filter units ------------------------------------------------------------------

// The convolution filter of a unit: with the buffer an internal mask is
// generated into while the mask input shows another unit's vector.
template <typename T>
struct UnitConvolutionFilter : CConvolutionFilter<T> {
  using CConvolutionFilter<T>::CConvolutionFilter;
  std::vector<float> privateMask;
};

template <typename T>
int exec_vok_HsiRgbFilter(unitptr u) {
  return zel_plugin_guard_exec(kException, "HSI_RGB_Filter", [&] {
    int r = 0;
    CImage<T>* in = imageOn<T>(pinOf(u, false, 0, 0), "HSI_RGB_Filter", r);
    vok_pin* po = pinOf(u, true, 0, 0);
    if (!in || !po || !po->val || !u->object) return r;
    static_cast<CHsiRgbFilter<T>*>(u->object)->exec(in, static_cast<CImage<T>*>(po->val));
    return 0;
  });
}

template <typename T>
int exec_ConvolutionFilter(unitptr u) {
  return zel_plugin_guard_exec(kException, "Convolution_Filter", [&] {
    auto* f = static_cast<UnitConvolutionFilter<T>*>(u->object);
    int r = 0;
    CImage<T>* in = imageOn<T>(pinOf(u, false, 0, 0), "Convolution_Filter", r);
    vok_pin* po = pinOf(u, true, 0, 0);
    if (!f || !in || !po || !po->val) return r;
    // A mask input counts only with at least iSize squared values: size 3 needs 9, so an array of
    // 8 gives a null pfMask. The pointer is set anew on each run, because the pin may show another
    // buffer by then.
    const int need = f->iSize > 0 ? f->iSize * f->iSize : 0;
    vok_pin* mp = pinOf(u, false, 2, 0);
    int count = 0;
    float* mask = vectorOf(mp, count);
    f->pfMask = mask && count >= need ? mask : nullptr;
    // With iExternal 0 the type, orientation and zoom come from the three scalar pins of field 1
    // and replace the values given to the constructor.
    if (f->iExternal == 0) {
      const float type = scalarAt(u, 1, 0), orientation = scalarAt(u, 1, 1), zoom = scalarAt(u, 1, 2);
      for (float v : {type, orientation, zoom}) std::printf("Filter: %f\n", static_cast<double>(v));
      f->fType = type;
      f->fOrientation = orientation;
      f->fZoom = zoom;
      // A wired mask input shows the writer's vector: the mask is generated
      // into the unit's own buffer instead.
      if (!f->pfMask || (mp && mp->writer)) {
        // At least one element is allocated, because data() of an empty vector may be null.
        // Assigning also clears the mask of the previous run.
        f->privateMask.assign(static_cast<size_t>(need > 0 ? need : 1), 0.0f);
        f->pfMask = f->privateMask.data();
      }
    }
    f->exec(in, static_cast<CImage<T>*>(po->val));
    return 0;
  });
}

template <typename T>
int exec_CortLayerFilter(unitptr u) {
  return zel_plugin_guard_exec(kException, "CortLayer_Filter", [&] {
    auto* f = static_cast<CCortLayerFilter<T>*>(u->object);
    int r = 0;
    CImage<T>* in = imageOn<T>(pinOf(u, false, 0, 0), "CortLayer_Filter", r);
    vok_pin* po = pinOf(u, true, 0, 0);
    if (!f || !in || !po || !po->val) return r;
    int count = 0;
    float* w = vectorOf(pinOf(u, false, 1, 0), count);
    f->setWeights(w, count);
    f->exec(in, static_cast<CImage<T>*>(po->val));
    return 0;
  });
}

template <class Filter>
int removeFilter(unitptr u) {
  // Filter must be the class that the matching make function stored; for the convolution unit that
  // is UnitConvolutionFilter, whose mask buffer is freed with it. The slot is cleared so that
  // vok_remove0 finds no dangling object.
  delete static_cast<Filter*>(u->object);
  u->object = nullptr;
  return vok_remove0(u);
}

template <typename T>
int remove_vok_HsiRgbFilter(unitptr u) {
  return removeFilter<CHsiRgbFilter<T>>(u);
}
template <typename T>
int remove_ConvolutionFilter(unitptr u) {
  return removeFilter<UnitConvolutionFilter<T>>(u);
}
template <typename T>
int remove_CortLayerFilter(unitptr u) {
  return removeFilter<CCortLayerFilter<T>>(u);
}

// Empty images of the unit's pixel type on its two image pins.
template <typename T>
void putFilterImages(unitptr u) {
  if (vok_pin* p = pinOf(u, false, 0, 0)) p->val = new CImage<T>(1, 1, 0);
  if (vok_pin* p = pinOf(u, true, 0, 0)) p->val = new CImage<T>(1, 1, 0);
}

const char* imageType() { return gasVisionPinTypes[0].name; }

// Fits a new unit with the images, filter object, exec and remove functions of one pixel type. All
// must use the same T: exec casts the object and the output image to it without a check.
template <typename T>
void makeHsiRgb(unitptr u, int mode) {
  putFilterImages<T>(u);
  u->object = new CHsiRgbFilter<T>(mode);
  u->exec = exec_vok_HsiRgbFilter<T>;
  u->remove = remove_vok_HsiRgbFilter<T>;
}

template <typename T>
void makeConvolution(unitptr u, int size, float type, float orientation, float zoom, int external) {
  putFilterImages<T>(u);
  u->object = new UnitConvolutionFilter<T>(size, type, orientation, zoom, external);
  u->exec = exec_ConvolutionFilter<T>;
  u->remove = remove_ConvolutionFilter<T>;
}

template <typename T>
void makeCortLayer(unitptr u) {
  putFilterImages<T>(u);
  u->object = new CCortLayerFilter<T>();
  u->exec = exec_CortLayerFilter<T>;
  u->remove = remove_CortLayerFilter<T>;
}

}  // namespace

extern "C" {

ZV_API int remove_CImageToDynPins(unitptr u) {
  auto* lent = static_cast<Lent*>(u->object);
  for (int i = 0; i < u->nout; ++i) {
    // Outputs are detached and emptied while the planes still exist. Only then may delete drop the
    // share, and vok_remove0 finds neither lent buffers nor an object.
    takeBack(u, lent, i);
    vok_reassign(u, i, 0, 0, nullptr);
  }
  delete lent;
  u->object = nullptr;
  vok_remove0(u);
  return 0;
}

ZV_API unitptr CImageToDynPins(int n, int isFloat, unitptr host) {
  return zel_plugin_guard<unitptr>("CImageToPins", nullptr, [&]() -> unitptr {
    if (is_not_unit(host)) {
      vok_warning("%S: illegal host unit!", "CImageToPins");
      return nullptr;
    }
    const int k = channelFields(n, 251);
    std::vector<std::string> in{kImagePin}, out(static_cast<size_t>(k), isFloat ? "<F>" : "<C>");
    auto ind = descriptors(in), outd = descriptors(out);
    unitptr u = madeOrWarn(primitive_unit3(1, ind.data(), k, outd.data(), host), "CImageToPins");
    if (!u) return nullptr;
    if (isFloat) {
      pinOf(u, false, 0, 0)->val = new CImage<float>(1, 1, 1);
      // Converted to Lent* before it goes into the object slot, because the load and remove
      // functions cast it back to that base type.
      u->object = static_cast<Lent*>(new LentPlanes<float>);
      u->exec = exec_CImageToDynPins<float>;
    } else {
      pinOf(u, false, 0, 0)->val = new CImage<unsigned char>(1, 1, 1);
      u->object = static_cast<Lent*>(new LentPlanes<unsigned char>);
      u->exec = exec_CImageToDynPins<unsigned char>;
    }
    u->remove = remove_CImageToDynPins;
    u->load = load_CImageToDynPins;
    label(u, "CImage|to|pins");
    return u;
  });
}

ZV_API unitptr CImageToFixPins(int width, int height, int n, int isFloat, unitptr host) {
  return zel_plugin_guard<unitptr>("CImageToPins", nullptr, [&]() -> unitptr {
    if (is_not_unit(host)) {
      vok_warning("%S: illegal host unit!", "CImageToPins");
      return nullptr;
    }
    const long long len = static_cast<long long>(width) * height;
    if (len < 1 || len > INT_MAX) return madeOrWarn(nullptr, "CImageToPins");
    const int k = channelFields(n, 251);
    // Type letter and element count form the descriptor: 4 x 3 float pixels give "f12".
    std::string d = std::string(isFloat ? "f" : "c") + std::to_string(len);
    std::vector<std::string> in{kImagePin}, out(static_cast<size_t>(k), d);
    auto ind = descriptors(in), outd = descriptors(out);
    unitptr u = madeOrWarn(primitive_unit3(1, ind.data(), k, outd.data(), host), "CImageToPins");
    if (!u) return nullptr;
    if (isFloat) {
      pinOf(u, false, 0, 0)->val = new CImage<float>(1, 1, 1);
      // This variant copies the pixels into the pins' own storage, so it keeps no object and sets
      // no remove function.
      u->exec = exec_CImageToFixPins<float>;
    } else {
      pinOf(u, false, 0, 0)->val = new CImage<unsigned char>(1, 1, 1);
      u->exec = exec_CImageToFixPins<unsigned char>;
    }
    label(u, "CImage|to|pins");
    return u;
  });
}

ZV_API unitptr DynPinsToCImage(int n, int isFloat, unitptr host) {
  return zel_plugin_guard<unitptr>("PinsToCImage", nullptr, [&]() -> unitptr {
    if (is_not_unit(host)) {
      vok_warning("%S: illegal host unit!", "PinsToCImage");
      return nullptr;
    }
    // One channel fewer than in CImageToPins is allowed, because the size field appended below
    // brings the inputs to at most 251.
    const int k = channelFields(n, 250);
    std::vector<std::string> in(static_cast<size_t>(k), isFloat ? "<F>" : "<C>"), out{kImagePin};
    // Must come before descriptors() collects its pointers, since growing the vector may move the
    // strings.
    in.push_back("s2");
    auto ind = descriptors(in), outd = descriptors(out);
    unitptr u = madeOrWarn(primitive_unit3(k + 1, ind.data(), 1, outd.data(), host), "PinsToCImage");
    if (!u) return nullptr;
    if (isFloat) {
      pinOf(u, true, 0, 0)->val = new CImage<float>(1, 1, k);
      u->exec = exec_DynPinsToCImage<float>;
    } else {
      pinOf(u, true, 0, 0)->val = new CImage<unsigned char>(1, 1, k);
      u->exec = exec_DynPinsToCImage<unsigned char>;
    }
    label(u, "pins|to|CImage");
    return u;
  });
}

ZV_API unitptr HSI_RGB_Filter(int depthCode, int mode, unitptr host) {
  return zel_plugin_guard<unitptr>("HSI_RGB_Filter", nullptr, [&]() -> unitptr {
    if (is_not_unit(host)) {
      vok_warning("%S: illegal host unit!", "HSI_RGB_Filter");
      return nullptr;
    }
    unitptr u = madeOrWarn(
        primitive_unit(VOK_INP, VOK_TYPED, imageType(), VOK_OUT, VOK_TYPED, imageType(), VOK_HOST, host),
        "HSI_RGB_Filter");
    if (!u) return nullptr;
    switch (depthCode) {
      case 0: makeHsiRgb<unsigned char>(u, mode); break;
      case 1: makeHsiRgb<unsigned short>(u, mode); break;
      case 2: makeHsiRgb<float>(u, mode); break;
      default: break;
    }
    return u;
  });
}

ZV_API unitptr ConvolutionFilter(int depthCode, int maskSize, float filterType, float orientation, float zoom,
                                 int external, unitptr host) {
  return zel_plugin_guard<unitptr>("Convolution_Filter", nullptr, [&]() -> unitptr {
    if (is_not_unit(host)) {
      vok_warning("%S: illegal host unit!", "Convolution_Filter");
      return nullptr;
    }
    const long long cells = static_cast<long long>(maskSize) * maskSize;
    // The mask length is computed in 64 bits and must fit an int: 46340 squared is 2147395600 and
    // passes, 46341 squared is 2147488281 and is refused.
    if (cells > INT_MAX) return madeOrWarn(nullptr, "Convolution_Filter");
    // exec_ConvolutionFilter relies on this field order: image at 0, the three scalars at 1, the
    // mask at 2.
    unitptr u = madeOrWarn(primitive_unit(VOK_INP, VOK_TYPED, imageType(), VOK_INP, VOK_SCALAR, 3, VOK_INP,
                                          VOK_FLOAT, static_cast<int>(cells), VOK_OUT, VOK_TYPED, imageType(),
                                          VOK_HOST, host),
                           "Convolution_Filter");
    if (!u) return nullptr;
    switch (depthCode) {
      case 0: makeConvolution<unsigned char>(u, maskSize, filterType, orientation, zoom, external); break;
      case 1: makeConvolution<unsigned short>(u, maskSize, filterType, orientation, zoom, external); break;
      case 2: makeConvolution<float>(u, maskSize, filterType, orientation, zoom, external); break;
      default: break;
    }
    return u;
  });
}

ZV_API unitptr CortLayerFilter(int depthCode, int nWeights, unitptr host) {
  return zel_plugin_guard<unitptr>("CortLayer_Filter", nullptr, [&]() -> unitptr {
    if (is_not_unit(host)) {
      vok_warning("%S: illegal host unit!", "CortLayer_Filter");
      return nullptr;
    }
    // Field 1 has nWeights floats, and exec_CortLayerFilter hands their address and count to the
    // filter before each run.
    unitptr u = madeOrWarn(primitive_unit(VOK_INP, VOK_TYPED, imageType(), VOK_INP, VOK_FLOAT, nWeights, VOK_OUT,
                                          VOK_TYPED, imageType(), VOK_HOST, host),
                           "CortLayer_Filter");
    if (!u) return nullptr;
    switch (depthCode) {
      case 0: makeCortLayer<unsigned char>(u); break;
      case 1: makeCortLayer<unsigned short>(u); break;
      case 2: makeCortLayer<float>(u); break;
      default: break;
    }
    return u;
  });
}

}  // extern "C"
