// Any result text is either read or refused, never read past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sdpsol_wrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static sdpsol_wrapper w("sdpsol", "sdpsol.in", "sdpsol.out");
    w.resultText.assign(reinterpret_cast<const char *>(data), size);
    int rc = w.parseResult();
    if (rc != 0 && rc != 1) std::abort();
    if (w.lastResult.count != static_cast<int>(w.lastResult.values.size()) ||
        w.lastResult.names.size() != w.lastResult.values.size())
        std::abort();
    if (rc == 1 && w.lastResult.count != 0) std::abort();
    return 0;
}
