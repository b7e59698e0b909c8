// The folder "bdrnn": its records and the icon bdrnn.
#include <cstdint>

#include "vok_bdrnn.h"

namespace {

const char kCreate[] =
    " unit bdrnn - Block Diagonal Recurrent Neuronal Network%n number of inputs  %1:100:1i %n number of outputs "
    "%1:100:1i %n number of 1D nodes   %0:1000:0i %n number of 2D nodes   %0:1000:3i %n number of 3D nodes   "
    "%0:1000:0i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kNoParameters[] = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

}  // namespace

extern "C" {

ZEL_PLUGIN_API unitptr _fun1_bdrnn(int, int, VokIconDef_ *, unitptr host)
{
    return zel_plugin_guard<unitptr>("bdrnn", nullptr, [host]() -> unitptr {
        SRCLINE("$ = #($0,$1,$2,$3,$4,@);\n");
        // The first count is widened to 64 bits, so the sum of three int counts cannot overflow.
        // Counts 0, 0, 0 sum to 0 and end here with null, before bdrnn is called; 0, 3, 0 passes.
        if (static_cast<int64_t>(IVAL(2)) + IVAL(3) + IVAL(4) < 1) return nullptr;
        // The values go in dialog order: inputs, outputs, then 1D, 2D and 3D counts. A reordered
        // line in kCreate would swap arguments here without any type error, since they are all
        // ints.
        return bdrnn(IVAL(0), IVAL(1), IVAL(2), IVAL(3), IVAL(4), host);
    });
}

ZEL_PLUGIN_API int _fun2_bdrnn(int, int, VokIconDef_ *, unitptr) { return 1; }

ZEL_PLUGIN_API VokIconDef_ ICONDEF_bdrnn = {nullptr, _fun1_bdrnn, _fun2_bdrnn, kCreate, kNoParameters,
                                            "bdrnn", "bdrnn",      nullptr};

// The table carries no length, so the row of nulls has to stay last.
ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_bdrnn[] = {
    {"bdrnn", "bdrnn", &ICONDEF_bdrnn, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

ZEL_PLUGIN_API ZelFolderRecord gsFolder_bdrnn = {nullptr, "bdrnn", gasIconsOfFolder_bdrnn};

ZEL_PLUGIN_API ZelVersionRecord Zel_V_of_bdrnn = {ZEL_VERSION_TEXT, ZEL_VERSION_TEXT};

}  // extern "C"
