// csdp's solution file: the first byte gives the number of values looked for,
// the rest is the file. It is read into exactly that many values or refused
// with the values unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "solve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 16) return 0;
    const int m = data[0] % 64;
    std::istringstream in(std::string(reinterpret_cast<const char *>(data + 1), size - 1));
    std::vector<double> y = {42};
    if (sdpsol::readSolution(in, m, y)) {
        if (y.size() != static_cast<size_t>(m)) std::abort();
    } else if (y.size() != 1 || y[0] != 42) {
        std::abort();
    }
    return 0;
}
