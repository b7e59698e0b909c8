// Median selection networks built at compile time: Batcher's odd-even merge
// sort of the next power of two of inputs, with the inputs beyond N taken as
// the largest value (their comparators drop out or become relabellings) and
// pruned to the comparators that the middle output (rank (N - 1) / 2) depends
// on. Applied to totally ordered values it gives exactly the value of that
// rank, whatever the order of the inputs. The kernels apply it.
#ifndef ZELVISION_MEDIAN_NETWORK_H
#define ZELVISION_MEDIAN_NETWORK_H

#include <array>
#include <utility>

namespace zv {

struct NetOp {
  int a, b;
  int kind;  // 0: min into a and max into b; 1: min into a only; 2: max into b only
};

namespace detail {

constexpr int kMaxNetOps = 1200;
constexpr int kMaxNetWires = 64;

struct BuiltNetwork {
  NetOp ops[kMaxNetOps];
  int count;
  int out;
};

constexpr void mergeComparators(int lo, int hi, int r, std::pair<int, int>* list, int& n) {
  const int step = r * 2;
  if (step < hi - lo) {
    mergeComparators(lo, hi, step, list, n);
    mergeComparators(lo + r, hi, step, list, n);
    for (int i = lo + r; i < hi - r; i += step) list[n++] = {i, i + r};
  } else {
    list[n++] = {lo, lo + r};
  }
}

constexpr void sortComparators(int lo, int hi, std::pair<int, int>* list, int& n) {
  if (hi - lo >= 1) {
    const int mid = lo + (hi - lo) / 2;
    sortComparators(lo, mid, list, n);
    sortComparators(mid + 1, hi, list, n);
    mergeComparators(lo, hi, 1, list, n);
  }
}

template <int N>
constexpr BuiltNetwork buildMedianNetwork() {
  static_assert(N >= 1 && N <= kMaxNetWires);
  int P = 1;
  while (P < N) P *= 2;
  std::pair<int, int> list[kMaxNetOps] = {};
  int n = 0;
  sortComparators(0, P - 1, list, n);
  // Forward: wires known to hold the largest value (the inputs beyond N).
  int perm[kMaxNetWires] = {};
  bool largest[kMaxNetWires] = {};
  for (int i = 0; i < P; ++i) {
    perm[i] = i;
    largest[i] = i >= N;
  }
  NetOp forward[kMaxNetOps] = {};
  int m = 0;
  for (int k = 0; k < n; ++k) {
    const auto [a, b] = list[k];
    if (largest[b]) continue;  // min(a, max) = a: nothing moves
    if (largest[a]) {          // the value moves from b to a: relabel
      const int t = perm[a];
      perm[a] = perm[b];
      perm[b] = t;
      largest[a] = false;
      largest[b] = true;
      continue;
    }
    forward[m++] = {perm[a], perm[b], 0};
  }
  // Backward: keep what the middle output needs.
  BuiltNetwork out = {};
  out.out = perm[(N - 1) / 2];
  bool live[kMaxNetWires] = {};
  live[out.out] = true;
  NetOp kept[kMaxNetOps] = {};
  int r = 0;
  for (int k = m - 1; k >= 0; --k) {
    const NetOp o = forward[k];
    const bool la = live[o.a], lb = live[o.b];
    if (!la && !lb) continue;
    kept[r++] = {o.a, o.b, la && lb ? 0 : (la ? 1 : 2)};
    live[o.a] = live[o.b] = true;
  }
  for (int k = 0; k < r; ++k) out.ops[k] = kept[r - 1 - k];
  out.count = r;
  return out;
}

}  // namespace detail

template <int N>
struct MedianNetwork {
  static constexpr detail::BuiltNetwork built = detail::buildMedianNetwork<N>();
  static constexpr int count = built.count;
  static constexpr int out = built.out;
};

}  // namespace zv

#endif
