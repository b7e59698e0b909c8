// The built-in folder stdr: containers and thread boxes, void units, mergers
// and splitters, operators, program units, unit references and variable sets.
#include "folders/stdr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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
// Defines the icons of one folder by pairing dialog format strings with callbacks that turn the
// entered values into units. The fmt_ builders assemble the larger dialogs once at load time. A
// _fun1_ callback reads the fields by position through IVAL, FVAL and TVAL, creates the unit and
// in most cases passes SRCLINE a code template for the same call. A _fun2_ callback serves the
// second dialog and acts on the icon label or the finished unit. Because fields are found by
// number alone, a format and the callback that reads it must be changed together.
ZEL_PLUGIN_API ZelVersionRecord Zel_V_of_stdr = {ZEL_VERSION_TEXT, ZEL_VERSION_TEXT};
}

namespace {

const char gacThisFolder[] = "stdr";
// kEnd starts a new line before the Cancel and Ok buttons; kEmpty is the same button row for a
// dialog without fields.
const char kEnd[] = " %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kEmpty[] = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// Indexed by the button number of kTypeChoice, so both must keep the same order: 0 float is 's', 1
// float[] is 'f' and 5 special is 'v'.
const char kTypes[] = "sfictv";
const char kTypeChoice[] = "%0:5:0b%lfloat|float[]|int[]|char[]|string|special";

bool blank(const char* t) { return isBlankField(t) != 0; }

// The buttons are tested in order, so the first one set after no_adapt wins. no_adapt itself is
// not read, because it gives the same empty mode as no button at all.
std::string mode_of(int first) {
  // The mode buttons no_adapt, exec+adapt, adapt1, adapt2 from value `first`.
  if (IVAL(first + 1)) return "%a";
  if (IVAL(first + 2)) return "%A";
  if (IVAL(first + 3)) return "%p";
  return "";
}

const char kModeButtons[] =
    " Mode %0:1:1b%lno_adapt %0:1:0b%lexec+adapt %0:1:0b%ladapt1 %0:1:0b%ladapt2 %n";

// A row yields six values (toggle, type and dimension for both sides) but two text fields, as
// buttons have no text. The closing choice therefore has value number 25 * 6 = 150. kTypeChoice is
// inserted as an argument of Format, so its single percent signs reach the dialog unchanged.
std::string fmt_container() {
  std::string f = " Container %n";
  for (int r = 0; r < 25; ++r)
    f += zel::Format(" %%0:1:0b%%l%s %s %s %%0:1:0b%%l%s %s %s %%n",
                     r == 0 ? "inp|inp" : "inp|-", kTypeChoice, r == 0 ? "%-10000:10000:1J" : "%j",
                     r == 0 ? "out|out" : "out|-", kTypeChoice, r == 0 ? "%-10000:10000:1J" : "%j");
  f += " %0:1:0b%lcontainer|thread_box";
  return f + kEnd;
}

// With 17 rows the dimensions take values 0 to 16 and the packed choice is value 17, the number
// merge_or_split reads.
std::string fmt_dims(int rows, bool packed) {
  std::string f = " Dimensions %n";
  for (int r = 0; r < rows; ++r) f += r < 2 ? " %1:10000:1J" : " %j";
  if (packed) f += " %n %0:1:0b%lunpacked|packed";
  return f + kEnd;
}

// The two columns are numbered across the rows, so even numbers belong to the left list and odd
// ones to the right.
std::string fmt_void_unit() {
  std::string f = " Void unit %n";
  for (int r = 0; r < 17; ++r) f += r ? " %j %j %n" : " %1:10000:1J %1:10000:1J %n";
  return f + kEnd;
}

// The leading field is a number for a virtual unit and plain text otherwise. Both take text field
// 0, but only the number takes a value, so all later values of the virtual dialog are shifted by
// one.
std::string fmt_refs(bool virtual_unit) {
  std::string f = virtual_unit ? " Operand %1:100:1i %n" : " Unit %40t %n";
  const char* types = virtual_unit ? "%0:4:0b%lfloat|float[]|int16[]|byte[]|string"
                                   : "%0:5:0b%lfloat|float[]|int16[]|byte[]|string|special";
  for (int r = 0; r < 13; ++r)
    f += zel::Format(" %s %s %s %s %s %s %%n", types, r ? "%j" : "%-10000:10000:1J", r ? "%j" : "%-99:99:0J",
                     r ? "%j" : "%-99:99:0J", types, r ? "%j" : "%-10000:10000:1J");
  return f + kEnd;
}

// The name has a text but no value. Text fields are 0 for the name, 1 to 5 for the dims and 6
// onwards for the rows; values are 0 to 4 for the dims, then three per row from 5. After 20 rows
// the last three buttons land on 65, 66 and 67.
std::string fmt_var_unit() {
  std::string f = " Name %{var%}%40t %n Dims %0:100000:1i %j %j %j %j %n";
  for (int r = 0; r < 20; ++r)
    f += zel::Format(" %%0:1:0b%%lnew|- %%0:4:0b%%lfloat|float[]|int[]|char[]|string %s %%n",
                     r ? "%j" : "%-10000:10000:1J");
  f += " %0:1:1b%lvar_def %0:1:0b%lvar_set %0:1:0b%lvar_get";
  return f + kEnd;
}

// The program text takes text field 0 without using a value. The rows X, Y, Z and T then give
// kind, count and type, so their counts are values 1, 4, 7 and 10.
std::string fmt_prog() {
  std::string f = " Program %n %{// TEMPFILE=*.c (hint for Ctrl-J cmd)\\%}%20000t %n";
  for (const char* row : {"X", "Y", "Z", "T"})
    f += zel::Format(" %s %%0:2:2b%%linput|output|internal %%0:10000:1i %%0:1:0b%%lfloat|string %%n", row);
  return f + kEnd;
}

// ---- simple icons -----------------------------------------------------------

unitptr _fun1_break_unit(int, int, VokIconDef_*, unitptr host) {
  // In the templates $0, #1 and @0 stand for the integer, float and text of a numbered field,
  // matching IVAL, FVAL and TVAL in the calls; a lone $ is the new unit and a bare @ the host.
  SRCLINE("$ = #(@);\n");
  return break_unit(host);
}

unitptr _fun1_return_unit(int, int, VokIconDef_*, unitptr host) {
  SRCLINE("$ = #(@);\n");
  return return_unit(host);
}

unitptr _fun1_no_op(int, int, VokIconDef_*, unitptr host) {
  SRCLINE("$ = #($0,@);\n");
  return no_op(IVAL(0), host);
}

unitptr _fun1_if_op(int, int, VokIconDef_*, unitptr host) {
  SRCLINE("$ = #($0,@1,@);\n");
  // The condition is text 1 because the operand count before it has a text as well as a value.
  return if_op(IVAL(0), TVAL(1), host);
}

unitptr _fun1_var_info(int, int, VokIconDef_*, unitptr host) {
  SRCLINE("$ = #(@0,$0,NULL,@);\n");
  std::string name = TVAL(0);
  return var_info(name.c_str(), IVAL(0), nullptr, host);
}

unitptr _fun1_while_idle(int, int, VokIconDef_*, unitptr host) {
  SRCLINE("$ = #($0,#1,$2,NULL,@);\n");
  // The interval is read as a float and goes last in this call, though it stands second in the
  // template.
  return while_idle(IVAL(0), IVAL(2), nullptr, host, FVAL(1));
}

unitptr _fun1_switch_input(int, int, VokIconDef_*, unitptr) {
  SRCLINE("$ = #($0,$1,@);\n");
  return switch_input(IVAL(0), IVAL(1), ROOT);
}

unitptr _fun1_switch_output(int, int, VokIconDef_*, unitptr) {
  SRCLINE("$ = #($0,$1,@);\n");
  return switch_output(IVAL(0), IVAL(1), ROOT);
}

// Applies the chosen channel to the live unit at once and records the same assignment. The target
// is the first pin of the second last input field, written as a float. With fewer than two inputs
// nothing is set or recorded; if the pin has no storage, the line is still recorded.
int _fun2_switch(int, int, VokIconDef_*, unitptr u) {
  if (!u || u->ninp < 2) return 1;
  vok_field* f = u->inp[u->ninp - 2];
  if (f && f->npins > 0 && f->pins[0] && f->pins[0]->val) *static_cast<float*>(f->pins[0]->val) = FVAL(0);
  SRCLINE("EPS_in($,0)=$0;\n");
  return 1;
}

unitptr _fun1_for_op(int, int, VokIconDef_*, unitptr host) {
  // Values 0 and 1 are successors and iterations, so the mode buttons begin at 2. The virtual form
  // has one number more, so there they begin at 3.
  std::string mode = mode_of(2);
  SRCLINE("$ = #($0,$1,\"%s\",@);\n", mode.c_str());
  unitptr u = for_op(IVAL(0), IVAL(1), mode.c_str(), host);
  INFO_FOR_INP(0, "index limit for iterations");
  INFO_FOR_OUT(0, "iteration count");
  return u;
}

unitptr _fun1_virtual_for_op(int, int, VokIconDef_*, unitptr host) {
  std::string mode = mode_of(3);
  SRCLINE("$ = #($0,$1,$2,\"%s\",@);\n", mode.c_str());
  return virtual_for_op(IVAL(0), IVAL(1), IVAL(2), mode.c_str(), host);
}

int _fun2_label(int, int, VokIconDef_*, unitptr) {
  // Without a current icon the label is dropped and the callback still returns 1.
  if (unitptr icon = ZelGetIcon()) zel_set_iconlabel(icon, TVAL(0));
  return 1;
}

// ---- containers, void units, mergers and splitters --------------------------

unitptr _fun1_container(int, int, VokIconDef_*, unitptr host) {
  // One string per field, holding a letter and a size for each pin. Input rows float -3 and string
  // 1 give the single text "f3t1" if the second toggle is on "-", or the two fields "f3" and "t1"
  // if it is on "inp".
  std::vector<std::string> fields[2];
  for (int side = 0; side < 2; ++side) {
    for (int r = 0; r < 25; ++r) {
      // The first blank dimension ends its side; rows below it are ignored even when filled.
      if (blank(TVAL(2 * r + side))) break;
      int toggle = IVAL(6 * r + 3 * side), type = IVAL(6 * r + 3 * side + 1);
      int dim = IVAL(6 * r + 3 * side + 2);
      if (type < 0 || type > 5) type = 0;
      char letter = kTypes[type];
      // A negative size turns a plain float into a float array of that length. For the other types
      // the sign is simply dropped.
      if (dim < 0) {
        if (letter == 's') letter = 'f';
        dim = -dim;
      }
      // The first row must open a field whatever its toggle says, since back() on an empty vector
      // is undefined.
      if (r == 0 || toggle == 0) fields[side].emplace_back();
      std::string& d = fields[side].back();
      if (dim != 0) {
        d += zel::Format("%c%d", letter, dim);
      } else if (type >= 1 && type <= 3) {
        d += type == 1 ? "<F>" : type == 2 ? "<I>" : "<C>";
      } else {
        error_msg(0, "container", 0, "illegal dimension of zero specified!");
        return nullptr;
      }
    }
  }
  std::vector<char*> in, out;
  // Pointers are taken after both lists are complete, because a growing vector moves its strings
  // and would leave earlier pointers dangling.
  for (auto& s : fields[0]) in.push_back(s.data());
  for (auto& s : fields[1]) out.push_back(s.data());
  int nin = static_cast<int>(in.size()), nout = static_cast<int>(out.size());
  if (IVAL(150)) return thread_box(nin, in.data(), nout, out.data(), host);
  unitptr u = void_unit3(nin, in.data(), nout, out.data(), host);
  if (u) {
    label(u, "CONTAINER");
    u->exec = vok_exec_container;
  }
  return u;
}

// Reads one column of a grid of numbers: stride 2 with first 1 visits fields 1, 3, 5 and so on.
// Text and value share the index e, which holds only while no button or plain text field comes
// before the cells.
std::vector<int> dims_up_to_blank(int rows, int stride, int first) {
  std::vector<int> d;
  for (int r = 0; r < rows; ++r) {
    int e = first + stride * r;
    if (blank(TVAL(e))) break;
    d.push_back(IVAL(e));
  }
  return d;
}

unitptr _fun1_void_unit(int, int, VokIconDef_*, unitptr) {
  std::vector<int> lists[2];
  for (int side = 0; side < 2; ++side) {
    std::vector<int> d = dims_up_to_blank(17, 2, side);
    // The count goes in front of the sizes: cells 3 and 1 above a blank one give {2,3,1}.
    lists[side].push_back(static_cast<int>(d.size()));
    lists[side].insert(lists[side].end(), d.begin(), d.end());
  }
  unitptr u = void_unit1(lists[0].data(), lists[1].data(), ROOT);
  if (u) u->exec = vok_exec_void_unit;
  return u;
}

// A negative count marks the packed form. Sizes 3 and 1 with packed set give {-2,3,1} for the live
// call and aiDesc[]={-2,$0,$1} in the template, so the sizes stay tied to the dialog fields while
// the count is a fixed number.
unitptr merge_or_split(bool merge, unitptr host) {
  std::vector<int> d = dims_up_to_blank(17, 1, 0);
  int n = static_cast<int>(d.size());
  if (IVAL(17)) n = -n;
  std::vector<int> desc{n};
  desc.insert(desc.end(), d.begin(), d.end());
  std::string code = zel::Format("{  int aiDesc[]={%d", n);
  for (size_t k = 0; k < d.size(); ++k) code += zel::Format(",$%d", static_cast<int>(k));
  code += merge ? "};\n   $ = merger1(aiDesc,@);\n}\n" : "};\n   $ = splitter1(aiDesc,@);\n}\n";
  // Generated text is passed through "%s" so that percent signs inside it are not taken as format
  // directives. The other generated blocks are passed the same way.
  SRCLINE("%s", code.c_str());
  return merge ? merger1(desc.data(), host) : splitter1(desc.data(), ROOT);
}

unitptr _fun1_merger(int, int, VokIconDef_*, unitptr host) { return merge_or_split(true, host); }
unitptr _fun1_splitter(int, int, VokIconDef_*, unitptr host) { return merge_or_split(false, host); }

// ---- switch and control operators --------------------------------------------

unitptr _fun1_switch_op(int, int, VokIconDef_*, unitptr) {
  std::string text = TVAL(0);
  std::vector<std::string> labels;
  std::string cur;
  // The appended blank closes the last label. Empty pieces are dropped, so "a,, b" gives two
  // labels, and a text of separators alone gives none and therefore no unit.
  for (char c : text + " ") {
    if (c == ' ' || c == ',' || c == '\t' || c == '\n') {
      if (!cur.empty()) labels.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (labels.empty()) return nullptr;
  int n = static_cast<int>(labels.size());
  // The "no default-case" button is passed on as a negative count, in the live call and in the
  // template alike.
  if (IVAL(0)) n = -n;
  std::string code = "{  char *apcCaseLabels[] = {\n       ";
  for (size_t k = 0; k < labels.size(); ++k)
    code += ZelCStringLiteral(labels[k].c_str(), true) + (k + 1 < labels.size() ? "," : "\n                           };\n");
  code += zel::Format("   $ = #(%d,apcCaseLabels,@);\n}\n", n);
  SRCLINE("%s", code.c_str());
  std::vector<char*> p;
  for (auto& l : labels) p.push_back(l.data());
  return switch_op(n, p.data(), ROOT);
}

unitptr _fun1_ctrl_op(int, int, VokIconDef_*, unitptr host) {
  // Both arrays hold their length in element 0 and are owned here, so they are freed, but not
  // before ctrl_op has read them. A blank trigger text is passed as null, while the response text
  // goes in as typed.
  int* trig = piMakeModeArray(blank(TVAL(2)) ? nullptr : TVAL(2));
  int* resp = piMakeModeArray(TVAL(3));
  // Turns an array {2,-1,-4} into piTriggers[3] = {2,-1,-4 and a null array into piTriggers[1] =
  // {0; the closing brace is added where the pieces are joined.
  auto list = [](const char* name, int* a) {
    int n = a ? a[0] : 0;
    std::string s = zel::Format("%s[%d] = {%d", name, n + 1, n);
    for (int k = 1; k <= n; ++k) s += zel::Format(",%d", a[k]);
    return s;
  };
  std::string code = "{ static int " + list("piTriggers", trig) + "};\n  static int " + list("piResponses", resp) +
                     "};\n   $ = #($0,$1,piTriggers,piResponses,@);\n}\n";
  SRCLINE("%s", code.c_str());
  unitptr u = ctrl_op(IVAL(0), IVAL(1), trig, resp, host);
  std::free(trig);
  std::free(resp);
  return u;
}

// ---- unit references -----------------------------------------------------------

struct RefLists {
  // desc and refs feed the live call, while code_desc and assigns carry the same content as
  // program text. If fields stays zero, make_reference passes null for both arrays of that side.
  std::vector<int> desc, refs;
  std::string code_desc, assigns;
  int fields = 0;
};

// Neighbouring rows with the same field number form one field with several pins. Two input rows
// for field 2, float 1 and float[] 3, give desc {VOK_INP,VOK_SCALAR,1,VOK_FLOAT,3,VOK_HOST} and
// refs {0,2}.
void ref_side(bool virt, int side, RefLists* L) {
  static const unsigned kPinTypes[] = {VOK_SCALAR, VOK_FLOAT, VOK_INT, VOK_BYTE, VOK_STRING, VOK_VOID};
  static const char* kNames[] = {"VOK_SCALAR", "VOK_FLOAT", "VOK_INT", "VOK_BYTE", "VOK_STRING", "VOK_VOID"};
  int shift = virt ? 1 : 0;
  const char* arr = side ? "aiO" : "aiI";
  // The leading zero puts the first field at index 1, which the index fields + 1 in the generated
  // assignments relies on.
  L->refs.push_back(0);
  int prev = 0;
  for (int r = 0; r < 13; ++r) {
    // The output columns mirror the input columns: field, type, dimension instead of type,
    // dimension, field. A row has four texts but six values, as its two type buttons have no text.
    // Text 0 is the unit name or operand number, hence the offset of one in both dialogs.
    int t_dim = side ? 4 * r + 4 : 4 * r + 1, t_fld = side ? 4 * r + 3 : 4 * r + 2;
    if (blank(TVAL(t_dim)) || blank(TVAL(t_fld))) break;
    int v_type = 6 * r + (side ? 4 : 0) + shift, v_dim = 6 * r + (side ? 5 : 1) + shift;
    int v_fld = 6 * r + (side ? 3 : 2) + shift;
    int field = IVAL(v_fld), type = IVAL(v_type), dim = IVAL(v_dim);
    if (type < 0 || type > 5) type = 0;
    // The comparison is with the previous row only, so field numbers 2, 2, 5, 2 give three
    // entries, the last one for field 2 again.
    if (r == 0 || field != prev) {
      L->refs.push_back(field);
      L->desc.push_back(static_cast<int>(side ? VOK_OUT : VOK_INP));
      if (HASVAR(t_fld)) L->assigns += zel::Format("   %sRef[%d]  = $%d;\n", arr, L->fields + 1, v_fld);
      L->code_desc += side ? "\n        VOK_OUT," : "\n        VOK_INP,";
      ++L->fields;
    }
    prev = field;
    bool neg = dim < 0;
    if (neg && type == 0) type = 1;
    dim = std::abs(dim);
    // For a cell where HASVAR holds, the initializer gets 0 and the real size is assigned
    // afterwards. Type and size are not yet in desc, so the size will land at size() + 1: with
    // just VOK_INP stored that is aiIDesc[2].
    if (HASVAR(t_dim))
      L->assigns += zel::Format(neg ? "   %sDesc[%d] = abs($%d);\n" : "   %sDesc[%d] = $%d;\n", arr,
                                static_cast<int>(L->desc.size()) + 1, v_dim);
    L->desc.push_back(static_cast<int>(kPinTypes[type]));
    L->desc.push_back(dim);
    L->code_desc += zel::Format("%s,%d,", kNames[type], HASVAR(t_dim) ? 0 : dim);
  }
  L->desc.push_back(static_cast<int>(VOK_HOST));
}

unitptr make_reference(bool virt, unitptr host) {
  RefLists in, out;
  ref_side(virt, 0, &in);
  ref_side(virt, 1, &out);
  std::string name = virt ? "" : TVAL(0);
  int pos = virt ? IVAL(0) : 0;
  int* id = in.fields ? in.desc.data() : nullptr;
  int* ir = in.fields ? in.refs.data() : nullptr;
  int* od = out.fields ? out.desc.data() : nullptr;
  int* orf = out.fields ? out.refs.data() : nullptr;
  unitptr u = virt ? virtual_unit(pos, id, ir, od, orf, host) : use_named_unit(name.c_str(), id, ir, od, orf, host);
  // The template is built after this check, so a failed creation records nothing.
  if (!u) return nullptr;
  auto refs_text = [](const RefLists& L) {
    std::string s;
    for (size_t k = 1; k < L.refs.size(); ++k) s += zel::Format(k > 1 ? ",%d" : "%d", L.refs[k]);
    return s;
  };
  std::string code = "{\n";
  if (in.fields)
    code += zel::Format("   int aiIDesc[]={%s\n        VOK_HOST};\n   int aiIRef[] ={0,%s};\n", in.code_desc.c_str(),
                        refs_text(in).c_str());
  if (out.fields)
    code += zel::Format("   int aiODesc[]={%s\n        VOK_HOST};\n   int aiORef[] ={0,%s};\n",
                        out.code_desc.c_str(), refs_text(out).c_str());
  // The assignments must follow the declarations of the arrays they write to and precede the call
  // that reads them.
  code += in.assigns + out.assigns;
  code += zel::Format(virt ? "   $ = virtual_unit($0,%s,%s,@);\n" : "   $ = use_named_unit(@0,%s,%s,@);\n",
                      in.fields ? "aiIDesc,aiIRef" : "NULL,NULL", out.fields ? "aiODesc,aiORef" : "NULL,NULL");
  code += "}\n";
  SRCLINE("%s", code.c_str());
  if (unitptr icon = ZelGetIcon()) {
    if (virt) {
      zel_set_iconlabel(icon, zel::Format("virtual|unit%d", pos).c_str());
    } else {
      if (name.find_first_of(" \t") != std::string::npos)
        vok_warning(" use_named_unit: specified path \"%s\" \n is not a single token!\n", name.c_str());
      zel_set_iconlabel(icon, name.c_str());
    }
  }
  return u;
}

unitptr _fun1_use_named_unit(int, int, VokIconDef_*, unitptr host) { return make_reference(false, host); }

// ---- method calls -------------------------------------------------------------------

unitptr _fun1_use_method(int, int, VokIconDef_*, unitptr host) {
  std::string name = TVAL(0);
  std::string mode = IVAL(0) == 1 ? "%C" : "";
  int out_mode = IVAL(1);
  if (out_mode == 1) mode += "%o";
  if (out_mode == 2) mode += "%O";
  int nin = 0, nout = 0;
  char **in = nullptr, **out = nullptr;
  // The lists filled in here are released by this function, first the strings and then the arrays,
  // once use_method has returned. On failure the counts go to zero, so use_method sees no fields.
  if (!ZelInterfaceOfLoadedUnit(&nin, &in, &nout, &out)) nin = nout = 0;
  unitptr u = use_method(name.c_str(), nin, in, nout, out, mode.c_str(), host);
  for (int k = 0; in && k < nin; ++k) std::free(in[k]);
  for (int k = 0; out && k < nout; ++k) std::free(out[k]);
  std::free(in);
  std::free(out);
  if (!u) return nullptr;
  // The template carries just the path and the mode; the field lists found above are replaced by
  // empty ones.
  SRCLINE("$ = #(@0,0,NULL,0,NULL,\"%s\",@);\n", mode.c_str());
  if (unitptr icon = ZelGetIcon()) {
    if (name.find_first_of(" \t\n") != std::string::npos)
      vok_warning(" use_method: specified path \"%s\" \n is not a single token!\n", name.c_str());
    zel_set_iconlabel(icon, name.c_str());
  }
  return u;
}
unitptr _fun1_virtual_unit(int, int, VokIconDef_*, unitptr host) { return make_reference(true, host); }

// ---- program units ---------------------------------------------------------------

unitptr _fun1_prog_unit(int, int, VokIconDef_*, unitptr host) {
  std::string program = TVAL(0);
  char kinds[5] = {0};
  int counts[4];
  for (int r = 0; r < 4; ++r) {
    int kind = IVAL(3 * r), type = IVAL(3 * r + 2);
    counts[r] = IVAL(3 * r + 1);
    const long long k = static_cast<long long>(kind) + 3LL * type;  // dialog values may be at the int range's end
    // The letter is chosen by kind + 3 * type: a float input is 0 and gives 'i', a string output
    // is 1 + 3 = 4 and gives ']'. Internal rows of either type, and numbers out of range, give
    // '.'.
    kinds[r] = "io.[]."[k < 0 || k > 5 ? 2 : static_cast<int>(k)];
  }
  unitptr u = prog_unit(counts[0], counts[1], counts[2], counts[3], kinds, program.c_str(), host);
  if (!u) {
    // A retry is requested only if the program has reported errors, after the error position has
    // been set as the initial token behind character 14. Any other failure just returns null.
    if (vok_prog_errors()) {
      vok_set_initial_token(zel::Format("%c%d", 14, prog_error_position()).c_str(), 1);
      zel_request_retry();
    }
    return nullptr;
  }
  // One literal per program line, each keeping its line break.
  std::string code = "{ char *pcProgText = \n   " + ZelCStringLiteral(program.c_str(), true, true) + ";\n";
  code += zel::Format("   $ = #($1,$4,$7,$10,\"%s\",pcProgText,@);\n}\n", kinds);
  SRCLINE("%s", code.c_str());
  void* data = vok_prog_data_of(u);
  int methods = data ? num_prog_methods_of(data) : 0;
  for (int m = 0; m < methods; ++m) {
    // Help for method 0 is given without selecting it; from the second method on, the name must be
    // set before its pins are described.
    if (m > 0) SET_INFO_FOR_METHOD(prog_method_name(data, m));
    for (int i = 0; i < prog_method_num_inputs(data, m); ++i)
      if (const char* t = prog_method_inp_help(data, m, i)) INFO_FOR_INP(i, "%s", t);
    for (int i = 0; i < prog_method_num_outputs(data, m); ++i)
      if (const char* t = prog_method_out_help(data, m, i)) INFO_FOR_OUT(i, "%s", t);
  }
  return u;
}

int _fun2_prog_unit(int, int, VokIconDef_*, unitptr u) {
  if (unitptr icon = ZelGetIcon()) zel_set_iconlabel(icon, blank(TVAL(0)) ? "prog_unit" : TVAL(0));
  // With both boxes ticked, Init runs before Reset. Both act on the live unit and leave no trace
  // in a template.
  if (IVAL(0) > 0) ctrl_unit(-7, u);
  if (IVAL(1) > 0) ctrl_unit(-21, u);
  return 1;
}

// ---- variable sets ------------------------------------------------------------------

unitptr _fun1_var_unit(int, int, VokIconDef_*, unitptr host) {
  std::string name = TVAL(0);
  std::vector<int> dims;
  for (int d = 0; d < 5; ++d) {
    // The first blank cell fixes the number of dimensions; later cells are ignored.
    if (blank(TVAL(1 + d))) break;
    dims.push_back(std::abs(IVAL(d)));
  }
  std::vector<std::string> fmt, code_fmt, args;
  for (int r = 0; r < 20; ++r) {
    if (blank(TVAL(6 + r))) break;
    int toggle = IVAL(5 + 3 * r), type = IVAL(6 + 3 * r), dim = IVAL(7 + 3 * r);
    if (type < 0 || type > 4) type = 0;
    char letter = kTypes[type];
    if (dim < 0 && letter == 's') letter = 'f';
    if (r == 0 || toggle == 0) {
      fmt.emplace_back();
      code_fmt.emplace_back();
      args.emplace_back();
    }
    // The same pin is kept in three forms. A first row with float and size -3 gives "f3" for the
    // live call, "f%d" for the generated sprintf and ",abs($7)" as its argument.
    fmt.back() += zel::Format("%c%d", letter, std::abs(dim));
    code_fmt.back() += zel::Format("%c%%d", letter);
    args.back() += zel::Format(",abs($%d)", 7 + 3 * r);
  }
  int nf = static_cast<int>(fmt.size());
  if (nf == 0) {
    error_msg(0, "var_units", 0, "no field formats specified!");
    return nullptr;
  }
  // Each pin of a format prints as its letter and at most 11 characters of a number.
  size_t longest = 0;
  // A pin adds three characters such as "f%d", so size / 3 counts the pins; a format with two pins
  // needs 2 * 12 + 1 = 25 characters, including the terminator.
  for (const std::string& f : code_fmt) longest = std::max(longest, f.size() / 3 * 12 + 1);
  std::string code = zel::Format("{\n   char aacFmt[%d][%d], *apcFmt[%d];\n", nf, static_cast<int>(longest), nf);
  for (int f = 0; f < nf; ++f)
    code += zel::Format("   sprintf(aacFmt[%d],\"%s\"%s); apcFmt[%d]=aacFmt[%d];\n", f, code_fmt[f].c_str(),
                        args[f].c_str(), f, f);
  std::vector<char*> pf;
  for (auto& s : fmt) pf.push_back(s.data());
  int nd = static_cast<int>(dims.size());
  unitptr u = nullptr;
  std::string prefix;
  // If several buttons are set, var_get wins over var_set and var_set over var_def. With none set
  // no unit is made.
  bool get = IVAL(67) != 0, set = !get && IVAL(66) != 0;
  if (get || set) {
    code += zel::Format("   $ = #(@!0,%d,%d,apcFmt,@);\n}\n", nd, nf);
    u = set ? var_set(name.c_str(), nd, nf, pf.data(), host) : var_get(name.c_str(), nd, nf, pf.data(), host);
    prefix = set ? "set_" : "get_";
  } else if (IVAL(65)) {
    // Index limits are required for a definition alone; set and get pass a count of zero on.
    if (nd == 0) {
      vok_error("Missing index limits for var_def - unit!\n");
      return nullptr;
    }
    code += "   int aiDim[]={$0";
    for (int d = 1; d < nd; ++d) code += zel::Format(",$%d", d);
    code += zel::Format("};\n   $ = #(@!0,%d,aiDim,%d,apcFmt,@);\n}\n", nd, nf);
    u = var_def(name.c_str(), nd, dims.data(), nf, pf.data(), host);
    prefix = "def_";
  } else {
    return nullptr;
  }
  if (!u) return nullptr;
  SRCLINE("%s", code.c_str());
  // Has room for the 19 characters and the terminator that MkLengthLimitedName writes at most.
  char lab[24];
  if (unitptr icon = ZelGetIcon()) zel_set_iconlabel(icon, MkLengthLimitedName(lab, name.c_str(), prefix.c_str()));
  return u;
}

// ---- the records ---------------------------------------------------------------------

std::string g_fmt_container = fmt_container(), g_fmt_void = fmt_void_unit(), g_fmt_merger = fmt_dims(17, true),
            g_fmt_named = fmt_refs(false), g_fmt_virtual = fmt_refs(true), g_fmt_var = fmt_var_unit(),
            g_fmt_prog = fmt_prog(), g_fmt_for = std::string(" Successors %1:1000:1i %n Iterations %0:100000000:1i %n") +
                                                   kModeButtons + " Options %40t" + kEnd,
            g_fmt_vfor = std::string(" Inner %1:1000:1i Outer %0:1000:1i %n Iterations %0:100000000:1i %n") +
                         kModeButtons + kEnd;

}  // namespace

// The folder's records, exported as every folder library exports its own.
extern "C" {

// The records keep bare c_str() pointers. The g_fmt_ strings must therefore be defined above them,
// so that they are initialised first, and must not be changed afterwards.
#define DEF(icon, f1, f2, fmt1, fmt2, label, man) \
  ZEL_PLUGIN_API VokIconDef_ ICONDEF_##icon = {nullptr, f1, f2, fmt1, fmt2, label, man, nullptr}

DEF(container, _fun1_container, _fun2_label, g_fmt_container.c_str(), " Label %{con|tainer%}%20t %n%[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    "cont_ainer", "container");
DEF(void_unit, _fun1_void_unit, _fun2_label, g_fmt_void.c_str(), " Label %{con|tainer%}%20t %n%[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    "void|unit", "void_unit");
DEF(for_op, _fun1_for_op, nullptr, g_fmt_for.c_str(), kEmpty, "for_op", "for_op");
DEF(if_op, _fun1_if_op, nullptr, " Operands %1:1000:1i %n Condition %{x0%}%60t" "%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    kEmpty, "if_op", "if_op");
DEF(prog_unit, _fun1_prog_unit, _fun2_prog_unit, g_fmt_prog.c_str(),
    " choose name %{prog%}%20t %n %0:1:0d%lInit %0:1:0d%lReset %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "prog|unit",
    "prog_unit");
DEF(use_method, _fun1_use_method, nullptr,
    " Method %40t %n Inputs %0:1:0b%lall|connected %n Outputs by %0:2:0b%lreference|redirection|copy"
    "%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    kEmpty, "use_method", "use_method");
DEF(use_named_unit, _fun1_use_named_unit, nullptr, g_fmt_named.c_str(), kEmpty, "use_named", "use_named");
DEF(ctrl_op, _fun1_ctrl_op, nullptr,
    " First %-1000:1000:1i Operands %1:1000:1i %n Triggers %40t %n Responses %40t" "%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    kEmpty, "ctrl|op", "ctrl_op");
DEF(no_op, _fun1_no_op, nullptr, " Protect %0:1000:1i" "%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", kEmpty, "no_op",
    "no_op");
DEF(switch_op, _fun1_switch_op, nullptr,
    " Cases %50t %n %0:1:0b%ldefault-case|no default-case" "%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", kEmpty,
    "switch_op", "switch_op");
DEF(break_unit, _fun1_break_unit, nullptr, " break_unit %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", kEmpty, "break|unit", "break_unit");
DEF(merger, _fun1_merger, nullptr, g_fmt_merger.c_str(), kEmpty, "mer|ger", "merger");
DEF(switch_input, _fun1_switch_input, _fun2_switch,
    " Dimension %1:100000:1i Channels %1:1000:2i" "%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    " select input # %0:1000:0i" "%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "switch_input", "switch_input");
DEF(return_unit, _fun1_return_unit, nullptr, " return_unit %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", kEmpty, "return|unit", "return_unit");
DEF(splitter, _fun1_splitter, nullptr, g_fmt_merger.c_str(), kEmpty, "split|ter", "splitter");
DEF(switch_output, _fun1_switch_output, _fun2_switch,
    " Dimension %1:100000:1i Channels %1:1000:2i" "%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    " select output # %0:1000:0i" "%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "switch_output", "switch_input");
DEF(var_unit, _fun1_var_unit, nullptr, g_fmt_var.c_str(), kEmpty, "var_units", "var_units");
DEF(var_info, _fun1_var_info, nullptr, " Name %{var%}%40t %n Dimensions %0:5:1i" "%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    kEmpty, "var_info", "var_info");
DEF(virtual_unit, _fun1_virtual_unit, nullptr, g_fmt_virtual.c_str(), kEmpty, "virtual|unit", "virtual_unit");
DEF(virtual_for_op, _fun1_virtual_for_op, nullptr, g_fmt_vfor.c_str(), kEmpty, "virtual_for_op",
    "virtual_for_op");
DEF(while_idle, _fun1_while_idle, nullptr,
    " Operands %1:1000:1i %n Interval [ms] %0:10000000:100i %n %0:1:1b%lforbid|allow concurrent"
    "%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    kEmpty, "while_idle", "while_idle");

#undef DEF

// An icon needs both a record above and a row here. The row with null record pointers closes the
// table, so new rows go before it.
ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_stdr[] = {
    {gacThisFolder, "container", &ICONDEF_container, nullptr, nullptr},
    {gacThisFolder, "void_unit", &ICONDEF_void_unit, nullptr, nullptr},
    {gacThisFolder, "for_op", &ICONDEF_for_op, nullptr, nullptr},
    {gacThisFolder, "if_op", &ICONDEF_if_op, nullptr, nullptr},
    {gacThisFolder, "prog_unit", &ICONDEF_prog_unit, nullptr, nullptr},
    {gacThisFolder, "use_method", &ICONDEF_use_method, nullptr, nullptr},
    {gacThisFolder, "use_named_unit", &ICONDEF_use_named_unit, nullptr, nullptr},
    {gacThisFolder, "ctrl_op", &ICONDEF_ctrl_op, nullptr, nullptr},
    {gacThisFolder, "no_op", &ICONDEF_no_op, nullptr, nullptr},
    {gacThisFolder, "switch_op", &ICONDEF_switch_op, nullptr, nullptr},
    {gacThisFolder, "break_unit", &ICONDEF_break_unit, nullptr, nullptr},
    {gacThisFolder, "merger", &ICONDEF_merger, nullptr, nullptr},
    {gacThisFolder, "switch_input", &ICONDEF_switch_input, nullptr, nullptr},
    {gacThisFolder, "return_unit", &ICONDEF_return_unit, nullptr, nullptr},
    {gacThisFolder, "splitter", &ICONDEF_splitter, nullptr, nullptr},
    {gacThisFolder, "switch_output", &ICONDEF_switch_output, nullptr, nullptr},
    {gacThisFolder, "var_unit", &ICONDEF_var_unit, nullptr, nullptr},
    {gacThisFolder, "var_info", &ICONDEF_var_info, nullptr, nullptr},
    {gacThisFolder, "virtual_unit", &ICONDEF_virtual_unit, nullptr, nullptr},
    {gacThisFolder, "virtual_for_op", &ICONDEF_virtual_for_op, nullptr, nullptr},
    {gacThisFolder, "while_idle", &ICONDEF_while_idle, nullptr, nullptr},
    {"", "", nullptr, nullptr, nullptr}};

ZEL_PLUGIN_API ZelFolderRecord gsFolder_stdr = {nullptr, gacThisFolder, gasIconsOfFolder_stdr};

}  // extern "C"

// Joins prefix and text without the text's leading white space, cuts at the first blank, tab or
// newline and then at 19 characters, so out must hold 20 bytes. Prefix "def_" with text "  my var"
// gives "def_my". Null for prefix or text counts as empty.
char* MkLengthLimitedName(char* out, const char* text, const char* prefix) {
  std::string s = prefix ? prefix : "";
  const char* t = text ? text : "";
  while (*t && std::isspace(static_cast<unsigned char>(*t))) ++t;
  s += t;
  // The search covers the prefix as well, so a prefix containing a blank would lose everything
  // behind it, including the text.
  size_t b = s.find_first_of(" \t\n");
  if (b != std::string::npos) s.resize(b);
  if (s.size() > 19) s.resize(19);
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}
