// Any window-status text is read entry by entry: only windows that exist and
// are top-level windows are changed, with geometries an X window can take,
// and no word of the text is ever evaluated.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "vok_tcl_prog_aux.h"

namespace {

void quiet(const char *) {}

// winfo and wm of a tree ". .a .a.b .a.f" on a plain interpreter; a call
// the reader must never make sets "bad".
const char kStubs[] = R"(
proc winfo {what w} {
    switch -- $what {
        exists { return [expr {$w in {. .a .a.b .a.f}}] }
        class { return [expr {$w eq ".a.f" ? "Frame" : "Toplevel"}] }
    }
    set ::bad "winfo $what"
}
proc wm {what w args} {
    if {$w ni {. .a .a.b}} { set ::bad "wm $what $w" }
    if {$what eq "geometry"} {
        if {![regexp {^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$} [lindex $args 0] -> cw ch cx cy]
            || $cw < 1 || $ch < 1 || $cw > 32767 || $ch > 32767 || abs($cx) > 32768 || abs($cy) > 32768} {
            set ::bad "geometry $args"
        }
    } elseif {$what ni {withdraw deiconify iconify} || [llength $args]} {
        set ::bad "wm $what $args"
    }
}
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tcl_prog_t rec{};
    static const bool ready = [] {
        Tcl_FindExecutable(nullptr);
        vok_init();
        vok_set_batchmode(1);
        set_vok_errorhandler(quiet, nullptr);
        rec.interp = Tcl_CreateInterp();
        return Tcl_Eval(rec.interp, kStubs) == TCL_OK;
    }();
    if (!ready) __builtin_trap();
    gpVar = &rec;
    Tcl_UnsetVar(rec.interp, "bad", TCL_GLOBAL_ONLY);
    std::string text(reinterpret_cast<const char *>(data), size);
    FILE *fp = fmemopen(text.data(), text.size() ? text.size() : 1, "r");
    if (!fp) return 0;
    tcl_load_window_status(fp, ".");
    std::fclose(fp);
    if (Tcl_GetVar2(rec.interp, "bad", nullptr, TCL_GLOBAL_ONLY)) __builtin_trap();
    // Nothing of the text ran as a command.
    if (Tcl_GetVar2(rec.interp, "hacked", nullptr, TCL_GLOBAL_ONLY)) __builtin_trap();
    return 0;
}
