// The folder "zelvision": its binding records, the six icon definitions and
// their constructors, which read the creation dialog and make the units.
#include "vok_zelvision.h"
#include "zel_plugin.h"

namespace {

const char gacThisFolder[] = "zelvision";
// Parameters dialog of the five units that have nothing to change after creation; it goes with
// nothing_to_apply in their records.
const char kEmptyDialog[] = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

int nothing_to_apply(int, int, VokIconDef_*, unitptr) { return 1; }

unitptr _fun1_CImageToPins(int, int, VokIconDef_*, unitptr host) {
  return zel_plugin_guard<unitptr>("CImageToPins", nullptr, [&] {
    // A size product below 1 selects the dynamic variant, so the dialog's preset 0 x 0 gives it,
    // while 80 x 60 gives fixed pins of 4800 elements. Widening first keeps 65536 x 65536 from
    // overflowing an int; CImageToFixPins then refuses it as too long.
    if (static_cast<long long>(IVAL(0)) * IVAL(1) < 1) return CImageToDynPins(IVAL(2), IVAL(3), host);
    return CImageToFixPins(IVAL(0), IVAL(1), IVAL(2), IVAL(3), host);
  });
}

unitptr _fun1_PinsToCImage(int, int, VokIconDef_*, unitptr host) {
  return zel_plugin_guard<unitptr>("PinsToCImage", nullptr, [&] { return DynPinsToCImage(IVAL(0), IVAL(1), host); });
}

unitptr _fun1_HSI_RGB_Filter(int, int, VokIconDef_*, unitptr host) {
  return zel_plugin_guard<unitptr>("HSI_RGB_Filter", nullptr, [&] { return HSI_RGB_Filter(IVAL(0), IVAL(1), host); });
}

unitptr _fun1_ConvolutionFilter(int, int, VokIconDef_*, unitptr host) {
  return zel_plugin_guard<unitptr>("ConvolutionFilter", nullptr, [&] {
    // The dialog asks for the mask generator third, but ConvolutionFilter takes it after the three
    // float values, hence the jump in the indices. The filter type is read as a float because the
    // unit takes it as one.
    return ConvolutionFilter(IVAL(0), IVAL(1), FVAL(3), FVAL(4), FVAL(5), IVAL(2), host);
  });
}

unitptr _fun1_CortLayerFilter(int, int, VokIconDef_*, unitptr host) {
  return zel_plugin_guard<unitptr>("CortLayerFilter", nullptr, [&] { return CortLayerFilter(IVAL(0), IVAL(1), host); });
}

unitptr _fun1_display_image(int, int, VokIconDef_*, unitptr host) {
  return zel_plugin_guard<unitptr>("display_image", nullptr, [&] {
    char placement[ZEL_WINDOW_PLACEMENT_MAX];
    // The title is a text entry counted by TVAL, so the IVAL indices start at the position: 0 and
    // 1 are the position, 2 and 3 the size, 4 the depth, 5 the mode and 6 the zoom.
    zel_window_placement(placement, TVAL(0), IVAL(0), IVAL(1), IVAL(2), IVAL(3));
    // display_image takes a non-const char*, so a local array is passed rather than a literal.
    char none[] = "";
    return display_image(placement, IVAL(2), IVAL(3), IVAL(4), IVAL(5), IVAL(6), 1, none, host);
  });
}

// The channel indices of the Parameters dialog go to the index pins.
int _fun2_display_image(int, int, VokIconDef_*, unitptr unit) {
  return zel_plugin_guard("display_image", 1, [&] {
    // Field 1 holds the index pins. A unit without it is left as it is, and the answer is 1 on
    // either path.
    if (is_not_unit(unit) || unit->ninp < 2 || !unit->inp[1]) return 1;
    vok_field* f = unit->inp[1];
    // The pins hold floats, so the whole numbers of the dialog are read with FVAL; entry i goes to
    // pin i, in the order R, G, B.
    for (int i = 0; i < f->npins; ++i)
      if (f->pins[i] && f->pins[i]->val) *static_cast<float*>(f->pins[i]->val) = FVAL(i);
    return 1;
  });
}

}  // namespace

extern "C" {

// The order of the entries in the dialog text sets the IVAL indices used by _fun1_CImageToPins:
// size 0 and 1, channels 2, depth 3. Moving an entry means changing both places.
ZV_API VokIconDef_ ICONDEF_CImageToPins = {
    nullptr, _fun1_CImageToPins, nothing_to_apply,
    " make channels of CImage object accessible as pins %n%n size of image:      %0i x %0i %n number of channels: "
    "%1i %n depth of CImage:    %0:1b%lbyte|float %n %n ------------------ W A R N I N G ---------------- %n Ensure "
    "to execute this unit after changing input! %n%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    kEmptyDialog, "CImage|to|pins", "", nullptr};

ZV_API VokIconDef_ ICONDEF_PinsToCImage = {
    nullptr, _fun1_PinsToCImage, nothing_to_apply,
    " create image from input pins %n%n number of channels: %1i %n depth of CImage:    %0:1b%lbyte|float %n %n "
    "%[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    kEmptyDialog, "pins|to|CImage", "", nullptr};

ZV_API VokIconDef_ ICONDEF_display_image = {
    nullptr, _fun1_display_image, _fun2_display_image,
    " -- Displays selected channels of an image object%n Title    : %{Image%}%23t %n Position : %10i x %10i %n Size  "
    "   : %80i x %80i %n Depth    : %1:3:3i (1 = 8bit, 2 = 16bit, 3 = 32bit)%n Mode     : %0:1:1b%lgray|rgb%n Zoom  "
    "   : %1i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    " use channel(s) for display: %n R: %0i %n G: %1i %n B: %2i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    "display_image", "", nullptr};

ZV_API VokIconDef_ ICONDEF_HSI_RGB_Filter = {
    nullptr, _fun1_HSI_RGB_Filter, nothing_to_apply,
    " Create the HSI to RGB filter unit %n Depth of CImage: %0:2:0b%l8-bit|16-bit|32-bit %n Choose target "
    "collorspace: %0:1b%lHSI|RGB %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    kEmptyDialog, "HSI<>RGB|Filter", "", nullptr};

// The filter type labels count from 0 in the order listed, so Laplace reaches the unit as type 4
// and the last label as 9.
ZV_API VokIconDef_ ICONDEF_ConvolutionFilter = {
    nullptr, _fun1_ConvolutionFilter, nothing_to_apply,
    " Create the CConvolutionFilter Unit %n Depth of Input-CImage: %0:2:0b%l8-bit|16-bit|32-bit "
    "%n----------------------------------------------------%n Quadratische Maskengroesse: %3i Size%n Use internal "
    "or external maskgenerator: %0:1:0b%lintern|extern %n Filtertype   : "
    "%0:9:0b%lGauss|1.G|2.G|3.G|Laplace|Comet|Bar|End-Stop|Simplex|Avarage %n Orientation  : %0:360:0f %n Zoom   "
    "      : %0.001:100:1f %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    kEmptyDialog, "Convolution|Filter", "ConvolutionFilter", nullptr};

// The channel number entered here becomes nWeights, the length of the unit's weight input.
ZV_API VokIconDef_ ICONDEF_CortLayerFilter = {
    nullptr, _fun1_CortLayerFilter, nothing_to_apply,
    " Create the CCorticalLayerFilter Unit %n Depth of Input-CImage: %0:2:0b%l8-bit|16-bit|32-bit %n Number of "
    "Channels: %2i%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    kEmptyDialog, "Cortical|Layer", "CortLayerFilter", nullptr};

// The table carries no count, so the row of null pointers marks its end; new icons go above it.
ZV_API ZelIconRow gasIconsOfFolder_zelvision[] = {
    {gacThisFolder, "CImageToPins", &ICONDEF_CImageToPins, nullptr, nullptr},
    {gacThisFolder, "PinsToCImage", &ICONDEF_PinsToCImage, nullptr, nullptr},
    {gacThisFolder, "display_image", &ICONDEF_display_image, nullptr, nullptr},
    {gacThisFolder, "HSI_RGB_Filter", &ICONDEF_HSI_RGB_Filter, nullptr, nullptr},
    {gacThisFolder, "ConvolutionFilter", &ICONDEF_ConvolutionFilter, nullptr, nullptr},
    {gacThisFolder, "CortLayerFilter", &ICONDEF_CortLayerFilter, nullptr, nullptr},
    {"", "", nullptr, nullptr, nullptr}};

ZV_API ZelFolderRecord gsFolder_zelvision = {nullptr, gacThisFolder, gasIconsOfFolder_zelvision};

ZV_API ZelVersionRecord Zel_V_of_zelvision = {ZEL_VERSION_TEXT, ZEL_VERSION_TEXT};

}  // extern "C"
