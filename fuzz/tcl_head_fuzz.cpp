// Any script head is either parsed into a bounded interface with a body inside
// the script, or refused with an error text; never read past its end.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vok_tcl_prog_aux.h"

namespace {

void quiet(const char *) {}

// Inputs that would load libraries, or declare arrays big enough to make the
// run slow rather than wrong, are passed over.
bool Wanted(const std::string &s)
{
    if (s.find("#loadlib") != std::string::npos) return false;
    int digits = 0;
    for (char c : s) {
        digits = std::isdigit(static_cast<unsigned char>(c)) ? digits + 1 : 0;
        if (digits > 3) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        Tcl_FindExecutable(nullptr);
        vok_init();
        vok_set_batchmode(1);
        set_vok_errorhandler(quiet, nullptr);
        return true;
    }();
    (void)ready;
    std::string script(reinterpret_cast<const char *>(data), size);
    script = script.c_str();  // a C text ends at its first NUL
    if (!Wanted(script)) return 0;

    tcl_prog_t rec{};
    rec.interp = Tcl_CreateInterp();
    rec.apMethods = static_cast<tcl_method_t **>(std::calloc(TCL_PROG_MAX_METHODS, sizeof(tcl_method_t *)));
    rec.apMethods[0] = new_method(nullptr);
    rec.nMethods = 1;
    gpVar = &rec;
    gpCurrentMethod = rec.apMethods[0];

    char *once = nullptr, *error = nullptr;
    char *body = CompInterfaceDef(script.data(), &once, &error);
    if (!body == !error) __builtin_trap();
    if (body) {
        if (body < script.data() || body > script.data() + script.size() || !once) __builtin_trap();
        if (std::strlen(once) > script.size()) __builtin_trap();
    } else if (!std::strstr(error, "<<<<< syntax error!\n") || error[std::strlen(error) - 1] != '\n') {
        __builtin_trap();
    }
    if (rec.nMethods < 1 || rec.nMethods > TCL_PROG_MAX_METHODS) __builtin_trap();
    for (int i = 0; i < rec.nMethods; ++i) {
        const tcl_method_t *m = rec.apMethods[i];
        if (m->nInp > TCL_PROG_MAX_ENTRIES || m->nOut > TCL_PROG_MAX_ENTRIES) __builtin_trap();
        for (int out = 0; out < 2; ++out) {
            const int n = out ? m->nOut : m->nInp;
            char **d = out ? vok_tcl_outdesc_of(i, &rec) : vok_tcl_inpdesc_of(i, &rec);
            for (int k = 0; k < n; ++k)
                if (!d || !std::strchr("sft", d[k][0]) || (out ? m->aiOutDim : m->aiInpDim)[k] < 1) __builtin_trap();
            vok_tcl_free_desc(n, d);
        }
    }
    std::free(once);
    std::free(error);
    for (int i = 0; i < rec.nMethods; ++i) free_tcl_method_t(rec.apMethods[i]);
    std::free(rec.apMethods);
    Tcl_DeleteInterp(rec.interp);
    gpVar = nullptr;
    gpCurrentMethod = nullptr;
    return 0;
}
