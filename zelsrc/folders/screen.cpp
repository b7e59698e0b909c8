// The built-in folder screen: input and output windows, plots, pointer
// input, drawing units, buffered drawing, clearing and EPS export of windows.
// The constructors turn dialog entries into the option texts of the
// runtime's graphics units; texts reach the code lines as C literals.
#include "folders/screen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "folders/code_lines.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/text_buffer.h"

extern "C" {
// Supplies icons that open windows, plot data, draw into windows, read the pointer and export to
// EPS. A _fun1 constructor reads the first dialog, composes an option text, creates the runtime
// unit and records the code line for it; it returns null before any code line when no unit
// results. A _fun2 function, where an icon has one, applies the second dialog to the existing
// unit. Both address fields by position: TVAL counts typed fields, numeric ones included, but no
// buttons, while IVAL and FVAL share an index over numbers and buttons that skips pure text
// fields. Adding or moving a field in a format therefore means renumbering its readers.
ZEL_PLUGIN_API ZelVersionRecord Zel_V_of_screen = {ZEL_VERSION_TEXT, ZEL_VERSION_TEXT};
}

namespace {

const char gacThisFolder[] = "screen";
// Closes a dialog that has fields of its own; the leading %n puts the Cancel and Ok buttons on a
// new line.
const char kEnd[] = " %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// The whole second dialog of icons without a _fun2: just the two buttons, with no line break
// before them.
const char kEmpty[] = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kEnable[] = "1=enable/0=disable";

// Tests the typed text rather than the number, so an emptied numeric field can be told apart from
// one holding 0.
bool blank(const char* t) { return isBlankField(t) != 0; }

// A text inside the quotes of a code line.
std::string lit(const std::string& s) { return ZelCStringBody(s.c_str(), true); }

// The window specification of title (text 0), width, height, x, y (values 0 to 3).
std::string window_spec() {
  // ZEL_WINDOW_PLACEMENT_MAX is the size zel_window_placement expects, so the buffer must not be
  // made smaller.
  char buf[ZEL_WINDOW_PLACEMENT_MAX];
  std::string title = TVAL(0);
  // The dialog asks for width and height first, but the call takes the position (values 2 and 3)
  // before the size (values 0 and 1).
  zel_window_placement(buf, title.c_str(), IVAL(2), IVAL(3), IVAL(0), IVAL(1));
  return buf;
}

// Cuts a window specification at its first blank. Code lines keep only this part and write $x $y
// $w $h after it in place of the numbers. Without a blank, find yields npos and the whole text
// comes back.
std::string first_word(const std::string& s) { return s.substr(0, s.find(' ')); }

// The window a drawing unit draws into (text k), blanks as '~'.
std::string window_ref(int k) {
  // vok_replace_spaces rewrites its buffer in place, hence the writable copy with its own
  // terminator. A window typed as "my plot" is referred to as "my~plot"; an empty entry leaves
  // just the terminator and gives an empty name.
  std::string t = TVAL(k);
  std::vector<char> b(t.begin(), t.end());
  b.push_back(0);
  vok_replace_spaces(b.data(), '~');
  return b.data();
}

// Opens a dialog with the title as text 0 and four numbers as values 0 to 3, the layout
// window_spec relies on. The doubled percent signs survive Format as single ones: with w = 300 the
// width field becomes "%1:4000:300i". Fields added by the caller start at text 5 and value 4.
std::string fmt_window(const char* what, int w, int h) {
  return zel::Format(" %s %%n Title %%30t %%n Width %%1:4000:%di Height %%1:4000:%di %%n"
                     " X %%-4000:4000:0i Y %%-4000:4000:0i %%n",
                     what, w, h);
}

// Ten plot rows of colour, symbol and size (and a mode for plot_xy).
std::string fmt_rows(bool modes, int symbol_max) {
  // Each row adds three typed fields. With modes it also adds a button group, which raises the
  // value index but not the text index; that is why plot_xy steps its values by 4 and its texts by
  // 3.
  std::string f;
  for (int k = 0; k < 10; ++k) {
    f += zel::Format(" %d:", k + 1);
    // Only the first row spells out the ranges, for symbol_max 13 as "%-13:13:-1J"; the other nine
    // use bare %j fields.
    f += k == 0 ? zel::Format(" color %%0:99:2J symbol %%-%d:%d:-1J size %%0:1000:1J", symbol_max, symbol_max)
                : std::string(" color %j symbol %j size %j");
    if (modes) f += " %0:3:0b%lxy~pnt|xycts~pnt|xy~vec|xycts~vec";
    f += " %n";
  }
  return f;
}

// The number of inputs depends on the options, so the enable input is found from the end. A null
// unit or one without inputs is left alone.
void help_enable_last(unitptr u) {
  if (u && u->ninp > 0) INFO_FOR_INP(u->ninp - 1, "%s", kEnable);
}

// ---- input and output windows ---------------------------------------------------

unitptr make_window(bool output) {
  // Serves both window icons. The title and placement come from the shared window fields and text
  // 5 is the window's format. The unit is created under ROOT, not in the host the constructor is
  // given.
  std::string spec = window_spec();
  std::string fmt = TVAL(5);
  unitptr u = output ? E_output_window(__LINE__, __FILE__, 0, spec.c_str(), fmt.c_str(), ROOT)
                     : E_input_window(__LINE__, __FILE__, 0, spec.c_str(), fmt.c_str(), ROOT);
  if (!u) return nullptr;
  // The test branch stands before SRCLINE, so a trial window leaves no code line. The unit has to
  // be removed here, because returning null hands nobody a pointer to it.
  if (IVAL(4)) {
    // Test: the window runs once, and the dialog comes again.
    exec_unit(u);
    remove_unit(u);
    zel_request_retry();
    return nullptr;
  }
  // The format text goes through a variable and is read from entry 5 at that point, while the
  // title is written into the line as a literal.
  SRCLINE("{  char *pcFmt = @5;\n   $ = #(0,\"%s $x $y $w $h\",pcFmt,@);\n}\n", lit(first_word(spec)).c_str());
  if (!output) {
    INFO_FOR_INP(0, "blocking mode (1-4)");
    INFO_FOR_INP(1, "%s", kEnable);
    // Outputs without pins are skipped, since the type is read from the first pin. Type 's' gets
    // the numeric help text, any other type the text one.
    for (int f = 0; f < u->nout; ++f)
      if (u->out[f]->npins > 0)
        INFO_FOR_OUT(f, "%s",
                     t_of_p(u->out[f]->pins[0]) == 's' ? "numeric values of entries" : "string values of entries + cursor pos");
  } else if (u->ninp < 3) {
    // With fewer than three inputs there are no data inputs to describe. The fixed indexes 0 and 1
    // also avoid the negative index that ninp - 2 would give for a unit with a single input.
    INFO_FOR_INP(0, "blocking mode");
    INFO_FOR_INP(1, "enable=1/disable=0");
  } else {
    // The data inputs come first and the two control inputs last: with five inputs, 0 to 2 carry
    // data, 3 is the blocking mode and 4 the enable.
    for (int f = 0; f < u->ninp - 2; ++f)
      INFO_FOR_INP(f, "%s", u->inp[f]->npins > 0 && t_of_p(u->inp[f]->pins[0]) == 's' ? "numeric input" : "text input");
    INFO_FOR_INP(u->ninp - 2, "blocking mode");
    INFO_FOR_INP(u->ninp - 1, "enable=1/disable=0");
  }
  return u;
}

unitptr _fun1_input_window(int, int, VokIconDef_*, unitptr) { return make_window(false); }
unitptr _fun1_output_window(int, int, VokIconDef_*, unitptr) { return make_window(true); }

// Turns the four exclusive buttons into a mode from 1 to 4: the first one set wins, and mode 4
// also stands for none of the first three. The code line repeats the same choice with the same
// entries, so the two expressions must change together.
int _fun2_input_window(int, int, VokIconDef_*, unitptr u) {
  int mode = IVAL(0) ? 1 : IVAL(1) ? 2 : IVAL(2) ? 3 : 4;
  if (u && u->ninp > 0) X(u, 0, 0) = static_cast<float>(mode);
  SRCLINE("X($,0,0) = $0 ? 1 : $1 ? 2 : $2 ? 3 : 4;\n");
  return 1;
}

// ---- plots ------------------------------------------------------------------------

bool row_counts(int k, int first_text, int first_value, int values_per_row, int cmax, int smax) {
  // Checked first, so that a cleared colour field drops the row whatever number is read for it.
  if (blank(TVAL(first_text + 3 * k))) return false;
  int c = IVAL(first_value + values_per_row * k), s = IVAL(first_value + values_per_row * k + 1);
  return c >= 1 && c <= cmax && s >= -smax && s <= smax;
}

// Composes the options from the rows that count, then the update and restart rates, the limit pins
// and the special options. Rows that do not count leave no token, so filled rows 1 and 3 become
// plots 1 and 2. A dialog without any counted row still builds a plot, unlike _fun1_xyplot.
unitptr _fun1_plot_xy(int, int, VokIconDef_*, unitptr) {
  std::string opts;
  int rows = 0;
  for (int k = 0; k < 10; ++k) {
    if (!row_counts(k, 9, 8, 4, 9, 13)) continue;
    int c = IVAL(8 + 4 * k), s = IVAL(9 + 4 * k), z = IVAL(10 + 4 * k), mode = IVAL(11 + 4 * k);
    // Modes 0 and 2 take colour, symbol and size from the row ('m'); modes 1 and 3 expect them
    // with the data ('a'). Modes 2 and 3 draw vectors and get a "%v" in front: mode 3 with colour
    // 2, symbol -1 and size 1 yields "%v%2:-1:1a ".
    char letter = mode == 0 || mode == 2 ? 'm' : 'a';
    opts += zel::Format(mode >= 2 ? "%%v%%%d:%d:%d%c " : "%%%d:%d:%d%c ", c, s, z, letter);
    ++rows;
  }
  int update = IVAL(49), restart = IVAL(50);
  // The restart field counts graphics updates, so it is multiplied by the update interval. Update
  // 5 and restart 100 give "%500r", or "%500R" when the back buffer is chosen, followed by "%5d".
  // Restart 0 and update 1 add no token.
  if (restart > 0) opts += zel::Format("%%%d%c", update * restart, IVAL(48) ? 'R' : 'r');
  if (update > 1) opts += zel::Format("%%%dd", update);
  if (IVAL(51)) opts += " %X";
  if (IVAL(52)) opts += " %Y";
  opts += zel::Format(" %s ", TVAL(41));
  std::string spec = window_spec();
  unitptr u = xyplot(0, spec.c_str(), opts.c_str(), ROOT, FVAL(4), FVAL(5), FVAL(6), FVAL(7));
  if (!u) return nullptr;
  // The box is switched on at creation, in the code line too; the second dialog can switch it off
  // again.
  ctrl_unit(VOK_PLOT_BOX, u);
  SRCLINE("$ = xyplot(%d,\"%s $x $y $w $h\",\"%s\",#4,#5,#6,#7,@);\nif ($) ctrl_unit(VOK_PLOT_BOX,$);\n", rows,
          lit(first_word(spec)).c_str(), lit(opts).c_str());
  // The input help follows the number of pins the runtime gave each plot, and the loop stops at
  // the inputs that exist. Two pins mean plain xy data.
  for (int k = 0; k < rows && k < u->ninp; ++k)
    INFO_FOR_INP(k, u->inp[k]->npins == 2 ? "xy-input for plot #%d" : "x,y,color,symbol,size-input for plot #%d", k + 1);
  return u;
}

// Has narrower limits than plot_xy: colours 1 to 7, symbols -11 to 11 and a size of at least 1,
// which row_counts does not test. Its rows have no mode, so values advance by 3 per row and the
// fields behind the rows begin at value 38.
unitptr _fun1_xyplot(int, int, VokIconDef_*, unitptr) {
  std::string opts;
  int rows = 0;
  for (int k = 0; k < 10; ++k) {
    if (blank(TVAL(9 + 3 * k))) continue;
    int c = IVAL(8 + 3 * k), s = IVAL(9 + 3 * k), z = IVAL(10 + 3 * k);
    if (c < 1 || c > 7 || s < -11 || s > 11 || z < 1) continue;
    opts += zel::Format("%%%d:%d:%dm ", c, s, z);
    ++rows;
  }
  // Without a counted row no unit is created at all.
  if (rows == 0) return nullptr;
  int update = IVAL(39), restart = IVAL(40);
  if (restart > 0) opts += zel::Format("%%%d%c", update * restart, IVAL(38) ? 'R' : 'r');
  if (update > 1) opts += zel::Format("%%%dd", update);
  opts += zel::Format(" %s ", TVAL(41));
  std::string spec = window_spec();
  unitptr u = xyplot(rows, spec.c_str(), opts.c_str(), ROOT, FVAL(4), FVAL(5), FVAL(6), FVAL(7));
  if (!u) return nullptr;
  // The window's title as the constructor gives it (no ':' after it, which
  // would name another window in the generated program).
  SRCLINE("$ = #(%d,\"%s $x $y $w $h\",\"%s\",#4,#5,#6,#7,@);\n", rows, lit(first_word(spec)).c_str(),
          lit(opts).c_str());
  return u;
}

// The rows of plot_vec and plot_series as option tokens; the number counted.
int plot_rows(int first_text, int first_value, int smax, std::string* opts) {
  // Only rows accepted by row_counts get a token, for example "%2:-1:1m " for colour 2, symbol -1
  // and size 1. The result is therefore the number of plots, not the number of the last filled
  // row.
  int rows = 0;
  for (int k = 0; k < 10; ++k) {
    if (!row_counts(k, first_text, first_value, 3, 9, smax)) continue;
    *opts += zel::Format("%%%d:%d:%dm ", IVAL(first_value + 3 * k), IVAL(first_value + 3 * k + 1),
                         IVAL(first_value + 3 * k + 2));
    ++rows;
  }
  return rows;
}

void plot_help(unitptr u, int rows) {
  // Numbers the plots by counted rows, in step with the tokens of plot_rows, and never goes past
  // the unit's inputs.
  for (int k = 0; k < rows && k < u->ninp; ++k) INFO_FOR_INP(k, "input y[%d] for plot %d", k, k + 1);
  help_enable_last(u);
}

// Value 6 is the dimension, so the rows begin at text 8 and value 7, and the fields behind them at
// value 37 and text 38.
unitptr _fun1_plot_vec(int, int, VokIconDef_*, unitptr) {
  std::string opts;
  int rows = plot_rows(8, 7, 13, &opts);
  if (IVAL(37)) opts += " %Y";
  opts += TVAL(38);
  std::string spec = window_spec();
  // With no counted row the runtime gets a null option text, and the limit pins and further
  // options are dropped with it. The two code lines below make the same distinction.
  unitptr u = plot_vec(IVAL(6), spec.c_str(), rows ? opts.c_str() : nullptr, ROOT, FVAL(4), FVAL(5));
  if (!u) return nullptr;
  if (rows)
    SRCLINE("$ = #($6,\"%s $x $y $w $h\",\"%s\",#4,#5,@);\n", lit(first_word(spec)).c_str(), lit(opts).c_str());
  else
    SRCLINE("$ = #($6,\"%s $x $y $w $h\",NULL,#4,#5,@);\n", lit(first_word(spec)).c_str());
  plot_help(u, rows);
  return u;
}

// The time window and time step take values 6 and 7, one field more than in plot_vec, so each
// later index is one higher. The option text is passed even when no row counts.
unitptr _fun1_plot_series(int, int, VokIconDef_*, unitptr) {
  std::string opts;
  int rows = plot_rows(9, 8, 11, &opts);
  if (IVAL(38)) opts += " %Y";
  opts += TVAL(39);
  std::string spec = window_spec();
  unitptr u = plot_series(0, spec.c_str(), opts.c_str(), ROOT, IVAL(6), FVAL(7), FVAL(4), FVAL(5));
  if (!u) return nullptr;
  SRCLINE("$ = #(0,\"%s $x $y $w $h\",\"%s\",#6,#7,#4,#5,@);\n", lit(first_word(spec)).c_str(), lit(opts).c_str());
  plot_help(u, rows);
  return u;
}

// Sends codes[k] when button k is set. The order of the list must be that of the buttons in the
// second dialog, and the buttons must be its first values. Several set buttons are served in list
// order.
void send_buttons(unitptr u, const std::vector<int>& codes) {
  for (size_t k = 0; k < codes.size(); ++k)
    if (IVAL(static_cast<int>(k))) ctrl_unit(codes[k], u);
}

// The eight action buttons are values 0 to 7; log scales, pen and box follow as values 8 to 12.
// Only the lasting settings (scales and box) go into the code line; the actions and the pen
// commands affect just the live plot.
int _fun2_plot_xy(int, int, VokIconDef_*, unitptr u) {
  send_buttons(u, {INIT, RESET, W_CLEAR, W_DEFAULTSIZE, W_RESCL, W_XRESCL, W_YRESCL, W_RESTORE});
  ctrl_unit(IVAL(8) ? VOK_PLOT_XLOG : VOK_PLOT_XLIN, u);
  ctrl_unit(IVAL(9) ? VOK_PLOT_YLOG : VOK_PLOT_YLIN, u);
  if (IVAL(10)) ctrl_unit(W_PENUP, u);
  if (IVAL(11)) ctrl_unit(W_PENDOWN, u);
  ctrl_unit(IVAL(12) ? VOK_PLOT_BOX : VOK_PLOT_NOBOX, u);
  SRCLINE("ctrl_unit($8 ? VOK_PLOT_XLOG : VOK_PLOT_XLIN,$);\nctrl_unit($9 ? VOK_PLOT_YLOG : VOK_PLOT_YLIN,$);\n"
          "ctrl_unit($12 ? VOK_PLOT_BOX : VOK_PLOT_NOBOX,$);\n");
  return 1;
}

// Here the pen buttons directly follow the eight actions, so one list covers the whole dialog, and
// no code line is written.
int _fun2_xyplot(int, int, VokIconDef_*, unitptr u) {
  send_buttons(u, {INIT, RESET, W_CLEAR, W_DEFAULTSIZE, W_RESCL, W_XRESCL, W_YRESCL, W_RESTORE, W_PENUP, W_PENDOWN});
  return 1;
}

// Serves plot_vec and plot_series. The dialog has a single rescale button, which sends the y
// rescaling, so box and log scale are already values 6 and 7.
int _fun2_plot_vec(int, int, VokIconDef_*, unitptr u) {
  send_buttons(u, {INIT, RESET, W_CLEAR, W_DEFAULTSIZE, W_YRESCL, W_RESTORE});
  ctrl_unit(IVAL(6) ? VOK_PLOT_BOX : VOK_PLOT_NOBOX, u);
  ctrl_unit(IVAL(7) ? VOK_PLOT_YLOG : VOK_PLOT_YLIN, u);
  SRCLINE("ctrl_unit($6 ? VOK_PLOT_BOX : VOK_PLOT_NOBOX,$);\nctrl_unit($7 ? VOK_PLOT_YLOG : VOK_PLOT_YLIN,$);\n");
  return 1;
}

unitptr _fun1_plot3d(int, int, VokIconDef_*, unitptr) {
  std::string opts = TVAL(5);
  // The cut comes before " %F" is added, so a long option text can't push that token out.
  if (opts.size() > 99) opts.resize(99);
  // The buttons read yes|no and the first label stands for 0, so 0 asks for the frame.
  if (IVAL(4) == 0) opts += " %F";
  std::string spec = window_spec();
  unitptr u = plot3d_unit(spec.c_str(), opts.c_str(), ROOT);
  if (!u) return nullptr;
  SRCLINE("$ = plot3d_unit(\"%s $x $y $w $h\",\"%s\",@);\n", lit(first_word(spec)).c_str(), lit(opts).c_str());
  static const char* help[] = {"xyz center of view cube (data coord)", "xyz-size of view cube (data coord)",
                               "viewer pos (normalized coord)",        "view cube size in normalized coord",
                               "nr,start,separation for x-tick marks", "nr,start,separation for y-tick marks",
                               "nr,start,separation for z-tick marks", "frame color (1-7) for WRGBYCM)",
                               "camera focus,vertical,horizontal view angles"};
  for (int k = 0; k < 9; ++k) INFO_FOR_INP(k, "%s", help[k]);
  return u;
}

// Copies the 24 dialog values to the inputs and writes the matching assignments as code. A unit
// with fewer than nine inputs is left untouched and gets no code line.
int _fun2_plot3d(int, int, VokIconDef_*, unitptr u) {
  if (!u || u->ninp < 9) return 1;
  std::string code;
  for (int f = 0; f < 8; ++f) {
    // Input 7, the frame colour, has no field in this dialog and keeps its value.
    if (f == 7) continue;
    for (int p = 0; p < 3; ++p) {
      // Inputs 0 to 3 take their triples in dialog order. The tick fields are listed by quantity
      // (number, start, separation), but each of the inputs 4 to 6 wants all three for one axis,
      // so they are read crosswise: input 5, pin 2 takes value 12 + 1 + 6 = 19, the y separation.
      int v = f < 4 ? 3 * f + p : 12 + (f - 4) + 3 * p;
      X(u, f, p) = FVAL(v);
    }
  }
  // The camera line, values 21 to 23, goes to the control input.
  for (int p = 0; p < 3; ++p) CTL_in(u, p) = FVAL(21 + p);
  for (int f = 0; f < 4; ++f)
    code += zel::Format("X($,%d,0)=#%d;  X($,%d,1)=#%d;  X($,%d,2)=#%d;\n", f, 3 * f, f, 3 * f + 1, f, 3 * f + 2);
  // The same crosswise mapping with 12 + (f - 4) shortened to 8 + f: input 5 is assigned #13, #16
  // and #19.
  for (int f = 4; f < 7; ++f)
    code += zel::Format("X($,%d,0)=#%d; X($,%d,1)=#%d; X($,%d,2)=#%d;\n", f, 8 + f, f, 11 + f, f, 14 + f);
  code += "CTL_in($,0)=#21; CTL_in($,1)=#22; CTL_in($,2)=#23;\n";
  // Redrawing is requested only after all inputs hold their new values.
  ctrl_unit(W_REDRAW, u);
  ctrl_unit(W_MODIFIED, u);
  SRCLINE("%s", code.c_str());
  return 1;
}

// ---- pointer input --------------------------------------------------------------------

unitptr _fun1_mouse_xy(int, int, VokIconDef_*, unitptr host) {
  std::string opts;
  int symbol = IVAL(2);
  if (symbol != 0) opts += zel::Format("%%%d:%d:%dm ", IVAL(1), IVAL(3), IVAL(4));
  // The frame token needs both extents; if either is 0 there is none.
  if (IVAL(5) * IVAL(6) != 0) opts += zel::Format(" %%%d:%df", IVAL(5), IVAL(6));
  if (IVAL(7) > 0) opts += zel::Format("%%%dB ", IVAL(7));
  if (IVAL(8) == 0) opts += " %a";
  if (IVAL(9) == 0) opts += " %c";
  if (IVAL(10) == 1) opts += " %u";
  if (!blank(TVAL(8))) opts += std::string(" ") + TVAL(8);
  std::string win = window_ref(0);
  unitptr u = mouse_xy(win.c_str(), opts.c_str(), host);
  if (!u) return nullptr;
  X(u, 1, 0) = static_cast<float>(symbol);
  SRCLINE("$ = #(@0,\"%s\",@);\nif ($) X($,1,0) = $2;\n", lit(opts).c_str());
  INFO_FOR_INP(0, "marker coord when in mark-only mode");
  INFO_FOR_INP(1, "marker type (1..8)");
  INFO_FOR_INP(2, "mode: 0=wait 1=nowait -1=mark-only");
  INFO_FOR_INP(3, "%s", kEnable);
  INFO_FOR_OUT(0, "pointer coord w.r.t. window origin (in pixels or autoscaled)");
  INFO_FOR_OUT(1, "pointer coord w.r.t. screen origin (in pixels)");
  INFO_FOR_OUT(2, "states of buttons 0,1,2 (1=down)");
  return u;
}

int _fun2_mouse_xy(int, int, VokIconDef_*, unitptr u) {
  // MarkOnly gives -1, NoWait 1 and Wait 0, the codes named in the help of input 2. Value 2, the
  // Wait button, need not be read because 0 is the remaining case.
  if (u && u->ninp > 2) X(u, 2, 0) = IVAL(0) ? -1.0f : IVAL(1) ? 1.0f : 0.0f;
  SRCLINE("X($,2,0) = $0 ? -1 : $1 ? 1 : 0;\n");
  if (IVAL(3)) ctrl_unit(W_CLEAR, u);
  if (IVAL(4)) ctrl_unit(W_REDRAW, u);
  return 1;
}

// ---- drawing units ----------------------------------------------------------------------

unitptr _fun1_draw_str(int, int, VokIconDef_*, unitptr host) {
  std::string text = TVAL(1);
  int color = IVAL(1), scale = IVAL(11);
  std::string opts = text + zel::Format(" %%%dC", color);
  if (scale == 0) opts += " %a";
  if (scale == -1) opts += " %3D";
  if (!blank(TVAL(3))) opts += std::string(" ") + TVAL(3);
  // Maps the nine hot spot buttons, row by row from NW to SE, to the runtime's codes. The table
  // must keep the button order of fmt_draw_str: the preset SW button is the seventh and gives 1.
  // With no button set the code stays 8, the centre.
  static const int kHot[9] = {7, 6, 5, 0, 8, 4, 1, 2, 3};
  int hot = 8;
  for (int k = 0; k < 9; ++k)
    if (IVAL(2 + k)) hot = kHot[k];
  std::string win = window_ref(0);
  unitptr u = draw_str(win.c_str(), opts.c_str(), host);
  if (!u) return nullptr;
  X(u, 1, 0) = static_cast<float>(color);
  VokInpStrCpy(u, 1, 1, text.c_str());
  X(u, 1, 2) = static_cast<float>(hot);
  // The code line passes the hot spot as a token behind the options, "%1l" for SW, where the live
  // unit has it set on its pin.
  SRCLINE("$ = #(@0,\"%s%%%dl\",@);\nif ($) VokInpStrCpy($,1,1,\"%s\");\n", lit(opts).c_str(), hot, lit(text).c_str());
  INFO_FOR_INP(0, "position of text hotspot");
  INFO_FOR_INP(1, "color,value,hotspot of text to draw");
  INFO_FOR_INP(2, "%s", kEnable);
  return u;
}

unitptr _fun1_draw_pix(int, int, VokIconDef_*, unitptr host) {
  std::string opts;
  if (IVAL(4)) opts += " %C";
  if (IVAL(5) == 0) opts += " %a";
  opts += TVAL(4);
  // Byte|Float chooses between two runtime units: draw_pix for floats and draw_pix8 for bytes.
  bool floats = IVAL(3) != 0;
  std::string win = window_ref(0);
  unitptr u = floats ? draw_pix(win.c_str(), IVAL(0), IVAL(1), opts.c_str(), host)
                     : draw_pix8(win.c_str(), IVAL(0), IVAL(1), opts.c_str(), host);
  if (!u) return nullptr;
  // Value 2 is the zoom factor, which travels on the control input.
  CTL_in(u, 0) = static_cast<float>(IVAL(2));
  SRCLINE(floats ? "$ = #(@0,$0, $1,\"%s\",@);\nCTL_in($,0)=$2;\n" : "$ = #8(@0,$0, $1,\"%s\",@);\nCTL_in($,0)=$2;\n",
          lit(opts).c_str());
  INFO_FOR_INP(0, "position of SW corner of pixel array");
  INFO_FOR_INP(1, "pixel array data");
  INFO_FOR_INP(2, "%s", kEnable);
  return u;
}

// The first button pair decides where the style comes from. With tuples, colour, type and size
// arrive with each position, so "%C " is set and the help for a separate style input is left out.
unitptr _fun1_draw_sym(int, int, VokIconDef_*, unitptr host) {
  bool tuples = IVAL(0) != 0;
  int scale = IVAL(4);
  std::string opts = tuples ? "%C " : "";
  opts += zel::Format(" %%%d:%d:%dm", IVAL(1), IVAL(2), IVAL(3));
  if (scale == -1) opts += " %a%3D";
  if (scale == 0) opts += " %a";
  opts += TVAL(6);
  std::string win = window_ref(0);
  unitptr u = draw_sym(win.c_str(), IVAL(6), opts.c_str(), host);
  if (!u) return nullptr;
  float width = FVAL(5);
  // The line width is handed over on the control input, whose help text reads 0 as disable. A
  // width of 0 is therefore replaced by 0.001.
  CTL_in(u, 0) = width == 0 ? 0.001f : width;
  SRCLINE(width == 0 ? "$ = #(@0,$6,\"%s\",@);\nCTL_in($,0)=0.001;\n" : "$ = #(@0,$6,\"%s\",@);\nCTL_in($,0)=$5;\n",
          lit(opts).c_str());
  bool three = scale == -1;
  INFO_FOR_INP(0, "%s",
               three ? (tuples ? "xyz-color-type-size tuples for symbol(s)" : "xyz tuples for symbol(s)")
                     : (tuples ? "xy-color-type-size tuples for symbol(s)" : "xy tuples for symbol(s)"));
  if (!tuples) INFO_FOR_INP(1, "color, type and size for symbol(s)");
  help_enable_last(u);
  return u;
}

unitptr _fun1_draw_area(int, int, VokIconDef_*, unitptr host) {
  std::string opts = IVAL(2) == 0 ? " %a" : "";
  opts += TVAL(3);
  std::string win = window_ref(0);
  unitptr u = draw_area(IVAL(0), win.c_str(), opts.c_str(), host);
  if (!u) return nullptr;
  // Input 2 is the fill colour; presetting it makes the dialog's colour the starting value.
  X(u, 2, 0) = static_cast<float>(IVAL(1));
  SRCLINE("$ = #($0,@0,\"%s\",@);\nif ($) X($,2,0)=$1;\n", lit(opts).c_str());
  static const char* help[] = {"xy origin of area", "xy coord of area corners", "fill color", "rotation angle",
                               "size scaling or 0=disable"};
  for (int k = 0; k < 5; ++k) INFO_FOR_INP(k, "%s", help[k]);
  return u;
}

unitptr _fun1_draw_mesh(int, int, VokIconDef_*, unitptr host) {
  std::string win = window_ref(0), select = TVAL(4);
  unitptr u = draw_mesh(win.c_str(), IVAL(1), IVAL(2), IVAL(3), select.c_str(), host);
  if (!u) return nullptr;
  SRCLINE("$ = #(@0,$1,$2,$3,@4,@);\n");
  INFO_FOR_INP(0, "mesh data");
  INFO_FOR_INP(1, "xmin,max,ymin,max,color,symbol,size defaults");
  INFO_FOR_INP(2, "%s", kEnable);
  return u;
}

// The first seven values fill input 1 in its pin order: x range, y range, colour, symbol and size.
// The enable value loses its sign before it reaches the control input, in the code line as well.
int _fun2_draw_mesh(int, int, VokIconDef_*, unitptr u) {
  if (!u || u->ninp < 3) return 1;
  for (int k = 0; k < 7; ++k) X(u, 1, k) = FVAL(k);
  CTL_in(u, 0) = std::fabs(FVAL(7));
  SRCLINE("X($,1,0)=#0; X($,1,1)=#1; X($,1,2)=#2;\nX($,1,3)=#3; X($,1,4)=#4; X($,1,5)=#5;\n"
          "X($,1,6)=#6; CTL_in($,0) = ABS(#7);\n");
  return 1;
}

// The mode selects how the inputs describe the ellipse. Mode -1 becomes "%i " and modes 0 to 5
// become "%0p " to "%5p "; another value only causes a warning, and the unit is still built
// without a mode token.
unitptr _fun1_draw_ellipse(int, int, VokIconDef_*, unitptr host) {
  int color = IVAL(0), mode = IVAL(2);
  std::string opts;
  if (color != 0) opts += zel::Format("%%%dc ", color);
  // The labels here are in the order FixedScale|AutoScale, so 1 asks for automatic scaling, the
  // reverse of the other drawing dialogs.
  if (IVAL(1)) opts += "%a ";
  if (mode == -1)
    opts += "%i ";
  else if (mode >= 0 && mode <= 5)
    opts += zel::Format("%%%dp ", mode);
  else
    vok_warning("draw_ellipse: requesting mode that is not yet implemented!\n");
  if (IVAL(3)) opts += "%g ";
  opts += TVAL(2);
  std::string win = window_ref(0);
  unitptr u = draw_ellipse(win.c_str(), opts.c_str(), host);
  if (!u) return nullptr;
  SRCLINE("$ = #(@0,\"%s\",@);\n", lit(opts).c_str());
  static const char* first[] = {"(x1,y1..x3,y3) of center/major axis/3rd pnt on ellipse",
                                "3 pnts p1..p3 on ellipse centered at (p1+p2)/2,major axis through farther one of p2/p3",
                                "3 pnts p1..p3 on ellipse centered at (p1+p2+p3)/3",
                                "(x,y,a11,a12,a21,a22) for ellipse r^T A r = 1 centered at xy",
                                "3 points p1..p3 specifying circle",
                                "3 points p1..p3 specifying shortest circular arc"};
  // Modes 0 to 5 take the whole geometry through input 0, with the colour next to last and the
  // enable last. The standard form spreads it over four inputs with the colour at input 1.
  if (mode >= 0 && mode <= 5) {
    INFO_FOR_INP(0, "%s", first[mode]);
    INFO_FOR_INP(u->ninp - 2, "color (1-7 for WRGBMYC)");
  } else {
    INFO_FOR_INP(0, "ellipse center");
    INFO_FOR_INP(1, "color (1-7 for WRGBMYC)");
    INFO_FOR_INP(2, "diameters along principal axes");
    INFO_FOR_INP(3, "0: angle of major axes against x-axis,1: angle where arc starts,2: angle subtended by arc");
  }
  help_enable_last(u);
  return u;
}

int _fun2_clear_redraw(int, int, VokIconDef_*, unitptr u) {
  if (IVAL(0)) ctrl_unit(W_CLEAR, u);
  if (IVAL(1)) ctrl_unit(W_REDRAW, u);
  return 1;
}

unitptr _fun1_iso_contour(int, int, VokIconDef_*, unitptr host) {
  char opts[80];
  // The colour token and the further options share 80 bytes; snprintf cuts a longer text at 79
  // characters. The code line repeats the text after the cut, so both use the same options.
  std::snprintf(opts, sizeof opts, "%%%dc %s\n", IVAL(4), TVAL(10));
  std::string win = TVAL(1);
  unitptr u = iso_contour(IVAL(0), IVAL(1), IVAL(2), IVAL(3), win.c_str(), opts, FVAL(5), FVAL(6), FVAL(7), FVAL(8),
                          host);
  if (!u) return nullptr;
  // The call builds the unit from the same entries as the constructor, in its order.
  SRCLINE("$ = #($0,$1,$2,$3,@1,\"%s\",#5,#6,#7,#8,@);\n", lit(opts).c_str());
  INFO_FOR_INP(0, "%dx%d array with isodata on rectangle mesh", IVAL(1), IVAL(2));
  INFO_FOR_INP(1, "array with level values");
  INFO_FOR_INP(2, "color (1-7 for WRGBYMC) for each level");
  INFO_FOR_INP(3, "xmin,xmax,ymin,ymax of isodata rectangle mesh");
  INFO_FOR_INP(4, "%s", kEnable);
  // The segment outputs get their help only when the options gave the unit all three.
  if (u->nout == 3) {
    INFO_FOR_OUT(0, "xy of start of curr. isodata segment");
    INFO_FOR_OUT(1, "xy of end of curr. isodata segment");
    INFO_FOR_OUT(2, "normal vector to curr. isodata segment");
  }
  return u;
}

unitptr _fun1_iso_surface(int, int, VokIconDef_*, unitptr host) {
  std::string opts = TVAL(4);
  unitptr u = iso_surface(IVAL(0), IVAL(1), IVAL(2), IVAL(3), opts.c_str(), nullptr, host);
  if (!u) return nullptr;
  SRCLINE("$ = #($0,$1,$2,$3,@4,NULL,@);\n");
  return u;
}

int _fun2_iso_surface(int, int, VokIconDef_*, unitptr u) {
  if (u && u->ninp > 0) X(u, 0, 0) = FVAL(0);
  SRCLINE("X($,0,0) = #0;\n");
  return 1;
}

unitptr _fun1_use_buffer(int, int, VokIconDef_*, unitptr host) {
  bool back = IVAL(0) != 0;
  // The copy direction (-1, 0 or 1) is doubled when the back buffer is to be cleared: copying back
  // to front with clearing gives 2, front to back gives -2. With direction 0 the product stays 0,
  // so the clear choice has no effect.
  int mode = IVAL(1) * (IVAL(2) ? 2 : 1);
  std::string win = window_ref(0);
  unitptr u = back ? use_backbuffer(win.c_str(), mode, host) : use_frontbuffer(win.c_str(), mode, host);
  if (!u) return nullptr;
  // The icon's label is changed to show the side chosen; there may be no current icon, hence the
  // test.
  if (unitptr icon = ZelGetIcon()) zel_set_iconlabel(icon, back ? "back_buffer" : "front_buffer");
  SRCLINE(back ? "$ = use_back_buffer(@0,%d,@);\n" : "$ = use_front_buffer(@0,%d,@);\n", mode);
  INFO_FOR_INP(0, "-2=clr bck, -1=cp front>back, 0=just redirect, 1=cp back>front, 2=dto. + clr bck");
  return u;
}

// Value 0 is the title|number choice, so the number compared with input 0 is value 1.
unitptr _fun1_clear_window(int, int, VokIconDef_*, unitptr host) {
  std::string win = window_ref(0);
  unitptr u = clear_window(win.c_str(), FVAL(1), host);
  if (!u) return nullptr;
  SRCLINE("$ = #(@0,$1,@);\n");
  INFO_FOR_INP(0, "enable clear if equal to value at next input");
  INFO_FOR_INP(1, "%s", kEnable);
  return u;
}

// The window field's choice takes value 0, so width and height in cm are values 1 and 2; the file
// name is text 1 and the options are text 4.
unitptr _fun1_window_to_eps(int, int, VokIconDef_*, unitptr host) {
  std::string win = window_ref(0), file = TVAL(1), opts = TVAL(4);
  unitptr u = window_to_eps(win.c_str(), file.c_str(), opts.c_str(), host, FVAL(1), FVAL(2));
  if (!u) return nullptr;
  SRCLINE("$ = #(@0,@1,#1,#2,@4,@);\n");
  INFO_FOR_INP(0, "name of eps output file");
  INFO_FOR_INP(1, "width and height of\nbounding box in cm");
  INFO_FOR_INP(2, "%s", kEnable);
  return u;
}

// ---- dialog formats ---------------------------------------------------------------------

const char kSpecial[] = "%20:20:25:10M%4:4t";
// Adds one button value and one text, so dialogs built with it number their own values and texts
// from 1.
const char kWindowChoice[] = " Window %0:1:0b%ltitle|number %{-1%}%30t %n";

// The five window fields take texts 0 to 4, which makes the format text 5 and the Test button
// value 4, as make_window reads them.
std::string fmt_io(const char* what) {
  return fmt_window(what, 300, 200) + " Format %n %{ Value %f %}%70:18t %n %0:1:0d%lTest" + kEnd;
}

// Both forms have the rows start at text 9 and value 8. The ten rows take 40 values in plot_xy but
// 30 in xyplot, so the buffer choice is value 48 or 38. The special options are text 41 in both,
// since the mode buttons hold no text.
std::string fmt_plot_xy(bool obsolete) {
  std::string f = obsolete ? " OBSOLETE UNIT - use plot_xy instead %n" : "";
  f += fmt_window(obsolete ? "xyplot" : "plot_xy", 300, 200);
  f += " xmin %-1000000:1000000:-1f xmax %-1000000:1000000:1f %n ymin %-1000000:1000000:-1f ymax %-1000000:1000000:1f %n";
  f += fmt_rows(!obsolete, obsolete ? 11 : 13);
  f += " %0:1:0b%lfront~buffer|back~buffer %n update graphics every %1:1000000:1i restart plot every %0:1000000:0i %n";
  if (!obsolete) f += " control pins %0:1:0b%lno~x-limits|x-limits %0:1:0b%lno~y-limits|y-limits %n";
  f += std::string(" special options %{") + kSpecial + "%}%60t";
  return f + kEnd;
}

// The series form has two time fields where plot_vec has one dimension, which shifts the rows by
// one; the callers pass different start indexes for that reason.
std::string fmt_plot_vec(bool series) {
  std::string f = fmt_window(series ? "plot_series" : "plot_vec", 300, 200);
  f += " ymin %-1000000:1000000:-1f ymax %-1000000:1000000:1f %n";
  f += series ? " time window %1:10000000:100i time step %0:1000000:1f %n" : " dimension %0:10000000:10i %n";
  f += fmt_rows(false, series ? 11 : 13);
  f += " control pins %0:1:0b%lno~y-limits|y-limits %n further options %60t";
  return f + kEnd;
}

std::string fmt_plot3d() {
  return fmt_window("plot3d", 300, 300) + " Coordinate frame? %0:1:0b%lyes|no %n options %99t" + kEnd;
}

// Eight lines of three numbers each, values 0 to 23. Number, start and separation of the ticks are
// separate lines with one column per axis, which _fun2_plot3d has to transpose.
std::string fmt_plot3d_params() {
  std::string f;
  f += " center %-1000000:1000000:0f %-1000000:1000000:0f %-1000000:1000000:0f %n";
  f += " size %-1000000:1000000:1f %-1000000:1000000:1f %-1000000:1000000:1f %n";
  f += " viewer %-1000000:1000000:2f %-1000000:1000000:2f %-1000000:1000000:1f %n";
  f += " cube %-1000000:1000000:1f %-1000000:1000000:1f %-1000000:1000000:1f %n";
  f += " ticks nr %-1000000:1000000:5f %-1000000:1000000:5f %-1000000:1000000:5f %n";
  f += " start %-1000000:1000000:-0.5f %-1000000:1000000:-0.5f %-1000000:1000000:-0.5f %n";
  f += " separation %-1000000:1000000:0.25f %-1000000:1000000:0.25f %-1000000:1000000:0.25f %n";
  f += " camera %-1000000:1000000:30f %-1000000:1000000:0f %-1000000:1000000:0f %n";
  return f + kEnd;
}

std::string fmt_mouse() {
  return std::string(" mouse_xy %n") + kWindowChoice + " color %0:9:1i symbol %-13:13:0i size %0:100:8i width %0:20:1i %n"
         " frame dx %0:10000:0i dy %0:10000:0i buffer %0:100000:0i %n %0:1:1b%lAutoScale|FixedScale"
         " %0:1:1b%lLines|NoLines %0:1:0b%lXY-Limits|NoLimits %n buttons %0:1:1b%l0 %0:1:0b%l1 %0:1:0b%l2 %n"
         " further options %60t" +
         kEnd;
}

// The hot spot buttons are values 2 to 10 and the scaling is value 11; the further options are
// only text 3, because buttons add no texts.
std::string fmt_draw_str() {
  return std::string(" draw_str %n") + kWindowChoice +
         " text %60t %n color %0:9:1i %n hot spot %[%0:1:0b%lNW %0:1:0b%lNorth %0:1:0b%lNE %n %0:1:0b%lWest"
         " %0:1:0b%lCenter %0:1:0b%lEast %n %0:1:1b%lSW %0:1:0b%lSouth %0:1:0b%lSE%] %n"
         " %-1:1:1b%l3D|AutoScale|FixedScale %n further options %60t" +
         kEnd;
}

// The window field has no title|number choice here, so dx is value 0, not 1.
std::string fmt_draw_pix() {
  return std::string(" draw_pix %n Window %30t %n dx %1:100000:1i dy %1:100000:1i zoom %0:100:1i %n") +
         " %0:1:1b%lByte|Float %0:1:0b%lMono|ColorMap %0:1:1b%lAutoScale|FixedScale %n further options %60t" + kEnd;
}

std::string fmt_draw_sym() {
  return std::string(" draw_sym %n Window %30t %n %0:1:0b%lxy(z)|xy(z)-color-type-size %n") +
         " color %0:9:1i symbol %-10:10:2i size %0:1000:10i %n %-1:1:1b%l3D|AutoScale|FixedScale %n"
         " line width %0:100:1f symbols %1:10000000:1i %n further options %60t" +
         kEnd;
}

std::string fmt_draw_area() {
  return std::string(" draw_area %n Window %30t %n points %-10000000:10000000:-4i color %0:9:1i %n") +
         " %0:1:1b%lAutoScale|FixedScale %n further options %60t" + kEnd;
}

std::string fmt_draw_mesh() {
  return std::string(" draw_mesh %n") + kWindowChoice +
         " u %1:100000:10i v %1:100000:10i values per record %1:1000:1i %n record elements %30t" + kEnd;
}

std::string fmt_draw_ellipse() {
  return std::string(" draw_ellipse %n Window %30t %n color %0:7:0i %0:1:1b%lFixedScale|AutoScale %n") +
         " %-1:5:-1b%lstandard|centered|3-Point~I|3-Point~II|matrix|circle|circ-arc %n"
         " %0:1:0b%lRadian|Degree %n further options %60t" +
         kEnd;
}

std::string fmt_iso_contour() {
  return std::string(" iso_contour %n operands %0:1000:0i %n Window %30t %n dx %2:100000:10i dy %2:100000:10i") +
         " levels %1:100000:1i color %0:7:1i %n xmin %-1000000:1000000:0f xmax %-1000000:1000000:1f ymin %-1000000:1000000:0f ymax %-1000000:1000000:1f %n further options %60t" + kEnd;
}

std::string fmt_iso_surface() {
  return std::string(" iso_surface %n operands %0:1000:0i %n Dx %2:100000:10i Dy %2:100000:10i Dz %2:100000:10i") +
         " %n options %60t" + kEnd;
}

std::string fmt_use_buffer() {
  return std::string(" use_buffer %n Window %30t %n %0:1:0b%lfront|back %n") +
         " %-1:1:0b%lcopy~front~to~back|nothing|copy~back~to~front %n %0:1:0b%lkeep~back~buffer|clear~back~buffer" + kEnd;
}

std::string fmt_clear_window() {
  return std::string(" clear_window %n") + kWindowChoice + " Clear when Inp[0] = %-1000000:1000000:1f" + kEnd;
}

std::string fmt_window_to_eps() {
  return std::string(" window_to_eps %n") + kWindowChoice +
         " file %{out.eps%}%60t %n width [cm] %0:1000:10f height [cm] %0:1000:10f %n options %60t" + kEnd;
}

// These strings must be defined before the icon definitions below: those store c_str() pointers,
// and objects in one source file are initialised in order of definition. For the same reason the
// strings must not be changed later, as that could leave the stored pointers dangling.
std::string g_fmt_input = fmt_io("input_window"), g_fmt_output = fmt_io("output_window"),
            g_fmt_plot_xy = fmt_plot_xy(false), g_fmt_xyplot = fmt_plot_xy(true), g_fmt_plot_vec = fmt_plot_vec(false),
            g_fmt_plot_series = fmt_plot_vec(true), g_fmt_plot3d = fmt_plot3d(), g_fmt_plot3d2 = fmt_plot3d_params(),
            g_fmt_mouse = fmt_mouse(), g_fmt_draw_str = fmt_draw_str(), g_fmt_draw_pix = fmt_draw_pix(),
            g_fmt_draw_sym = fmt_draw_sym(), g_fmt_draw_area = fmt_draw_area(), g_fmt_draw_mesh = fmt_draw_mesh(),
            g_fmt_draw_ellipse = fmt_draw_ellipse(), g_fmt_iso_contour = fmt_iso_contour(),
            g_fmt_iso_surface = fmt_iso_surface(), g_fmt_use_buffer = fmt_use_buffer(),
            g_fmt_clear_window = fmt_clear_window(), g_fmt_window_to_eps = fmt_window_to_eps(),
            g_fmt_input2 = std::string(" blocking %[%0:1:1b%lwindow~open~/~inputs~completed %n") +
                           " %0:1:0b%lopen~and~cursor~in~window~/~inputs~completed %n"
                           " %0:1:0b%las~before~/~inputs~completed~or~cursor~leaves %n"
                           " %0:1:0b%las~before~/~cursor~leaves%]" +
                           kEnd,
            g_fmt_plot_xy2 = std::string(" %0:1:0d%lInit %d%lReset %d%lClear %d%lResize %n %d%lRescale %d%lX-Rescale") +
                             " %d%lY-Rescale %d%lRestore %n %0:1:0b%lx-lin|x-log %0:1:0b%ly-lin|y-log %n"
                             " %0:1:0d%lPenup %d%lPendown %n %0:1:1b%lno~box|box" +
                             kEnd,
            g_fmt_xyplot2 = std::string(" %0:1:0d%lInit %d%lReset %d%lClear %d%lResize %n %d%lRescale %d%lX-Rescale") +
                            " %d%lY-Rescale %d%lRestore %n %d%lPenup %d%lPendown" + kEnd,
            g_fmt_plot_vec2 = std::string(" %0:1:0d%lInit %d%lReset %d%lClear %d%lResize %n %d%lRescale %d%lRestore %n") +
                              " %0:1:1b%lno~box|box %0:1:0b%llin|log" + kEnd,
            g_fmt_mouse2 = std::string(" %[%0:1:0b%lMarkOnly %0:1:1b%lNoWait %0:1:0b%lWait%] %n") +
                           " %0:1:0d%lClear %d%lRedraw" + kEnd,
            g_fmt_clear_redraw = std::string(" %0:1:0d%lClear %d%lRedraw") + kEnd,
            g_fmt_draw_mesh2 = std::string(" x range %-1000000:1000000:0f %-1000000:1000000:1f %n y range %-1000000:1000000:0f %-1000000:1000000:1f %n color %-1000000:1000000:1f marker %-1000000:1000000:0f size %-1000000:1000000:1f %n") +
                               " enable %-1000000:1000000:1f" + kEnd,
            g_fmt_iso_surface2 = std::string(" Level value %-1000000:1000000:0f") + kEnd;

}  // namespace

extern "C" {

// Defines the exported ICONDEF_ record of an icon from its two functions, two dialog formats,
// label and manual name. An icon without a second function passes nullptr together with kEmpty.
#define DEF(icon, f1, f2, fmt1, fmt2, label, man) \
  ZEL_PLUGIN_API VokIconDef_ ICONDEF_##icon = {nullptr, f1, f2, fmt1, fmt2, label, man, nullptr}

DEF(mouse_xy, _fun1_mouse_xy, _fun2_mouse_xy, g_fmt_mouse.c_str(), g_fmt_mouse2.c_str(), "mouse", "mouse_xy");
DEF(input_window, _fun1_input_window, _fun2_input_window, g_fmt_input.c_str(), g_fmt_input2.c_str(), "input|window",
    "input_window");
DEF(output_window, _fun1_output_window, nullptr, g_fmt_output.c_str(), kEmpty, "output|window", "output_window");
DEF(plot_vec, _fun1_plot_vec, _fun2_plot_vec, g_fmt_plot_vec.c_str(), g_fmt_plot_vec2.c_str(), "plot_vec", "plot_vec");
DEF(plot_xy, _fun1_plot_xy, _fun2_plot_xy, g_fmt_plot_xy.c_str(), g_fmt_plot_xy2.c_str(), "plot|xy", "plot_xy");
DEF(plot3d, _fun1_plot3d, _fun2_plot3d, g_fmt_plot3d.c_str(), g_fmt_plot3d2.c_str(), "plot3d", "plot3d_unit");
// Shares the second function and dialog of plot_vec, so a change to either affects both icons.
DEF(plot_series, _fun1_plot_series, _fun2_plot_vec, g_fmt_plot_series.c_str(), g_fmt_plot_vec2.c_str(), "plot_series",
    "plot_series");
DEF(draw_sym, _fun1_draw_sym, nullptr, g_fmt_draw_sym.c_str(), kEmpty, "draw_sym", "draw_sym");
DEF(draw_str, _fun1_draw_str, nullptr, g_fmt_draw_str.c_str(), kEmpty, "draw_str", "draw_str");
DEF(draw_area, _fun1_draw_area, nullptr, g_fmt_draw_area.c_str(), kEmpty, "draw_area", "draw_area");
DEF(draw_mesh, _fun1_draw_mesh, _fun2_draw_mesh, g_fmt_draw_mesh.c_str(), g_fmt_draw_mesh2.c_str(), "draw_mesh",
    "draw_mesh");
DEF(draw_pix, _fun1_draw_pix, nullptr, g_fmt_draw_pix.c_str(), kEmpty, "draw_pix", "draw_pix");
DEF(draw_ellipse, _fun1_draw_ellipse, _fun2_clear_redraw, g_fmt_draw_ellipse.c_str(), g_fmt_clear_redraw.c_str(),
    "draw_ellipse", "draw_ellipse");
DEF(iso_contour, _fun1_iso_contour, nullptr, g_fmt_iso_contour.c_str(), kEmpty, "iso|contour", "iso_contour");
DEF(iso_surface, _fun1_iso_surface, _fun2_iso_surface, g_fmt_iso_surface.c_str(), g_fmt_iso_surface2.c_str(),
    "iso|surface", "iso_surface");
DEF(use_buffer, _fun1_use_buffer, nullptr, g_fmt_use_buffer.c_str(), kEmpty, "use_buffer", "use_buffer");
DEF(clear_window, _fun1_clear_window, nullptr, g_fmt_clear_window.c_str(), kEmpty, "clear_window", "clear_window");
DEF(window_to_eps, _fun1_window_to_eps, nullptr, g_fmt_window_to_eps.c_str(), kEmpty, "window_to eps",
    "window_to_eps");
DEF(xyplot, _fun1_xyplot, _fun2_xyplot, g_fmt_xyplot.c_str(), g_fmt_xyplot2.c_str(), "xy|plot", "xyplot");

#undef DEF

// Pairs each icon name with its definition. The row with empty names and null pointers closes the
// table, so new icons go in before it.
ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_screen[] = {
    {gacThisFolder, "mouse_xy", &ICONDEF_mouse_xy, nullptr, nullptr},
    {gacThisFolder, "input_window", &ICONDEF_input_window, nullptr, nullptr},
    {gacThisFolder, "output_window", &ICONDEF_output_window, nullptr, nullptr},
    {gacThisFolder, "plot_vec", &ICONDEF_plot_vec, nullptr, nullptr},
    {gacThisFolder, "plot_xy", &ICONDEF_plot_xy, nullptr, nullptr},
    {gacThisFolder, "plot3d", &ICONDEF_plot3d, nullptr, nullptr},
    {gacThisFolder, "plot_series", &ICONDEF_plot_series, nullptr, nullptr},
    {gacThisFolder, "draw_sym", &ICONDEF_draw_sym, nullptr, nullptr},
    {gacThisFolder, "draw_str", &ICONDEF_draw_str, nullptr, nullptr},
    {gacThisFolder, "draw_area", &ICONDEF_draw_area, nullptr, nullptr},
    {gacThisFolder, "draw_mesh", &ICONDEF_draw_mesh, nullptr, nullptr},
    {gacThisFolder, "draw_pix", &ICONDEF_draw_pix, nullptr, nullptr},
    {gacThisFolder, "draw_ellipse", &ICONDEF_draw_ellipse, nullptr, nullptr},
    {gacThisFolder, "iso_contour", &ICONDEF_iso_contour, nullptr, nullptr},
    {gacThisFolder, "iso_surface", &ICONDEF_iso_surface, nullptr, nullptr},
    {gacThisFolder, "use_buffer", &ICONDEF_use_buffer, nullptr, nullptr},
    {gacThisFolder, "clear_window", &ICONDEF_clear_window, nullptr, nullptr},
    {gacThisFolder, "window_to_eps", &ICONDEF_window_to_eps, nullptr, nullptr},
    {gacThisFolder, "xyplot", &ICONDEF_xyplot, nullptr, nullptr},
    {"", "", nullptr, nullptr, nullptr}};

// Ties the folder's name to its icon table; the table's rows repeat the same name through
// gacThisFolder.
ZEL_PLUGIN_API ZelFolderRecord gsFolder_screen = {nullptr, gacThisFolder, gasIconsOfFolder_screen};

}  // extern "C"
