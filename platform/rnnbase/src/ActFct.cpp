// Activation functions of the base library.
#include <cmath>

#include "RNN.h"

namespace ActFct {

float fermi(double x) { return static_cast<float>(1.0 / (1.0 + std::exp(-x))); }

float linSat(double x)
{
    if (x > 1.0) return 1.0f;
    if (x < -1.0) return -1.0f;
    return static_cast<float>(x);  // NaN passes through unchanged
}

}  // namespace ActFct
