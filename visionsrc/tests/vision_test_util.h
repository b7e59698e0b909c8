// Helpers of the tests of the folder library zel_zelvision: a headless editor
// in the test process with the library loaded as the folder "zelvision", its
// symbols, images made and read through the image library, and pins.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CImage.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "shell/headless.h"
#include "zel_plugin.h"
#include "zel_test_util.h"

namespace vt {

// The library, loaded once as the folder "zelvision"; its handle.
inline void* Library() {
  static void* handle = [] {
    zt::SetUpEditor();
    if (ZelAddDynamicFolder(ZEL_VISION_LIBRARY, "zelvision") != 1) return static_cast<void*>(nullptr);
    FolderSlot* s = ZelFindFolderByName("zelvision");
    return s ? s->info->handle : nullptr;
  }();
  return handle;
}

template <typename F>
F* Fn(const char* name) {
  void* h = Library();
  return h ? reinterpret_cast<F*>(dlsym(h, name)) : nullptr;
}

// The unit constructors of the library.
using DynPins = unitptr(int, int, unitptr);
using FixPins = unitptr(int, int, int, int, unitptr);
using TwoInts = unitptr(int, int, unitptr);
using Convolution = unitptr(int, int, float, float, float, int, unitptr);
using Display = unitptr(char*, int, int, int, int, int, int, char*, unitptr);

inline vok_pin* Pin(unitptr u, bool out, int field, int k = 0) {
  vok_field** fs = out ? u->out : u->inp;
  int n = out ? u->nout : u->ninp;
  if (field < 0 || field >= n || k < 0 || k >= fs[field]->npins) return nullptr;
  return fs[field]->pins[k];
}

template <typename T>
CImage<T>& ImageOn(unitptr u, bool out, int field = 0) {
  return *static_cast<CImage<T>*>(Pin(u, out, field)->val);
}

// The elements a dynamic array pin shows.
template <typename T>
std::vector<T> DynValues(vok_pin* p) {
  auto* d = static_cast<vok_dynarray*>(p->val);
  if (!d || !d->buf) return {};
  const T* b = static_cast<const T*>(d->buf);
  return std::vector<T>(b, b + d->count);
}

// Gives a dynamic input pin n values of its own (the runtime frees them).
template <typename T>
void SetDynInput(vok_pin* p, const std::vector<T>& v) {
  auto* d = static_cast<vok_dynarray*>(p->val);
  std::free(d->buf);
  d->buf = std::calloc(v.size() ? v.size() : 1, sizeof(T));
  if (!v.empty()) std::memcpy(d->buf, v.data(), v.size() * sizeof(T));
  d->count = d->capacity = static_cast<int32_t>(v.size());
}

// An image whose channel c holds 100 * c + i at pixel index i (low bits for
// the integer depths).
template <typename T>
void Ramp(CImage<T>& img, int w, int h, int c) {
  img.resize(w, h, c);
  for (int k = 0; k < c; ++k)
    for (int i = 0; i < w * h; ++i) img.getChannelPtr(k)[i] = static_cast<T>(100 * k + i);
}

// A container under ROOT that tests make their units in; removed with it.
struct Host {
  unitptr u;
  Host() : u((Library(), void_unit(0, 0, ROOT))) {}
  ~Host() { remove_unit(u); }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
};

}  // namespace vt
