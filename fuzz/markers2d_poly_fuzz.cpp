// The polynomial record reader on arbitrary text, into curves of each kind
// (the first byte picks it): a record it takes leaves at least 2 points
// within the storage, a curve that evaluates, tests points and selects
// pixels, and writes a record that reads back alike; a refused record leaves
// the curve as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "markers2d.h"
#include "markers2d_fuzz_util.h"
#include "vok.h"

namespace {

void quiet(const char*) {}

struct Kind {
  int order;
  const char* options;
};
const Kind kKinds[] = {{3, ""},         {4, "%S"},          {3, "%P"},          {3, "%P%0S"},
                       {5, "%P%S%T"},   {4, "%P%0S%T%R"},   {2, "%0S%T"},       {6, "%P%0S%1:1:9:9L"}};

Polynom* fresh(const Kind& k) {
  static bool ready = false;
  if (!ready) {
    ready = true;
    vok_set_batchmode(1);
    vok_init();
    set_vok_errorhandler(quiet, nullptr);
  }
  int order = k.order;
  void* argv[3] = {const_cast<char*>("VOK:fuzz 0 0 64 64"), &order, const_cast<char*>(k.options)};
  int store[4] = {0, 0, 0, 0};
  return static_cast<Polynom*>(po_polynomial(store + 1, argv));
}

std::string saved(Polynom* p) { return SavedText(po_SAVE_polynomial, p); }

int load(Polynom* p, const std::string& text) { return LoadText(po_LOAD_polynomial, p, text); }

void check(Polynom* p) {
  const MarkerBase* mb = &p->base;
  if (mb->num < 2 || mb->num > mb->capacity || mb->num > p->room) std::abort();
  if (mb->pos != p->store + (p->centre ? 2 : 0)) std::abort();
  volatile float sum = p->store[0] + p->store[1];
  for (int i = 0; i < mb->num; ++i) sum = sum + mb->pos[2 * i] + mb->pos[2 * i + 1] + p->coef[i];
  int dims[4] = {0, 0, 2, 0};
  float xy[2] = {0, 0};
  float t = 0.375f;
  void* argv[3] = {&t, xy, nullptr};
  if (p->ycurve) po_1_eval(dims + 1, argv, p);
  else po_eval(dims + 1, argv, p);
  if (p->spline && p->ycurve) {
    float x = 3, y = 4;
    void* in[2] = {&x, &y};
    sum = sum + static_cast<float>(po_inside_contour(dims + 1, in, p));
    unsigned char pix[16 * 16];
    int nx = 16, ny = 16, mode = -1745, zoom = 1;
    void* sel[5] = {&nx, &ny, pix, &mode, &zoom};
    int sdims[6] = {0, 0, 0, static_cast<int>(sizeof pix), 0, 0};
    sum = sum + static_cast<float>(po_select_pixels(sdims + 1, sel, p));
  }
  (void)sum;
}

}  // namespace

// Inputs are kept small: each load solves n x n systems.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1024) return 0;
  const Kind& kind = kKinds[data[0] % (sizeof kKinds / sizeof kKinds[0])];
  Polynom* p = fresh(kind);
  if (!p) return 0;
  const std::string before = saved(p);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  int r = text.empty() ? -1 : load(p, text);
  check(p);
  if (r < 0) {
    if (saved(p) != before) std::abort();
  } else {
    std::string once = saved(p);
    Polynom* again = fresh(kind);
    if (load(again, once) < 0) std::abort();
    check(again);
    if (saved(again) != once) std::abort();
    po_FREE_polynomial(again);
  }
  po_FREE_polynomial(p);
  return 0;
}
