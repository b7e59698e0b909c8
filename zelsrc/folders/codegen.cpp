// C code generation: the template's directives, declarations, container
// functions, the main program, creation and connection statements.
#include "folders/codegen.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>

#include "folders/code_lines.h"
#include "folders/folders.h"
#include "folders/remake.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/text_buffer.h"
#include "model/variables.h"
#include "model/wire_copies.h"
#include "model/wires.h"

// When set, main() is left out: ZelMakeCode skips the template from "${" past the next "$}", and
// ZelMakeMainCode writes nothing for either directive.
int giMakeObjectOnly = 0;
// When set, main() takes its arguments from argv by position: argument k comes from argv[k + 1].
int giVarsFromArgList = 0;
// When set, main() includes the ".opt" file of the generation and MakeDefineArguments writes the
// option lines; otherwise that function writes nothing.
int giVarsFromGetOpt = 0;
int giVarsFromDeclarations = 0;

namespace {

FILE* plain_open(const char* name, const char* mode) { return name ? std::fopen(name, mode) : nullptr; }
void plain_close(FILE* fp, const char*) {
  if (fp) std::fclose(fp);
}

std::string g_name;  // base name of the generation

// Decides between the two forms of generated code: an icon for which this holds becomes a C
// function and a call to it, while other icons are created by their own expanded code lines.
bool wraps_container(unitptr icon) {
  if (!icon || !isIconUnit(icon)) return false;
  unitptr w = ZelWrappedUnit(icon);
  return w && (vok_is_container_unit(w) || vok_is_thread_box(w));
}

// Compares hosts, not icons, so an icon that shares its non-null host with guRootIcon counts as
// root as well. Such an icon is built inside main() and gets no container function.
bool is_circuit_root_icon(unitptr icon) {
  return icon && guRootIcon && icon->host && icon->host == guRootIcon->host;
}

// The earlier container that init_twins found equal to this one, or null. Only the earlier one
// gets a declaration and a function; the later one calls that function with its own arguments.
unitptr twin_of(unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  return r ? r->code_twin : nullptr;
}

std::string var_of(unitptr icon) { return "u" + ZelCodeName(icon); }

// F: the MANPAGE identifier of the container, else its C name.
std::string function_of(unitptr icon) {
  // An empty identifier from the hook counts as none, since the result must serve as a function
  // name in declarations, definitions and calls alike.
  if (gZelCodegenHooks.manpage_ident) {
    const char* id = gZelCodegenHooks.manpage_ident(icon);
    if (id && *id) return id;
  }
  return ZelCodeName(icon);
}

std::string stars(int n) { return std::string(n, '*'); }

float value_of_slot(unitptr dialog, int slot) {
  float* v = ZelValuePin(dialog, 0, slot);
  return v ? *v : 0.0f;
}

const char* text_of_slot(unitptr dialog, int slot) {
  // Text slot n is read from field n + 1, so slot 0 is field 1. A missing text becomes "", which
  // callers can hand on as a C string.
  const char* t = ZelTextOfField(dialog, slot + 1);
  return t ? t : "";
}

// The notes unit of a container icon (looked up once per container).
unitptr notes_of(unitptr container_icon) {
  return gZelCodegenHooks.annotation_unit ? gZelCodegenHooks.annotation_unit(container_icon) : nullptr;
}

void print_notes(FILE* out, const char* indent, unitptr notes, unitptr on_icon) {
  if (notes && gZelCodegenHooks.print_annotations) gZelCodegenHooks.print_annotations(out, indent, notes, on_icon);
}

// "%sunitptr %s, u.., u..;\n" with the line wrap of the unit variables.
void unit_variables(FILE* out, const std::string& indent, const std::string& own, unitptr container) {
  std::fprintf(out, "%sunitptr %s", indent.c_str(), own.c_str());
  // Counts the characters written so far, with 8 for "unitptr "; each name then adds 3 for ", u".
  // The test comes before a name is written, so a line can run past column 60 by one name. With
  // indent 3 and "uHost" the count starts at 16; three names of 12 letters bring it to 61, and the
  // fourth goes on a new line.
  size_t column = indent.size() + own.size() + 8;
  for (unitptr s = container ? container->first : nullptr; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    std::string n = ZelCodeName(s);
    if (column > 60) {
      std::fprintf(out, ",\n%s%s", indent.c_str(), indent.c_str());
      std::fprintf(out, "u%s", n.c_str());
      column = 2 * indent.size();
    } else {
      std::fprintf(out, ", u%s", n.c_str());
    }
    column += n.size() + 3;
  }
  std::fputs(";\n", out);
}

// A code line with the indentation after each inner line break.
void write_code_line(FILE* out, const std::string& indent, const char* line) {
  for (size_t k = 0; line[k]; ++k) {
    std::fputc(line[k], out);
    // A line break at the very end gets no indentation, so "a;\nb;\n" indents b but leaves no
    // stray blanks for whatever is written next.
    if (line[k] == '\n' && line[k + 1]) std::fputs(indent.c_str(), out);
  }
}

// The creation statement of one icon in its container.
void icon_statement(FILE* out, const std::string& indent, unitptr s, const std::string& host_var) {
  IconRecord* r = ZelIconRecord(s);
  std::string n = ZelCodeName(s);
  unitptr w = ZelWrappedUnit(s);
  // The wrapped unit is part of the condition because the emitted vok_name_unit call takes its
  // text from w->name.
  bool named = r && r->user_name && *r->user_name && w;
  if (wraps_container(s)) {
    unitptr twin = twin_of(s);
    // The function name comes from the twin if there is one, but the argument list below is taken
    // from s itself, so containers that share a function still pass their own values.
    std::fprintf(out, "%su%s = %s(", indent.c_str(), n.c_str(), function_of(twin ? twin : s).c_str());
    std::vector<char> kinds;
    std::vector<int> slots;
    int na = ZelFindArgs(s, 0, &kinds, &slots);
    ZelMakeCodeForConstructor(out, na, kinds.data(), slots.data(), s);
    // The host is the last argument, and the comma is needed only after other arguments: "uA =
    // F(1,2,uHost);" against "uA = F(uHost);".
    std::fprintf(out, na ? ",%s);\n" : "%s);\n", host_var.c_str());
    if (named)
      std::fprintf(out, "%svok_name_unit(%s,u%s);\n", indent.c_str(), ZelCStringLiteral(w->name).c_str(), n.c_str());
  } else {
    if (isRemakeIcon(s)) ZelMakeCodeToWrapArgsOfRemakeOpnd(s, out, indent.c_str(), n.c_str());
    std::fputs(indent.c_str(), out);
    write_code_line(out, indent, ExpandSrcLine(s, host_var.c_str(), 1));
    if (named)
      std::fprintf(out, "\n%svok_name_unit(%s,u%s);\n", indent.c_str(), ZelCStringLiteral(w->name).c_str(),
                   n.c_str());
    // Copied into a string so that the text no longer depends on the shared buffer. An empty
    // second line adds nothing to the output.
    std::string line2 = ExpandSrcLine(s, host_var.c_str(), 2);
    if (!line2.empty()) {
      std::fprintf(out, "\n%s", indent.c_str());
      write_code_line(out, indent, line2.c_str());
    }
  }
}

// The icon among the container's subunits that wraps u.
unitptr icon_wrapping(unitptr container, unitptr u) {
  // Looks at direct subunits only, not at nested containers. A null container or unit gives null.
  for (unitptr s = container && u ? container->first : nullptr; s; s = s->next)
    if (isIconUnit(s) && ZelWrappedUnit(s) == u) return s;
  return nullptr;
}

// Statements follow the order of the container's subunit list. The caller must have set the
// variable scope to this container first, because the code lines are expanded here.
void creation_statements(FILE* out, const std::string& indent, unitptr icon, const std::string& host_var) {
  unitptr container = icon;
  unitptr notes = notes_of(icon);
  for (unitptr s = container ? container->first : nullptr; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    icon_statement(out, indent, s, host_var);
    unitptr w = ZelWrappedUnit(s);
    // The operand is the unit that follows the array unit in its list. If no icon of this
    // container wraps that unit, neither the loop body nor the closing braces are written.
    if (w && vok_is_array_unit(w)) {
      // The array's code line opened its block and one loop per dimension:
      // the operand is made into the array inside them, and then once more
      // after them as the operand itself.
      if (unitptr op = icon_wrapping(container, w->next)) {
        // The depth is one level for the block and one for each dimension. With indent 3 and two
        // dimensions, inner starts at 12 blanks, the loops close at 9 and 6, the update call
        // stands at 6 and the block closes at 3.
        int dims = vok_dim_of_array_unit(w);
        std::string a = "u" + ZelCodeName(s), inner = indent + std::string(3 * (dims + 1), ' ');
        // The array's own variable is passed as host here, so the elements are created inside the
        // array and not in the surrounding container.
        icon_statement(out, inner, op, a);
        // The array variable and its counter must be named exactly as in the array's code line,
        // which opened the loops. The counter advances with each element, so elements are stored
        // in the order the loops create them.
        std::fprintf(out, "%sa%s[iEl_%s++] = u%s;\n", inner.c_str(), a.c_str(), a.c_str(), ZelCodeName(op).c_str());
        for (int d = 0; d < dims; ++d) {
          inner.resize(inner.size() - 3);
          std::fprintf(out, "%s}\n", inner.c_str());
        }
        std::fprintf(out, "%sctrl_unit(VOK_ARRAY_UPDATE,%s);\n", inner.c_str(), a.c_str());
        inner.resize(inner.size() - 3);
        std::fprintf(out, "%s}\n\n", inner.c_str());
      }
    }
    print_notes(out, indent.c_str(), notes, s);
  }
}

// Must run after creation_statements for the same container, because the emitted calls use the
// unit variables assigned there.
void connection_statements(FILE* out, const std::string& indent, unitptr icon) {
  std::fprintf(out, "\n%s/* making connections: */\n\n", indent.c_str());
  unitptr container = icon;
  for (unitptr s = container ? container->first : nullptr; s; s = s->next) {
    if (!isWireUnit(s)) continue;
    WireRecord* r = ZelWireRecord(s);
    // A wire that lacks either end has no two variables to join and is passed over.
    if (!r || !r->source || !r->destination) continue;
    std::string S = ZelCodeName(r->source), D = ZelCodeName(r->destination);
    const char* ss = r->source_is_output ? "out" : "in";
    const char* ds = r->dest_is_output ? "out" : "in";
    // A full connection needs a single joinfields call for the two fields; any other wire is
    // written pin by pin from its table.
    if (isFullConnection1(s)) {
      std::fprintf(out, "%sjoinfields(u%s,u%s,%s_[%d],%s_[%d]);\n", indent.c_str(), S.c_str(), D.c_str(), ss,
                   r->source_field, ds, r->dest_field);
      continue;
    }
    WireConnectionTable* t = r->psWireDef;
    int n = t ? ZelWireTableSize(t) : 0;
    for (int j = 0; j < n; ++j) {
      // The table is indexed by destination pin and can name other wires, so only entries fed by
      // this wire and with a source pin count. If SrcOf is {2, -1, 0} and this wire feeds all
      // three, the joins written are 2 to 0 and 0 to 2.
      if (!t->WireThatFeeds || t->WireThatFeeds[j] != s || !t->SrcOf || t->SrcOf[j] < 0) continue;
      std::fprintf(out, "%sjoin(u%s,u%s,%s_[%d],%s_[%d],%d,%d);\n", indent.c_str(), S.c_str(), D.c_str(), ss,
                   r->source_field, ds, r->dest_field, t->SrcOf[j], j);
    }
  }
}

// Declared ahead because it and functions_of_subunits call each other, one level of nesting deeper
// each time.
void container_function(FILE* out, FILE* header, int depth, unitptr icon);

void functions_of_subunits(FILE* out, FILE* header, int depth, unitptr icon) {
  unitptr container = icon;
  for (unitptr s = container ? container->first : nullptr; s; s = s->next)
    if ((isRemakeIcon(s) || wraps_container(s)) && !twin_of(s)) container_function(out, header, depth + 1, s);
}

// Writes the function for one container and then, after its closing brace, those of its subunits.
// Calls therefore come before the definitions they refer to and rely on the prototypes from
// MakeDeclarations. A remake icon gets its wrapper code instead and ends there.
void container_function(FILE* out, FILE* header, int depth, unitptr icon) {
  std::string F = function_of(icon), N = ZelCodeName(icon), own = var_of(icon);
  std::string indent = "   ";
  std::fprintf(out, "\n/%s \n *\n *  Subunit %s  [at depth %d]: \n *\n *%s/", stars(75).c_str(), F.c_str(), depth,
               stars(75).c_str());
  if (isRemakeIcon(icon)) {
    std::fputs("\n\n/***** Remake wrapper code: */\n\n", out);
    ZelWriteCodeForRemake(out, "", icon);
    std::fputs("\n/***** End Remake wrapper code */\n", out);
    return;
  }
  unitptr container = ZelWrappedUnit(icon);
  if (gZelCodegenHooks.print_man_text) gZelCodegenHooks.print_man_text(out, 0, icon);
  std::fprintf(out, "\n\nunitptr %s(\n%s", F.c_str(), indent.c_str());
  std::vector<char> kinds;
  int na = ZelFindArgs(icon, 0, &kinds, nullptr);
  for (int k = 0; k < na; ++k) {
    const char* form = kinds[k] == 'i' ? "int   %s%d, /*  */" : kinds[k] == 't' ? "char *%s%d, /*  */" : "float %s%d, /*  */";
    // The number is the position in the whole list, not a count per kind: an int followed by a
    // text gives iArg0 and tArg1. The globals and the assignments in main() number their arguments
    // the same way.
    std::fprintf(out, form, ZelArgName(kinds[k]), k);
    std::fprintf(out, "\n%s", indent.c_str());
  }
  // The host parameter closes the list, which is why each parameter before it can end with a
  // comma.
  std::fprintf(out, "unitptr %s /* host unit */\n)\n{\n\n", "Host");
  if (gZelCodegenHooks.print_man_text) gZelCodegenHooks.print_man_text(out, 1, icon);
  // The null icon asks for the notes on the container itself; those for single subunits follow
  // their creation statements.
  print_notes(out, "", notes_of(icon), nullptr);
  unit_variables(out, indent, own, icon);
  std::fprintf(out, "\n%s%s = primitive_unit2(", indent.c_str(), own.c_str());
  // The emitted call lists the number of inputs with one descriptor for each, then the same for
  // the outputs, so each count must match the descriptors that follow it.
  std::fprintf(out, "%d,", container ? container->ninp : 0);
  for (int k = 0; container && k < container->ninp; ++k)
    std::fprintf(out, "\"%s\",", ZelFieldDescriptor(container->inp[k]).c_str());
  std::fprintf(out, " %d,", container ? container->nout : 0);
  for (int k = 0; container && k < container->nout; ++k)
    std::fprintf(out, "\"%s\",", ZelFieldDescriptor(container->out[k]).c_str());
  std::fprintf(out, " %s);\n", "Host");
  // The generated function returns NULL before it creates any subunit if its own unit could not be
  // made.
  std::fprintf(out, "%sif(!%s){\n", indent.c_str(), own.c_str());
  std::fprintf(out, "%s%serror_msg(0,%s,0,\"failed to create unit\\n\");\n", indent.c_str(), indent.c_str(),
               ZelCStringLiteral(N.c_str()).c_str());
  std::fprintf(out, "%s%sreturn NULL;\n%s}\n", indent.c_str(), indent.c_str(), indent.c_str());
  std::fprintf(out, "\n%s/* creating units: */\n\n", indent.c_str());
  // Code lines must be expanded with the variables of this container. The former scope is put back
  // before the subunits' functions are written, and each of those sets its own.
  unitptr scope = guCurrentVarIcon;
  ZelResolveVarsWithSlotsOf(icon);
  creation_statements(out, indent, icon, own);
  connection_statements(out, indent, icon);
  ZelResolveVarsWithSlotsOf(scope);
  std::fprintf(out, "%sreturn %s;\n\n}  /* end of %s() */\n\n", indent.c_str(), own.c_str(), N.c_str());
  functions_of_subunits(out, header, depth, icon);
}

// Writes main() only up to an opened inner block, so that template text after "${" lands inside
// it. The "$}" directive closes both the block and the function.
void main_program(FILE* out, unitptr icon) {
  std::string indent = "   ", host = "uHost";
  print_notes(out, "", notes_of(icon), nullptr);
  std::fprintf(out, "/%s \n *\n *  Main program:\n *\n *%s/\n\nint main(int argc, char* argv[]) {\n\n", stars(75).c_str(),
               stars(75).c_str());
  unit_variables(out, indent, host, icon);
  std::vector<char> kinds;
  int na = ZelFindArgs(icon, 0, &kinds, nullptr);
  if (giVarsFromGetOpt) {
    std::fprintf(out, "\n%s#include \"%s.opt\" /* defines R.H.S.-variables below & gets their values */\n\n",
                 indent.c_str(), g_name.c_str());
    // Copies the variables from the ".opt" file into the globals of the same number, for example
    // "giArg0 = iArg0;".
    for (int k = 0; k < na; ++k) {
      const char* a = ZelArgName(kinds[k]);
      std::fprintf(out, kinds[k] == 't' ? "%sg%s%d = %s%d;\n " : "%sg%s%d = %s%d;\n", indent.c_str(), a, k, a, k);
    }
  } else {
    std::fprintf(out, "\n%sint iNumSteps=1,bTrace=0;\n%sint bNoAdapt=0; /* to omit adaptation, change this */\n"
                      "%schar tLoadFile[80]=\"\",tSaveFile[80]=\"\";\n",
                 indent.c_str(), indent.c_str(), indent.c_str());
  }
  // These assignments come after those from the ".opt" file and so win if both flags are set.
  // Argument 1 of kind 'f' gives "if (argc > 2) gfArg1 = atof(argv[2]);". An argument missing from
  // the command line leaves its global as it was, and a text argument points into argv itself.
  if (giVarsFromArgList) {
    std::fputc('\n', out);
    for (int k = 0; k < na; ++k) {
      std::fprintf(out, "%sif (argc > %d) ", indent.c_str(), k + 1);
      const char* a = ZelArgName(kinds[k]);
      std::fprintf(out, kinds[k] == 'i' ? "g%s%d = atoi(argv[%d]);\n" : kinds[k] == 'f' ? "g%s%d = atof(argv[%d]);\n"
                                                                                          : "g%s%d = argv[%d];\n",
                   a, k, k + 1);
    }
  }
  // Comes ahead of the creation statements, since the top-level units take this host variable as
  // their host.
  std::fprintf(out, "\n%sinit_vok(); %s=ROOT;\n", indent.c_str(), host.c_str());
  std::fprintf(out, "\n%svok_widget_font(%d); \n", indent.c_str(), giVokWidgetFont);
  std::fprintf(out, "\n%s/* creating units: */\n\n", indent.c_str());
  unitptr scope = guCurrentVarIcon;
  ZelResolveVarsWithSlotsOf(icon);
  creation_statements(out, indent, icon, host);
  connection_statements(out, indent, icon);
  ZelResolveVarsWithSlotsOf(scope);
  std::fprintf(out, "\n%svok_immediate_join();\n", indent.c_str());
  std::fprintf(out, "\n%s/* here put exec-calls: */\n\n", indent.c_str());
  // This brace is closed by the "}" case of ZelMakeMainCode; the two must stay in step.
  std::fprintf(out, "%s{", indent.c_str());
}

void declarations(FILE* source, FILE* header, unitptr icon) {
  unitptr container = icon;
  for (unitptr s = container ? container->first : nullptr; s; s = s->next) {
    if (isRemakeIcon(s)) std::fprintf(source, "extern unitptr fu%s(unitptr);\n", ZelCodeName(s).c_str());
    // A container with a twin is skipped here and in the recursion below, so a shared function is
    // declared once, under the name its callers use.
    if (!wraps_container(s) || twin_of(s)) continue;
    FILE* to = header ? header : source;
    std::fprintf(to, "extern unitptr %s(", function_of(s).c_str());
    std::vector<char> kinds;
    int na = ZelFindArgs(s, 0, &kinds, nullptr);
    for (int k = 0; k < na; ++k)
      std::fprintf(to, k ? ",%s" : "%s", kinds[k] == 'i' ? "int" : kinds[k] == 't' ? "char*" : "float");
    // The host's type ends the list, as in "extern unitptr F(int,char*,unitptr);", and stands
    // alone when there are no arguments.
    std::fputs(na ? ",unitptr);\n" : "unitptr);\n", to);
  }
  for (unitptr s = container ? container->first : nullptr; s; s = s->next)
    if (wraps_container(s) && !twin_of(s)) declarations(source, header, s);
}

// A null text counts as equal to an empty one.
bool same_text(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

}  // namespace

// The hooks for notes and manual text start out null, and the code here tests each of them before
// calling it.
ZelCodegenHooks gZelCodegenHooks = {nullptr, nullptr, nullptr, nullptr, plain_open, plain_close, nullptr, nullptr};

std::string ZelCodeFunctionName(unitptr icon) { return function_of(icon); }

std::string ZelFieldDescriptor(vok_field* f) {
  if (!f) return "";
  // A field made up of scalar pins alone is "s0" whatever their number, while a field without pins
  // falls through the loop and gives an empty string.
  if (f->npins > 0 && has_only_scalar_pins(f)) return "s0";
  std::string d;
  // Length of the current run of scalar pins, which is written as one item when another pin or the
  // end of the field is reached. Three scalars, a pin of type x with dimension 5 and one more
  // scalar give "s3x5s1".
  int run = 0;
  for (int k = 0; k < f->npins; ++k) {
    vok_pin* p = f->pins[k];
    if (p && p->type == 's') {
      ++run;
      continue;
    }
    if (run) d += zel::Format("s%d", run);
    run = 0;
    if (!p) continue;
    // A joined pin is written with dimension 0 instead of its present one, so the pin of type x
    // above would become "x0". Outputs and inputs are tested for a connection in different ways.
    bool joined = f->is_out ? w_of(p) != nullptr : headr_of(p) != nullptr;
    d += zel::Format("%c%d", p->type, joined ? 0 : p->dim);
  }
  if (run) d += zel::Format("s%d", run);
  return d;
}

int EqualIcons(unitptr a, unitptr b) {
  if (!a || !b) return 0;
  if (wraps_container(a) && wraps_container(b)) {
    IconRecord *ra = ZelIconRecord(a), *rb = ZelIconRecord(b);
    // Containers without a user dialog never count as equal. Otherwise the dialog formats are
    // compared but not the values, which reach the shared function as arguments.
    if (!ra->user_dialog || !rb->user_dialog) return 0;
    if (!same_text(ra->user_dialog_fmt ? ra->user_dialog_fmt : input_wdw_fmt(ra->user_dialog),
                   rb->user_dialog_fmt ? rb->user_dialog_fmt : input_wdw_fmt(rb->user_dialog)))
      return 0;
    // The two lists are walked in step, so equal subunits in a different order do not match.
    // Nested containers are compared by recursion, and both lists must end together.
    unitptr p = a->first, q = b->first;
    while (p && q) {
      if (isWireUnit(p) != isWireUnit(q)) return 0;
      if (isIconUnit(p) && isIconUnit(q) && !EqualIcons(p, q)) return 0;
      p = p->next;
      q = q->next;
    }
    return !p && !q;
  }
  if (wraps_container(a) || wraps_container(b)) return 0;
  IconRecord *ra = ZelIconRecord(a), *rb = ZelIconRecord(b);
  if (!ra || !rb || ra->def != rb->def) return 0;
  // Each line in the scope of its own container, as it is generated.
  unitptr scope = guCurrentVarIcon;
  int equal = 1;
  for (int line = 1; line <= 2 && equal; ++line) {
    ZelResolveVarsWithSlotsOf(a->host);
    // Both expansions get an empty host name, so a different host variable alone makes no
    // difference. The first must be copied, because expanding the second overwrites the buffer.
    std::string la = ExpandSrcLine(a, "", -line);
    ZelResolveVarsWithSlotsOf(b->host);
    equal = la == ExpandSrcLine(b, "", -line);
  }
  // The scope must be restored on this path, since the loop has switched it to the hosts of both
  // icons.
  ZelResolveVarsWithSlotsOf(scope);
  return equal;
}

namespace {

// What two equal containers have alike: the dialog format and the number of
// subunits. Only containers with the same key are compared.
std::string twin_key(unitptr icon) {
  // Needs an icon with a record and a user dialog; both callers check the dialog. EqualIcons
  // demands the same format and the same list length, so grouping by this key cannot hide a match.
  IconRecord* r = ZelIconRecord(icon);
  const char* fmt = r->user_dialog_fmt ? r->user_dialog_fmt : input_wdw_fmt(r->user_dialog);
  int n = 0;
  for (unitptr s = icon->first; s; s = s->next) ++n;
  return std::to_string(n) + "|" + (fmt ? fmt : "");
}

void init_twins(unitptr icon, std::vector<unitptr>* table, std::unordered_map<std::string, std::vector<unitptr>>* by_key) {
  for (unitptr s = icon ? icon->first : nullptr; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    // Cleared first, so that a twin found in an earlier generation cannot survive into this one.
    ZelIconRecord(s)->code_twin = nullptr;
    if (!wraps_container(s)) continue;
    unitptr twin = nullptr;
    // A container without a user dialog equals none.
    if (ZelIconRecord(s)->user_dialog) {
      std::vector<unitptr>& same = (*by_key)[twin_key(s)];
      for (unitptr t : same)
        if (EqualIcons(t, s)) {
          twin = t;
          break;
        }
      // Only containers without a twin are kept for comparison, so a twin never has a twin itself
      // and one step leads to the function that is really written.
      if (!twin) same.push_back(s);
    }
    if (twin)
      ZelIconRecord(s)->code_twin = twin;
    else
      table->push_back(s);
    // Also goes into containers that have a twin, so their inner icons are cleared and matched
    // too.
    init_twins(s, table, by_key);
  }
}

}  // namespace

void ZelInitCode_1(unitptr icon, std::vector<unitptr>* table) {
  std::unordered_map<std::string, std::vector<unitptr>> by_key;
  // Containers already in the table are entered first, so new ones can be matched with them. The
  // call appends further containers without a twin and removes nothing.
  for (unitptr t : *table)
    if (ZelIconRecord(t)->user_dialog) by_key[twin_key(t)].push_back(t);
  init_twins(icon, table, &by_key);
}

int MakeDeclarations(FILE* source, FILE* header, const char* name, unitptr icon) {
  // The globals and the header's opening lines belong to the root alone; prototypes are written
  // for whatever icon is passed.
  if (icon == guRootIcon || is_circuit_root_icon(icon)) {
    if (header) {
      std::fprintf(source, "#include \"%s.h\"\n", name);
      std::fprintf(header, "/%s \n *\n *  header file %s.h [created by Zel]\n *\n *%s/\n\n", stars(75).c_str(), name,
                   stars(75).c_str());
    }
    std::vector<char> kinds;
    std::vector<int> slots;
    int na = ZelFindArgs(icon, 0, &kinds, &slots);
    unitptr dialog = ZelIconRecord(icon)->user_dialog;
    for (int k = 0; k < na; ++k) {
      const char* a = ZelArgName(kinds[k]);
      // The globals start with the values now in the dialog. An int argument drops the fraction,
      // so 2.7 becomes 2.
      if (kinds[k] == 'i')
        std::fprintf(source, "\nint g%s%d = %d;", a, k, static_cast<int>(value_of_slot(dialog, slots[k])));
      else if (kinds[k] == 'f')
        std::fprintf(source, "\nfloat g%s%d = %g;", a, k, static_cast<double>(value_of_slot(dialog, slots[k])));
      else
        std::fprintf(source, "\nchar* g%s%d = %s;", a, k, ZelCStringLiteral(text_of_slot(dialog, slots[k])).c_str());
    }
    if (na) std::fputc('\n', source);
  }
  declarations(source, header, icon);
  return 0;
}

int MakeDefineArguments(FILE* out, unitptr icon) {
  if (!giVarsFromGetOpt) return 0;
  std::vector<char> kinds;
  std::vector<int> slots;
  int na = ZelFindArgs(icon, 0, &kinds, &slots);
  unitptr dialog = ZelIconRecord(icon)->user_dialog;
  for (int k = 0; k < na; ++k) {
    const char* a = ZelArgName(kinds[k]);
    std::string line;
    // The option is numbered by dialog slot but the variable by position: an int in slot 2 that is
    // the first argument with value 5 gives "-iArg2  iArg0{5}".
    if (kinds[k] == 'i')
      line = zel::Format("-%s%d  %s%d{%d} ", a, slots[k], a, k, static_cast<int>(value_of_slot(dialog, slots[k])));
    else if (kinds[k] == 'f')
      line = zel::Format("-%s%d  %s%d{%g} ", a, slots[k], a, k, static_cast<double>(value_of_slot(dialog, slots[k])));
    else
      line = zel::Format("-%s%d  %s%d{%s} ", a, slots[k], a, k,
                         ZelCStringLiteral(text_of_slot(dialog, slots[k])).c_str());
    // Keeps the "#" in one column: a short line is padded to 40 characters, and a longer one is
    // followed by a new line of 40 blanks.
    if (line.size() > 40)
      line += "\n" + std::string(40, ' ');
    else
      line.resize(40, ' ');
    std::fprintf(out, "%s#\n", line.c_str());
  }
  return 0;
}

int ZelMakeMainCode(FILE* source, FILE* header, int depth, char directive, const char* name, unitptr icon) {
  bool root = is_circuit_root_icon(icon);
  switch (directive) {
    case 'h':
      MakeDeclarations(source, header, name, icon);
      break;
    case 'u':
      std::fprintf(source, "u%s", "Host");
      break;
    case '}':
      if (root && !giMakeObjectOnly) std::fputs("   }\n   return 0;\n} /* end of main() */\n", source);
      break;
    case '{':
      if (root && !giMakeObjectOnly) main_program(source, icon);
      break;
    case 'p':
      // The root's contents are built in main(), so only its subunits need functions; any other
      // icon gets a function of its own as well.
      if (root)
        functions_of_subunits(source, header, depth, icon);
      else
        container_function(source, header, depth, icon);
      break;
    default:
      break;
  }
  return 1;
}

void ZelMakeCode(FILE* source, FILE* header, FILE* templ, const char* name, unitptr icon) {
  // The header may be null, in which case all prototypes go to the source. The three files stay
  // open and belong to the caller.
  if (!source || !templ) return;
  const char* slash = name ? std::strrchr(name, '/') : nullptr;
  g_name = slash ? slash + 1 : (name ? name : "");
  ZelResetCodeNames();
  std::vector<unitptr> table;
  // Twins must be known before the first directive is carried out, since declarations, calls and
  // function bodies all depend on them.
  ZelInitCode_1(icon, &table);
  std::string t;
  // The template is read in whole because some directives look ahead in it, for the end of a
  // comment or for "$}".
  for (int c; (c = std::fgetc(templ)) != EOF;) t += static_cast<char>(c);
  bool comment = false;
  size_t k = 0;
  while (k < t.size()) {
    char c = t[k];
    if (c != '$') {
      std::fputc(c, source);
      if (c == '/' && k + 1 < t.size() && t[k + 1] == '*' && !comment) {
        std::fputc('*', source);
        comment = true;
        k += 2;
        continue;
      }
      if (c == '*' && k + 1 < t.size() && t[k + 1] == '/' && comment) {
        std::fputc('/', source);
        comment = false;
        k += 2;
        continue;
      }
      ++k;
      continue;
    }
    if (k + 1 >= t.size()) {
      std::fputc('$', source);
      break;
    }
    char d = t[k + 1];
    k += 2;
    // Characters outside this range, such as digits, capitals or a second "$", are no directives
    // and are copied with their "$".
    if (d < 'a' || d > '}') {
      std::fputc('$', source);
      std::fputc(d, source);
      continue;
    }
    switch (d) {
      case 'a':
        MakeDefineArguments(source, icon);
        break;
      case 'i':
        std::fputs("\n#include \"vok_all.h\"\n", source);
        ZelForUsedFoldersFprintf(source, "#include \"vok_%s.h\"\n", icon);
        std::fputc('\n', source);
        break;
      case 'n':
        std::fputs(g_name.c_str(), source);
        break;
      case 't': {
        char date[64];
        std::time_t now = std::time(nullptr);
        std::strftime(date, sizeof date, "%a %b-%d %Y %H:%M", std::localtime(&now));
        date[24] = 0;
        std::fprintf(source, "/*%s* \n *    Source file %s.c  (created by zel)\n *    Creation date %s"
                             "\n *    -- editing not recommended --\n *%s*/",
                     std::string(74, ' ').c_str(), g_name.c_str(), date, std::string(74, ' ').c_str());
        break;
      }
      case 'h':
      case 'p':
      case 'u':
      case '{':
      case '}':
        if (comment) {
          size_t star = t.find('*', k);
          size_t end = star == std::string::npos ? t.size() : std::min(star + 2, t.size());
          std::fwrite(t.data() + k, 1, end - k, source);
          bool closed = star != std::string::npos && star + 1 < t.size() && t[star + 1] == '/';
          k = end;
          if (closed)
            while (k < t.size() && std::isspace(static_cast<unsigned char>(t[k]))) std::fputc(t[k++], source);
          comment = false;
        }
        // Drops the whole main part, including the template text between the two directives.
        // Without a "$}" everything to the end of the template is skipped.
        if (giMakeObjectOnly && d == '{') {
          size_t close = t.find("$}", k);
          k = close == std::string::npos ? t.size() : close + 2;
          break;
        }
        ZelMakeMainCode(source, header, 0, d, g_name.c_str(), icon);
        break;
      default:
        std::fputc('$', source);
        std::fputc(d, source);
    }
  }
  for (unitptr t2 : table) (void)t2;
  // Names are forgotten again, so the next generation starts its numbering afresh.
  ZelResetCodeNames();
}
