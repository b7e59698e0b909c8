// The built-in folder misc: grid iterations, record merging and splitting,
// counters, arrays of units, remake units, one-shot and looping operators, sleeping, unit
// paths, 3-D to 2-D transforms, Voronoi tessellations, remote units and pin
// casts.
#include "folders/misc.h"

#include <cstring>
#include <string>
#include <vector>

#include "folders/code_lines.h"
#include "folders/folders.h"
#include "folders/remake.h"
#include "folders/remote.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/text_buffer.h"

extern "C" {
// Turns dialog entries into running units and, in step, into source text for a generated program.
// The _fun1_ callbacks read the fields of the first dialog, write a creation call with SRCLINE and
// return the unit, while the _fun2_ callbacks act on a unit that already exists. Fields are read
// by position, so the order of the fields in a dialog format and the numbers in its callbacks must
// change together. The DEF lines join callbacks and formats into icon definitions, and the row
// table and folder record at the end make these reachable under the folder's name.
ZEL_PLUGIN_API ZelVersionRecord Zel_V_of_misc = {ZEL_VERSION_TEXT, ZEL_VERSION_TEXT};
}

namespace {

const char gacThisFolder[] = "misc";
// Closes a dialog with its Cancel and Ok buttons. It is appended last, so its own fields do not
// shift the numbers of the fields before it.
const char kEnd[] = " %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// The same buttons without the leading line break, used as the second dialog of icons that have no
// second callback.
const char kEmpty[] = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// Adds four fields to a dialog, with the first button set at the start. A format that places this
// block elsewhere must also change the number given to mode_of.
const char kModeButtons[] =
    " Mode %0:1:1b%lno_adapt %0:1:0b%lexec+adapt %0:1:0b%ladapt1 %0:1:0b%ladapt2 %n";

bool blank(const char* t) { return isBlankField(t) != 0; }

// The mode buttons no_adapt, exec+adapt, adapt1, adapt2 from value `first`.
std::string mode_of(int first) {
  // The first set button wins, in this order. With no_adapt, or with none set, the mode stays
  // empty.
  if (IVAL(first + 1)) return "%a";
  if (IVAL(first + 2)) return "%A";
  if (IVAL(first + 3)) return "%p";
  return "";
}

// Does nothing for a null unit, so callbacks can pass on whatever they were given.
void reset(unitptr u) {
  if (u) ctrl_unit(RESET, u);
}

// Pin 0 of the unit's last input field.
void set_last_input(unitptr u, float v) {
  // A null unit or one without input fields is left alone, since there is no pin to write to.
  if (u && u->ninp > 0) CTL_in(u, 0) = v;
}

// ---- grid iteration -----------------------------------------------------------------

unitptr _fun1_multi_for_op(int, int, VokIconDef_*, unitptr host) {
  // Counts the rows to use, at most six. A row needs all three entries, and the first incomplete
  // row ends the count, so filled rows below a gap are ignored.
  int rows = 0;
  while (rows < 6 && !blank(TVAL(1 + 3 * rows)) && !blank(TVAL(2 + 3 * rows)) && !blank(TVAL(3 + 3 * rows))) ++rows;
  std::vector<int> steps(rows);
  std::vector<float> from(rows), to(rows);
  for (int d = 0; d < rows; ++d) {
    int s = IVAL(1 + 3 * d);
    // The sign of a step count is dropped for the running unit.
    steps[d] = s < 0 ? -s : s;
    from[d] = FVAL(2 + 3 * d);
    to[d] = FVAL(3 + 3 * d);
  }
  // Field 0 is the successor count and the six rows of three take fields 1 to 18, so the mode
  // buttons begin at 19, even when fewer rows are filled.
  std::string mode = mode_of(19);
  // Lists the placeholders of one column, three fields apart: with two rows, list('$', 1) gives
  // "$1,$4" and list('#', 2) gives "#2,#5".
  auto list = [rows](char c, int first) {
    std::string s;
    for (int d = 0; d < rows; ++d) s += zel::Format("%s%c%d", d ? "," : "", c, first + 3 * d);
    return s;
  };
  // The braces opened here and closed after the call keep the array names local, so several such
  // blocks can stand in one generated function.
  SRCLINE("{ int aiMaxIndex[]={%s};\n", list('$', 1).c_str());
  // Both branches declare the same arrays; only the line layout differs.
  if (rows <= 4)
    SRCLINE("  float afMin[]={%s}; float afMax[]={%s};\n", list('#', 2).c_str(), list('#', 3).c_str());
  else
    SRCLINE("  float afMin[]={%s};\n  float afMax[]={%s};\n", list('#', 2).c_str(), list('#', 3).c_str());
  SRCLINE("  $ = #($0,%d,aiMaxIndex,afMin,afMax,\"%s\",@);\n}\n", rows, mode.c_str());
  unitptr u = multi_for_op(IVAL(0), rows, steps.data(), from.data(), to.data(), mode.c_str(), host);
  // The pin descriptions below are set only once creation has succeeded.
  if (!u) return nullptr;
  INFO_FOR_INP(0, "index limits for iteration loops");
  INFO_FOR_INP(1, "lower limits for\nscaled iteration ranges");
  INFO_FOR_INP(2, "upper limits for scaled iteration ranges");
  INFO_FOR_OUT(0, "iteration index array");
  INFO_FOR_OUT(1, "scaled iteration index values");
  return u;
}

// ---- record merging and splitting -------------------------------------------------------

unitptr merge_or_split(bool merge, unitptr) {
  // Dimensions are fields 1 to 17 and end at the first blank one. The limit of 17 must match the
  // number of fields that fmt_multi lays out.
  std::vector<int> dims;
  while (dims.size() < 17 && !blank(TVAL(1 + static_cast<int>(dims.size()))))
    dims.push_back(IVAL(1 + static_cast<int>(dims.size())));
  int records = IVAL(0);
  // Refuses before any source is written, so a dialog without dimensions or with zero records
  // leaves no half-made block behind.
  if (dims.empty() || records == 0) return nullptr;
  int n = static_cast<int>(dims.size());
  // The declaration ends with ';': the call after it compiles.
  SRCLINE("{ int aiDim[%d]={", n);
  // Writes the values themselves rather than placeholders: 3 and 4 give "aiDim[2]={3,4,};", where
  // C allows the trailing comma.
  for (int d : dims) SRCLINE("%d,", d);
  SRCLINE("};\n   $ = %s(%d,$0,aiDim);\n}\n", merge ? "merge_multi" : "split_multi", n);
  return merge ? merge_multi(n, records, dims.data(), ROOT) : split_multi(n, records, dims.data(), ROOT);
}

unitptr _fun1_merge_multi(int, int, VokIconDef_*, unitptr host) { return merge_or_split(true, host); }
unitptr _fun1_split_multi(int, int, VokIconDef_*, unitptr host) { return merge_or_split(false, host); }

// ---- counter, one_op, for_loop, sleep_unit --------------------------------------------------

unitptr _fun1_counter(int, int, VokIconDef_*, unitptr) {
  // In these templates $0 stands where the running call uses IVAL(0), #0 where it uses FVAL(0) and
  // @0 where it uses TVAL(0). The number is the field's position in the dialog.
  SRCLINE("$ = #($0,@);\n");
  return counter(IVAL(0), ROOT);
}

int _fun2_counter(int, int, VokIconDef_*, unitptr u) {
  // The increment is the control input of the unit, so it can be changed without making the
  // counter again. Only this assignment goes into the source; the reset below acts on the running
  // unit alone.
  set_last_input(u, FVAL(0));
  SRCLINE("CTL_in($,0) = #0;\n");
  if (IVAL(1)) reset(u);
  return 1;
}

unitptr _fun1_one_op(int, int, VokIconDef_*, unitptr) {
  SRCLINE("$ = #($0,NULL,@);\n");
  return one_op(IVAL(0), nullptr, ROOT);
}

// Serves both one_op and for_loop, whose second dialogs offer only Reset. It writes no source and
// returns 1 whether or not the button is set.
int _fun2_reset(int, int, VokIconDef_*, unitptr u) {
  if (IVAL(0)) reset(u);
  return 1;
}

unitptr _fun1_for_loop(int, int, VokIconDef_*, unitptr host) {
  // The two counts are fields 0 and 1, so the four mode buttons are fields 2 to 5.
  std::string mode = mode_of(2);
  if (IVAL(6)) mode += "%o";
  if (std::strstr(TVAL(2), "%v")) mode += "%v";
  SRCLINE("$ = #($0,$1,\"%s\",@);\n", mode.c_str());
  return for_loop(IVAL(0), IVAL(1), mode.c_str(), host);
}

unitptr _fun1_sleep_unit(int, int, VokIconDef_*, unitptr host) {
  SRCLINE("$ = #(0,@);\n");
  // Starts with a waiting time of zero; the second dialog sets the real one through the control
  // input.
  return sleep_unit(host, 0.0f);
}

int _fun2_sleep_unit(int, int, VokIconDef_*, unitptr u) {
  set_last_input(u, FVAL(0));
  SRCLINE("CTL_in($,0) = #0;\n");
  return 1;
}

// ---- array_of ----------------------------------------------------------------------------

unitptr _fun1_array_of(int, int, VokIconDef_*, unitptr host) {
  // Takes up to five dimensions and stops at the first blank one. Without any, no unit is made and
  // no source is written.
  std::vector<int> dims;
  while (dims.size() < 5 && !blank(TVAL(static_cast<int>(dims.size())))) dims.push_back(IVAL(static_cast<int>(dims.size())));
  if (dims.empty()) return nullptr;
  int n = static_cast<int>(dims.size());
  std::string iels, product, list;
  // Builds three lists side by side: for two dimensions "iEl0_$,iEl1_$", "$0*$1" and "$0,$1",
  // which become the loop variables, the element count and the index limits.
  for (int d = 0; d < n; ++d) {
    iels += zel::Format("%siEl%d_$", d ? "," : "", d);
    product += zel::Format("%s$%d", d ? "*" : "", d);
    list += zel::Format("%s$%d", d ? "," : "", d);
  }
  SRCLINE("\n{  /*** array_of-unit: ***/\n");
  SRCLINE("   int iEl_$=0;\n");
  SRCLINE("   int %s;\n   #define Dim_$ %s\n", iels.c_str(), product.c_str());
  // The two forms differ only in the spaces around the equals sign.
  SRCLINE(n >= 4 ? "   int aiDim_$[%d] = {%s}; /* array index limits */\n" : "   int aiDim_$[%d]={%s}; /* array index limits */\n",
          n, list.c_str());
  SRCLINE("   unitptr a$[Dim_$]; /* array element units */\n");
  SRCLINE("   $ = #(%d,aiDim_$,a$,@);\n", n);
  SRCLINE("   /* make all array element units: */\n");
  std::string indent = "   ";
  for (int d = 0; d < n; ++d) {
    // Opens one nested loop per dimension, the last one innermost, and leaves them open together
    // with the outer block. For two dimensions three braces remain open, which the source written
    // after this must close.
    SRCLINE("%sfor (iEl%d_$=0; iEl%d_$<aiDim_$[%d]; iEl%d_$++) { \n", indent.c_str(), d, d, d, d);
    indent += "   ";
  }
  // Runs in the innermost loop: the first pass only raises iEl_$ from 0 to 1 and skips the rest,
  // so the loop body first runs for element 1.
  SRCLINE("%sif (iEl_$==0) { iEl_$++; continue; } /* omit el 0 */\n", indent.c_str());
  return zel_array_of(n, dims.data(), nullptr, host);
}

int _fun2_array_of(int, int, VokIconDef_*, unitptr u) {
  // Asks the existing unit to update its array when Remake is set; otherwise nothing changes. No
  // source is written for this.
  if (IVAL(0) && u) ctrl_unit(VOK_ARRAY_UPDATE, u);
  return 1;
}

// ---- my_path, trf3d_to_2d, voronoi_op, cast_unit, exception_handler -------------------------------

unitptr _fun1_my_path(int, int, VokIconDef_*, unitptr host) {
  SRCLINE("$ = #($0,@1,@);\n");
  return my_path(IVAL(0), TVAL(1), host);
}

unitptr _fun1_trf3d_to_2d(int, int, VokIconDef_*, unitptr host) {
  SRCLINE("$ = #(@0,@);\n");
  return trf3d_to_2d(TVAL(0), host);
}

unitptr _fun1_voronoi_op(int, int, VokIconDef_*, unitptr host) {
  SRCLINE("$ = #($0,$1,@2,@);\n");
  return voronoi_unit(IVAL(0), IVAL(1), TVAL(2), host);
}

unitptr _fun1_cast_unit(int, int, VokIconDef_*, unitptr) {
  // A generated program builds the unit as well.
  SRCLINE("$ = #(@0,@1,@);\n");
  return cast_unit(TVAL(0), TVAL(1), ROOT);
}

unitptr _fun1_exception_handler(int, int, VokIconDef_*, unitptr) {
  SRCLINE("$ = #(@);\n");
  return vok_exception_handler(ROOT);
}

// Accepts the second dialog of voronoi_op without reading it or touching the unit.
int _fun2_none(int, int, VokIconDef_*, unitptr) { return 1; }

// ---- dialog formats -------------------------------------------------------------------------

std::string fmt_multi_for_op() {
  std::string f = " multi_for_op %n successors %1:1000:1i %n";
  for (int d = 0; d < 6; ++d)
    f += d < 2 ? " steps %-100000000:100000000:1J from %-1000000000:1000000000:0G to %-1000000000:1000000000:1G %n"
               : " steps %j from %g to %g %n";
  f += kModeButtons;
  return f + " further options %40t" + kEnd;
}

std::string fmt_multi(const char* what) {
  // This line passes through zel::Format, so percent signs meant for the dialog are doubled; the
  // pieces appended below are not formatted and use single ones.
  std::string f = zel::Format(" %s %%n records per vector %%0:100000000:1i %%n dimensions %%n", what);
  // Breaks the line after every sixth field, at d = 5 and 11, which gives rows of 6, 6 and 5; the
  // break after the last row comes from kEnd.
  for (int d = 0; d < 17; ++d) f += d == 0 ? " %1:100000000:1J" : d % 6 == 5 ? " %j %n" : " %j";
  return f + kEnd;
}

std::string fmt_array_of() {
  // Five dimension fields come first, so their numbers 0 to 4 are also their positions in the
  // array.
  return std::string(" array_of %n dimensions %j %j %j %j %j %n further options %40t") + kEnd;
}

// The icon definitions below keep c_str() pointers into these strings. They must therefore stay
// defined above the definitions, which are initialised in order within this file, and must not be
// changed later, or the pointers could dangle.
std::string g_fmt_multi_for_op = fmt_multi_for_op(), g_fmt_merge = fmt_multi("merge_multi"),
            g_fmt_split = fmt_multi("split_multi"), g_fmt_array_of = fmt_array_of(),
            g_fmt_counter = std::string(" counter %n count limit (0 for none) %0:1000000000:0i") + kEnd,
            g_fmt_counter2 = std::string(" count increment %-1000000000:1000000000:1f %n %0:1:0d%lReset") + kEnd,
            g_fmt_remake = std::string(" remake_unit %n entries of the successor (%%k=v) %n %61:15t") + kEnd,
            g_fmt_one_op = std::string(" one_op %n operand units %0:1000:1i") + kEnd,
            g_fmt_reset2 = std::string(" %0:1:0d%lReset") + kEnd,
            g_fmt_for_loop = std::string(" Successors %1:1000:1i %n Iterations %0:100000000:1i %n") + kModeButtons +
                             " Options %40t %n %0:1:0b%lalways|once" + kEnd,
            g_fmt_sleep = std::string(" sleep_unit") + kEnd,
            g_fmt_sleep2 = std::string(" time (in secs) to wait %-1000000:1000000:1f") + kEnd,
            g_fmt_my_path = std::string(" my_path %n path elements (0 = no limit) %0:1000:0i %n name %25t") + kEnd,
            g_fmt_array_of2 = std::string(" %0:1:0d%lRemake %0:1:0d%l[]") + kEnd,
            g_fmt_trf3d = std::string(" trf3d_to_2d %n window %40t") + kEnd,
            g_fmt_voronoi = std::string(" voronoi_op %n operands %0:1000:1i centres %1:100000:10i %n") +
                            " further options %60t" + kEnd,
            g_fmt_voronoi2 = std::string(" %0:1:0d%l[unused]") + kEnd,
            g_fmt_cast = std::string(" cast %n from type %40t %n to type %40t %n (libname.typename)") + kEnd,
            g_fmt_exception =
                std::string(" exception_handler %n catches exceptions %n (not yet ready for use)") + kEnd;

}  // namespace

extern "C" {

// Fills the definition by position, leaving its first and last members null. The formats are
// stored as pointers, so they must be literals or strings that live as long as the program.
#define DEF(icon, f1, f2, fmt1, fmt2, label, man) \
  ZEL_PLUGIN_API VokIconDef_ ICONDEF_##icon = {nullptr, f1, f2, fmt1, fmt2, label, man, nullptr}

DEF(multi_for_op, _fun1_multi_for_op, nullptr, g_fmt_multi_for_op.c_str(), kEmpty, "multi_for_op", "multi_for_op");
DEF(merge_multi, _fun1_merge_multi, nullptr, g_fmt_merge.c_str(), kEmpty, "merge_multi", "merge_multi");
DEF(split_multi, _fun1_split_multi, nullptr, g_fmt_split.c_str(), kEmpty, "split|multi", "split_multi");
DEF(counter, _fun1_counter, _fun2_counter, g_fmt_counter.c_str(), g_fmt_counter2.c_str(), "coun|ter", "counter");
DEF(array_of, _fun1_array_of, _fun2_array_of, g_fmt_array_of.c_str(), g_fmt_array_of2.c_str(), "array_of", "array_of");
DEF(remake_unit, zel_remake_unit, nullptr, g_fmt_remake.c_str(), kEmpty, "remake_unit", "remake_unit");
DEF(one_op, _fun1_one_op, _fun2_reset, g_fmt_one_op.c_str(), g_fmt_reset2.c_str(), "one_op", "one_op");
DEF(for_loop, _fun1_for_loop, _fun2_reset, g_fmt_for_loop.c_str(), g_fmt_reset2.c_str(), "for_loop", "for_loop");
DEF(sleep_unit, _fun1_sleep_unit, _fun2_sleep_unit, g_fmt_sleep.c_str(), g_fmt_sleep2.c_str(), "sleep_unit",
    "sleep_unit");
DEF(my_path, _fun1_my_path, nullptr, g_fmt_my_path.c_str(), kEmpty, "my_path", "my_path");
DEF(trf3d_to_2d, _fun1_trf3d_to_2d, nullptr, g_fmt_trf3d.c_str(), kEmpty, "trf3d_to_2d", "trf3d_to_2d");
DEF(voronoi_op, _fun1_voronoi_op, _fun2_none, g_fmt_voronoi.c_str(), g_fmt_voronoi2.c_str(), "voronoi_op",
    "voronoi_unit");
// Takes its callbacks from outside this file, and its formats are plain literals that spell out
// the closing buttons.
DEF(zelrpc, _fun1_zelrpc, _fun2_zelrpc, " arg1 %20t %n arg2 %20t" "%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    " val0 %f val1 %f" "%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "zel|rpc", "vok_rpc");
DEF(cast_unit, _fun1_cast_unit, nullptr, g_fmt_cast.c_str(), kEmpty, "cast", "cast");
DEF(exception_handler, _fun1_exception_handler, nullptr, g_fmt_exception.c_str(), kEmpty, "excep|tion_handler",
    "exception_handler");

#undef DEF

// Maps icon names to their definitions; the last two members of each row start out null. The row
// with empty names and null pointers marks the end and must stay last, so new icons go above it.
ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_misc[] = {
    {gacThisFolder, "multi_for_op", &ICONDEF_multi_for_op, nullptr, nullptr},
    {gacThisFolder, "merge_multi", &ICONDEF_merge_multi, nullptr, nullptr},
    {gacThisFolder, "split_multi", &ICONDEF_split_multi, nullptr, nullptr},
    {gacThisFolder, "counter", &ICONDEF_counter, nullptr, nullptr},
    {gacThisFolder, "array_of", &ICONDEF_array_of, nullptr, nullptr},
    {gacThisFolder, "remake_unit", &ICONDEF_remake_unit, nullptr, nullptr},
    {gacThisFolder, "one_op", &ICONDEF_one_op, nullptr, nullptr},
    {gacThisFolder, "for_loop", &ICONDEF_for_loop, nullptr, nullptr},
    {gacThisFolder, "sleep_unit", &ICONDEF_sleep_unit, nullptr, nullptr},
    {gacThisFolder, "my_path", &ICONDEF_my_path, nullptr, nullptr},
    {gacThisFolder, "trf3d_to_2d", &ICONDEF_trf3d_to_2d, nullptr, nullptr},
    {gacThisFolder, "voronoi_op", &ICONDEF_voronoi_op, nullptr, nullptr},
    {gacThisFolder, "zelrpc", &ICONDEF_zelrpc, nullptr, nullptr},
    {gacThisFolder, "cast_unit", &ICONDEF_cast_unit, nullptr, nullptr},
    {"", "", nullptr, nullptr, nullptr}};

// Ties the folder name to its row table. C linkage keeps this symbol's name unmangled, as it does
// for the table and the definitions.
ZEL_PLUGIN_API ZelFolderRecord gsFolder_misc = {nullptr, gacThisFolder, gasIconsOfFolder_misc};

}  // extern "C"
