// Packets of 16 bytes (4 floats or 2 doubles) for the vectorised loops of the
// vector and matrix routines (GCC/Clang vector extensions).
#ifndef ML_MLPACKET_H
#define ML_MLPACKET_H

#include <cstdint>
#include <cstring>

namespace mlpacket {

// Maps an element type to its 16-byte vector type and the number of elements in it, the step by
// which a loop advances.
template <class T>
struct Packet {
  typedef T type __attribute__((vector_size(16)));
  static constexpr int width = 16 / sizeof(T);
};

// Copies through memcpy, so p needs no 16-byte alignment, but a whole packet must be readable
// there.
template <class T>
inline typename Packet<T>::type load(const T* p) {
  typename Packet<T>::type v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
inline void store(T* p, typename Packet<T>::type v) {
  std::memcpy(p, &v, sizeof v);
}

template <class T>
inline typename Packet<T>::type broadcast(T x) {
  if constexpr (Packet<T>::width == 4)
    return typename Packet<T>::type{x, x, x, x};
  else
    return typename Packet<T>::type{x, x};
}

template <class T>
inline T horizontalSum(typename Packet<T>::type v) {
  if constexpr (Packet<T>::width == 4) {
    typedef int32_t Mask __attribute__((vector_size(16)));
    // Adds the swapped halves, then the swapped neighbours: {1, 2, 3, 4} becomes {4, 6, 4, 6},
    // then 10 in every place. The order of additions differs from a plain loop, so the last float
    // digits may too.
    v += __builtin_shuffle(v, Mask{2, 3, 0, 1});
    v += __builtin_shuffle(v, Mask{1, 0, 3, 2});
    return v[0];
  } else {
    return v[0] + v[1];
  }
}

}  // namespace mlpacket

#endif
