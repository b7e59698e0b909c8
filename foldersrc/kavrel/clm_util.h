// Size checks, value checks and conversions shared by the feature and network classes.
#ifndef KAVREL_CLM_UTIL_H
#define KAVREL_CLM_UTIL_H

#include <climits>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>

// Thrown when a network or feature cannot be built (a table too large, a size
// parameter out of range). Everything else is corrected or refused with a message.
class CLMError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace clm {

// Largest number of entries of one table: arrays handed out are counted in int.
constexpr std::size_t kMaxEntries = static_cast<std::size_t>(INT_MAX);

// Product of the factors when it stays within kMaxEntries, else false.
bool tableFits(std::initializer_list<std::size_t> factors, std::size_t* entries);

// Product of the factors; throws CLMError naming what when it is too large.
std::size_t tableSize(std::initializer_list<std::size_t> factors, const char* what);

// float to int truncating toward zero, clamped to the int range; NaN gives 0.
int truncToInt(float v);

// A size read from a parameter (truncated toward zero), between lo and kMaxEntries;
// throws CLMError naming what otherwise.
int sizeParam(float v, int lo, const char* what);

// v when 0 <= v < count. Otherwise the nearest valid index, with a message: the
// negative one written as a line when negativeAsLine, the other formatted with
// the largest valid index.
int clampIndex(int v, int count, const char* negative, bool negativeAsLine, const char* tooLarge);

bool allFinite(const float* v, std::size_t n);

// True when every value is finite; otherwise prints why the input is refused.
bool finiteOrRefuse(const float* v, std::size_t n);
inline bool finiteOrRefuse(float v) { return finiteOrRefuse(&v, 1); }

}  // namespace clm

#endif
