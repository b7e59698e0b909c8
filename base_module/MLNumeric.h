// Numeric helpers of the learning library: log-gamma, factorials, binomial
// coefficients, normal random numbers, odometer stepping (and, in MLRank.h,
// rank selection).
//
// factrl and factln keep process-wide tables, and the random numbers come from
// the process-wide sequence of rand(): callers serialise calls from threads.
#ifndef ML_MLNUMERIC_H
#define ML_MLNUMERIC_H

#include <vector>

#include "MLRank.h"

// ln Gamma(x) for x > 0 (Lanczos approximation).
double gammln(double x);
// n! (single-precision table up to 32!, exp(gammln) above); n >= 0 is checked.
double factrl(int n);
// ln(n!); cached up to n = 100; n >= 0 is checked.
double factln(int n);
// The binomial coefficient of n over k, a whole number held in a double.
double bico(int n, int k);
// A standard normal random number (polar Box-Muller over rand()).
float gauss_rnd();
// Seeds rand() with the current time in seconds.
void init_rnd_seed();

// Odometer step through the integer-spaced points of [lower, upper] (both
// bounds included), the last coordinate fastest; init sets current = lower.
// After the last point the step wraps to lower. upper and current must be at
// least as long as lower (CException otherwise).
template <class T>
void nDimFor(const std::vector<T>& lower, const std::vector<T>& upper, std::vector<T>& current, bool init);
// The same with the first coordinate fastest.
template <class T>
void nDimForReverse(const std::vector<T>& lower, const std::vector<T>& upper, std::vector<T>& current,
                    bool init);

extern template int getRank<int>(int, int, int*);
extern template float getRank<float>(int, int, float*);
extern template double getRank<double>(int, int, double*);

#endif
