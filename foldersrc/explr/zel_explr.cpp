// The folder "explr": its records, the icon definitions with their dialogs,
// the icon constructors that turn dialog entries into a unit, and the
// second-dialog functions. The unit side lives in one vok_<family> source
// per family of units.
#include "vok_colour.h"
#include "vok_cortical.h"

namespace {

// The second dialog of the icons without parameters.
const char kNoParameters[] = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

// Creation dialogs, in list order, and the Parameters dialogs of the icons
// that have one.
const char kCreate_cort_lay[] =
    " unit cort_lay - %n X/Y Dim per Map %100i %74i %n  Number of Layers: %0:20:9i %n  Flat Elimination %10i  Manipulation Layers %1i %n  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kParameters_cort_lay[] =
    "Resetting values %n %b%lReset %n Correction Rate ( 0-1 = no to full algebra solution) : %n  Value: %f %n  Scaling Factor for Output: %3f %n  Radius for gausian overlap(0 = disable) %0f %n  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_cort_lay_dyn[] =
    " unit cort_lay_dyn - %n Number of Layers: %0:20:9i %n  Flat Elimination %10i  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kParameters_cort_lay_dyn[] =
    "Resetting values %n %b%lReset %n Correction Rate ( 0-1 = no to full algebra solution) : %n  Value: %f %n  Scaling Factor for Output: %3f %n  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_skin[] =
    " unit skin - %n xdim %i, ydim %i %n  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kParameters_skin[] =
    " Filter Params (for HSI Modell): %n  H-Center  %f, S-Center %f %n  H-Varianz  %f, S-Varianz %f %n  lower Intensity threshold %f %n  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_moddiff[] =
    " Dim %i %n Threshold %i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_visskin[] =
    " unit visskin - %n xdim %i, ydim %i  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_selthr[] =
    " unit selthr - %n xdim, %i , ydim %i, dummy value %i , threshold %i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_dfadeout[] =
    " unit dfadeout - %n xdim %i , ydim %i %n  Steps %i %n  Lower fade value %i %n  Fade Out Blop xdim %i %n  Fade Out Blop ydim %i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_eye_rgb2hsi[] =
    " eye_rgb2hsi - %n image-size dx: %485i dy: %363i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_eye_hsi2rgb[] =
    " eye_hsi2rgb - %n image-size dx: %485i dy: %363i %n input-format: %1'%0:6b%lHSI|HS-|H-I|H--|-SI|-S-|--I %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_colors[] =
    " Farbpalette (HSI) %n quad. Bildgroesse dx: %200i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

// The body of every constructor: the icon's code line first, then the unit.
template <class Build>
unitptr build(const char *icon, const char *codeLine, Build &&unit)
{
    return zel_plugin_guard<unitptr>(icon, nullptr, [&]() -> unitptr {
        if (SRCLINE) SRCLINE(codeLine);
        return unit();
    });
}

// Pin k of input field `field` of u := v, for the pins that exist.
void setInput(unitptr u, int field, int k, float v)
{
    if (field < u->ninp && u->inp[field] && k < u->inp[field]->npins) *vok_inp_cell(u, field, k) = v;
}

// The Parameters dialog of both cortical layer icons: correction rate and
// output scale (and for cort_lay the radius) into input field 2, then the
// Reset button resets the weights.
int applyCorticalParameters(unitptr u, int values)
{
    if (is_not_unit(u)) return 1;
    for (int k = 0; k < values; ++k) setInput(u, 2, k, FVAL(k + 1));
    if (FVAL(0) != 0) ctrl_unit(-21, u);
    return 1;
}

}  // namespace

#define EXPLR_ICON(icon, create, parameters, label, manpage)                                                  \
    ZEL_PLUGIN_API VokIconDef_ ICONDEF_##icon = {nullptr, _fun1_##icon, _fun2_##icon, create, parameters, label, \
                                                 manpage, nullptr}
#define EXPLR_NO_PARAMETERS(icon) \
    ZEL_PLUGIN_API int _fun2_##icon(int, int, VokIconDef_ *, unitptr) { return 1; }

extern "C" {

// ---- cortical layer units -------------------------------------------------

ZEL_PLUGIN_API unitptr _fun1_cort_lay(int, int, VokIconDef_ *, unitptr host)
{
    return build("cort_lay", "$ = #($0,$1,$2,$3,$4,@);\n",
                 [&] { return cort_lay(IVAL(0), IVAL(1), IVAL(2), IVAL(3), IVAL(4), host); });
}
ZEL_PLUGIN_API int _fun2_cort_lay(int, int, VokIconDef_ *, unitptr u)
{
    return zel_plugin_guard("cort_lay", 1, [u] { return applyCorticalParameters(u, 3); });
}
EXPLR_ICON(cort_lay, kCreate_cort_lay, kParameters_cort_lay, "cort|lay", "");

ZEL_PLUGIN_API unitptr _fun1_cort_lay_dyn(int, int, VokIconDef_ *, unitptr host)
{
    return build("cort_lay_dyn", "$ = #($0,$1,@);\n", [&] { return cort_lay_dyn(IVAL(0), IVAL(1), host); });
}
ZEL_PLUGIN_API int _fun2_cort_lay_dyn(int, int, VokIconDef_ *, unitptr u)
{
    return zel_plugin_guard("cort_lay_dyn", 1, [u] { return applyCorticalParameters(u, 2); });
}
EXPLR_ICON(cort_lay_dyn, kCreate_cort_lay_dyn, kParameters_cort_lay_dyn, "cort|lay|dyn", "");

ZEL_PLUGIN_API unitptr _fun1_moddiff(int, int, VokIconDef_ *, unitptr host)
{
    return build("moddiff", "$ = #($0,$1,@);\n", [&] { return moddiff(IVAL(0), IVAL(1), host); });
}
EXPLR_NO_PARAMETERS(moddiff)
EXPLR_ICON(moddiff, kCreate_moddiff, kNoParameters, "moddiff", "");

ZEL_PLUGIN_API unitptr _fun1_selthr(int, int, VokIconDef_ *, unitptr host)
{
    return build("selthr", "$ = #($0,$1,$2,$3,@);\n",
                 [&] { return selthr(IVAL(0), IVAL(1), IVAL(2), IVAL(3), host); });
}
EXPLR_NO_PARAMETERS(selthr)
EXPLR_ICON(selthr, kCreate_selthr, kNoParameters, "selthr", "");

ZEL_PLUGIN_API unitptr _fun1_dfadeout(int, int, VokIconDef_ *, unitptr host)
{
    return build("dfadeout", "$ = #($0,$1,$2,$3,$4,$5,@);\n",
                 [&] { return dfadeout(IVAL(0), IVAL(1), IVAL(2), IVAL(3), IVAL(4), IVAL(5), host); });
}
EXPLR_NO_PARAMETERS(dfadeout)
EXPLR_ICON(dfadeout, kCreate_dfadeout, kNoParameters, "dfadeout", "");

// ---- colour and skin units ------------------------------------------------

ZEL_PLUGIN_API unitptr _fun1_skin(int, int, VokIconDef_ *, unitptr host)
{
    return build("skin", "$ = #($0,$1,@);\n", [&] { return skin(IVAL(0), IVAL(1), host); });
}
// Hue centre, saturation centre, hue spread, saturation spread and the lower
// intensity threshold into input field 3.
ZEL_PLUGIN_API int _fun2_skin(int, int, VokIconDef_ *, unitptr u)
{
    return zel_plugin_guard("skin", 1, [u] {
        if (!is_not_unit(u))
            for (int k = 0; k < 5; ++k) setInput(u, 3, k, FVAL(k));
        return 1;
    });
}
EXPLR_ICON(skin, kCreate_skin, kParameters_skin, "skin", "");

ZEL_PLUGIN_API unitptr _fun1_visskin(int, int, VokIconDef_ *, unitptr host)
{
    return build("visskin", "$ = #($0,$1,@);\n", [&] { return visskin(IVAL(0), IVAL(1), host); });
}
EXPLR_NO_PARAMETERS(visskin)
EXPLR_ICON(visskin, kCreate_visskin, kNoParameters, "visskin", "");

ZEL_PLUGIN_API unitptr _fun1_eye_rgb2hsi(int, int, VokIconDef_ *, unitptr host)
{
    return build("eye_rgb2hsi", "$ = #($0,$1,@);\n", [&] { return eye_rgb2hsi(IVAL(0), IVAL(1), host); });
}
EXPLR_NO_PARAMETERS(eye_rgb2hsi)
EXPLR_ICON(eye_rgb2hsi, kCreate_eye_rgb2hsi, kNoParameters, "RGB|to|HSI", "eye_rgb2hsi");

ZEL_PLUGIN_API unitptr _fun1_eye_hsi2rgb(int, int, VokIconDef_ *, unitptr host)
{
    return build("eye_hsi2rgb", "$ = #($0,$1,$2,@);\n",
                 [&] { return eye_hsi2rgb(IVAL(0), IVAL(1), IVAL(2), host); });
}
EXPLR_NO_PARAMETERS(eye_hsi2rgb)
EXPLR_ICON(eye_hsi2rgb, kCreate_eye_hsi2rgb, kNoParameters, "HSI|to|RGB", "eye_hsi2rgb");

// Not in the icon list: reachable through its definition only.
ZEL_PLUGIN_API unitptr _fun1_colors(int, int, VokIconDef_ *, unitptr host)
{
    return build("colors", "$ = #($0,@);\n", [&] { return colors(IVAL(0), host); });
}
EXPLR_NO_PARAMETERS(colors)
EXPLR_ICON(colors, kCreate_colors, kNoParameters, "colors", "colors");

// ---- folder records -------------------------------------------------------

#define EXPLR_ROW(icon) {"explr", #icon, &ICONDEF_##icon, nullptr, nullptr}

ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_explr[] = {
    EXPLR_ROW(cort_lay),
    EXPLR_ROW(cort_lay_dyn),
    EXPLR_ROW(skin),
    EXPLR_ROW(moddiff),
    EXPLR_ROW(visskin),
    EXPLR_ROW(selthr),
    EXPLR_ROW(dfadeout),
    EXPLR_ROW(eye_rgb2hsi),
    EXPLR_ROW(eye_hsi2rgb),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

ZEL_PLUGIN_API ZelFolderRecord gsFolder_explr = {nullptr, "explr", gasIconsOfFolder_explr};

ZEL_PLUGIN_API ZelVersionRecord Zel_V_of_explr = {ZEL_VERSION_TEXT, ZEL_VERSION_TEXT};

}  // extern "C"
