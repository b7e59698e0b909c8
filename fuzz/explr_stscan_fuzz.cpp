// stscan's reader on any bytes: read as they are (no NUL at the end) and
// through the unit, whose text pin gets them up to their first NUL. Either
// way at most five finite numbers, never a byte read past the text, and the
// unit's pins are the numbers the reader found.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "vok.h"
#include "vok_gaze.h"

namespace {

void quiet(const char *) {}

unitptr scanner()
{
    static unitptr u = [] {
        vok_set_batchmode(1);
        vok_init();
        set_vok_errorhandler(quiet, nullptr);
        return stscan(void_unit(0, 0, ROOT));
    }();
    return u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096) return 0;
    // A copy of exactly size bytes, so that a read past them is caught.
    const std::vector<char> bytes(data, data + size);
    float values[5];
    const int read = explr::scanWords(bytes.data(), bytes.size(), values);
    if (read < 0 || read > 5) std::abort();
    for (int k = 0; k < read; ++k)
        if (!std::isfinite(values[k])) std::abort();

    unitptr u = scanner();
    if (!u) std::abort();
    const std::string text(bytes.begin(), bytes.end());
    VokInpStrCpy(u, 0, 0, text.c_str());
    for (int k = 0; k < 5; ++k) *vok_out_cell(u, 0, k) = -1;
    if (exec_unit(u) != 0) std::abort();
    const size_t len = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
    float expected[5];
    const int again = explr::scanWords(text.c_str(), len, expected);
    for (int k = 0; k < 5; ++k) {
        const float pin = *vok_out_cell(u, 0, k);
        if (k < again ? pin != expected[k] : pin != -1) std::abort();
    }
    return 0;
}
