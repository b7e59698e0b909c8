/*
 * Guards that sizes, indices and values pass before a table or network uses them. Sizes that do
 * not fit throw CLMError, so construction stops; a bad index is moved to the nearest valid one and
 * a non-finite value refused, both with a message on stdout. tableSize builds on tableFits,
 * sizeParam on truncToInt and finiteOrRefuse on allFinite.
 */
#include "clm_util.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace clm {

bool tableFits(std::initializer_list<std::size_t> factors, std::size_t* entries) {
  std::size_t n = 1;
  for (std::size_t f : factors) {
    // Dividing the limit, not multiplying first, keeps n * f from wrapping around; a factor of 0
    // skips the division.
    if (f != 0 && n > kMaxEntries / f) return false;
    n *= f;
  }
  if (n > kMaxEntries) return false;
  if (entries) *entries = n;
  return true;
}

std::size_t tableSize(std::initializer_list<std::size_t> factors, const char* what) {
  std::size_t n = 0;
  if (!tableFits(factors, &n))
    throw CLMError(std::string(what) + " would hold more than " + std::to_string(kMaxEntries) +
                   " entries; the network is not built");
  return n;
}

int truncToInt(float v) {
  if (std::isnan(v)) return 0;
  // As a float this constant rounds up to 2^31, so a value that passes both tests fits the cast.
  if (v >= 2147483647.0f) return INT_MAX;
  if (v <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(v);
}

int sizeParam(float v, int lo, const char* what) {
  if (!std::isfinite(v) || v >= 2147483648.0f || v <= -2147483649.0f)
    throw CLMError(std::string(what) + " is not a number of the int range");
  int n = truncToInt(v);
  if (n < lo || static_cast<std::size_t>(n) > kMaxEntries)
    throw CLMError(std::string(what) + " must be at least " + std::to_string(lo) + ", not " +
                   std::to_string(n));
  return n;
}

int clampIndex(int v, int count, const char* negative, bool negativeAsLine, const char* tooLarge) {
  if (v < 0) {
    if (negativeAsLine)
      std::puts(negative);
    else
      std::fputs(negative, stdout);
    return 0;
  }
  if (v >= count) {
    std::printf(tooLarge, count - 1);
    return count - 1;
  }
  return v;
}

bool allFinite(const float* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

bool finiteOrRefuse(const float* v, std::size_t n) {
  if (allFinite(v, n)) return true;
  std::puts("\n Input is not a finite number, nothing is changed !!! ");
  return false;
}

}  // namespace clm
