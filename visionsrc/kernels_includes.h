// Every header the filter row kernels use. The kernel files include it before
// they switch the instruction set, so that nothing shared with the rest of the
// library (inline functions, templates of the standard library) is compiled
// for AVX2.
#ifndef ZELVISION_KERNELS_INCLUDES_H
#define ZELVISION_KERNELS_INCLUDES_H

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "CImageChannel.h"
#include "filter_kernels.h"
#include "median_network.h"
#include "pixel_traits.h"

#endif
