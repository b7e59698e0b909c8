// The built-in folder screen: its records, every icon made from a scripted
// creation dialog (the unit, its pins, the code line and the pin help), the
// control codes its second dialogs send, and its units drawing into windows
// of the recording back end.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "folders/folders.h"
#include "folders/screen.h"
#include "model/dialog_entries.h"
#include "model/executor.h"
#include "model/icon_types.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/pin_info.h"
#include "shell/dialogs.h"
#include "zel_builtin_folder_fixture.h"
#include "zel_folder_fixture.h"
#include "zel_test_util.h"

namespace {

using Set = zt::EntrySet;
using zt::Answer;
using zt::Pins;

// Checks the built-in folder with index 1, from its records down to the pictures its units draw.
// Most tests go the same way: Make answers a creation dialog from a script, leaves the new icon in
// icon_ and returns its unit. The pins, the code line and the pin help are then compared for the
// first dialog, Src2 and Second for the second one. The tests share icon_, the scripted answers
// and the recorded windows, so a test that makes icons removes them again. Units that draw into a
// plot name it by its title, so that plot is made first.
class Screen : public zt::BuiltinFolderTest<1> {};

TEST_F(Screen, FolderRecordsAndRows) {
  FolderSlot* s = ZelFindFolderByName("screen");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ZelFolderIndex(s), 1);
  EXPECT_STREQ(gsFolder_screen.name, "screen");
  // The record is looked up by symbol name at run time. dlsym gives null when the symbol is not
  // visible to the dynamic linker, and the version check is then skipped instead of failing.
  auto* version = static_cast<ZelVersionRecord*>(dlsym(RTLD_DEFAULT, "Zel_V_of_screen"));
  if (version) EXPECT_STREQ(version->zel, "7.9 17/07/02 ZV");
  // A bar in the second string of a row is a line break of the icon title, as in iso|contour. The
  // list has 19 rows, one more than the prototypes counted below, because xyplot has a row but no
  // prototype.
  zt::ExpectFolderRows(s, "screen", {{"mouse_xy", "mouse", "mouse_xy"},
              {"input_window", "input|window", "input_window"},
              {"output_window", "output|window", "output_window"},
              {"plot_vec", "plot_vec", "plot_vec"},
              {"plot_xy", "plot|xy", "plot_xy"},
              {"plot3d", "plot3d", "plot3d_unit"},
              {"plot_series", "plot_series", "plot_series"},
              {"draw_sym", "draw_sym", "draw_sym"},
              {"draw_str", "draw_str", "draw_str"},
              {"draw_area", "draw_area", "draw_area"},
              {"draw_mesh", "draw_mesh", "draw_mesh"},
              {"draw_pix", "draw_pix", "draw_pix"},
              {"draw_ellipse", "draw_ellipse", "draw_ellipse"},
              {"iso_contour", "iso|contour", "iso_contour"},
              {"iso_surface", "iso|surface", "iso_surface"},
              {"use_buffer", "use_buffer", "use_buffer"},
              {"clear_window", "clear_window", "clear_window"},
              {"window_to_eps", "window_to eps", "window_to_eps"},
              {"xyplot", "xy|plot", "xyplot"}});
  // One prototype per icon but the hidden xyplot, whose dialog says why.
  EXPECT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(1)), 18);
  EXPECT_TRUE(ZelTypeRecordOf(&ICONDEF_xyplot)->flags & ZEL_TYPE_HIDDEN);
  // rfind with start position 0 can match only at the very beginning, so this tests a prefix and
  // leaves the rest of the dialog format open.
  EXPECT_EQ(std::string(ICONDEF_xyplot.fmt1).rfind(" OBSOLETE UNIT - use plot_xy instead", 0), 0u);
}

// Each icon: dialog values, the unit kind and pins, code line and pin help.
struct Case {
  const char* name;
  const char* type;
  // Pairs of field key and answer. Keys with t take a text that carries its own quotes, keys with
  // v a number. A field left out keeps the default of the dialog: plot_vec without v6 gets a
  // 10-element input, with v6=5 one of 5 elements.
  std::vector<std::pair<std::string, std::string>> set;
  // Compared with the label of the unit, which can differ from the icon type: plot_xy makes an
  // xyplot, and use_buffer makes use_backbuffer or use_frontbuffer depending on v0.
  const char* kind;
  // One string per field, with the pins of a field run together: s1s1 is a single field with two
  // pins. Order counts, since the code lines and the In helper address fields by index.
  std::vector<std::string> in, out;
  const char* code;
  // An empty list means that the help is not compared at all. To demand an empty help text, the
  // list needs an empty string at the place of that field.
  std::vector<std::string> help_in, help_out;
};

const char* kEn = "1=enable/0=disable";

TEST_F(Screen, IconsMakeTheirUnitsAndCodeLines) {
  // Array pins show how the sizes in the dialog multiply. A mesh of 3, 2 and 2 gives f12, the 4x3
  // contour data f12, the 3, 3, 2 surface data f18. Four symbol tuples of x, y, z, color, type and
  // size give 4 * 6 = 24, so f24, while three plain xy points give f6.
  const Case cases[] = {
      // Colour 10 is out of range: one plot, the token of colour 2, symbol -1, size 1.
      {"plot_xy rows", "plot_xy", {{"t0", "\"p\""}, {"v12", "10"}, {"v13", "1"}, {"v14", "1"}},
       "xyplot", {"s1s1", "s1"}, {},
       "$ = xyplot(1,\"VOK:p $x $y $w $h\",\"%2:-1:1m  %20:20:25:10M%4:4t \",#4,#5,#6,#7,@);\n"
       "if ($) ctrl_unit(VOK_PLOT_BOX,$);\n",
       {"xy-input for plot #1", ""}, {}},
      {"plot_xy modes", "plot_xy",
       {{"t0", "\"p\""}, {"v11", "2"}, {"v12", "3"}, {"v13", "2"}, {"v14", "4"}, {"v15", "1"}, {"v48", "1"},
        {"v49", "2"}, {"v50", "5"}, {"v51", "1"}, {"v52", "1"}, {"t41", "\"%5:5t\""}},
       "xyplot", {"<0<0", "s1s1s1s1s1", "s1s1", "s1s1", "s1"}, {},
       "$ = xyplot(2,\"VOK:p $x $y $w $h\",\"%v%2:-1:1m %3:2:4a %10R%2d %X %Y %5:5t \",#4,#5,#6,#7,@);\n"
       "if ($) ctrl_unit(VOK_PLOT_BOX,$);\n",
       {"xy-input for plot #1", "x,y,color,symbol,size-input for plot #2", "", "", ""}, {}},
      {"plot_vec", "plot_vec",
       {{"t0", "\"v\""}, {"v6", "5"}, {"v10", "4"}, {"v11", "3"}, {"v12", "2"}, {"v37", "1"}, {"t38", "\"%4:4t\""}},
       "plot_vec", {"f5", "f5", "s1s1", "s1"}, {},
       "$ = #($6,\"VOK:v $x $y $w $h\",\"%2:-1:1m %4:3:2m  %Y%4:4t\",#4,#5,@);\n",
       {"input y[0] for plot 1", "input y[1] for plot 2", "", kEn}, {}},
      {"plot_vec without rows", "plot_vec", {{"t0", "\"v\""}, {"t8", "\"\""}},
       "plot_vec", {"f10", "s1"}, {}, "$ = #($6,\"VOK:v $x $y $w $h\",NULL,#4,#5,@);\n", {"", kEn}, {}},
      {"plot_series", "plot_series", {{"t0", "\"s\""}, {"v6", "50"}},
       "plot_series", {"s1", "s1"}, {}, "$ = #(0,\"VOK:s $x $y $w $h\",\"%2:-1:1m \",#6,#7,#4,#5,@);\n",
       {"input y[0] for plot 1", kEn}, {}},
      {"plot3d", "plot3d", {{"t0", "\"d\""}, {"t5", "\"%2:2t\""}},
       "plot3d_unit", {"s1s1s1", "s1s1s1", "s1s1s1", "s1s1s1", "s1s1s1", "s1s1s1", "s1s1s1", "s1", "s1s1s1"}, {},
       "$ = plot3d_unit(\"VOK:d $x $y $w $h\",\"%2:2t %F\",@);\n",
       {"xyz center of view cube (data coord)", "xyz-size of view cube (data coord)", "viewer pos (normalized coord)",
        "view cube size in normalized coord", "nr,start,separation for x-tick marks",
        "nr,start,separation for y-tick marks", "nr,start,separation for z-tick marks", "frame color (1-7) for WRGBYCM)",
        "camera focus,vertical,horizontal view angles"},
       {}},
      {"input_window", "input_window", {{"t0", "\"in\""}, {"t5", "\" Gain %f %n Name %20t \""}},
       "input_window", {"s1", "s1"}, {"s1", "t256s1s1", "t21s1s1"},
       "{  char *pcFmt = @5;\n   $ = #(0,\"VOK:in $x $y $w $h\",pcFmt,@);\n}\n",
       {"blocking mode (1-4)", kEn},
       {"numeric values of entries", "string values of entries + cursor pos", "string values of entries + cursor pos"}},
      {"output_window", "output_window", {{"t0", "\"out\""}, {"t5", "\" Gain %f %n Name %20t \""}},
       "output_window", {"s1", "t256s1s1", "t21s1s1", "s1", "s1"}, {},
       "{  char *pcFmt = @5;\n   $ = #(0,\"VOK:out $x $y $w $h\",pcFmt,@);\n}\n",
       {"numeric input", "text input", "text input", "blocking mode", "enable=1/disable=0"}, {}},
      // Symbol 0 and a frame of 2 x 0: no option.
      {"mouse_xy plain", "mouse_xy", {{"t0", "\"w\""}, {"v2", "0"}, {"v5", "2"}, {"v6", "0"}},
       "mouse_xy", {"s1s1", "s1", "s1", "s1"}, {"s1s1", "s1s1", "s1s1s1"},
       "$ = #(@0,\"\",@);\nif ($) X($,1,0) = $2;\n",
       {"marker coord when in mark-only mode", "marker type (1..8)", "mode: 0=wait 1=nowait -1=mark-only", kEn},
       {"pointer coord w.r.t. window origin (in pixels or autoscaled)", "pointer coord w.r.t. screen origin (in pixels)",
        "states of buttons 0,1,2 (1=down)"}},
      {"mouse_xy options", "mouse_xy",
       {{"t0", "\"w\""}, {"v1", "3"}, {"v2", "4"}, {"v3", "9"}, {"v4", "2"}, {"v5", "6"}, {"v6", "4"}, {"v7", "10"},
        {"v8", "0"}, {"v9", "0"}, {"v10", "1"}, {"t8", "\"%x\""}},
       "mouse_xy", {"s1s1", "s1", "s1", "s1"}, {"s1s1", "s1s1", "s1s1s1"},
       "$ = #(@0,\"%3:9:2m  %6:4f%10B  %a %c %u %x\",@);\nif ($) X($,1,0) = $2;\n", {}, {}},
      // Texts go into the code through the C literal encoder.
      {"draw_str", "draw_str",
       {{"t0", "\"a b\""}, {"t1", "\"x#1 \\\"q\\\" @2\""}, {"v1", "3"}, {"v6", "1"}, {"v11", "0"}},
       "draw_str", {"s1s1", "s1t256s1", "s1"}, {},
       "$ = #(@0,\"x\\0431 \\\"q\\\" \\1002 %3C %a%8l\",@);\nif ($) VokInpStrCpy($,1,1,\"x\\0431 \\\"q\\\" \\1002\");\n",
       {"position of text hotspot", "color,value,hotspot of text to draw", kEn}, {}},
      {"draw_pix bytes", "draw_pix", {{"t0", "\"w\""}, {"v0", "4"}, {"v1", "3"}, {"v2", "2"}, {"v3", "0"}, {"v4", "1"}, {"v5", "0"}},
       "draw_pix", {"s1s1", "c12", "s1"}, {}, "$ = #8(@0,$0, $1,\" %C %a\",@);\nCTL_in($,0)=$2;\n",
       {"position of SW corner of pixel array", "pixel array data", kEn}, {}},
      {"draw_pix floats", "draw_pix", {{"t0", "\"w\""}, {"v0", "2"}, {"v1", "2"}},
       "draw_pix", {"s1s1", "f4", "s1"}, {}, "$ = #(@0,$0, $1,\"\",@);\nCTL_in($,0)=$2;\n", {}, {}},
      {"draw_sym tuples", "draw_sym",
       {{"t0", "\"w\""}, {"v0", "1"}, {"v1", "2"}, {"v2", "-3"}, {"v3", "7"}, {"v4", "-1"}, {"v5", "0"}, {"v6", "4"}},
       "draw_sym", {"f24", "s1"}, {}, "$ = #(@0,$6,\"%C  %2:-3:7m %a%3D\",@);\nCTL_in($,0)=0.001;\n",
       {"xyz-color-type-size tuples for symbol(s)", kEn}, {}},
      {"draw_sym points", "draw_sym", {{"t0", "\"w\""}, {"v4", "1"}, {"v6", "3"}},
       "draw_sym", {"f6", "s1s1s1", "s1"}, {}, "$ = #(@0,$6,\" %1:2:10m\",@);\nCTL_in($,0)=$5;\n",
       {"xy tuples for symbol(s)", "color, type and size for symbol(s)", kEn}, {}},
      {"draw_area", "draw_area", {{"t0", "\"w\""}, {"v1", "5"}, {"v2", "1"}},
       "draw_area", {"s1s1", "f8", "s1", "s1", "s1"}, {}, "$ = #($0,@0,\"\",@);\nif ($) X($,2,0)=$1;\n",
       {"xy origin of area", "xy coord of area corners", "fill color", "rotation angle", "size scaling or 0=disable"}, {}},
      {"draw_mesh", "draw_mesh", {{"t0", "\"w\""}, {"v1", "3"}, {"v2", "2"}, {"v3", "2"}, {"t4", "\"1 0\""}},
       "draw_mesh", {"f12", "s1s1s1s1s1s1s1", "s1"}, {}, "$ = #(@0,$1,$2,$3,@4,@);\n",
       {"mesh data", "xmin,max,ymin,max,color,symbol,size defaults", kEn}, {}},
      {"draw_ellipse 3-point", "draw_ellipse", {{"t0", "\"w\""}, {"v0", "3"}, {"v2", "2"}, {"v3", "1"}},
       "draw_ellipse", {"s1s1s1s1s1s1", "s1", "s1"}, {}, "$ = #(@0,\"%3c %a %2p %g \",@);\n",
       {"3 pnts p1..p3 on ellipse centered at (p1+p2+p3)/3", "color (1-7 for WRGBMYC)", kEn}, {}},
      {"draw_ellipse standard", "draw_ellipse", {{"t0", "\"w\""}, {"v1", "0"}},
       "draw_ellipse", {"s1s1", "s1", "s1s1", "s1s1s1", "s1"}, {}, "$ = #(@0,\"%i \",@);\n",
       {"ellipse center", "color (1-7 for WRGBMYC)", "diameters along principal axes",
        "0: angle of major axes against x-axis,1: angle where arc starts,2: angle subtended by arc", kEn},
       {}},
      {"iso_contour", "iso_contour",
       {{"t1", "\"w\""}, {"v1", "4"}, {"v2", "3"}, {"v3", "2"}, {"v4", "5"}, {"v6", "2"}, {"t10", "\"%x\""}},
       "iso_contour", {"f12", "f2", "f2", "s1s1s1s1", "s1"}, {},
       "$ = #($0,$1,$2,$3,@1,\"%5c %x\\n\",#5,#6,#7,#8,@);\n",
       {"4x3 array with isodata on rectangle mesh", "array with level values", "color (1-7 for WRGBYMC) for each level",
        "xmin,xmax,ymin,ymax of isodata rectangle mesh", kEn},
       {}},
      {"iso_contour operands", "iso_contour", {{"v0", "2"}, {"t1", "\"w\""}},
       "iso_contour", {"f100", "s1", "s1", "s1s1s1s1", "s1"}, {"s1s1", "s1s1", "s1s1"},
       "$ = #($0,$1,$2,$3,@1,\"%1c \\n\",#5,#6,#7,#8,@);\n", {},
       {"xy of start of curr. isodata segment", "xy of end of curr. isodata segment",
        "normal vector to curr. isodata segment"}},
      {"iso_surface", "iso_surface", {{"v0", "1"}, {"v1", "3"}, {"v2", "3"}, {"v3", "2"}},
       "iso_surface", {"s1", "f18", "s1"}, {"s1s1s1s1s1s1s1s1s1", "s1s1s1"}, "$ = #($0,$1,$2,$3,@4,NULL,@);\n", {}, {}},
      // Back buffer, copy back to front, clear: mode 2.
      {"use_buffer back", "use_buffer", {{"t0", "\"w\""}, {"v0", "1"}, {"v1", "1"}, {"v2", "1"}},
       "use_backbuffer", {"s1"}, {}, "$ = use_back_buffer(@0,2,@);\n",
       {"-2=clr bck, -1=cp front>back, 0=just redirect, 1=cp back>front, 2=dto. + clr bck"}, {}},
      {"use_buffer front", "use_buffer", {{"t0", "\"w\""}, {"v1", "-1"}},
       "use_frontbuffer", {"s1"}, {}, "$ = use_front_buffer(@0,-1,@);\n", {}, {}},
      {"clear_window", "clear_window", {{"t0", "\"w\""}, {"v1", "3"}},
       "clear_window", {"s1", "s1"}, {}, "$ = #(@0,$1,@);\n",
       {"enable clear if equal to value at next input", kEn}, {}},
      {"window_to_eps", "window_to_eps", {{"t0", "\"w\""}, {"t1", "\"a.eps\""}, {"v1", "5"}, {"v2", "0"}},
       "window_to_eps", {"t256", "s1s1", "s1"}, {}, "$ = #(@0,@1,#1,#2,@4,@);\n",
       {"name of eps output file", "width and height of\nbounding box in cm", kEn}, {}},
      {"xyplot", "xyplot", {{"t0", "\"o\""}, {"v8", "3"}, {"v9", "2"}, {"v11", "8"}, {"v12", "1"}, {"v13", "1"}},
       "xyplot", {"s1s1", "s1"}, {}, "$ = #(1,\"VOK:o $x $y $w $h\",\"%3:2:1m  %20:20:25:10M%4:4t \",#4,#5,#6,#7,@);\n",
       {}, {}},
  };
  for (const Case& c : cases) {
    // Adds the case name to each failure below, which would otherwise show only the line shared by
    // all cases.
    SCOPED_TRACE(c.name);
    unitptr u = Make(c.type, c.set);
    // A fatal check: u is dereferenced in the next line. It also ends the whole loop, so the cases
    // after a refused one are not run.
    ASSERT_NE(u, nullptr) << zt::Messages().size();
    EXPECT_STREQ(u->label, c.kind);
    // The flag chooses the side: false lists the inputs, true the outputs.
    EXPECT_EQ(Pins(u, false), c.in);
    EXPECT_EQ(Pins(u, true), c.out);
    // The whole generated text must match, blanks and newlines included. In the draw_str case the
    // # and @ typed by the user come out as the octal escapes \043 and \100, because the same
    // characters mark arguments such as #4 and @0 in a code line. An octal escape ends after three
    // digits, so the 1 in \0431 is still the character that followed the #.
    EXPECT_EQ(Src(), c.code);
    if (!c.help_in.empty()) EXPECT_EQ(Help(u, false), c.help_in);
    if (!c.help_out.empty()) EXPECT_EQ(Help(u, true), c.help_out);
    // Each case starts without the icon of the one before. The pointer is cleared as well, so that
    // icon_ does not go on naming a removed icon.
    RemoveUnit(icon_);
    icon_ = nullptr;
  }
}

// Reads pin k of input field f. The cell is dereferenced at once, so the unit must have that field
// and pin.
float In(unitptr u, int f, int k) { return *vok_inp_cell(u, f, k); }

// The second dialogs: the codes they send and the pins they write.
TEST_F(Screen, SecondDialogsSendTheirCodes) {
  // Second answers the parameter dialog of u with the given fields and returns the control codes
  // in the order sent, so the comparisons below fix the order as well as the set.
  unitptr u = Make("plot_xy", {{"t0", "\"p\""}});
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(Src2(),
            "ctrl_unit($8 ? VOK_PLOT_XLOG : VOK_PLOT_XLIN,$);\nctrl_unit($9 ? VOK_PLOT_YLOG : VOK_PLOT_YLIN,$);\n"
            "ctrl_unit($12 ? VOK_PLOT_BOX : VOK_PLOT_NOBOX,$);\n");
  // With nothing chosen the three either-or fields still send one code each. By the expressions
  // above these are x linear (-34), y linear (-36) and box (-19), so field 12 is on by default.
  EXPECT_EQ(Second("plot_xy", u, {}), (std::vector<int>{-34, -36, -19}));
  // A button sends its code only when pressed: v0 gives -7, v4 gives -10, v10 gives -16. v8 turns
  // -34 into -35, v12=0 turns -19 into -18, and the untouched y axis still sends -36.
  EXPECT_EQ(Second("plot_xy", u, {{"v0", "1"}, {"v4", "1"}, {"v8", "1"}, {"v10", "1"}, {"v12", "0"}}),
            (std::vector<int>{-7, -10, -35, -36, -16, -18}));
  // Covers the buttons left out above, and v9 for the log y axis. The x axis and the box are back
  // at -34 and -19, so the choices of the previous call do not carry over.
  EXPECT_EQ(Second("plot_xy", u, {{"v1", "1"}, {"v2", "1"}, {"v3", "1"}, {"v5", "1"}, {"v6", "1"}, {"v7", "1"},
                                  {"v9", "1"}, {"v11", "1"}}),
            (std::vector<int>{-21, -9, -57, -11, -12, -13, -34, -37, -17, -19}));
  RemoveUnit(icon_);

  u = Make("xyplot", {{"t0", "\"o\""}});
  ASSERT_NE(u, nullptr);
  std::vector<std::pair<std::string, std::string>> all;
  // Presses all ten buttons at once. This dialog has no axis or box switches, so exactly ten codes
  // are expected, in field order.
  for (int k = 0; k < 10; ++k) all.push_back({"v" + std::to_string(k), "1"});
  EXPECT_EQ(Second("xyplot", u, all), (std::vector<int>{-7, -21, -9, -57, -10, -11, -12, -13, -16, -17}));
  RemoveUnit(icon_);

  // Both types are held to the same second dialog. Here the box switch is field 6 and the y scale
  // field 7, so the box code comes before the scale code, the reverse of plot_xy.
  for (const char* type : {"plot_vec", "plot_series"}) {
    u = Make(type, {{"t0", "\"v\""}});
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(Src2(), "ctrl_unit($6 ? VOK_PLOT_BOX : VOK_PLOT_NOBOX,$);\nctrl_unit($7 ? VOK_PLOT_YLOG : VOK_PLOT_YLIN,$);\n");
    // v6=0 gives no box (-18) and v7=1 the log y axis (-37). The call after it leaves both fields
    // alone and gets -19 and -36.
    EXPECT_EQ(Second(type, u, {{"v3", "1"}, {"v4", "1"}, {"v6", "0"}, {"v7", "1"}}), (std::vector<int>{-57, -12, -18, -37}));
    EXPECT_EQ(Second(type, u, {{"v0", "1"}, {"v1", "1"}, {"v2", "1"}, {"v5", "1"}}),
              (std::vector<int>{-7, -21, -9, -13, -19, -36}));
    RemoveUnit(icon_);
  }

  // plot3d: 24 values into its inputs, then a redraw.
  u = Make("plot3d", {{"t0", "\"d\""}});
  ASSERT_NE(u, nullptr);
  std::vector<std::pair<std::string, std::string>> v;
  // Field k gets the value k + 1, so the 24 values all differ and a pin that holds the wrong one
  // shows which field it came from.
  for (int k = 0; k < 24; ++k) v.push_back({"v" + std::to_string(k), std::to_string(k + 1)});
  EXPECT_EQ(Second("plot3d", u, v), (std::vector<int>{-8, -48}));
  // The first twelve fields run row by row: pin 1 of input 2 takes field 3 * 2 + 1 = 7, which
  // holds 8.
  for (int f = 0; f < 4; ++f)
    for (int p = 0; p < 3; ++p) EXPECT_EQ(In(u, f, p), 3 * f + p + 1) << f << p;
  // The tick fields lie the other way round, grouped by number, start and separation with x, y and
  // z side by side. Input 4 for the x axis therefore takes fields 12, 15 and 18, that is 13, 16
  // and 19. Input 7, the frame color, is not checked here.
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(In(u, 4, p), 13 + 3 * p);
    EXPECT_EQ(In(u, 5, p), 14 + 3 * p);
    EXPECT_EQ(In(u, 6, p), 15 + 3 * p);
    EXPECT_EQ(In(u, 8, p), 22 + p);
  }
  // The generated program must carry the same mapping as the pins just read, including the stride
  // of 3 for the ticks. CTL_in addresses the last input field, which is input 8 here.
  std::string code = Src2();
  EXPECT_EQ(code.rfind("X($,0,0)=#0;  X($,0,1)=#1;  X($,0,2)=#2;\n", 0), 0u) << code;
  EXPECT_NE(code.find("X($,4,0)=#12; X($,4,1)=#15; X($,4,2)=#18;\n"), std::string::npos) << code;
  EXPECT_NE(code.find("X($,6,0)=#14; X($,6,1)=#17; X($,6,2)=#20;\n"), std::string::npos) << code;
  EXPECT_NE(code.find("CTL_in($,0)=#21; CTL_in($,1)=#22; CTL_in($,2)=#23;\n"), std::string::npos) << code;
  RemoveUnit(icon_);

  // The pointer modes, clear and redraw.
  u = Make("mouse_xy", {{"t0", "\"w\""}});
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(Src2(), "X($,2,0) = $0 ? -1 : $1 ? 1 : 0;\n");
  // Making the icon has already applied the default of the second dialog, before any call of
  // Second.
  EXPECT_EQ(In(u, 2, 0), 1);  // NoWait
  struct Mode {
    const char* button;
    float pin;
  } modes[] = {{"v0", -1}, {"v2", 0}, {"v1", 1}};
  // The order makes each step change the pin: it starts at 1, then goes to -1, 0 and 1, so a
  // choice without effect would be noticed. By the expression above, 0 needs both $0 and $1 off,
  // so choosing v2 must also switch off the default v1.
  for (const Mode& m : modes) {
    Second("mouse_xy", u, {{m.button, "1"}});
    EXPECT_EQ(In(u, 2, 0), m.pin) << m.button;
  }
  EXPECT_EQ(Second("mouse_xy", u, {{"v3", "1"}, {"v4", "1"}}), (std::vector<int>{-9, -8}));
  RemoveUnit(icon_);

  u = Make("input_window", {{"t0", "\"in\""}});
  ASSERT_NE(u, nullptr);
  // $3 does not appear in the expression: the fourth mode is what remains when the first three are
  // off.
  EXPECT_EQ(Src2(), "X($,0,0) = $0 ? 1 : $1 ? 2 : $2 ? 3 : 4;\n");
  for (int k = 0; k < 4; ++k) {
    // Button k stands for mode k + 1, so v0 gives 1 and v3 gives 4, the range named in the pin
    // help.
    Second("input_window", u, {{"v" + std::to_string(k), "1"}});
    EXPECT_EQ(In(u, 0, 0), k + 1);
  }
  RemoveUnit(icon_);

  u = Make("draw_ellipse", {{"t0", "\"w\""}});
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(Second("draw_ellipse", u, {{"v0", "1"}, {"v1", "1"}}), (std::vector<int>{-9, -8}));
  RemoveUnit(icon_);

  // The third argument of Make answers the second dialog, which is asked while the icon is being
  // made.
  u = Make("draw_mesh", {{"t0", "\"w\""}}, {{"v7", "-3"}});
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(Src2(), "X($,1,0)=#0; X($,1,1)=#1; X($,1,2)=#2;\nX($,1,3)=#3; X($,1,4)=#4; X($,1,5)=#5;\n"
                    "X($,1,6)=#6; CTL_in($,0) = ABS(#7);\n");
  // The answer -3 arrives as 3, since the last field goes through ABS. CTL_in is input 2 here, the
  // last of the three.
  EXPECT_EQ(In(u, 2, 0), 3);
  // Field k goes to pin k of input 1. The four fields set here sample both ends and the middle of
  // the seven.
  Second("draw_mesh", u, {{"v0", "-2"}, {"v1", "2"}, {"v4", "5"}, {"v6", "7"}});
  EXPECT_EQ(In(u, 1, 0), -2);
  EXPECT_EQ(In(u, 1, 1), 2);
  EXPECT_EQ(In(u, 1, 4), 5);
  EXPECT_EQ(In(u, 1, 6), 7);
  RemoveUnit(icon_);

  // The level goes into the generated program as chosen.
  u = Make("iso_surface", {}, {{"v0", "0.5"}});
  ASSERT_NE(u, nullptr);
  // 0.5 has an exact binary form, so the float can be compared for equality.
  EXPECT_EQ(In(u, 0, 0), 0.5f);
  EXPECT_EQ(Src2(), "X($,0,0) = #0;\n");
  RemoveUnit(icon_);
  // Needed only at the end: between the blocks the next Make puts a new icon into icon_, after
  // this one nothing does.
  icon_ = nullptr;
}

// Failures: no valid row of the obsolete plot, a mode outside the known ones.
TEST_F(Screen, RefusalsAndWarnings) {
  EXPECT_EQ(Make("xyplot", {{"t0", "\"o\""}, {"v8", "8"}}), nullptr);
  icon_ = nullptr;
  // The answer queued for its second dialog is therefore still waiting, and must go before the
  // next dialog is scripted.
  vok_script_clear();  // the refused icon asks for no parameters
  // The constructor of another icon after the refusal (the refused icon's
  // code line is gone with it).
  // Mode 7 cannot be chosen in the dialog: its value is put into the pin.
  VokIconDef_* def = Def("draw_ellipse");
  // Does by hand what Make does in one call, because the pin has to be changed between two steps:
  // after the dialog has been answered, which would overwrite it, and before fun1 reads it.
  unitptr dialog = makeQueryWdw("Create_Unit", def->fmt1, 0);
  vok_script_answer("Create_Unit*", Answer(def->fmt1, {{"t0", "\"w\""}}).c_str());
  ZelDialogToCreateIcon1(dialog, 0);
  *ZelValuePin(dialog, 0, 2) = 7;
  // fun1 has no parameter for the dialog; it takes its values from the dialog window set here. The
  // setting is withdrawn before the dialog is removed, so it does not outlast the dialog.
  ZelSetDialogWindow(dialog);
  unitptr host = ZelWrappedUnit(box_);
  unitptr u = def->fun1(0, 0, def, host);
  ZelSetDialogWindow(nullptr);
  remove_unit(dialog);
  // An unknown mode is no refusal: a unit is still made, with a message and the same five inputs
  // as the standard ellipse in the table above.
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(zt::Said("draw_ellipse: requesting mode that is not yet implemented!"));
  EXPECT_EQ(Pins(u, false), (std::vector<std::string>{"s1s1", "s1", "s1s1", "s1s1s1", "s1"}));
  // fun1 was called directly, so no icon wraps this unit and it is removed by itself.
  remove_unit(u);
}


// Units made from icons draw into the window of a plot (recording back end).
TEST_F(Screen, IconUnitsDrawIntoAPlotWindow) {
  // v6=3 gives the first input three elements, exactly what the memcpy below fills.
  unitptr plot = Make("plot_vec", {{"t0", "\"target\""}, {"v6", "3"}});
  ASSERT_NE(plot, nullptr);
  unitptr plot_icon = icon_;
  unitptr text = Make("draw_str", {{"t0", "\"target\""}, {"t1", "\"label\""}});
  ASSERT_NE(text, nullptr);
  unitptr text_icon = icon_;
  // Its EPS redraws the window: the picture stays.
  std::string eps = zt::TempDir("screen") + "/t.eps";
  ASSERT_NE(Make("window_to_eps", {{"t0", "\"target\""}, {"t1", "\"" + eps + "\""}}), nullptr);
  unitptr eps_icon = icon_;
  const float v[3] = {-1, 0, 1};
  std::memcpy(plot->inp[0]->pins[0]->val, v, sizeof v);
  // Runs the unit of the container, and with it the icons inside, instead of calling the three
  // units one by one.
  EXPECT_GE(zel_exec_unit(ZelWrappedUnit(box_)), 0);
  int id = ctrl_unit(W_GETWID, plot);
  ASSERT_GE(id, 0);
  std::vector<zt::Prim> prims = zt::Recorded(id);
  // What the window shows: the primitives since it was cleared last.
  size_t last = 0;
  // Finds the last clear. If there is none, last stays 0 and the erase below removes nothing.
  for (size_t k = 0; k < prims.size(); ++k)
    if (prims[k].kind == VOK_PRIM_CLEAR) last = k;
  prims.erase(prims.begin(), prims.begin() + static_cast<long>(last));
  bool label = false, line = false;
  for (const zt::Prim& p : prims) {
    label |= p.kind == VOK_PRIM_TEXT && p.text == "label";
    // The curve is recognised by kind and color 2 alone; its position is not checked.
    line |= p.kind == VOK_PRIM_LINE && p.color == 2;
  }
  EXPECT_TRUE(label);
  EXPECT_TRUE(line);
  // Lists the primitives only after a failure, to show what was drawn instead.
  if (!label || !line) zt::DumpPrims(prims);
  EXPECT_NE(zt::Slurp(eps).find("%!PS-Adobe"), std::string::npos);
  // Removed in reverse order of creation, so the plot goes after the units that name its window.
  RemoveUnit(eps_icon);
  RemoveUnit(text_icon);
  RemoveUnit(plot_icon);
  icon_ = nullptr;
}


// -38 attaches a plot's window to an area of its title; -37 is the y-log
// switch only.
TEST_F(Screen, WindowsAttachToHostsOnFindHost) {
  // The plot exists before there is an area called attach, so it begins in a window of its own.
  unitptr plot = xyplot(1, "VOK:attach 10 10 120 90", "%2:-1:1m ", ROOT, 0, 1, 0, 1);
  ASSERT_NE(plot, nullptr);
  unitptr owner = primitive_unit(VOK_HOST, ROOT);
  vok_import_subwindow(1, 0, nullptr, 150, 100, "attach", owner);
  int area = VOK_NO_WINDOW;
  // The import hands back no window id here, so the area is found by its owner: the loop tries ids
  // from 0 and stops at the first that belongs to it.
  for (int id = 0; id < 10000 && area == VOK_NO_WINDOW; ++id)
    if (vok_find_u_from_window(id) == owner) area = id;
  ASSERT_NE(area, VOK_NO_WINDOW);
  // Kept to show that the log switch neither changes the window nor attaches it, although an area
  // with the right title is already there.
  int before = ctrl_unit(W_GETWID, plot);
  ctrl_unit(VOK_PLOT_YLOG, plot);
  EXPECT_EQ(ctrl_unit(W_GETWID, plot), before);
  EXPECT_EQ(vok_find_embeddor_window_of(before), VOK_NO_WINDOW);
  ctrl_unit(W_FINDHOST, plot);
  // The id is asked for again because attaching may give the plot another window; before must not
  // be used from here on.
  int after = ctrl_unit(W_GETWID, plot);
  EXPECT_EQ(vok_find_embeddor_window_of(after), area);
  // The plot draws into its new window.
  EXPECT_GE(exec_unit(plot), 0);
  EXPECT_FALSE(zt::Recorded(after).empty());
  remove_unit(plot);
  remove_unit(owner);
}

}  // namespace
