// Row kernels of the filters' fast paths. Included by kernels_baseline.cpp and
// kernels_avx2.cpp with ZV_KERNEL_NS naming the namespace; plain loops that
// the compiler vectorises for the target of the including file.
//
// Exactness: float sums are accumulated tap by tap in the order of the plain
// formula, each pixel on its own lane, so every pixel sees the same sequence of
// single-precision operations. Integer images take integer accumulators only
// where every partial sum is an integer below 2^24, so the float sum of the
// formula is exact and equals the integer sum whatever the order.
#ifndef ZV_KERNEL_NS
#error "ZV_KERNEL_NS must name the kernel namespace"
#endif
#ifndef ZV_KERNEL_AVX2
#define ZV_KERNEL_AVX2 0
#endif
#ifndef ZV_KERNEL_AVX512
#define ZV_KERNEL_AVX512 0
#endif

#include "kernels_includes.h"

namespace zv {
namespace ZV_KERNEL_NS {
namespace {

// Generic vectors of L lanes; 32-byte vectors for the accumulators (the
// compiler splits them on targets with 16-byte registers).
template <typename E, int L>
struct Vec {
  typedef E type __attribute__((vector_size(sizeof(E) * L)));
};

template <typename V, typename E>
inline V loadVec(const E* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename V, typename E>
inline void storeVec(E* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// Bytes of the row sums' vectors: the widest registers of the target (the
// compiler splits 32-byte vectors on targets with 16-byte registers).
constexpr int kSumBytes = ZV_KERNEL_AVX512 ? 64 : 32;

// Independent accumulators per block: enough to hide the latency of the
// additions, few enough to stay in registers.
#if ZV_KERNEL_AVX2
constexpr int kBlockVectors = 8;
#else
constexpr int kBlockVectors = 4;
#endif

// v in every lane (v - 0 keeps -0, unlike 0 + v).
template <typename V, typename E>
inline V broadcast(E v) {
  return v - V{};
}

// What a float tap sum becomes on its way out: the sum itself, factor x sum,
// |factor x sum| or sum / count.
enum class FloatFinish { Sum, Scale, ScaleAbs, Divide };

template <FloatFinish F, typename V>
inline V finishFloat(V sum, V factor, V count) {
  if constexpr (F == FloatFinish::Sum) return sum;
  if constexpr (F == FloatFinish::Scale) return factor * sum;
  if constexpr (F == FloatFinish::ScaleAbs) {
    const V v = factor * sum;
    if constexpr (std::is_same_v<V, float>) {
      return std::fabs(v);
    } else {
      // fabs lane by lane: the sign bit cleared (also of -0 and NaN).
      typedef typename Vec<uint32_t, sizeof(V) / sizeof(float)>::type VU;
      return reinterpret_cast<V>(reinterpret_cast<VU>(v) & broadcast<VU>(0x7fffffffu));
    }
  }
  if constexpr (F == FloatFinish::Divide) return sum / count;
}

// Runs block(x) on blocks of B vectors of L pixels over [0, n), single(x) on
// single vectors and pixel(x) on pixels. What is left after the blocks goes
// as one more block, or single vector, ending at n: it works out pixels of
// the one before again, which is harmless since every pixel is worked out on
// its own and gets the same value again (the output must not be an input).
template <int B, int L, typename Block, typename Single, typename Pixel>
inline void overRow(int n, Block block, Single single, Pixel pixel) {
  int x = 0;
  for (; x + B * L <= n; x += B * L) block(x);
  if (x == n) return;
  if (n >= B * L) return block(n - B * L);
  for (; x + L <= n; x += L) single(x);
  if (x == n) return;
  if (n >= L) return single(n - L);
  for (; x < n; ++x) pixel(x);
}

// out[k] = finish(sum over taps t, in order, of term(t, k), from zero), in
// the accumulator types VA (L lanes, B vectors a block) and A: term(t, x)
// gives tap t at the L pixels from x, termOne(t, x) at pixel x alone.
template <int B, int L, typename VA, typename A, typename Term, typename TermOne, typename Finish,
          typename FinishOne>
inline void tapSumRow(int taps, A* out, int n, Term term, TermOne termOne, Finish finish, FinishOne finishOne) {
  overRow<B, L>(
      n,
      [&](int x) {
        VA acc[B];
        for (int b = 0; b < B; ++b) acc[b] = VA{};
        for (int t = 0; t < taps; ++t)
          for (int b = 0; b < B; ++b) acc[b] += term(t, x + b * L);
        for (int b = 0; b < B; ++b) storeVec(out + x + b * L, finish(acc[b]));
      },
      [&](int x) {
        VA acc = VA{};
        for (int t = 0; t < taps; ++t) acc += term(t, x);
        storeVec(out + x, finish(acc));
      },
      [&](int x) {
        A a = 0;
        for (int t = 0; t < taps; ++t) a = static_cast<A>(a + termOne(t, x));
        out[x] = finishOne(a);
      });
}

inline constexpr auto kAsIs = [](auto v) { return v; };

// out[k] = finish(sum over taps t, in order, of w[t] * rows[t][k], from +0).
template <FloatFinish F = FloatFinish::Sum, typename P>
void tapSumFloat(const P* const* rows, const float* w, int taps, float* out, int n, float factor = 0,
                 float count = 1) {
  constexpr int L = kSumBytes / sizeof(float);
  typedef typename Vec<float, L>::type VF;
  typedef typename Vec<P, L>::type VP;
  const VF vfactor = broadcast<VF>(factor), vcount = broadcast<VF>(count);
  tapSumRow<kBlockVectors, L, VF>(
      taps, out, n,
      [&](int t, int x) { return broadcast<VF>(w[t]) * __builtin_convertvector(loadVec<VP>(rows[t] + x), VF); },
      [&](int t, int x) { return w[t] * static_cast<float>(rows[t][x]); },
      [&](VF a) { return finishFloat<F>(a, vfactor, vcount); },
      [&](float a) { return finishFloat<F>(a, factor, count); });
}

// f(std::integral_constant<int, k>) for k = 0 .. N - 1.
template <int N, typename F>
inline void staticFor(F f) {
  [&]<int... K>(std::integer_sequence<int, K...>) { (f(std::integral_constant<int, K>{}), ...); }(
      std::make_integer_sequence<int, N>{});
}

// Output rows of the float formula R at a time, for a mask of MH rows and mw
// columns whose windows lie inside the rows: out[r][k] = finish(sum over
// columns i, then rows j, in order, of w[j mw + i] * in[r + j][k + i], from
// +0); with RowsOuter over rows j, then columns i. Every input vector is
// loaded once for the R rows it serves; each output pixel keeps the sequence
// of operations of tapSumFloat, zero weights included. n >= B L.
template <int R, int MH, int B, FloatFinish F, bool RowsOuter>
void tapSumFloatRows(const float* const* in, const float* w, int mw, float* const* out, int n, float factor) {
  constexpr int L = kSumBytes / sizeof(float);
  typedef typename Vec<float, L>::type VF;
  const VF vfactor = broadcast<VF>(factor), vcount = broadcast<VF>(1.0f);
  auto block = [&](int x) {
    VF acc[R][B];
    for (int r = 0; r < R; ++r)
      for (int b = 0; b < B; ++b) acc[r][b] = VF{};
    // Input row rr at column i into the sums of the rows it serves.
    auto tap = [&](auto rr, int i) {
      VF v[B];
      const float* p = in[rr] + x + i;
      for (int b = 0; b < B; ++b) v[b] = loadVec<VF>(p + b * L);
      staticFor<R>([&](auto r) {
        constexpr int j = decltype(rr)::value - decltype(r)::value;
        if constexpr (j >= 0 && j < MH) {
          const VF wt = broadcast<VF>(w[j * mw + i]);
          for (int b = 0; b < B; ++b) acc[r][b] += wt * v[b];
        }
      });
    };
    if constexpr (RowsOuter)
      staticFor<R + MH - 1>([&](auto rr) {
        for (int i = 0; i < mw; ++i) tap(rr, i);
      });
    else
      for (int i = 0; i < mw; ++i) staticFor<R + MH - 1>([&](auto rr) { tap(rr, i); });
    for (int r = 0; r < R; ++r)
      for (int b = 0; b < B; ++b) storeVec(out[r] + x + b * L, finishFloat<F>(acc[r][b], vfactor, vcount));
  };
  int x = 0;
  for (; x + B * L <= n; x += B * L) block(x);
  if (x < n) block(n - B * L);
}

// Output rows of the float formula at a time and the widest block for them.
#if ZV_KERNEL_AVX512
constexpr int kFloatRows = 4, kFloatRowBlock = 4;
#elif ZV_KERNEL_AVX2
constexpr int kFloatRows = 3, kFloatRowBlock = 4;
#else
constexpr int kFloatRows = 2, kFloatRowBlock = 2;
#endif

// tapSumFloatRows for masks of 3, 5 or 7 rows; false for other heights or
// rows narrower than a block.

// Whether rows at a time, with every tap, beat a row at a time without the
// taps of zero weight (which it may leave out where the pixels are finite).
inline bool rowsWithZeros(const float* w, int taps) {
  return 5 * static_cast<int>(std::count(w, w + taps, 0.0f)) <= taps;
}
template <FloatFinish F, bool RowsOuter = false>
bool floatRows(const float* const* in, const float* w, int mw, int mh, float* const* out, int n, float factor) {
  constexpr int R = kFloatRows, B = kFloatRowBlock;
  if (n < B * static_cast<int>(kSumBytes / sizeof(float))) return false;
  switch (mh) {
    case 3:
      tapSumFloatRows<R, 3, B, F, RowsOuter>(in, w, mw, out, n, factor);
      return true;
    case 5:
      tapSumFloatRows<R, 5, B, F, RowsOuter>(in, w, mw, out, n, factor);
      return true;
    case 7:
      tapSumFloatRows<R, 7, B, F, RowsOuter>(in, w, mw, out, n, factor);
      return true;
    default:
      return false;
  }
}

// out[k] = sum over taps of w[t] * rows[t][k] in the accumulator type.
template <typename Acc, typename P>
void tapSumInt(const P* const* rows, const Acc* w, int taps, Acc* out, int n) {
  constexpr int L = kSumBytes / sizeof(Acc);
  typedef typename Vec<Acc, L>::type VA;
  typedef typename Vec<P, L>::type VP;
  tapSumRow<sizeof(Acc) == 4 ? 4 : 2, L, VA>(
      taps, out, n,
      [&](int t, int x) { return broadcast<VA>(w[t]) * __builtin_convertvector(loadVec<VP>(rows[t] + x), VA); },
      [&](int t, int x) { return w[t] * static_cast<Acc>(rows[t][x]); }, kAsIs, kAsIs);
}

// out[k] = sum over taps of trunc(rows[t][k] * w[t]), modulo 2^32. Checked:
// products outside the 32-bit range count as INT32_MIN (see truncToInt32);
// unchecked only for products known to lie inside.
template <bool Checked>
void tapSumTrunc(const float* const* rows, const float* w, int taps, uint32_t* out, int n) {
  constexpr int L = kSumBytes / sizeof(float);
  typedef typename Vec<float, L>::type VF;
  typedef typename Vec<int32_t, L>::type VI;
  typedef typename Vec<uint32_t, L>::type VU;
  const VF lo = broadcast<VF>(-2147483904.0f), hi = broadcast<VF>(2147483648.0f);
  const VI indefinite = broadcast<VI>(INT32_MIN);
  auto trunc = [&](VF prod) -> VI {
    if constexpr (Checked) {
      const VI inside = (prod > lo) & (prod < hi);
      return inside ? __builtin_convertvector(inside ? prod : VF{}, VI) : indefinite;
    } else {
      return __builtin_convertvector(prod, VI);
    }
  };
  tapSumRow<kBlockVectors, L, VU>(
      taps, out, n,
      [&](int t, int x) {
        const VI v = trunc(loadVec<VF>(rows[t] + x) * broadcast<VF>(w[t]));
        return reinterpret_cast<const VU&>(v);
      },
      [&](int t, int x) { return static_cast<uint32_t>(truncToInt32(rows[t][x] * w[t])); }, kAsIs, kAsIs);
}

// out[k] = sum over rows of rows[t][k], wrapping in E (unsigned).
template <typename E>
void tapAddWrap(const E* const* rows, int taps, E* out, int n) {
  constexpr int L = kSumBytes / sizeof(E), B = 4;
  typedef typename Vec<E, L>::type VE;
  tapSumRow<B, L, VE>(
      taps, out, n, [&](int t, int x) { return loadVec<VE>(rows[t] + x); },
      [&](int t, int x) { return rows[t][x]; }, kAsIs, kAsIs);
}

// The distinct weights of a mask (bit for bit); index[k] is weight k's place
// among them. Returns their number.
int distinctWeights(const float* w, int n, std::vector<float>& values, std::vector<int>& index) {
  values.clear();
  index.assign(n, 0);
  for (int k = 0; k < n; ++k) {
    int d = 0;
    while (d < static_cast<int>(values.size()) && std::memcmp(&values[d], w + k, sizeof(float)) != 0) ++d;
    if (d == static_cast<int>(values.size())) values.push_back(w[k]);
    index[k] = d;
  }
  return static_cast<int>(values.size());
}

// Worth multiplying each row once per distinct weight instead of once per tap.
inline bool fewDistinctWeights(int distinct, int taps) {
  return 2 * distinct <= taps;
}

// For 8-bit pixels: factors c with (p c) >> 16 equal, for every pixel value p,
// to the low byte of the truncated float product p * w of each weight w, when
// every weight has one (weights in [0, 1) mostly do: the candidates next to
// w 2^16 are checked against all 256 values). The products of a row then take
// a 16-bit multiplication instead of a float product and two conversions.
inline bool byteProductFactors(const std::vector<float>& values, std::vector<uint16_t>& factors) {
  factors.clear();
  for (float w : values) {
    if (!(w >= 0.0f && w < 1.0f)) return false;
    const long base = static_cast<long>(static_cast<double>(w) * 65536.0);
    bool found = false;
    for (long c : {base, base + 1, base - 1, base + 2}) {
      if (c < 0 || c > 65535) continue;
      bool same = true;
      for (int p = 0; same && p < 256; ++p)
        same = static_cast<unsigned char>(static_cast<int32_t>(static_cast<float>(p) * w)) ==
               static_cast<unsigned char>((p * c) >> 16);
      if (same) {
        factors.push_back(static_cast<uint16_t>(c));
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

// out[x] = (row[x] c) >> 16 for n 8-bit pixels. The bytes are widened with
// zeros and narrowed back lane by lane, which keeps their order.
inline void byteProducts(const unsigned char* row, uint16_t c, unsigned char* out, int n) {
  int x = 0;
#if ZV_KERNEL_AVX2
  const __m256i vc = _mm256_set1_epi16(static_cast<short>(c)), zero = _mm256_setzero_si256();
  for (; x + 32 <= n; x += 32) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
    const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(p, zero), vc);
    const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(p, zero), vc);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
  }
#endif
  const __m128i vc16 = _mm_set1_epi16(static_cast<short>(c)), zero16 = _mm_setzero_si128();
  for (; x + 16 <= n; x += 16) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(p, zero16), vc16);
    const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(p, zero16), vc16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
  }
  for (; x < n; ++x) out[x] = static_cast<unsigned char>((row[x] * static_cast<uint32_t>(c)) >> 16);
}

// The products of the last `depth` rows (rows numbered from 0) with every
// distinct weight of a mask, E per product: a mask whose taps share weights
// reads a tap's products instead of forming them again. fill(yy, row, product)
// stores product(weight, row[x]) for row yy, overwriting row yy - depth.
template <typename E>
class ProductRing {
 public:
  ProductRing(int depth, int width, const std::vector<float>& values)
      : depth_(depth), width_(width), values_(values),
        data_(static_cast<size_t>(depth) * values.size() * static_cast<size_t>(width)) {}
  E* row(int yy, int d) {
    return data_.data() + (static_cast<long>(yy % depth_) * static_cast<long>(values_.size()) + d) * width_;
  }
  template <typename Product>
  void fill(int yy, const float* src, Product product) {
    for (int d = 0; d < static_cast<int>(values_.size()); ++d) {
      E* out = row(yy, d);
      const float w = values_[d];
      for (int x = 0; x < width_; ++x) out[x] = product(w, src[x]);
    }
  }
  // The same for 8-bit rows with the factors of byteProductFactors.
  void fillBytes(int yy, const unsigned char* src, const std::vector<uint16_t>& factors) {
    for (int d = 0; d < static_cast<int>(factors.size()); ++d)
      byteProducts(src, factors[d], reinterpret_cast<unsigned char*>(row(yy, d)), width_);
  }

 private:
  int depth_, width_;
  std::vector<float> values_;
  std::vector<E> data_;
};

// Row s of width W with its first pixel repeated left times before it and its
// last pixel right times after it.
template <typename T>
void padRowSame(const T* s, int W, int left, int right, T* out) {
  for (int k = 0; k < left; ++k) out[k] = s[0];
  std::memcpy(out + left, s, sizeof(T) * static_cast<size_t>(W));
  for (int k = 0; k < right; ++k) out[left + W + k] = s[W - 1];
}

// Row s of width W as float with its first pixel repeated left times before
// it and its last pixel right times after it.
template <typename T>
void padRow(const T* s, int W, int left, int right, float* out) {
  for (int k = 0; k < left; ++k) out[k] = static_cast<float>(s[0]);
  for (int x = 0; x < W; ++x) out[left + x] = static_cast<float>(s[x]);
  for (int k = 0; k < right; ++k) out[left + W + k] = static_cast<float>(s[W - 1]);
}

// The number of columns of the window at x that lie inside a row of width W.
inline int windowColumns(int x, int hw, int W) {
  return std::min(W - 1, x + hw) - std::max(0, x - hw) + 1;
}

// Result of the CConvolution formula from the float sum.
template <typename T>
inline T finishSum(float sum, float factor, float count, bool absolute) {
  float v = factor != 0.0f ? factor * sum : sum / count;
  if (absolute) v = std::fabs(v);
  return wrapPixel<T>(v);
}

template <typename T, typename S>
void finishRow(const S* sums, int n, float factor, float count, bool absolute, T* out) {
  if (factor != 0.0f) {
    if (absolute)
      for (int k = 0; k < n; ++k) out[k] = wrapPixel<T>(std::fabs(factor * static_cast<float>(sums[k])));
    else
      for (int k = 0; k < n; ++k) out[k] = wrapPixel<T>(factor * static_cast<float>(sums[k]));
  } else {
    for (int k = 0; k < n; ++k) out[k] = finishSum<T>(static_cast<float>(sums[k]), factor, count, absolute);
  }
}

// The formula at one pixel, only pixels inside the image (border pixels):
// the window clipped once instead of a test per tap. With intSum the sum is
// taken in integers (weights integers, partial sums exact in float).
template <typename T>
T convolvePixel(const CImageChannel<T>& src, int x, int y, const ConvolutionMask& m, bool intSum) {
  const int hw = m.width / 2, hh = m.height / 2;
  const int W = src.width(), H = src.height();
  const int i0 = std::max(0, hw - x), i1 = std::min(m.width - 1, W - 1 - x + hw);
  const int j0 = std::max(0, hh - y), j1 = std::min(m.height - 1, H - 1 - y + hh);
  const int count = (i1 - i0 + 1) * (j1 - j0 + 1);
  const T* top = src.getDataPtr() + static_cast<long>(y - hh + j0) * W + (x - hw);
  float sum;
  if (intSum) {
    long acc = 0;
    for (int i = i0; i <= i1; ++i) {
      const T* p = top + i;
      for (int j = j0; j <= j1; ++j, p += W) acc += static_cast<long>(m.weights[j * m.width + i]) * static_cast<long>(*p);
    }
    sum = static_cast<float>(acc);
  } else {
    sum = 0.0f;
    for (int i = i0; i <= i1; ++i) {
      const T* p = top + i;
      for (int j = j0; j <= j1; ++j, p += W) sum += m.weights[j * m.width + i] * static_cast<float>(*p);
    }
  }
  return finishSum<T>(sum, m.factor, static_cast<float>(count), m.absolute);
}

enum class AccKind { Uint16, Int16, Int32, None };

// Accumulator for integer sums bounded by maxValue * weightSum (all weights
// integers); None when the float sum of the formula could round.
AccKind chooseAccumulator(double maxValue, double absWeightSum, bool allNonNegative) {
  const double bound = maxValue * absWeightSum;
  if (bound > 16777216.0) return AccKind::None;
  if (allNonNegative && bound <= 65535.0) return AccKind::Uint16;
  if (bound <= 32767.0) return AccKind::Int16;
  return AccKind::Int32;
}

bool integerWeights(const float* w, int n) {
  for (int k = 0; k < n; ++k)
    if (!(std::fabs(w[k]) < 65536.0f) || w[k] != std::trunc(w[k])) return false;
  return true;
}

// Integer factors col x row of a rank-one integer mask.
bool separate(const float* w, int mw, int mh, std::vector<long>& col, std::vector<long>& row) {
  int pj = -1, pi = -1;
  for (int k = 0; k < mw * mh && pj < 0; ++k)
    if (w[k] != 0.0f) {
      pj = k / mw;
      pi = k % mw;
    }
  if (pj < 0) return false;
  row.assign(mw, 0);
  long g = 0;
  for (int i = 0; i < mw; ++i) {
    row[i] = static_cast<long>(w[pj * mw + i]);
    long a = std::labs(row[i]);
    while (a) {
      const long t = g % a;
      g = a;
      a = t;
    }
  }
  for (int i = 0; i < mw; ++i) row[i] /= g;
  col.assign(mh, 0);
  for (int j = 0; j < mh; ++j) {
    const long v = static_cast<long>(w[j * mw + pi]);
    if (v % row[pi] != 0) return false;
    col[j] = v / row[pi];
  }
  for (int j = 0; j < mh; ++j)
    for (int i = 0; i < mw; ++i)
      if (static_cast<long>(w[j * mw + i]) != col[j] * row[i]) return false;
  return true;
}

// out[k] = sum over groups g of c[g] times the sum of the group's rows at k,
// in the accumulator type; group g holds rows[first[g] .. first[g + 1]). Taps
// sharing a weight are added first and multiplied once (integer sums, so the
// grouping does not change the result).
template <typename Acc>
void groupSumInt(const Acc* const* rows, const int* first, const Acc* c, int groups, Acc* out, int n) {
  constexpr int L = kSumBytes / sizeof(Acc);
  constexpr int B = 4;
  typedef typename Vec<Acc, L>::type VA;
  overRow<B, L>(
      n,
      [&](int x) {
        VA acc[B];
        for (int b = 0; b < B; ++b) acc[b] = VA{};
        for (int g = 0; g < groups; ++g) {
          VA sum[B];
          for (int b = 0; b < B; ++b) sum[b] = VA{};
          for (int t = first[g]; t < first[g + 1]; ++t)
            for (int b = 0; b < B; ++b) sum[b] += loadVec<VA>(rows[t] + x + b * L);
          if (c[g] == 1) {
            for (int b = 0; b < B; ++b) acc[b] += sum[b];
          } else {
            const VA cg = broadcast<VA>(c[g]);
            for (int b = 0; b < B; ++b) acc[b] += cg * sum[b];
          }
        }
        for (int b = 0; b < B; ++b) storeVec(out + x + b * L, acc[b]);
      },
      [&](int x) {
        VA acc = VA{};
        for (int g = 0; g < groups; ++g) {
          VA sum = VA{};
          for (int t = first[g]; t < first[g + 1]; ++t) sum += loadVec<VA>(rows[t] + x);
          acc += broadcast<VA>(c[g]) * sum;
        }
        storeVec(out + x, acc);
      },
      [&](int x) {
        Acc a = 0;
        for (int g = 0; g < groups; ++g) {
          Acc sum = 0;
          for (int t = first[g]; t < first[g + 1]; ++t) sum = static_cast<Acc>(sum + rows[t][x]);
          a = static_cast<Acc>(a + c[g] * sum);
        }
        out[x] = a;
      });
}

// finishRow for factors whose products with every sum lie inside the 32-bit
// range (|factor| bound < 2^31, bound the largest |sum|): the truncation needs
// no range check.
template <typename T, typename S>
void finishRowInRange(const S* sums, int n, float factor, bool absolute, T* out) {
  if (absolute)
    for (int k = 0; k < n; ++k)
      out[k] = static_cast<T>(static_cast<uint32_t>(static_cast<int32_t>(std::fabs(factor * static_cast<float>(sums[k])))));
  else
    for (int k = 0; k < n; ++k)
      out[k] = static_cast<T>(static_cast<uint32_t>(static_cast<int32_t>(factor * static_cast<float>(sums[k]))));
}

// Every pixel of the formula, border columns too, for a mask of integer
// weights whose sums are exact in Acc: the source rows in Acc with hw zeros
// at both ends, in a ring of mask-height rows (a zero adds nothing to an
// integer sum), rows outside the image left out, the taps grouped by weight.
template <typename T, typename Acc>
void convolveInt2D(const CImageChannel<T>& src, CImageChannel<T>& dst, const ConvolutionMask& m, double bound) {
  const int W = src.width(), H = src.height();
  const int hw = m.width / 2, hh = m.height / 2;
  const int PW = W + 2 * hw;
  std::vector<Acc> ring(static_cast<size_t>(m.height) * PW, Acc(0));
  auto ringRow = [&](int yy) { return ring.data() + static_cast<long>(yy % m.height) * PW; };
  // A mask whose rows mirror about the centre row weighs the pair of rows
  // y - d and y + d alike: their sum takes the place of both.
  bool mirrored = hh > 0;
  for (int j = 0; j < hh && mirrored; ++j)
    for (int i = 0; i < m.width; ++i)
      if (m.weights[j * m.width + i] != m.weights[(m.height - 1 - j) * m.width + i]) mirrored = false;
  std::vector<Acc> pairRows(mirrored ? static_cast<size_t>(hh) * PW : 0);
  // Distinct weights and, per weight, the taps (column i, row j) that have it.
  std::vector<float> values;
  std::vector<int> index;
  const int distinct = distinctWeights(m.weights, m.width * m.height, values, index);
  // The taps of nonzero weight (column i, row j) weight by weight.
  struct Tap {
    int d, j, i;
  };
  std::vector<Tap> order;
  for (int d = 0; d < distinct; ++d)
    if (values[d] != 0.0f)
      for (int k = 0; k < m.width * m.height; ++k)
        if (index[k] == d) order.push_back(Tap{d, k / m.width, k % m.width});
  std::vector<const Acc*> rows(static_cast<size_t>(m.width) * m.height);
  std::vector<int> first(distinct + 1);
  std::vector<Acc> groupC(distinct);
  std::vector<int> groupD(distinct);
  std::vector<Acc> sums(W);
  std::vector<int> columns(m.factor == 0.0f ? W : 0);
  for (int x = 0; x < static_cast<int>(columns.size()); ++x) columns[x] = windowColumns(x, hw, W);
  const bool inRange = std::isfinite(m.factor) && std::fabs(static_cast<double>(m.factor)) * bound < 1073741824.0;
  int filled = -1;  // last source row in the ring
  for (int y = 0; y < H; ++y) {
    const int firstRow = std::max(0, y - hh), lastRow = std::min(H - 1, y + hh);
    while (filled < lastRow) {
      ++filled;
      const T* s = src.getDataPtr() + static_cast<long>(filled) * W;
      Acc* r = ringRow(filled) + hw;
      for (int x = 0; x < W; ++x) r[x] = static_cast<Acc>(s[x]);
    }
    const bool pairs = mirrored && y >= hh && y < H - hh;
    if (pairs)
      for (int j = 0; j < hh; ++j) {
        const Acc* a = ringRow(y - hh + j);
        const Acc* b = ringRow(y + hh - j);
        Acc* q = pairRows.data() + static_cast<long>(j) * PW;
        for (int x = 0; x < PW; ++x) q[x] = static_cast<Acc>(a[x] + b[x]);
      }
    int taps = 0, groups = 0;
    for (size_t k = 0; k < order.size(); ++k) {
      const Tap& tap = order[k];
      const int yy = y - hh + tap.j;
      if (yy < 0 || yy >= H) continue;
      if (pairs && tap.j > hh) continue;  // in the pair of row height - 1 - j
      if (groups == 0 || groupD[groups - 1] != tap.d) {
        first[groups] = taps;
        groupD[groups] = tap.d;
        groupC[groups++] = static_cast<Acc>(static_cast<long>(values[tap.d]));
      }
      rows[taps++] = (pairs && tap.j < hh ? pairRows.data() + static_cast<long>(tap.j) * PW : ringRow(yy)) + tap.i;
    }
    first[groups] = taps;
    groupSumInt<Acc>(rows.data(), first.data(), groupC.data(), groups, sums.data(), W);
    T* out = dst.getDataPtr() + static_cast<long>(y) * W;
    if (m.factor != 0.0f) {
      if (inRange)
        finishRowInRange<T, Acc>(sums.data(), W, m.factor, m.absolute, out);
      else
        finishRow<T, Acc>(sums.data(), W, m.factor, 1.0f, m.absolute, out);
    } else {
      const int validRows = lastRow - firstRow + 1;
      for (int x = 0; x < W; ++x)
        out[x] = finishSum<T>(static_cast<float>(sums[x]), 0.0f, static_cast<float>(columns[x] * validRows),
                              m.absolute);
    }
  }
}

template <typename T, typename Acc>
void convolveInteriorSeparable(const CImageChannel<T>& src, CImageChannel<T>& dst, const ConvolutionMask& m,
                               const std::vector<long>& col, const std::vector<long>& row) {
  const int W = src.width(), H = src.height();
  const int hw = m.width / 2, hh = m.height / 2;
  const int n = W - 2 * hw;
  // Horizontal sums of the source rows, kept in a ring of mask-height rows.
  std::vector<Acc> ring(static_cast<size_t>(m.height) * n);
  std::vector<const T*> hrows;
  std::vector<Acc> hw8;
  for (int i = 0; i < m.width; ++i)
    if (row[i] != 0) hw8.push_back(static_cast<Acc>(row[i]));
  hrows.resize(hw8.size());
  auto horizontal = [&](int yy) {
    int t = 0;
    for (int i = 0; i < m.width; ++i)
      if (row[i] != 0) hrows[t++] = src.getDataPtr() + static_cast<long>(yy) * W + i;
    tapSumInt<Acc, T>(hrows.data(), hw8.data(), t, ring.data() + static_cast<long>(yy % m.height) * n, n);
  };
  std::vector<const Acc*> vrows(m.height);
  std::vector<Acc> vw(m.height);
  std::vector<Acc> sums(n);
  int done = -1;  // last source row whose horizontal sums are in the ring
  for (int y = 0; y < H; ++y) {
    const int last = std::min(H - 1, y + hh);
    while (done < last) horizontal(++done);
    int taps = 0;
    for (int j = 0; j < m.height; ++j) {
      const int yy = y - hh + j;
      if (yy < 0 || yy >= H || col[j] == 0) continue;
      vrows[taps] = ring.data() + static_cast<long>(yy % m.height) * n;
      vw[taps] = static_cast<Acc>(col[j]);
      ++taps;
    }
    const int validRows = last - std::max(0, y - hh) + 1;
    tapSumInt<Acc, Acc>(vrows.data(), vw.data(), taps, sums.data(), n);
    finishRow<T, Acc>(sums.data(), n, m.factor, static_cast<float>(m.width * validRows), m.absolute,
                      dst.getDataPtr() + static_cast<long>(y) * W + hw);
  }
}

// Whether n pixels hold only finite values (integer pixels always do).
template <typename T>
bool allFinite(const T* p, long n) {
  if constexpr (!std::is_same_v<T, float>) {
    return true;
  } else {
    const uint32_t* bits = reinterpret_cast<const uint32_t*>(p);
    uint32_t bad = 0;
    for (long k = 0; k < n; ++k) bad |= static_cast<uint32_t>((bits[k] & 0x7f800000u) == 0x7f800000u);
    return bad == 0;
  }
}

template <typename T>
bool allFinite(const CImageChannel<T>& plane) {
  if constexpr (!std::is_same_v<T, float>) {
    return true;
  } else {
    const long n = plane.pixelCount();
    const uint32_t* bits = reinterpret_cast<const uint32_t*>(plane.getDataPtr());
    uint32_t bad = 0;
    for (long k = 0; k < n; ++k) bad |= static_cast<uint32_t>((bits[k] & 0x7f800000u) == 0x7f800000u);
    return bad == 0;
  }
}

// Lane-wise minimum and maximum: the generic form, and the integer
// instructions for unsigned 8- and 16-bit lanes (whose generic comparisons the
// compiler does not turn into them).
template <typename V>
inline V laneMin(V a, V b) {
  return b < a ? b : a;
}
template <typename V>
inline V laneMax(V a, V b) {
  return a < b ? b : a;
}

typedef Vec<unsigned char, 32>::type VU8x32;
typedef Vec<unsigned short, 16>::type VU16x16;

#if ZV_KERNEL_AVX2
template <>
inline VU8x32 laneMin(VU8x32 a, VU8x32 b) {
  return reinterpret_cast<VU8x32>(_mm256_min_epu8(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
}
template <>
inline VU8x32 laneMax(VU8x32 a, VU8x32 b) {
  return reinterpret_cast<VU8x32>(_mm256_max_epu8(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
}
template <>
inline VU16x16 laneMin(VU16x16 a, VU16x16 b) {
  return reinterpret_cast<VU16x16>(_mm256_min_epu16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
}
template <>
inline VU16x16 laneMax(VU16x16 a, VU16x16 b) {
  return reinterpret_cast<VU16x16>(_mm256_max_epu16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
}
#else
// Two 16-byte halves; the unsigned 16-bit extremes by saturating subtraction.
template <typename V, typename F>
inline V byHalves(V a, V b, F f) {
  __m128i al, ah, bl, bh;
  std::memcpy(&al, &a, 16);
  std::memcpy(&ah, reinterpret_cast<const char*>(&a) + 16, 16);
  std::memcpy(&bl, &b, 16);
  std::memcpy(&bh, reinterpret_cast<const char*>(&b) + 16, 16);
  const __m128i rl = f(al, bl), rh = f(ah, bh);
  V r;
  std::memcpy(&r, &rl, 16);
  std::memcpy(reinterpret_cast<char*>(&r) + 16, &rh, 16);
  return r;
}
template <>
inline VU8x32 laneMin(VU8x32 a, VU8x32 b) {
  return byHalves(a, b, [](__m128i x, __m128i y) { return _mm_min_epu8(x, y); });
}
template <>
inline VU8x32 laneMax(VU8x32 a, VU8x32 b) {
  return byHalves(a, b, [](__m128i x, __m128i y) { return _mm_max_epu8(x, y); });
}
template <>
inline VU16x16 laneMin(VU16x16 a, VU16x16 b) {
  return byHalves(a, b, [](__m128i x, __m128i y) { return _mm_sub_epi16(x, _mm_subs_epu16(x, y)); });
}
template <>
inline VU16x16 laneMax(VU16x16 a, VU16x16 b) {
  return byHalves(a, b, [](__m128i x, __m128i y) { return _mm_add_epi16(y, _mm_subs_epu16(x, y)); });
}
#endif

// The median network on N values v[0 .. N - 1] (vectors compared lane by
// lane); returns the middle one. v is rearranged.
template <int N, typename V>
inline V applyMedianNetwork(V* v) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          constexpr NetOp op = MedianNetwork<N>::built.ops[I];
          const V x = v[op.a], y = v[op.b];
          if constexpr (op.kind != 2) v[op.a] = laneMin(x, y);
          if constexpr (op.kind != 1) v[op.b] = laneMax(x, y);
        }(),
        ...);
  }(std::make_index_sequence<MedianNetwork<N>::count>{});
  return v[MedianNetwork<N>::out];
}

// NaN breaks the order; -0 and +0 are equal but not the same bits.
template <typename T>
bool totallyOrdered(const CImageChannel<T>& src) {
  if constexpr (std::is_same_v<T, float>) {
    const long n = src.pixelCount();
    const uint32_t* bits = reinterpret_cast<const uint32_t*>(src.getDataPtr());
    uint32_t bad = 0;
    for (long k = 0; k < n; ++k)
      bad |= static_cast<uint32_t>(((bits[k] & 0x7f800000u) == 0x7f800000u && (bits[k] & 0x007fffffu) != 0) ||
                                   bits[k] == 0x80000000u);
    return bad == 0;
  } else {
    return true;
  }
}

// The taps of output row y of the CConvolution formula, columns then rows:
// rows[k] = rowAt(yy) + i and w[k] its weight, for the mask rows yy inside
// the H rows, zero weights left out when skipZeros. Returns their number.
template <typename RowAt>
int maskTaps(const ConvolutionMask& m, int y, int H, bool skipZeros, RowAt rowAt, const float** rows, float* w) {
  const int hh = m.height / 2;
  int taps = 0;
  for (int i = 0; i < m.width; ++i)
    for (int j = 0; j < m.height; ++j) {
      const int yy = y - hh + j;
      const float wt = m.weights[j * m.width + i];
      if (yy < 0 || yy >= H || (skipZeros && wt == 0.0f)) continue;
      rows[taps] = rowAt(yy) + i;
      w[taps] = wt;
      ++taps;
    }
  return taps;
}

template <typename T>
void convolveInteriorFloat(const CImageChannel<T>& src, CImageChannel<T>& dst, const ConvolutionMask& m) {
  const int W = src.width(), H = src.height();
  const int hw = m.width / 2, hh = m.height / 2;
  const int n = W - 2 * hw;
  // Integer pixels are exact in float: convert the plane once.
  std::vector<float> converted;
  const float* base;
  if constexpr (std::is_same_v<T, float>) {
    base = src.getDataPtr();
  } else {
    converted.assign(src.getDataPtr(), src.getDataPtr() + src.pixelCount());
    base = converted.data();
  }
  // A zero weight adds a zero to a sum that is never -0: where the rows of
  // the window hold only finite pixels the tap can be left out without
  // changing a bit. Rows are checked once, when first used.
  const float* const wEnd = m.weights + m.width * m.height;
  const bool zeros = std::find(m.weights, wEnd, 0.0f) != wEnd;
  std::vector<signed char> rowFinite(zeros ? H : 0, -1);
  auto finiteRow = [&](int yy) {
    if (rowFinite[yy] < 0) {
      const uint32_t* bits = reinterpret_cast<const uint32_t*>(base + static_cast<long>(yy) * W);
      uint32_t bad = 0;
      for (int x = 0; x < W; ++x) bad |= static_cast<uint32_t>((bits[x] & 0x7f800000u) == 0x7f800000u);
      rowFinite[yy] = bad == 0;
    }
    return rowFinite[yy] != 0;
  };
  std::vector<const float*> rows(static_cast<size_t>(m.width) * m.height);
  std::vector<float> w(rows.size());
  std::vector<float> sums(n);
  for (int y = 0; y < H; ++y) {
    bool skipZeros = zeros;
    for (int yy = std::max(0, y - hh); skipZeros && yy <= std::min(H - 1, y + hh); ++yy) skipZeros = finiteRow(yy);
    const int taps = maskTaps(m, y, H, skipZeros, [&](int yy) { return base + static_cast<long>(yy) * W; },
                              rows.data(), w.data());
    const int validRows = std::min(H - 1, y + hh) - std::max(0, y - hh) + 1;
    const float count = static_cast<float>(m.width * validRows);
    T* out = dst.getDataPtr() + static_cast<long>(y) * W + hw;
    if constexpr (std::is_same_v<T, float>) {
      // The finish written with the sums (float pixels store the value as it is).
      if (m.factor == 0.0f) {
        if (m.absolute)
          tapSumFloat<FloatFinish::Sum>(rows.data(), w.data(), taps, sums.data(), n),
              finishRow<T, float>(sums.data(), n, m.factor, count, m.absolute, out);
        else
          tapSumFloat<FloatFinish::Divide>(rows.data(), w.data(), taps, out, n, m.factor, count);
      } else if (m.absolute) {
        tapSumFloat<FloatFinish::ScaleAbs>(rows.data(), w.data(), taps, out, n, m.factor, count);
      } else {
        tapSumFloat<FloatFinish::Scale>(rows.data(), w.data(), taps, out, n, m.factor, count);
      }
    } else {
      tapSumFloat<FloatFinish::Sum>(rows.data(), w.data(), taps, sums.data(), n);
      finishRow<T, float>(sums.data(), n, m.factor, count, m.absolute, out);
    }
  }
}

// Every pixel of the formula, the border columns too, from the source rows
// padded with hw zeros at both ends in a ring of mask-height rows (integer
// pixels converted exactly; kFloatRows rows more for tapSumFloatRows). A padding zero adds w * 0 = +-0 (w finite) to a
// sum that is never -0 (it starts at +0, and a sum rounded to nearest is -0
// only when both terms are), which leaves the sum as it is; rows outside the
// image are left out as in the formula. False for masks with a weight that is
// not finite.
template <typename T>
bool convolvePaddedFloat(const CImageChannel<T>& src, CImageChannel<T>& dst, const ConvolutionMask& m) {
  const float* const wEnd = m.weights + m.width * m.height;
  for (const float* p = m.weights; p != wEnd; ++p)
    if (!std::isfinite(*p)) return false;
  const int W = src.width(), H = src.height();
  const int hw = m.width / 2, hh = m.height / 2;
  const int PW = W + 2 * hw;
  const int depth = m.height + kFloatRows - 1;
  std::vector<float> ring(static_cast<size_t>(depth) * PW, 0.0f);
  auto ringRow = [&](int yy) { return ring.data() + static_cast<long>(yy % depth) * PW; };
  // Zero weights: left out where the window's rows are finite (see
  // convolveInteriorFloat).
  const bool zeros = std::find(m.weights, wEnd, 0.0f) != wEnd;
  const bool withZeros = rowsWithZeros(m.weights, m.width * m.height);
  std::vector<signed char> rowFinite(zeros ? H : 0, -1);
  auto finiteRow = [&](int yy) {
    if (rowFinite[yy] < 0) rowFinite[yy] = allFinite(src.getDataPtr() + static_cast<long>(yy) * W, W);
    return rowFinite[yy] != 0;
  };
  std::vector<int> columns(m.factor == 0.0f ? W : 0);
  for (int x = 0; x < static_cast<int>(columns.size()); ++x) columns[x] = windowColumns(x, hw, W);
  std::vector<const float*> rows(static_cast<size_t>(m.width) * m.height);
  std::vector<float> w(rows.size());
  std::vector<float> sums(static_cast<size_t>(W) * kFloatRows);
  int filled = -1;  // last source row in the ring
  auto fillTo = [&](int last) {
    while (filled < last) {
      ++filled;
      const T* s = src.getDataPtr() + static_cast<long>(filled) * W;
      float* r = ringRow(filled) + hw;
      for (int x = 0; x < W; ++x) r[x] = static_cast<float>(s[x]);
    }
  };
  const float* in[kFloatRows + 7];
  float* outRows[kFloatRows];
  for (int y = 0; y < H; ++y) {
    const int first = std::max(0, y - hh), last = std::min(H - 1, y + hh);
    // kFloatRows rows at once where their windows lie inside the image, all
    // taps as in the formula, unless leaving out zero weights saves more.
    bool rowsAtOnce = y >= hh && y + kFloatRows - 1 + hh < H;
    if (rowsAtOnce && !withZeros)
      for (int yy = y - hh; rowsAtOnce && yy <= y + kFloatRows - 1 + hh; ++yy) rowsAtOnce = !finiteRow(yy);
    if (rowsAtOnce) {
      fillTo(y + kFloatRows - 1 + hh);
      for (int k = 0; k < kFloatRows + m.height - 1 && k < kFloatRows + 7; ++k) in[k] = ringRow(y - hh + k);
      bool ran = false;
      if constexpr (std::is_same_v<T, float>) {
        for (int r = 0; r < kFloatRows; ++r) outRows[r] = dst.getDataPtr() + static_cast<long>(y + r) * W;
        if (m.factor != 0.0f && m.absolute)
          ran = floatRows<FloatFinish::ScaleAbs>(in, m.weights, m.width, m.height, outRows, W, m.factor);
        else if (m.factor != 0.0f)
          ran = floatRows<FloatFinish::Scale>(in, m.weights, m.width, m.height, outRows, W, m.factor);
      }
      if (!ran) {
        for (int r = 0; r < kFloatRows; ++r) outRows[r] = sums.data() + static_cast<long>(r) * W;
        ran = floatRows<FloatFinish::Sum>(in, m.weights, m.width, m.height, outRows, W, 0.0f);
        if (ran) {
          for (int r = 0; r < kFloatRows; ++r) {
            T* out = dst.getDataPtr() + static_cast<long>(y + r) * W;
            if (m.factor != 0.0f)
              finishRow<T, float>(outRows[r], W, m.factor, 1.0f, m.absolute, out);
            else
              for (int x = 0; x < W; ++x)
                out[x] = finishSum<T>(outRows[r][x], 0.0f, static_cast<float>(columns[x] * m.height), m.absolute);
          }
        }
      }
      if (ran) {
        y += kFloatRows - 1;
        continue;
      }
    }
    fillTo(last);
    bool skipZeros = zeros;
    for (int yy = first; skipZeros && yy <= last; ++yy) skipZeros = finiteRow(yy);
    const int taps = maskTaps(m, y, H, skipZeros, ringRow, rows.data(), w.data());
    const int validRows = last - first + 1;
    T* out = dst.getDataPtr() + static_cast<long>(y) * W;
    if constexpr (std::is_same_v<T, float>) {
      if (m.factor != 0.0f) {
        if (m.absolute)
          tapSumFloat<FloatFinish::ScaleAbs>(rows.data(), w.data(), taps, out, W, m.factor);
        else
          tapSumFloat<FloatFinish::Scale>(rows.data(), w.data(), taps, out, W, m.factor);
        continue;
      }
    }
    tapSumFloat<FloatFinish::Sum>(rows.data(), w.data(), taps, sums.data(), W);
    if (m.factor != 0.0f)
      finishRow<T, float>(sums.data(), W, m.factor, 1.0f, m.absolute, out);
    else
      for (int x = 0; x < W; ++x)
        out[x] = finishSum<T>(sums[x], 0.0f, static_cast<float>(columns[x] * validRows), m.absolute);
  }
  return true;
}

template <typename T>
inline T min2(T a, T b) {
  return b < a ? b : a;
}
template <typename T>
inline T max2(T a, T b) {
  return a < b ? b : a;
}

}  // namespace

template <typename T>
void convolvePlane(const CImageChannel<T>& src, CImageChannel<T>& dst, const ConvolutionMask& m) {
  const int W = src.width(), H = src.height();
  if (src.pixelCount() < 1) return;
  const int hw = m.width / 2;
  const int n = W - 2 * hw;
  if (n > 0) {
    bool done = false;
    if constexpr (!std::is_same_v<T, float>) {
      const int taps = m.width * m.height;
      if (integerWeights(m.weights, taps)) {
        const double maxValue = std::is_same_v<T, unsigned char> ? 255.0 : 65535.0;
        std::vector<long> col, row;
        if (separate(m.weights, m.width, m.height, col, row)) {
          double sr = 0, sc = 0;
          bool nonNeg = true;
          for (long v : row) {
            sr += std::labs(v);
            nonNeg = nonNeg && v >= 0;
          }
          for (long v : col) {
            sc += std::labs(v);
            nonNeg = nonNeg && v >= 0;
          }
          switch (chooseAccumulator(maxValue, sr * sc, nonNeg)) {
            case AccKind::Uint16:
              convolveInteriorSeparable<T, uint16_t>(src, dst, m, col, row);
              done = true;
              break;
            case AccKind::Int16:
              convolveInteriorSeparable<T, int16_t>(src, dst, m, col, row);
              done = true;
              break;
            case AccKind::Int32:
              convolveInteriorSeparable<T, int32_t>(src, dst, m, col, row);
              done = true;
              break;
            case AccKind::None:
              break;
          }
        }
        if (!done) {
          double sa = 0;
          bool nonNeg = true;
          for (int k = 0; k < taps; ++k) {
            sa += std::fabs(m.weights[k]);
            nonNeg = nonNeg && m.weights[k] >= 0;
          }
          // Every pixel, the border ones too.
          switch (chooseAccumulator(maxValue, sa, nonNeg)) {
            case AccKind::Uint16:
              return convolveInt2D<T, uint16_t>(src, dst, m, maxValue * sa);
            case AccKind::Int16:
              return convolveInt2D<T, int16_t>(src, dst, m, maxValue * sa);
            case AccKind::Int32:
              return convolveInt2D<T, int32_t>(src, dst, m, maxValue * sa);
            case AccKind::None:
              break;
          }
        }
      }
    }
    if (!done && convolvePaddedFloat<T>(src, dst, m)) return;
    if (!done) convolveInteriorFloat<T>(src, dst, m);
  } else if (convolvePaddedFloat<T>(src, dst, m)) {
    return;
  }
  // Columns within half a mask of the left and right border.
  bool intSum = false;
  if constexpr (!std::is_same_v<T, float>) {
    double sa = 0;
    for (int k = 0; k < m.width * m.height; ++k) sa += std::fabs(m.weights[k]);
    intSum = integerWeights(m.weights, m.width * m.height) &&
             chooseAccumulator(std::is_same_v<T, unsigned char> ? 255.0 : 65535.0, sa, false) != AccKind::None;
  }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (x == hw && n > 0) x = W - hw;
      if (x >= W) break;
      dst.setPixel(x, y, convolvePixel(src, x, y, m, intSum));
    }
}

template <typename T>
void convolveClampedPlane(const CImageChannel<T>& src, CImageChannel<T>& dst, const float* mask, int size) {
  const int W = src.width(), H = src.height();
  if (src.pixelCount() < 1 || size < 1) return;
  const int half = (size - 1) / 2;
  const int PW = W + size - 1;
  const int taps = size * size;
  bool skipZeros = true;
  if constexpr (std::is_same_v<T, float>)
    skipZeros = std::find(mask, mask + taps, 0.0f) != mask + taps && allFinite(src);
  // Products of pixels up to 65535 and weights of magnitude below 2^15
  // cannot leave the 32-bit range.
  bool bounded = true;
  for (int k = 0; k < taps; ++k) bounded = bounded && std::fabs(mask[k]) < 32768.0f;
  std::vector<float> values;
  std::vector<int> index;
  if constexpr (!std::is_same_v<T, float>) {
    // Integer depths: the truncated products are added modulo 2^32 and the
    // sum keeps the pixel's low bits, so the order of the taps is free and
    // the products may be wrapped to the pixel type first. Taps sharing a
    // weight share its products with the row: each edge-repeated row is
    // multiplied once by every distinct weight and the taps only add.
    if (fewDistinctWeights(distinctWeights(mask, taps, values, index), taps)) {
      ProductRing<T> ring(size, PW, values);
      std::vector<float> padded(PW);
      std::vector<T> paddedSame;
      std::vector<uint16_t> factors;
      bool byteFactors = false;
      if constexpr (std::is_same_v<T, unsigned char>) {
        byteFactors = byteProductFactors(values, factors);
        if (byteFactors) paddedSame.resize(PW);
      }
      std::vector<const T*> rows(taps);
      int filled = -1;  // last padded row whose products are in the ring
      for (int y = 0; y < H; ++y) {
        while (filled < y + size - 1) {
          const int yy = ++filled;
          const T* line = src.getDataPtr() + static_cast<long>(std::clamp(yy - half, 0, H - 1)) * W;
          if constexpr (std::is_same_v<T, unsigned char>) {
            if (byteFactors) {
              padRowSame(line, W, half, size - 1 - half, paddedSame.data());
              ring.fillBytes(yy, paddedSame.data(), factors);
              continue;
            }
          }
          padRow(line, W, half, size - 1 - half, padded.data());
          if (bounded)
            ring.fill(yy, padded.data(), [](float w, float p) { return static_cast<T>(static_cast<int32_t>(p * w)); });
          else
            ring.fill(yy, padded.data(),
                      [](float w, float p) { return static_cast<T>(static_cast<uint32_t>(truncToInt32(p * w))); });
        }
        int t = 0;
        for (int j = 0; j < size; ++j)
          for (int i = 0; i < size; ++i) {
            const int k = j * size + i;
            if (skipZeros && mask[k] == 0.0f) continue;
            rows[t++] = ring.row(y + j, index[k]) + i;
          }
        tapAddWrap<T>(rows.data(), t, dst.getDataPtr() + static_cast<long>(y) * W, W);
      }
      return;
    }
  }
  // Rows of the plane with the edge pixels repeated, so that every window
  // lies inside, for the last size rows (integer pixels converted to float
  // exactly).
  // For float pixels kFloatRows rows more, for tapSumFloatRows.
  const int depth = std::is_same_v<T, float> ? size + kFloatRows - 1 : size;
  std::vector<float> padded(static_cast<size_t>(PW) * depth);
  int filled = -1;  // last padded row in the ring
  auto fillTo = [&](int last) {
    while (filled < last) {
      ++filled;
      padRow(src.getDataPtr() + static_cast<long>(std::clamp(filled - half, 0, H - 1)) * W, W, half, size - 1 - half,
             padded.data() + static_cast<long>(filled % depth) * PW);
    }
  };
  std::vector<const float*> rows(taps);
  std::vector<float> w(taps);
  std::vector<float> fsums;
  std::vector<uint32_t> isums;
  if constexpr (std::is_same_v<T, float>)
    fsums.resize(W);
  else
    isums.resize(W);
  const float* in[kFloatRows + 7];
  float* outRows[kFloatRows];
  for (int y = 0; y < H; ++y) {
    if constexpr (std::is_same_v<T, float>) {
      // kFloatRows rows at once, all taps as in the formula, unless leaving
      // out zero weights saves more.
      if (y + kFloatRows <= H && size <= 7 && (!skipZeros || rowsWithZeros(mask, taps))) {
        fillTo(y + kFloatRows - 1 + size - 1);
        for (int k = 0; k < kFloatRows + size - 1; ++k) in[k] = padded.data() + static_cast<long>((y + k) % depth) * PW;
        for (int r = 0; r < kFloatRows; ++r) outRows[r] = dst.getDataPtr() + static_cast<long>(y + r) * W;
        if (floatRows<FloatFinish::Sum, true>(in, mask, size, size, outRows, W, 0.0f)) {
          y += kFloatRows - 1;
          continue;
        }
      }
    }
    fillTo(y + size - 1);
    int t = 0;
    for (int j = 0; j < size; ++j)
      for (int i = 0; i < size; ++i) {
        const float wt = mask[j * size + i];
        if (skipZeros && wt == 0.0f) continue;
        rows[t] = padded.data() + static_cast<long>((y + j) % depth) * PW + i;
        w[t] = wt;
        ++t;
      }
    T* out = dst.getDataPtr() + static_cast<long>(y) * W;
    if constexpr (std::is_same_v<T, float>) {
      tapSumFloat<FloatFinish::Sum>(rows.data(), w.data(), t, out, W);
    } else {
      if (bounded)
        tapSumTrunc<false>(rows.data(), w.data(), t, isums.data(), W);
      else
        tapSumTrunc<true>(rows.data(), w.data(), t, isums.data(), W);
      for (int x = 0; x < W; ++x) out[x] = static_cast<T>(isums[x]);
    }
  }
}

namespace {

// The per-pixel formula with the library's arccos, for the lanes the array
// code leaves.
inline float hueOf(float r, float g, float b, float I) {
  if (r == b && r == g) return 0.0f;
  const double dr = r, dg = g, db = b;
  float theta = static_cast<float>(
      std::acos((dr - (dg + db) * 0.5) / std::sqrt((dr - dg) * (dr - dg) + (dr - db) * (dg - db))));
  if (b / I > g / I) theta = static_cast<float>(6.283185307179586 - theta);
  return static_cast<float>(theta / 6.283185307179586);
}

}  // namespace

#if ZV_KERNEL_AVX512
// The medians gain nothing from the wider target (they ran slower compiled
// for it): this level runs their AVX2 code.
template <typename T>
bool medianNetwork(const CImageChannel<T>& src, CImageChannel<T>& dst, int half) {
  return kernels_avx2::medianNetwork<T>(src, dst, half);
}
template <typename T>
bool median3x3(const CImageChannel<T>& src, CImageChannel<T>& dst) {
  return kernels_avx2::median3x3<T>(src, dst);
}
void medianHistogram8(const CImageChannel<unsigned char>& src, CImageChannel<unsigned char>& dst, int half) {
  kernels_avx2::medianHistogram8(src, dst, half);
}

namespace {

typedef __m512d D8;

// The angle in [0, pi] with cosine c and sine s >= 0, for N vectors, each
// step for all of them before the next: one vector's chain of dependent
// steps is long, and in this order the processor finds independent work
// within its window. phi, the arcsine of
// m = min(|c|, s) (at most pi/4), is a_k + asin(v) with a_k = asin(k h),
// k = round(m / h) for h = 0.7072 / 15, and v = sin(phi - a_k) =
// m cos a_k - max(|c|, s) sin a_k, |v| < 0.0334, where the series of asin v
// to the v^9 term is within 2^-54 of v (HsiExhaustive.AngleError: error
// 2^-51.4 of the angle); phi is then placed in its quarter.
template <int N>
inline void angle8(const D8* c, const D8* s, D8* out) {
  alignas(64) static const double kA[16] = {0.0, 0.047164150493459324, 0.09443362604182964, 0.1419158876738215,
      0.18972279034332398, 0.2379730987434211, 0.2867954273669162, 0.3363318244516512, 0.38674230703866425,
      0.438210797252913, 0.49095314641592624, 0.5452283359998977, 0.6013546550174007, 0.6597339674939611,
      0.7208897543997912, 0.785530003398976};
  alignas(64) static const double kCos[16] = {1.0, 0.9988879776142179, 0.9955444577159218, 0.9899468300873537,
      0.9820565508948839, 0.9718177789871698, 0.9591553083833713, 0.9439716093659221, 0.9261426869668745,
      0.9055123067081972, 0.8818838825050734, 0.8550088949764727, 0.824569962101458, 0.7901553125528902,
      0.7512187412169344, 0.7070135500823164};
  alignas(64) static const double kSin[16] = {0.0, 0.04714666666666667, 0.09429333333333334, 0.14144,
      0.18858666666666665, 0.23573333333333332, 0.28288, 0.3300266666666667, 0.37717333333333336, 0.42432,
      0.47146666666666665, 0.5186133333333334, 0.5657599999999999, 0.6129066666666667, 0.6600533333333334, 0.7072};
  D8 t[N], m[N], M[N], v[N], u[N], p[N], phi[N], base[N];
  __m512i k[N];
  __mmask8 sineLarger[N], neg[N];
  for (int j = 0; j < N; ++j) t[j] = _mm512_abs_pd(c[j]);
  // |c| and s are positive or NaN: their bits order them, and integer steps
  // leave the floating-point units to the rest (a NaN ends in a NaN angle)
  for (int j = 0; j < N; ++j)
    m[j] = _mm512_castsi512_pd(_mm512_min_epi64(_mm512_castpd_si512(s[j]), _mm512_castpd_si512(t[j])));
  for (int j = 0; j < N; ++j)
    M[j] = _mm512_castsi512_pd(_mm512_max_epi64(_mm512_castpd_si512(s[j]), _mm512_castpd_si512(t[j])));
  // round(m / h) in the low bits
  for (int j = 0; j < N; ++j)
    k[j] = _mm512_castpd_si512(_mm512_fmadd_pd(m[j], _mm512_set1_pd(21.210407239819006), _mm512_set1_pd(0x1.8p52)));
  for (int j = 0; j < N; ++j)
    v[j] = _mm512_fmsub_pd(
        m[j], _mm512_permutex2var_pd(_mm512_load_pd(kCos), k[j], _mm512_load_pd(kCos + 8)),
        _mm512_mul_pd(M[j], _mm512_permutex2var_pd(_mm512_load_pd(kSin), k[j], _mm512_load_pd(kSin + 8))));
  for (int j = 0; j < N; ++j) u[j] = _mm512_mul_pd(v[j], v[j]);
  for (int j = 0; j < N; ++j)
    p[j] = _mm512_fmadd_pd(u[j], _mm512_set1_pd(35.0 / 1152), _mm512_set1_pd(5.0 / 112));
  for (int j = 0; j < N; ++j) p[j] = _mm512_fmadd_pd(p[j], u[j], _mm512_set1_pd(3.0 / 40));
  for (int j = 0; j < N; ++j) p[j] = _mm512_fmadd_pd(p[j], u[j], _mm512_set1_pd(1.0 / 6));
  // phi = a_k + v (1 + p)
  for (int j = 0; j < N; ++j) p[j] = _mm512_fmadd_pd(p[j], u[j], _mm512_set1_pd(1.0));
  for (int j = 0; j < N; ++j)
    phi[j] = _mm512_fmadd_pd(v[j], p[j], _mm512_permutex2var_pd(_mm512_load_pd(kA), k[j], _mm512_load_pd(kA + 8)));
  for (int j = 0; j < N; ++j)
    sineLarger[j] = _mm512_cmpgt_epi64_mask(_mm512_castpd_si512(s[j]), _mm512_castpd_si512(t[j]));
  for (int j = 0; j < N; ++j) neg[j] = _mm512_cmp_pd_mask(c[j], _mm512_setzero_pd(), _CMP_LT_OQ);
  for (int j = 0; j < N; ++j)
    base[j] = _mm512_mask_mov_pd(_mm512_maskz_mov_pd(neg[j], _mm512_set1_pd(3.141592653589793)), sineLarger[j],
                                 _mm512_set1_pd(1.5707963267948966));
  // |c| >= s: phi or pi - phi; s > |c|: pi/2 - phi or pi/2 + phi
  for (int j = 0; j < N; ++j)
    out[j] = _mm512_fmadd_pd(
        phi[j], _mm512_mask_blend_pd(_kxnor_mask8(sineLarger[j], neg[j]), _mm512_set1_pd(-1.0), _mm512_set1_pd(1.0)),
        base[j]);
}

// 1 / sqrt(x) for positive finite x: the 2^-14 estimate y, with
// e = 1 - x y^2, times 1 + e/2 + 3e^2/8 + 5e^3/16 (the series of (1 - e)^-1/2
// to within about 2^-54).
inline D8 rsqrt8(D8 x) {
  const D8 y = _mm512_rsqrt14_pd(x);
  const D8 e = _mm512_fnmadd_pd(_mm512_mul_pd(x, y), y, _mm512_set1_pd(1.0));
  const D8 p = _mm512_fmadd_pd(e, _mm512_fmadd_pd(e, _mm512_set1_pd(0.3125), _mm512_set1_pd(0.375)), _mm512_set1_pd(0.5));
  return _mm512_fmadd_pd(_mm512_mul_pd(y, e), p, y);
}

// Conversions to float cost more than integer steps: these two stay in
// doubles. x rounded to float precision, half away from zero (the
// conversion's result except at ties), for |x| of normal float size.
inline D8 halfUpToFloat8(D8 x) {
  return _mm512_castsi512_pd(_mm512_and_si512(_mm512_add_epi64(_mm512_castpd_si512(x), _mm512_set1_epi64(1ll << 28)),
                                              _mm512_set1_epi64(~((1ll << 29) - 1))));
}
// x rounded to float precision as the conversion rounds (ties to even), for
// |x| of normal float size: adding 1.5 * 2^29 times x's power of two leaves
// the bits a float keeps.
inline D8 nearestToFloat8(D8 x) {
  const D8 big = _mm512_castsi512_pd(_mm512_add_epi64(
      _mm512_ternarylogic_epi64(_mm512_castpd_si512(x), _mm512_set1_epi64(0x7ff0000000000000ll),
                                _mm512_set1_epi64(1ll << 51), 0xea),
      _mm512_set1_epi64(29ll << 52)));
  return _mm512_fnmadd_pd(big, _mm512_set1_pd(1.0), _mm512_fmadd_pd(x, _mm512_set1_pd(1.0), big));
}

// Mode 0 of CHsiRgbFilter for float, eight pixels per vector. S and I as
// the formula. theta without its division and square root: with
// num = r - (g + b) / 2, d = g - b and den = (r - g)^2 + (r - b) d, the
// formula's cosine is num / sqrt(den) and, as den = num^2 + 3/4 d^2, the sine
// is sqrt(3/4) |d| / sqrt(den). The formula's rounded cosine is off the exact
// one by a few 2^-53, which moves its arccos by up to about 2^-50 / sine; the
// computed cosine and sine, each a few 2^-53 off (den up to 2^-49 when the
// components' differences round), move the angle by as much; the arcsine adds
// a few 2^-53 and the library's arccos one unit in the last place. So theta lies
// within 2^-40 (angle + 2^-6 / sine) of the computed angle, and where that
// whole interval rounds to one float, that float is theta (both ends rounded
// half up in doubles: where they agree, no tie lies between them; below 2^-23
// the interval is wider than the angle, so tiny floats never pass). For g = b (sine 0,
// r != g) the angle is exactly 0 or pi, as the formula's, and for r = g = b
// it is 0 (H 0, as the formula's); non-finite components give NaN angles,
// never stable. The other pixels (one in two thousand uniform colours;
// non-finite values, nearly equal components) take the formula. Sums and
// differences are fused multiply-adds with 1, rounded as the sums: the
// multiply units are then as busy as the adders.
void rgbToHsiFloat(const float* r, const float* g, const float* b, float* h, float* s, float* i, long n) {
  const D8 third = _mm512_set1_pd(0.3333333333), twoPi = _mm512_set1_pd(6.283185307179586),
           invTwoPi = _mm512_set1_pd(1 / 6.283185307179586), one8 = _mm512_set1_pd(1.0);
  const __m512 one = _mm512_set1_ps(1.0f);
  constexpr int kGroups = 8, kChunk = 8 * kGroups, kWide = 4, kAhead = 256;
  __m256 R[kGroups], G[kGroups], B[kGroups], I[kGroups];
  D8 C[kGroups], S[kGroups];
  __mmask8 flips[kGroups];
  // Pixels left to the formula, taken after the loop (or when the list is
  // full), so that the loop makes no calls.
  struct Left { long at; float r, g, b, i; };
  constexpr int kLeft = 256;
  Left left[kLeft + kChunk];
  int nLeft = 0;
  auto takeLeft = [&] {
    for (int e = 0; e < nLeft; ++e) h[left[e].at] = hueOf(left[e].r, left[e].g, left[e].b, left[e].i);
    nLeft = 0;
  };
  long k = 0;
  for (; k + kChunk <= n; k += kChunk) {
    if (nLeft >= kLeft) takeLeft();
    // The six planes a kilobyte ahead: on images beyond the second-level
    // cache the loop otherwise waits on memory.
    if (k + kAhead + kChunk <= n)
      for (int pf = 0; pf < kChunk; pf += 16) {
        const long at = k + kAhead + pf;
        _mm_prefetch(reinterpret_cast<const char*>(r + at), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(g + at), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(b + at), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(h + at), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(s + at), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(i + at), _MM_HINT_T0);
      }
    // Stages over a chunk, each a loop of independent steps; the float parts
    // sixteen pixels at a time. The chunk's later groups read other pixels:
    // the output may be the input.
    for (int q = 0; q < kGroups; q += 2) {
      const long o = k + 8 * q;
      const __m512 fr = _mm512_loadu_ps(r + o), fg = _mm512_loadu_ps(g + o), fb = _mm512_loadu_ps(b + o);
      const __m512 sum = _mm512_fmadd_ps(_mm512_fmadd_ps(fr, one, fg), one, fb);
      const __m256 i0 = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(sum)), third));
      const __m256 i1 = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_extractf32x8_ps(sum, 1)), third));
      const __m512 fi = _mm512_insertf32x8(_mm512_castps256_ps512(i0), i1, 1);
      const __m512 lo = _mm512_min_ps(fb, _mm512_min_ps(fg, fr));
      const __mmask16 positive = _mm512_cmp_ps_mask(fi, _mm512_setzero_ps(), _CMP_GT_OQ);
      const __mmask16 flip = _mm512_cmp_ps_mask(_mm512_div_ps(fb, fi), _mm512_div_ps(fg, fi), _CMP_GT_OQ);
      flips[q] = static_cast<__mmask8>(flip), flips[q + 1] = static_cast<__mmask8>(flip >> 8);
      _mm512_storeu_ps(reinterpret_cast<float*>(R + q), fr);
      _mm512_storeu_ps(reinterpret_cast<float*>(G + q), fg);
      _mm512_storeu_ps(reinterpret_cast<float*>(B + q), fb);
      _mm512_storeu_ps(reinterpret_cast<float*>(I + q), fi);
      for (int j = 0; j < 2; ++j) {
        const __m256 hr = j ? _mm512_extractf32x8_ps(fr, 1) : _mm512_castps512_ps256(fr);
        const __m256 hg = j ? _mm512_extractf32x8_ps(fg, 1) : _mm512_castps512_ps256(fg);
        const __m256 hb = j ? _mm512_extractf32x8_ps(fb, 1) : _mm512_castps512_ps256(fb);
        const D8 dr = _mm512_cvtps_pd(hr), dg = _mm512_cvtps_pd(hg), db = _mm512_cvtps_pd(hb);
        const D8 d = _mm512_fnmadd_pd(db, one8, dg), rg = _mm512_fnmadd_pd(dg, one8, dr),
                 rb = _mm512_fnmadd_pd(db, one8, dr);
        // den is 0 only where r = g = b: floored, those get the angle 0
        const D8 den = _mm512_max_pd(_mm512_fmadd_pd(rg, rg, _mm512_mul_pd(rb, d)), _mm512_set1_pd(0x1p-1000));
        const D8 num = _mm512_fnmadd_pd(_mm512_fmadd_pd(dg, one8, db), _mm512_set1_pd(0.5), dr);
        const D8 y = rsqrt8(den);
        C[q + j] = _mm512_mul_pd(num, y);
        S[q + j] = _mm512_mul_pd(_mm512_mul_pd(_mm512_abs_pd(d), _mm512_set1_pd(0.8660254037844386)), y);
      }
      _mm512_storeu_ps(s + o, _mm512_maskz_fnmadd_ps(positive, _mm512_div_ps(lo, fi), one, one));
      _mm512_storeu_ps(i + o, fi);
    }
    for (int q = 0; q < kGroups; q += kWide) {
      D8 angle[kWide], margin[kWide], theta[kWide];
      __mmask8 stable[kWide];
      angle8<kWide>(C + q, S + q, angle);
      for (int j = 0; j < kWide; ++j) {
        // A sine of 0 (g = b) gives exactly 0 or pi: no margin but the angle's.
        const __mmask8 sine = _mm512_cmp_pd_mask(S[q + j], _mm512_setzero_pd(), _CMP_NEQ_UQ);
        margin[j] = _mm512_fmadd_pd(angle[j], _mm512_set1_pd(0x1p-40),
                                    _mm512_mul_pd(_mm512_maskz_rcp14_pd(sine, S[q + j]), _mm512_set1_pd(0x1p-46)));
      }
      for (int j = 0; j < kWide; ++j) theta[j] = halfUpToFloat8(_mm512_fmadd_pd(margin[j], one8, angle[j]));
      for (int j = 0; j < kWide; ++j)
        stable[j] =
            _mm512_cmp_pd_mask(halfUpToFloat8(_mm512_fnmadd_pd(margin[j], one8, angle[j])), theta[j], _CMP_EQ_OQ);
      for (int j = 0; j < kWide; ++j) {
        const D8 turned = nearestToFloat8(_mm512_mask_fnmadd_pd(theta[j], flips[q + j], one8, twoPi));
        _mm256_storeu_ps(h + k + 8 * (q + j), _mm512_cvtpd_ps(_mm512_mul_pd(turned, invTwoPi)));
      }
      for (int j = 0; j < kWide; ++j) {
        const long o = k + 8 * (q + j);
        const unsigned served = stable[j];
        if (served != 0xff)
          for (int l = 0; l < 8; ++l)
            if (!((served >> l) & 1))
              left[nLeft++] = Left{o + l, R[q + j][l], G[q + j][l], B[q + j][l], I[q + j][l]};
      }
    }
  }
  takeLeft();
  if (k < n) kernels_avx2::rgbToHsi<float>(r + k, g + k, b + k, h + k, s + k, i + k, n - k);
}

}  // namespace

// Integer depths take the AVX2 code (their H is always 0).
template <typename T>
bool rgbToHsi(const T* r, const T* g, const T* b, T* h, T* s, T* i, long n) {
  if constexpr (std::is_same_v<T, float>) {
    rgbToHsiFloat(r, g, b, h, s, i, n);
    return true;
  } else {
    return kernels_avx2::rgbToHsi<T>(r, g, b, h, s, i, n);
  }
}
void hsiArccos(const double* x, double* out, long n) {
  kernels_avx2::hsiArccos(x, out, n);
}
void hsiAngle(const double* c, const double* s, double* out, long n) {
  long k = 0;
  D8 cv[1], sv[1], a[1];
  for (; k + 8 <= n; k += 8) {
    cv[0] = _mm512_loadu_pd(c + k), sv[0] = _mm512_loadu_pd(s + k);
    angle8<1>(cv, sv, a);
    _mm512_storeu_pd(out + k, a[0]);
  }
  if (k < n) {
    const __mmask8 rest = static_cast<__mmask8>((1u << (n - k)) - 1);
    cv[0] = _mm512_maskz_loadu_pd(rest, c + k), sv[0] = _mm512_maskz_loadu_pd(rest, s + k);
    angle8<1>(cv, sv, a);
    _mm512_mask_storeu_pd(out + k, rest, a[0]);
  }
}
#else
namespace {

// Median of the clipped window of side S at every pixel by a selection
// network, a vector of pixels at a time. Where the window leaves the image
// the missing inputs are filled with the smallest and the largest value in
// the numbers that put the window's lower median at the network's middle.
template <typename T, int S>
void medianNetworkPlane(const CImageChannel<T>& src, CImageChannel<T>& dst) {
  constexpr int N = S * S, half = S / 2, K = (N - 1) / 2;
  constexpr int L = 32 / sizeof(T);
  typedef typename Vec<T, L>::type V;
  const int W = src.width(), H = src.height();
  if (src.pixelCount() < 1) return;
  const T lowest = std::numeric_limits<T>::has_infinity ? -std::numeric_limits<T>::infinity()
                                                        : std::numeric_limits<T>::lowest();
  const T highest = std::numeric_limits<T>::has_infinity ? std::numeric_limits<T>::infinity()
                                                         : std::numeric_limits<T>::max();
  const T* base = src.getDataPtr();
  V v[N];
  alignas(32) T lanes[N][L];
  for (int y = 0; y < H; ++y) {
    T* out = dst.getDataPtr() + static_cast<long>(y) * W;
    const bool rowsInside = y >= half && y < H - half;
    for (int x0 = 0; x0 < W; x0 += L) {
      if (rowsInside && x0 >= half && x0 + L - 1 < W - half) {
        int e = 0;
        for (int dy = -half; dy <= half; ++dy) {
          const T* row = base + static_cast<long>(y + dy) * W + x0;
          for (int dx = -half; dx <= half; ++dx) v[e++] = loadVec<V>(row + dx);
        }
        storeVec(out + x0, applyMedianNetwork<N>(v));
        continue;
      }
      for (int l = 0; l < L; ++l) {
        const int x = x0 + l;
        if (x >= W) {
          for (int e = 0; e < N; ++e) lanes[e][l] = T(0);
          continue;
        }
        const int cols = std::min(W - 1, x + half) - std::max(0, x - half) + 1;
        const int rows = std::min(H - 1, y + half) - std::max(0, y - half) + 1;
        const int n = cols * rows;
        int low = K - ((n + 1) / 2 - 1);
        int e = 0;
        for (int dy = -half; dy <= half; ++dy)
          for (int dx = -half; dx <= half; ++dx, ++e) {
            const int xx = x + dx, yy = y + dy;
            if (xx >= 0 && xx < W && yy >= 0 && yy < H) {
              lanes[e][l] = base[static_cast<long>(yy) * W + xx];
            } else if (low > 0) {
              lanes[e][l] = lowest;
              --low;
            } else {
              lanes[e][l] = highest;
            }
          }
      }
      for (int e = 0; e < N; ++e) v[e] = loadVec<V>(lanes[e]);
      const V r = applyMedianNetwork<N>(v);
      for (int l = 0; l < L && x0 + l < W; ++l) out[x0 + l] = r[l];
    }
  }
}

}  // namespace

template <typename T>
bool medianNetwork(const CImageChannel<T>& src, CImageChannel<T>& dst, int half) {
  if ((half != 2 && half != 3) || !totallyOrdered(src)) return false;
  if (half == 2)
    medianNetworkPlane<T, 5>(src, dst);
  else
    medianNetworkPlane<T, 7>(src, dst);
  return true;
}

template <typename T>
bool median3x3(const CImageChannel<T>& src, CImageChannel<T>& dst) {
  const int W = src.width(), H = src.height();
  if (!totallyOrdered(src)) return false;
  // The border (clipped windows of at most six values) by insertion sort,
  // the interior by sorted columns: each column of three sorted once for the
  // three windows it is in.
  const T* base = src.getDataPtr();
  auto borderPixel = [&](int x, int y) {
    T v[9];
    int n = 0;
    for (int yy = std::max(0, y - 1); yy <= std::min(H - 1, y + 1); ++yy)
      for (int xx = std::max(0, x - 1); xx <= std::min(W - 1, x + 1); ++xx) {
        const T value = base[static_cast<long>(yy) * W + xx];
        int k = n++;
        for (; k > 0 && value < v[k - 1]; --k) v[k] = v[k - 1];
        v[k] = value;
      }
    dst.getDataPtr()[static_cast<long>(y) * W + x] = v[(n + 1) / 2 - 1];
  };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (y > 0 && y < H - 1 && x == 1 && W > 2) x = W - 1;
      borderPixel(x, y);
    }
  if (W < 3 || H < 3) return true;
  std::vector<T> lo(W), mid(W), hi(W);
  for (int y = 1; y < H - 1; ++y) {
    const T* r0 = src.getDataPtr() + static_cast<long>(y - 1) * W;
    const T* r1 = r0 + W;
    const T* r2 = r1 + W;
    for (int x = 0; x < W; ++x) {
      const T a = r0[x], b = r1[x], c = r2[x];
      const T l1 = min2(a, b), h1 = max2(a, b);
      lo[x] = min2(l1, c);
      const T h2 = max2(l1, c);
      hi[x] = max2(h1, h2);
      mid[x] = min2(h1, h2);
    }
    T* out = dst.getDataPtr() + static_cast<long>(y) * W;
    for (int x = 1; x < W - 1; ++x) {
      const T l = max2(max2(lo[x - 1], lo[x]), lo[x + 1]);
      const T h = min2(min2(hi[x - 1], hi[x]), hi[x + 1]);
      const T ma = mid[x - 1], mb = mid[x], mc = mid[x + 1];
      const T m = max2(min2(ma, mb), min2(max2(ma, mb), mc));
      out[x] = max2(min2(l, m), min2(max2(l, m), h));
    }
  }
  return true;
}



void medianHistogram8(const CImageChannel<unsigned char>& src, CImageChannel<unsigned char>& dst, int half) {
  const int W = src.width(), H = src.height();
  if (src.pixelCount() < 1) return;
  uint16_t fine[256];
  uint16_t coarse[16];
  for (int y = 0; y < H; ++y) {
    const int y0 = std::max(0, y - half), y1 = std::min(H - 1, y + half);
    const int rowsUsed = y1 - y0 + 1;
    std::memset(fine, 0, sizeof fine);
    std::memset(coarse, 0, sizeof coarse);
    auto addColumn = [&](int x, int d) {
      const unsigned char* p = src.getDataPtr() + static_cast<long>(y0) * W + x;
      for (int r = 0; r < rowsUsed; ++r, p += W) {
        fine[*p] = static_cast<uint16_t>(fine[*p] + d);
        coarse[*p >> 4] = static_cast<uint16_t>(coarse[*p >> 4] + d);
      }
    };
    for (int x = 0; x <= std::min(half, W - 1); ++x) addColumn(x, 1);
    unsigned char* out = dst.getDataPtr() + static_cast<long>(y) * W;
    for (int x = 0; x < W; ++x) {
      if (x > 0) {
        if (x - half - 1 >= 0) addColumn(x - half - 1, -1);
        if (x + half < W) addColumn(x + half, 1);
      }
      const int cols = std::min(W - 1, x + half) - std::max(0, x - half) + 1;
      const int n = cols * rowsUsed;
      int k = (n + 1) / 2 - 1;  // rank of the (lower) median
      int c = 0;
      while (k >= coarse[c]) k -= coarse[c++];
      int v = c << 4;
      while (k >= fine[v]) k -= fine[v++];
      out[x] = static_cast<unsigned char>(v);
    }
  }
}

namespace {

typedef Vec<double, 4>::type VD4;
typedef Vec<float, 4>::type VF4;
typedef Vec<int64_t, 4>::type VL4;
typedef Vec<int32_t, 4>::type VI4;

inline VD4 sqrt4(VD4 v) {
#if ZV_KERNEL_AVX2
  return _mm256_sqrt_pd(v);
#else
  typedef Vec<double, 2>::type VD2;
  VD2 lo = {v[0], v[1]}, hi = {v[2], v[3]};
  lo = _mm_sqrt_pd(lo);
  hi = _mm_sqrt_pd(hi);
  return VD4{lo[0], lo[1], hi[0], hi[1]};
#endif
}

// wrapPixel on four lanes.
template <typename T>
inline typename Vec<T, 4>::type wrapVec(VF4 v) {
  if constexpr (std::is_same_v<T, float>) {
    return v;
  } else {
    const VI4 inside = (v > broadcast<VF4>(-2147483904.0f)) & (v < broadcast<VF4>(2147483648.0f));
    const VI4 t = inside ? __builtin_convertvector(inside ? v : VF4{}, VI4) : broadcast<VI4>(INT32_MIN);
    return __builtin_convertvector(t, typename Vec<T, 4>::type);
  }
}

// Arccos of four doubles without a division, for |x| < 1 (other lanes are
// the caller's): with t = |x|, asin t for t <= 1/2 and
// 2 asin sqrt((1 - t) / 2) above, asin v = v + v u P(u) with u = v^2 <= 1/4 and
// P the degree-10 Chebyshev fit of (asin sqrt(u) - sqrt(u)) / u^(3/2), which is
// within 3.7e-15 of it on [0, 1/4]. The relative error of asin v is then at most
// u 3.7e-15 < 2^-50, sqrt((1 - t) / 2) is correctly rounded, and the
// roundings of the few steps after it add a few 2^-53: the result is within a
// relative 2^-47 of the arccos (ArccosError checks it against std::acos over
// the whole domain).
inline VD4 arccosCheap4(VD4 x) {
  const VD4 half = broadcast<VD4>(0.5), one = broadcast<VD4>(1.0);
  const VD4 t = x < 0 ? -x : x;
  const VL4 small = t <= half;
  const VD4 w = (one - t) * half;  // exact for t >= 1/2
  const VD4 z = sqrt4(w);
  const VD4 u = small ? t * t : w;
  const VD4 v = small ? t : z;
  // P(u) by powers of u (short dependency chains).
  const VD4 u2 = u * u, u4 = u2 * u2, u8 = u4 * u4;
  const VD4 a0 = 0.16666666666666949 + u * 0.07499999999726302;
  const VD4 a1 = 0.044642857578717755 + u * 0.030381917485400308;
  const VD4 a2 = 0.022373010066676288 + u * 0.017337192543712077;
  const VD4 a3 = 0.014140941807431192 + u * 0.010289641123624901;
  const VD4 a4 = 0.015445133336819308 + u * -0.0068220439806712628;
  const VD4 b2 = a4 + u2 * 0.027871289137110143;
  const VD4 p = (a0 + u2 * a1) + u4 * (a2 + u2 * a3) + u8 * b2;
  const VD4 as = v + v * (u * p);
  const VL4 neg = x < 0;
  const VD4 twice = as + as;
  const VD4 thetaSmall = broadcast<VD4>(1.5707963267948966) + (neg ? as : -as);
  const VD4 thetaLarge = neg ? broadcast<VD4>(3.141592653589793) - twice : twice;
  return small ? thetaSmall : thetaLarge;
}

}  // namespace

// Mode 0 of CHsiRgbFilter, every pixel of one channel group.
//
// Integer depths: H is always 0 after the truncation. With integer r, g, b not
// all equal, the arccos argument is num / sqrt(num^2 + 3/4 (g - b)^2) with
// num = r - (g + b) / 2, so theta = 0 only for g = b (when the 2 pi - theta
// branch is not taken) and otherwise theta is at least about
// sqrt(3/4) / 65535 > 1e-5; H = theta / 2 pi or (2 pi - theta) / 2 pi thus lies
// in [0, 1) and truncates to 0. S and I follow the formulas.
//
// Float: the arccos argument is the formula's own double (the same correctly
// rounded operations); theta is its library arccos rounded to float. The
// division-free arccosCheap4 is within a relative 2^-47 of the exact arccos and
// the library's within one unit in the last place, so where the whole interval
// of a relative 2^-40 around the cheap value rounds to one float, that float is
// theta; the other pixels, and those whose argument lies outside (-1, 1),
// take the library's arccos. theta / 2 pi rounded to
// float equals theta times the double nearest 1 / 2 pi rounded to float for
// every float theta in [0, 2 pi] (HsiExhaustive.HueScaleByReciprocal).
template <typename T>
bool rgbToHsi(const T* r, const T* g, const T* b, T* h, T* s, T* i, long n) {
  typedef typename Vec<T, 4>::type VT;
  const VD4 third = broadcast<VD4>(0.3333333333), twoPi = broadcast<VD4>(6.283185307179586),
            invTwoPi = broadcast<VD4>(1 / 6.283185307179586);
  const VD4 halfD = broadcast<VD4>(0.5);
  const VF4 oneF = broadcast<VF4>(1.0f);
  // Stages over chunks of pixels, each a loop of short independent steps.
  constexpr int kGroups = 16, kChunk = 4 * kGroups;
  VF4 R[kGroups], G[kGroups], B[kGroups], I[kGroups], S[kGroups], H[kGroups];
  VD4 X[kGroups];
  long k = 0;
  for (; k + kChunk <= n; k += kChunk) {
    for (int q = 0; q < kGroups; ++q) {
      const long o = k + 4 * q;
      const VF4 fr = __builtin_convertvector(loadVec<VT>(r + o), VF4);
      const VF4 fg = __builtin_convertvector(loadVec<VT>(g + o), VF4);
      const VF4 fb = __builtin_convertvector(loadVec<VT>(b + o), VF4);
      const VF4 fi = __builtin_convertvector(__builtin_convertvector(fr + fg + fb, VD4) * third, VF4);
      const VF4 mrg = fg < fr ? fg : fr;
      const VF4 lo = fb < mrg ? fb : mrg;
      R[q] = fr, G[q] = fg, B[q] = fb, I[q] = fi;
      S[q] = fi > 0 ? oneF - lo / fi : VF4{};
      if constexpr (std::is_same_v<T, float>) {
        const VD4 dr = __builtin_convertvector(fr, VD4), dg = __builtin_convertvector(fg, VD4),
                  db = __builtin_convertvector(fb, VD4);
        X[q] = (dr - (dg + db) * halfD) / sqrt4((dr - dg) * (dr - dg) + (dr - db) * (dg - db));
      }
    }
    if constexpr (std::is_same_v<T, float>) {
      VD4 D[kGroups];
      for (int q = 0; q < kGroups; ++q) D[q] = arccosCheap4(X[q]);
      for (int q = 0; q < kGroups; ++q) {
        const VD4 x = X[q];
        const VD4 d = D[q];
        const VD4 margin = d * 0x1p-40;
        const VI4 stable = __builtin_convertvector(d - margin, VF4) == __builtin_convertvector(d + margin, VF4);
        const VI4 inside = __builtin_convertvector((x < broadcast<VD4>(1.0)) & (x > broadcast<VD4>(-1.0)), VI4);
        VF4 theta = __builtin_convertvector(d, VF4);
        const VI4 flip = B[q] / I[q] > G[q] / I[q];
        theta = flip ? __builtin_convertvector(twoPi - __builtin_convertvector(theta, VD4), VF4) : theta;
        const VF4 hue = __builtin_convertvector(__builtin_convertvector(theta, VD4) * invTwoPi, VF4);
        const VI4 grey = (R[q] == B[q]) & (R[q] == G[q]);
        H[q] = grey ? VF4{} : hue;
        const VI4 served = grey | (stable & inside);
        if (!(served[0] & served[1] & served[2] & served[3]))
          for (int l = 0; l < 4; ++l)
            if (!served[l]) H[q][l] = hueOf(R[q][l], G[q][l], B[q][l], I[q][l]);
      }
    } else {
      for (int q = 0; q < kGroups; ++q) H[q] = VF4{};
    }
    // All reads of the chunk are done: the output may be the input.
    for (int q = 0; q < kGroups; ++q) {
      const long o = k + 4 * q;
      storeVec(h + o, wrapVec<T>(H[q]));
      storeVec(s + o, wrapVec<T>(S[q]));
      storeVec(i + o, wrapVec<T>(I[q]));
    }
  }
  for (; k < n; ++k) {
    const float fr = static_cast<float>(r[k]), fg = static_cast<float>(g[k]), fb = static_cast<float>(b[k]);
    const float fi = static_cast<float>(static_cast<double>(fr + fg + fb) * 0.3333333333);
    const float lo = min2(min2(fr, fg), fb);
    const float fs = fi > 0 ? 1 - lo / fi : 0.0f;
    const float hue = std::is_same_v<T, float> ? hueOf(fr, fg, fb, fi) : 0.0f;
    h[k] = wrapPixel<T>(hue);
    s[k] = wrapPixel<T>(fs);
    i[k] = wrapPixel<T>(fi);
  }
  return true;
}

void hsiArccos(const double* x, double* out, long n) {
  long k = 0;
  for (; k + 4 <= n; k += 4) storeVec(out + k, arccosCheap4(loadVec<VD4>(x + k)));
  if (k < n) {
    double in[4] = {0, 0, 0, 0}, res[4];
    std::memcpy(in, x + k, sizeof(double) * (n - k));
    storeVec(res, arccosCheap4(loadVec<VD4>(in)));
    std::memcpy(out + k, res, sizeof(double) * (n - k));
  }
}

#endif

#define ZV_INSTANTIATE_KERNELS(T)                                                                       \
  template void convolvePlane<T>(const CImageChannel<T>&, CImageChannel<T>&, const ConvolutionMask&);    \
  template void convolveClampedPlane<T>(const CImageChannel<T>&, CImageChannel<T>&, const float*, int);  \
  template bool median3x3<T>(const CImageChannel<T>&, CImageChannel<T>&);                     \
  template bool rgbToHsi<T>(const T*, const T*, const T*, T*, T*, T*, long);                           \
  template bool medianNetwork<T>(const CImageChannel<T>&, CImageChannel<T>&, int);

ZV_INSTANTIATE_KERNELS(unsigned char)
ZV_INSTANTIATE_KERNELS(unsigned short)
ZV_INSTANTIATE_KERNELS(float)

}  // namespace ZV_KERNEL_NS
}  // namespace zv
