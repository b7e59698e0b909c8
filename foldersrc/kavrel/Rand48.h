// Rand48: the 48-bit linear congruential generator of drand48, as an object.
// Each network owns one, so runs started from the same value repeat exactly and
// networks in different threads never share a generator.
#ifndef KAVREL_RAND48_H
#define KAVREL_RAND48_H

#include <cstdint>

class Rand48 {
 public:
  explicit Rand48(long start = 0) { init(start); }

  // Same state as srand48(start): the low 32 bits of start above 0x330E.
  void init(long start) {
    state_ = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(start)) << 16) | 0x330Eu;
  }

  // Uniform in [0, 1), the value drand48 returns for the same state.
  double next() {
    state_ = (0x5DEECE66Dull * state_ + 0xBull) & kMask;
    return static_cast<double>(state_) * (1.0 / 281474976710656.0);
  }

 private:
  static constexpr std::uint64_t kMask = (std::uint64_t{1} << 48) - 1;
  std::uint64_t state_ = 0;
};

#endif
