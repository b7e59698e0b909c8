// The loops of MLDenseKernels.h for one instruction set, read by the files
// that build each level (MLDenseKernels.cpp and MLDenseKernels_avx*.cpp).
// ML_DENSE_BYTES is the width of the level's vector registers (16, 32, 64)
// and ML_DENSE_LEVEL the namespace of its tables; every header the loops use
// is read before the level's target is set.
#if !defined(ML_DENSE_BYTES) || !defined(ML_DENSE_LEVEL)
#error "ML_DENSE_BYTES and ML_DENSE_LEVEL must name the level"
#endif

namespace mldense {
namespace {

typedef float NativeFloat __attribute__((vector_size(ML_DENSE_BYTES)));
typedef double NativeDouble __attribute__((vector_size(ML_DENSE_BYTES)));
typedef float PacketFloat __attribute__((vector_size(16)));
typedef double PacketDouble __attribute__((vector_size(16)));

template <class T>
struct Vectors;
template <>
struct Vectors<float> {
  using Native = NativeFloat;
  using Packet = PacketFloat;
};
template <>
struct Vectors<double> {
  using Native = NativeDouble;
  using Packet = PacketDouble;
};

template <class V, class T>
inline V loadAs(const T* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

template <class V, class T>
inline void storeFrom(T* p, V v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// The sum of the lanes of a 16-byte packet: (v0 + v2) + (v1 + v3), or v0 + v1.
inline float lanesSum(PacketFloat v) {
  return (v[0] + v[2]) + (v[1] + v[3]);
}
inline double lanesSum(PacketDouble v) {
  return v[0] + v[1];
}

// Sum of term(x[i], y[i]); term is called with native vectors, packets and
// single values. A step is 64 bytes of each array, its partial sums K native
// vectors that hold the four packets' sums of the baseline side by side.
template <class T, class Term>
inline T pairSum(const T* x, const T* y, int n, Term term) {
  using Native = typename Vectors<T>::Native;
  using Packet = typename Vectors<T>::Packet;
  constexpr int kNative = ML_DENSE_BYTES / int(sizeof(T));
  constexpr int kPacket = 16 / int(sizeof(T));
  constexpr int kStep = 64 / int(sizeof(T));
  constexpr int K = 64 / ML_DENSE_BYTES;
  Native acc[K] = {};
  int i = 0;
  for (; i + kStep <= n; i += kStep) {
#pragma GCC unroll 4
    for (int k = 0; k < K; ++k)
      acc[k] += term(loadAs<Native>(x + i + k * kNative), loadAs<Native>(y + i + k * kNative));
  }
  Packet p[4];
  __builtin_memcpy(p, acc, sizeof p);
  for (; i + kPacket <= n; i += kPacket) p[0] += term(loadAs<Packet>(x + i), loadAs<Packet>(y + i));
  T s = lanesSum((p[0] + p[1]) + (p[2] + p[3]));
  for (; i < n; ++i) s += term(x[i], y[i]);
  return s;
}

template <class T>
T dot(const T* x, const T* y, int n) {
  return pairSum(x, y, n, [](auto a, auto b) { return a * b; });
}

template <class T>
T squaredDistance(const T* x, const T* y, int n) {
  return pairSum(x, y, n, [](auto a, auto b) {
    const auto d = b - a;
    return d * d;
  });
}

// y[i] = f(y[i], x[i]) (y and x distinct or the same array), four native
// vectors a step: a loop of one vector per step runs up to 1.7 times slower
// when it straddles a 64-byte line of code. The vector steps start where y
// is aligned to the vector's width: a store that straddles two lines costs
// twice, and a vector updated again reads its values back from the stores
// of the last update only where each load meets one whole store.
template <class T, class F>
inline void update(T* y, const T* x, int n, F f) {
  using Native = typename Vectors<T>::Native;
  using Packet = typename Vectors<T>::Packet;
  constexpr int W = ML_DENSE_BYTES / int(sizeof(T));
  constexpr int kPacket = 16 / int(sizeof(T));
  auto offset = [](const T* p) { return reinterpret_cast<uintptr_t>(p) % ML_DENSE_BYTES; };
  int i = 0;
  if (n >= 4 * W) {
    while (i < W && offset(y + i) != 0) {
      if (offset(y + i) % 16 == 0) {
        storeFrom(y + i, f(loadAs<Packet>(y + i), loadAs<Packet>(x + i)));
        i += kPacket;
      } else {
        y[i] = f(y[i], x[i]);
        ++i;
      }
    }
  }
  for (; i + 4 * W <= n; i += 4 * W) {
    const Native y0 = f(loadAs<Native>(y + i), loadAs<Native>(x + i));
    const Native y1 = f(loadAs<Native>(y + i + W), loadAs<Native>(x + i + W));
    const Native y2 = f(loadAs<Native>(y + i + 2 * W), loadAs<Native>(x + i + 2 * W));
    const Native y3 = f(loadAs<Native>(y + i + 3 * W), loadAs<Native>(x + i + 3 * W));
    storeFrom(y + i, y0);
    storeFrom(y + i + W, y1);
    storeFrom(y + i + 2 * W, y2);
    storeFrom(y + i + 3 * W, y3);
  }
  for (; i + W <= n; i += W) storeFrom(y + i, f(loadAs<Native>(y + i), loadAs<Native>(x + i)));
  for (; i < n; ++i) y[i] = f(y[i], x[i]);
}

template <class T>
void adapt(T* y, const T* x, int n, T a, T b, bool withB) {
  if (withB)
    update(y, x, n, [a, b](auto d, auto v) { return b * d + a * v; });
  else
    update(y, x, n, [a](auto d, auto v) { return d + a * v; });
}

}  // namespace

namespace ML_DENSE_LEVEL {
extern const DenseKernels<float> floatTable;
extern const DenseKernels<double> doubleTable;
const DenseKernels<float> floatTable = {&dot<float>, &squaredDistance<float>, &adapt<float>};
const DenseKernels<double> doubleTable = {&dot<double>, &squaredDistance<double>, &adapt<double>};
}  // namespace ML_DENSE_LEVEL

}  // namespace mldense
