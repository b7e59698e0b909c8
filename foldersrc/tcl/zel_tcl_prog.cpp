// The folder "tcl": its records and the icon tcl, whose creation dialog
// holds the script of a tcl_prog unit.
#include "vok_tcl_prog.h"

namespace {

// Offers the script unit to the host as one icon. The folder record leads to the icon rows, the
// row to ICONDEF_tcl, and that to the callbacks and dialog texts. On creation _fun1_tcl hands the
// dialog's script text and the host unit to vok_tcl_prog.
const char kCreate[] =
    " unit vok_tcl_prog - execute tcl-script %n %6h%80:-20:0:500t%2^ %n%-4Z%linterface~specification Example: "
    "(more details %0:1:0:6:?vok_tcl_prog%lhere ). %n   %!<em>INP scalar a,b; OUT float c[5]; OUT d; %!<nl> %n "
    "defines global Tcl variables %!<em>a,b,c( ),d %!<nl>and associates %n them with VOK inputs/outputs. %n "
    "%[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kNoParameters[] = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

}  // namespace

extern "C" {

ZEL_PLUGIN_API unitptr _fun1_tcl(int, int, VokIconDef_ *, unitptr host)
{
    // If creation throws, the exception must not reach the caller through the C interface; null is
    // the guard's fallback value.
    return zel_plugin_guard<unitptr>("tcl", nullptr, [host]() -> unitptr {
        SRCLINE("$ = #(@0,@);\n");
        return vok_tcl_prog(TVAL(0), host);
    });
}

ZEL_PLUGIN_API int _fun2_tcl(int, int, VokIconDef_ *, unitptr) { return 1; }

ZEL_PLUGIN_API VokIconDef_ ICONDEF_tcl = {nullptr, _fun1_tcl, _fun2_tcl, kCreate, kNoParameters,
                                          "tcl",   "vok_tcl_prog", nullptr};

// The row of nulls marks the end of the table.
ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_tcl[] = {
    {"tcl", "tcl", &ICONDEF_tcl, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

ZEL_PLUGIN_API ZelFolderRecord gsFolder_tcl = {nullptr, "tcl", gasIconsOfFolder_tcl};

ZEL_PLUGIN_API ZelVersionRecord Zel_V_of_tcl = {ZEL_VERSION_TEXT, ZEL_VERSION_TEXT};

}  // extern "C"
