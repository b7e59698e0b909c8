// The folder "explr": its records, the icon definitions with their dialogs,
// the icon constructors that turn dialog entries into a unit, and the
// second-dialog functions. The unit side lives in one vok_<family> source
// per family of units.
#include "explr_unit.h"
#include "vok_colour.h"
#include "vok_cortical.h"
#include "vok_filter.h"
#include "vok_gaze.h"
#include "vok_stereo.h"

namespace {

// The second dialog of the icons without parameters.
const char kNoParameters[] = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

// Creation dialogs, in list order, and the Parameters dialogs of the icons
// that have one.
const char kCreate_cort_lay[] =
    " unit cort_lay - %n X/Y Dim per Map %100i %74i %n  Number of Layers: %0:20:9i %n  Flat Elimination %10i  Manipulation Layers %1i %n  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// Entry 0 is the Reset button, so the three numbers after it are entries 1 to 3.
// applyCorticalParameters relies on that shift and is told to copy three values.
const char kParameters_cort_lay[] =
    "Resetting values %n %b%lReset %n Correction Rate ( 0-1 = no to full algebra solution) : %n  Value: %f %n  Scaling Factor for Output: %3f %n  Radius for gausian overlap(0 = disable) %0f %n  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// No map size is asked for, so the layer count is entry 0 here, while in the cort_lay dialog it is
// entry 2.
const char kCreate_cort_lay_dyn[] =
    " unit cort_lay_dyn - %n Number of Layers: %0:20:9i %n  Flat Elimination %10i  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// Same order as the cort_lay dialog but without the radius, so both icons can share one apply
// function that is told how many values to read.
const char kParameters_cort_lay_dyn[] =
    "Resetting values %n %b%lReset %n Correction Rate ( 0-1 = no to full algebra solution) : %n  Value: %f %n  Scaling Factor for Output: %3f %n  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// Entries count from 0 in the order of the fields, and the Cancel/Ok group closes the string, so
// xdim is entry 0 and ydim entry 1. Moving a field in one of these strings changes which
// constructor argument it feeds.
const char kCreate_skin[] =
    " unit skin - %n xdim %i, ydim %i %n  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// Five float entries: both centres, both spreads, then the threshold. _fun2_skin copies entry k to
// pin k, so the order of this text decides which pin a number reaches.
const char kParameters_skin[] =
    " Filter Params (for HSI Modell): %n  H-Center  %f, S-Center %f %n  H-Varianz  %f, S-Varianz %f %n  lower Intensity threshold %f %n  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_moddiff[] =
    " Dim %i %n Threshold %i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_visskin[] =
    " unit visskin - %n xdim %i, ydim %i  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// The dummy value occupies entry 2 and is handed on to selthr, which puts the threshold at entry
// 3. Dropping the field would shift the threshold.
const char kCreate_selthr[] =
    " unit selthr - %n xdim, %i , ydim %i, dummy value %i , threshold %i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_dfadeout[] =
    " unit dfadeout - %n xdim %i , ydim %i %n  Steps %i %n  Lower fade value %i %n  Fade Out Blop xdim %i %n  Fade Out Blop ydim %i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_eye_rgb2hsi[] =
    " eye_rgb2hsi - %n image-size dx: %485i dy: %363i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// The seven alternatives of the input format count from 0 to 6 and arrive as entry 2, so the order
// of the labels is part of the agreement with eye_hsi2rgb.
const char kCreate_eye_hsi2rgb[] =
    " eye_hsi2rgb - %n image-size dx: %485i dy: %363i %n input-format: %1'%0:6b%lHSI|HS-|H-I|H--|-SI|-S-|--I %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// The picture is square, so a single edge length is asked for and colors gets one number.
const char kCreate_colors[] =
    " Farbpalette (HSI) %n quad. Bildgroesse dx: %200i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// Seven entries of mixed type: the pixels per degree are float fields at entries 4 and 5, the
// other five are int fields. The angle range keeps entry 6 and is passed on, although its label
// calls it not used.
const char kCreate_gazeblock[] =
    " unit gazeblock - %n MAX X Angle : %30i MAX Y Angle %30i %n X ImageSize %100i  Y ImageSize %74i %n X (Pix/Deg) : %30f Y (Pix/Deg)  %30f %n AngleRange (not used) : %30i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kParameters_gazeblock[] =
    " %b%lReset %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_cone[] =
    " unit cone - %n xdim: %i, ydim: %i %n handblobsize: %i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_abskor[] =
    " unit abskor - %n Number of Tupel: %20i ddim %n Bildmitte: X =  %240i midx  Y = %220i midy  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_stscan[] =
    " unit stscan - %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// The conversion direction is entry 2: 0 for 2d->1d, 1 for 1d->2d.
const char kCreate_indexconversion[] =
    " Index dimension converter%n 2 dimensional maximal indices:%n slower maximum index: %10i %n faster maximum index: %10i %n ---------------------%n 2d -> 1d index conversion%n 1d -> 2d index conversion%n %1'%0:1b%l2d->1d|1d->2d %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// Six entries in the order of linhisto's arguments. The start mode runs from 0 (GravCenter) to 2
// (PinInput), and choosing "two" gives the 1 that asks for the second histogram. The Output lines
// are plain text and take no entry.
const char kCreate_linhisto[] =
    " unit linhisto - %n This Unit is using a starting position to cluster the acording object %n  On a pre segmented Image %n In direction to the max distance a normed histogram is computed by the %n projection of the cluster pixel to this vector %n  Input xdim %i , ydim %i %n Histo Out Dimension %i %n Cluster Max Distance %i %n Start Point Mode: %0:2:0b%lGravCenter|ImgCenter|PinInput %n  ortogonal dimensions to make histogram(es) %0:1:0b%lone|two %n  Output: threshold dependent binariesed Image %n          binariesed cluster image %n         clustered original %n  Histogramm normed to 1 and object length %n gravity point of object %n  outer Object position %n  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kParameters_linhisto[] =
    " Binariesing Threshold %f %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_stereo[] =
    " unit stereo - %n input image size(es) X %i Y %i %n  subrec to minimize the difference X %i Y %i %n  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// Entry 0 is the ratio test and entry 1 the distance test; _fun2_stereo puts them on pins 0 and 1
// in this order.
const char kParameters_stereo[] =
    " Thresholds : %n  Correct position if diffavererage/mindiff > %f %n  and next minimum distance - minimum dist. > %f %n  %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_eye_filter[] =
    " Filter %n Bildgroesse:   dx: %100i dy: %74i %n Maskengroesse: dx: %3i dy: %3i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_eye_filter_dyn[] =
    " Filter %n Maskengroesse: dx: %3i dy: %3i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// The first four entries match the eye_filter dialog; the offsets follow as entries 4 and 5, so
// the shared arguments keep their numbers.
const char kCreate_eye_filter_gap[] =
    " Filter %n Bildgroesse:   dx: %100i dy: %74i %n Maskengroesse: dx: %3i dy: %3i %n Offset:        dx: %2i dy: %2i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_eye_mask_gen2[] =
    " Eye FilterMask Generator%n ________________________%n Filter side length of   %n quadratic filter: %5i   %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// Entry 0 is a choice among ten mask types, counted 0 to 9, and is read as an int; entries 1 and 2
// are floats. Reordering the labels would change which type number a choice sends to the unit.
const char kParameters_eye_mask_gen2[] =
    " Parameters %n type:        %0:9:0b%lGauss|1.G|2.G|3.G|Laplace|Comet|Bar|End-Stop|Simplex|Avarage %n orientation: %0:360:0f %n zoom:        %0.001:100:1f %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_eye_mask_gen[] =
    " Mask generation %n Size of quadratic filter mask: %5i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_eye_rec_field[] =
    " eye_rec_field  %n Input Image-size %100i %74i %n Side length s of quadratic receptive field : %10i %n Overlap o between two receptive fields  : %2i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kCreate_eye_rec_fields[] =
    " Filter auf rezeptiven Felder %n Bildgroesse:   dx: %72i dy: %72i %n Filtergroesse: dx: %3i dy: %3i %n # rez. Felder:  x: %35i  y: %35i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

// The body of every constructor: the icon's code line first, then the unit.
template <class Build>
unitptr build(const char *icon, const char *codeLine, Build &&unit)
{
    // The result type is spelled out because a bare nullptr has type std::nullptr_t, not unitptr;
    // the int callers below let the literal 1 settle it. The lambdas may capture by reference
    // since they run before the constructor function returns.
    return zel_plugin_guard<unitptr>(icon, nullptr, [&]() -> unitptr {
        // The hook may be null, hence the test. It is called before the unit is made, so the code
        // line goes out even when the constructor then returns null.
        if (SRCLINE) SRCLINE(codeLine);
        return unit();
    });
}

// Pin k of input field `field` of u := v, for the pins that exist.
void setInput(unitptr u, int field, int k, float v)
{
    // The tests run from left to right and each one guards the next: the field number, then the
    // field pointer, then the pin. A pin that does not exist is skipped silently, so with two pins
    // k = 2 writes nothing. Field and k must not be negative.
    if (field < u->ninp && u->inp[field] && k < u->inp[field]->npins) *vok_inp_cell(u, field, k) = v;
}

// Element 0 of the int vector pin of input field `field` of u := v.
void setIntInput(unitptr u, int field, int v)
{
    // This pin holds int32_t values; going through setInput would store the bit pattern of a float
    // instead. A null vector leaves the unit as it is.
    if (int32_t *p = explr::inInts(u, field)) p[0] = v;
}

// The Parameters dialog of both cortical layer icons: correction rate and
// output scale (and for cort_lay the radius) into input field 2, then the
// Reset button resets the weights.
int applyCorticalParameters(unitptr u, int values)
{
    // The Parameters function can be called without a valid unit; it then touches nothing and
    // still reports 1.
    if (is_not_unit(u)) return 1;
    // Entry 0 is the button, so entry k + 1 goes to pin k: with values = 2, entries 1 and 2 reach
    // pins 0 and 1, and pin 2 keeps its content.
    for (int k = 0; k < values; ++k) setInput(u, 2, k, FVAL(k + 1));
    // Comes after the copying, so the reset already finds the new parameters on the pins.
    if (FVAL(0) != 0) ctrl_unit(-21, u);
    return 1;
}

}  // namespace

// Defines ICONDEF_<icon> and ties it to _fun1_<icon> and _fun2_<icon> by token pasting, so both
// functions must be declared above the use and carry exactly the icon's name. The initialisers are
// positional and follow the member order of VokIconDef_. The use needs a closing semicolon.
#define EXPLR_ICON(icon, create, parameters, label, manpage)                                                  \
    ZEL_PLUGIN_API VokIconDef_ ICONDEF_##icon = {nullptr, _fun1_##icon, _fun2_##icon, create, parameters, label, \
                                                 manpage, nullptr}
// Gives an icon without parameters a second function that ignores its arguments and returns 1, as
// the real ones do, so the definition never holds a null pointer there. It expands to a whole
// function, hence no semicolon after the use.
#define EXPLR_NO_PARAMETERS(icon) \
    ZEL_PLUGIN_API int _fun2_##icon(int, int, VokIconDef_ *, unitptr) { return 1; }

extern "C" {

// ---- cortical layer units -------------------------------------------------

ZEL_PLUGIN_API unitptr _fun1_cort_lay(int, int, VokIconDef_ *, unitptr host)
{
    // The code line and the call must stay in step: $0 to $4 stand where IVAL(0) to IVAL(4) stand,
    // and @ stands where host does. A new argument has to be added to the dialog, the code line
    // and the call together.
    return build("cort_lay", "$ = #($0,$1,$2,$3,$4,@);\n",
                 [&] { return cort_lay(IVAL(0), IVAL(1), IVAL(2), IVAL(3), IVAL(4), host); });
}
ZEL_PLUGIN_API int _fun2_cort_lay(int, int, VokIconDef_ *, unitptr u)
{
    // Three values: correction rate, output scale and overlap radius, for pins 0 to 2 of input
    // field 2.
    return zel_plugin_guard("cort_lay", 1, [u] { return applyCorticalParameters(u, 3); });
}
EXPLR_ICON(cort_lay, kCreate_cort_lay, kParameters_cort_lay, "cort|lay", "");

ZEL_PLUGIN_API unitptr _fun1_cort_lay_dyn(int, int, VokIconDef_ *, unitptr host)
{
    return build("cort_lay_dyn", "$ = #($0,$1,@);\n", [&] { return cort_lay_dyn(IVAL(0), IVAL(1), host); });
}
ZEL_PLUGIN_API int _fun2_cort_lay_dyn(int, int, VokIconDef_ *, unitptr u)
{
    // Two values, since this dialog has no radius; asking for three would read an entry past the
    // last number.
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
    // All four entries go through, the dummy included, so the unit can be rebuilt from its code
    // line with the same argument positions.
    return build("selthr", "$ = #($0,$1,$2,$3,@);\n",
                 [&] { return selthr(IVAL(0), IVAL(1), IVAL(2), IVAL(3), host); });
}
EXPLR_NO_PARAMETERS(selthr)
EXPLR_ICON(selthr, kCreate_selthr, kNoParameters, "selthr", "");

ZEL_PLUGIN_API unitptr _fun1_dfadeout(int, int, VokIconDef_ *, unitptr host)
{
    // Image size first, then step count and lower fade value, then the size of the faded blob: the
    // order of the dialog is the order of the arguments.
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
        // Without a unit there is no input field to write to. With one, a pin the unit does not
        // have is passed over by setInput.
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
    // The format choice is passed as its bare number, without a range test here.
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

// ---- gaze, cone and coordinate units --------------------------------------

ZEL_PLUGIN_API unitptr _fun1_gazeblock(int, int, VokIconDef_ *, unitptr host)
{
    // Entries 4 and 5 are fetched with FVAL because pixels per degree may be fractional; reading
    // them with IVAL would not match the float fields of the dialog.
    return build("gazeblock", "$ = #($0,$1,$2,$3,$4,$5,$6,@);\n", [&] {
        return gazeblock(IVAL(0), IVAL(1), IVAL(2), IVAL(3), FVAL(4), FVAL(5), IVAL(6), host);
    });
}
// The Reset button clears the integrated gaze.
ZEL_PLUGIN_API int _fun2_gazeblock(int, int, VokIconDef_ *, unitptr u)
{
    return zel_plugin_guard("gazeblock", 1, [u] {
        // The unit test comes first, so ctrl_unit is never reached without a unit. Closing the
        // dialog without Reset leaves the unit unchanged.
        if (!is_not_unit(u) && FVAL(0) != 0) ctrl_unit(-21, u);
        return 1;
    });
}
EXPLR_ICON(gazeblock, kCreate_gazeblock, kParameters_gazeblock, "gazeblock", "");

ZEL_PLUGIN_API unitptr _fun1_cone(int, int, VokIconDef_ *, unitptr host)
{
    return build("cone", "$ = #($0,$1,$2,@);\n", [&] { return cone(IVAL(0), IVAL(1), IVAL(2), host); });
}
EXPLR_NO_PARAMETERS(cone)
EXPLR_ICON(cone, kCreate_cone, kNoParameters, "cone", "");

ZEL_PLUGIN_API unitptr _fun1_abskor(int, int, VokIconDef_ *, unitptr host)
{
    return build("abskor", "$ = #($0,$1,$2,@);\n", [&] { return abskor(IVAL(0), IVAL(1), IVAL(2), host); });
}
EXPLR_NO_PARAMETERS(abskor)
EXPLR_ICON(abskor, kCreate_abskor, kNoParameters, "abskor", "");

ZEL_PLUGIN_API unitptr _fun1_indexconversion(int, int, VokIconDef_ *, unitptr host)
{
    return build("indexconversion", "$ = #($0,$1,$2,@);\n",
                 [&] { return indexconversion(IVAL(0), IVAL(1), IVAL(2), host); });
}
EXPLR_NO_PARAMETERS(indexconversion)
EXPLR_ICON(indexconversion, kCreate_indexconversion, kNoParameters, "index|conversion", "");

ZEL_PLUGIN_API unitptr _fun1_stscan(int, int, VokIconDef_ *, unitptr host)
{
    // The dialog has no fields, so the code line carries the host alone and no entry is read.
    return build("stscan", "$ = #(@);\n", [&] { return stscan(host); });
}
EXPLR_NO_PARAMETERS(stscan)
EXPLR_ICON(stscan, kCreate_stscan, kNoParameters, "stscan", "");

// ---- stereo matching and object histogram units ---------------------------

ZEL_PLUGIN_API unitptr _fun1_linhisto(int, int, VokIconDef_ *, unitptr host)
{
    // gapLimit comes from "Cluster Max Distance". The fill bridges gaps up to one pixel less, so
    // an entry of 3 lets it cross gaps of up to 2 pixels.
    return build("linhisto", "$ = #($0,$1,$2,$3,$4,$5,@);\n",
                 [&] { return linhisto(IVAL(0), IVAL(1), IVAL(2), IVAL(3), IVAL(4), IVAL(5), host); });
}
// The binarising threshold into input field 1.
ZEL_PLUGIN_API int _fun2_linhisto(int, int, VokIconDef_ *, unitptr u)
{
    return zel_plugin_guard("linhisto", 1, [u] {
        // Input field 1 has the threshold on pin 0; the start point for mode 2 comes in on field 2
        // and is not touched here.
        if (!is_not_unit(u)) setInput(u, 1, 0, FVAL(0));
        return 1;
    });
}
EXPLR_ICON(linhisto, kCreate_linhisto, kParameters_linhisto, "linhisto", "");

ZEL_PLUGIN_API unitptr _fun1_stereo(int, int, VokIconDef_ *, unitptr host)
{
    return build("stereo", "$ = #($0,$1,$2,$3,@);\n",
                 [&] { return stereo(IVAL(0), IVAL(1), IVAL(2), IVAL(3), host); });
}
// The two thresholds into input field 7.
ZEL_PLUGIN_API int _fun2_stereo(int, int, VokIconDef_ *, unitptr u)
{
    return zel_plugin_guard("stereo", 1, [u] {
        // Changes take effect through the pins, so values arriving there from elsewhere and values
        // from this dialog share the same two cells.
        if (!is_not_unit(u))
            for (int k = 0; k < 2; ++k) setInput(u, 7, k, FVAL(k));
        return 1;
    });
}
EXPLR_ICON(stereo, kCreate_stereo, kParameters_stereo, "stereo", "");

// ---- filter, receptive-field and mask units -------------------------------

ZEL_PLUGIN_API unitptr _fun1_eye_filter(int, int, VokIconDef_ *, unitptr host)
{
    return build("eye_filter", "$ = #($0,$1,$2,$3,@);\n",
                 [&] { return eye_filter(IVAL(0), IVAL(1), IVAL(2), IVAL(3), host); });
}
EXPLR_NO_PARAMETERS(eye_filter)
EXPLR_ICON(eye_filter, kCreate_eye_filter, kNoParameters, "eye_filter", "eye_filter");

ZEL_PLUGIN_API unitptr _fun1_eye_filter_dyn(int, int, VokIconDef_ *, unitptr host)
{
    return build("eye_filter_dyn", "$ = #($0,$1,@);\n", [&] { return eye_filter_dyn(IVAL(0), IVAL(1), host); });
}
EXPLR_NO_PARAMETERS(eye_filter_dyn)
EXPLR_ICON(eye_filter_dyn, kCreate_eye_filter_dyn, kNoParameters, "eye_filter_dyn", "eye_filter_dyn");

ZEL_PLUGIN_API unitptr _fun1_eye_filter_gap(int, int, VokIconDef_ *, unitptr host)
{
    return build("eye_filter_gap", "$ = #($0,$1,$2,$3,$4,$5,@);\n",
                 [&] { return eye_filter_gap(IVAL(0), IVAL(1), IVAL(2), IVAL(3), IVAL(4), IVAL(5), host); });
}
EXPLR_NO_PARAMETERS(eye_filter_gap)
EXPLR_ICON(eye_filter_gap, kCreate_eye_filter_gap, kNoParameters, "eye_filter_gap", "eye_filter_gap");

// Both mask icons make an eye_mask_gen unit; only this one has Parameters:
// mask type, orientation and zoom into input fields 0, 1 and 2.
ZEL_PLUGIN_API unitptr _fun1_eye_mask_gen2(int, int, VokIconDef_ *, unitptr host)
{
    // The icon name and the unit constructor differ on purpose of the call: the guard gets
    // eye_mask_gen2, while the unit made is the same as for the other mask icon.
    return build("eye_mask_gen2", "$ = #($0,@);\n", [&] { return eye_mask_gen(IVAL(0), host); });
}
ZEL_PLUGIN_API int _fun2_eye_mask_gen2(int, int, VokIconDef_ *, unitptr u)
{
    return zel_plugin_guard("eye_mask_gen2", 1, [u] {
        if (!is_not_unit(u)) {
            // The type is fetched with IVAL and stored as an int, the other two as floats. Here
            // the entry number equals the field number, unlike the dialogs that fill several pins
            // of one field.
            setIntInput(u, 0, IVAL(0));
            setInput(u, 1, 0, FVAL(1));
            setInput(u, 2, 0, FVAL(2));
        }
        return 1;
    });
}
EXPLR_ICON(eye_mask_gen2, kCreate_eye_mask_gen2, kParameters_eye_mask_gen2, "eye|mask|gen", "eye_mask_gen");

ZEL_PLUGIN_API unitptr _fun1_eye_mask_gen(int, int, VokIconDef_ *, unitptr host)
{
    return build("eye_mask_gen", "$ = #($0,@);\n", [&] { return eye_mask_gen(IVAL(0), host); });
}
// The unit has the same three inputs as the one from eye_mask_gen2, but this icon offers no dialog
// for them.
EXPLR_NO_PARAMETERS(eye_mask_gen)
EXPLR_ICON(eye_mask_gen, kCreate_eye_mask_gen, kNoParameters, "old|mask|gen", "eye_mask_gen");

ZEL_PLUGIN_API unitptr _fun1_eye_rec_field(int, int, VokIconDef_ *, unitptr host)
{
    return build("eye_rec_field", "$ = #($0,$1,$2,$3,@);\n",
                 [&] { return eye_rec_field(IVAL(0), IVAL(1), IVAL(2), IVAL(3), host); });
}
EXPLR_NO_PARAMETERS(eye_rec_field)
EXPLR_ICON(eye_rec_field, kCreate_eye_rec_field, kNoParameters, "eye|rec|field", "eye_rec_field");

ZEL_PLUGIN_API unitptr _fun1_eye_rec_fields(int, int, VokIconDef_ *, unitptr host)
{
    // Three pairs in x, y order: image size, filter size and number of receptive fields.
    return build("eye_rec_fields", "$ = #($0,$1,$2,$3,$4,$5,@);\n",
                 [&] { return eye_rec_fields(IVAL(0), IVAL(1), IVAL(2), IVAL(3), IVAL(4), IVAL(5), host); });
}
EXPLR_NO_PARAMETERS(eye_rec_fields)
EXPLR_ICON(eye_rec_fields, kCreate_eye_rec_fields, kNoParameters, "eye_rec_fields", "eye_rec_fields");

// ---- folder records -------------------------------------------------------

#define EXPLR_ROW(icon) {"explr", #icon, &ICONDEF_##icon, nullptr, nullptr}

// The record below stores this array without a length, so the row of null pointers marks the end
// and must stay last. Rows take the address of ICONDEF_<icon>, so the definition has to come
// earlier. A new icon needs its dialog, both functions, an EXPLR_ICON and a row here.
ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_explr[] = {
    EXPLR_ROW(cort_lay),
    EXPLR_ROW(cort_lay_dyn),
    EXPLR_ROW(gazeblock),
    EXPLR_ROW(cone),
    EXPLR_ROW(abskor),
    EXPLR_ROW(skin),
    EXPLR_ROW(moddiff),
    EXPLR_ROW(stscan),
    EXPLR_ROW(visskin),
    EXPLR_ROW(selthr),
    EXPLR_ROW(indexconversion),
    EXPLR_ROW(linhisto),
    EXPLR_ROW(stereo),
    EXPLR_ROW(dfadeout),
    EXPLR_ROW(eye_filter),
    EXPLR_ROW(eye_filter_dyn),
    EXPLR_ROW(eye_filter_gap),
    EXPLR_ROW(eye_mask_gen2),
    EXPLR_ROW(eye_mask_gen),
    EXPLR_ROW(eye_rec_field),
    EXPLR_ROW(eye_rec_fields),
    EXPLR_ROW(eye_rgb2hsi),
    EXPLR_ROW(eye_hsi2rgb),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The name here and the folder name that EXPLR_ROW puts into the rows are separate literals; both
// must be changed together.
ZEL_PLUGIN_API ZelFolderRecord gsFolder_explr = {nullptr, "explr", gasIconsOfFolder_explr};

// Both members get the version text this source was compiled with.
ZEL_PLUGIN_API ZelVersionRecord Zel_V_of_explr = {ZEL_VERSION_TEXT, ZEL_VERSION_TEXT};

}  // extern "C"
