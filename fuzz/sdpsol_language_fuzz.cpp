// Any definition text is parsed or refused with a ProblemError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "problem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        sdpsol::Problem p = sdpsol::parseProblem(std::string(reinterpret_cast<const char *>(data), size));
        for (const sdpsol::Constraint &c : p.constraints)
            if (c.matrix.rows != c.matrix.cols) __builtin_trap();
    } catch (const sdpsol::ProblemError &) {
    }
    return 0;
}
