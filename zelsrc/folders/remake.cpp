// Rebuilding an icon from its current dialog values.
#include "folders/remake.h"

#include <string>

#include "model/derive.h"
#include "model/executor.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/variables.h"
#include "model/wires.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "folders/code_lines.h"
#include "folders/codegen.h"
#include "model/dialog_entries.h"

// Returns the new icon when the swap succeeds and the very same icon when it is refused, so a
// caller detects refusal by comparing pointers. After success the old icon has been removed, and
// only the returned one may be used.
unitptr RemakeIcon(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  if (!w || !icon->host) return icon;
  unitptr host = icon->host;
  // The name is copied because the unit gives it up on the next line. Old and new unit thus never
  // hold it together, and both refusal paths put it back on the old unit from this copy.
  std::string name = w->name;
  vok_unname_unit(0, w);
  unitptr n = derive_icon_from(icon, host);
  if (!n) {
    vok_name_unit(name.c_str(), w);
    gZelModelHooks.collect_error(" Error: Unable to make new circuit! %n", -1);
    gZelModelHooks.collect_error(" I recommend you save your work and start again!\n", 1);
    gZelModelHooks.alert(gZelModelHooks.collect_error(nullptr, 2));
    ZelResolveVarsWithSlotsOf(host);
    return icon;
  }
  unitptr nw = ZelWrappedUnit(n);
  // From here on a complete second icon exists. A refusal must therefore remove n again, whereas
  // the branch above had nothing to remove.
  if (!CanReplace(w, nw)) {
    vok_name_unit(name.c_str(), w);
    gZelModelHooks.alert(
        "       Error: Cannot modify unit: %n Acceptable modifications must not change %n    dimensions of "
        "connected fields %n      ");
    if (icon == guRootIcon) {
      // The new root record took the user dialog over: it goes back.
      IconRecord* o = ZelIconRecord(icon);
      IconRecord* r = ZelIconRecord(n);
      o->user_dialog = r->user_dialog;
      o->user_dialog_def = r->user_dialog_def;
      o->user_dialog_fmt = r->user_dialog_fmt;
      o->origin = r->origin;
      // Ownership is back with the old record, so the pointers in the new one are cleared before
      // RemoveUnit takes n away. Otherwise both records would refer to the same dialog, formats
      // and origin.
      r->user_dialog = r->user_dialog_def = nullptr;
      r->user_dialog_fmt = nullptr;
      r->origin = nullptr;
    }
    RemoveUnit(n);
    return icon;
  }
  vok_name_unit(name.c_str(), nw);
  // Pins, place and wires move over while the old icon still exists, since these calls take both
  // sides as arguments. Removing the old icon has to stay behind them.
  vok_swap_subset_of_corresponding_pins(w, nw);
  if (w != guCircuitRoot) ZelTakePlaceOf(icon, n);
  ZelChangeWiresToNewUnit(icon, w, n, nw);
  if (w == guCircuitRoot) {
    gZelModelHooks.new_root_icon(n);
    ZelGlobalVarIcon(n);
  } else {
    ZelResolveVarsWithSlotsOf(host);
  }
  unitptr shown = gZelModelHooks.circuit_icon();
  if (shown == icon) gZelModelHooks.show_in_circuit_window(n);
  else if (shown && n->host == shown) gZelModelHooks.draw_icon(n);
  // The variable bookkeeping drops the old icon before the icon itself is removed, so it keeps no
  // reference to a removed one.
  ZelVariablesForgetIcon(icon);
  ZelRemoveIconWithWires(icon);
  ZelFindWindowHosts(n);
  ZelExecInitMethods(n);
  gZelModelHooks.disable_undo();
  return n;
}

// Wraps RemakeIcon with the variable scope: slots are resolved in the icon's host during the
// rebuild, and the previous scope returns afterwards. Initialization errors are reported on
// whichever icon results, also when that is the old one.
unitptr ZelRemakeIcon(unitptr icon) {
  vok_clear_exception();
  unitptr scope = guCurrentVarIcon;
  // A scope inside the icon goes with it: the host is then the scope.
  bool inside = false;
  // Walks from the current scope up the host chain. Meeting the icon means that the scope is the
  // icon or lies within it, so it would not survive the rebuild.
  for (unitptr u = scope; u && !inside; u = u->host) inside = u == icon;
  unitptr host = icon ? icon->host : nullptr;
  ZelResolveVarsWithSlotsOf(host);
  unitptr n = RemakeIcon(icon);
  ZelResolveVarsWithSlotsOf(inside ? host : scope);
  if (n) ZelReportAnyInitializationErrors(n);
  return n;
}

// ---- remake units ------------------------------------------------------------

unitptr zel_remake_unit(const char* spec, unitptr host) {
  unsigned char mine[8] = {0};
  unitptr u = remake_unit_internal(spec, 0, 0, mine, host);
  // This function pointer does double duty: it makes the unit run as a remake unit, and
  // isRemakeIcon recognises such units by it.
  if (u) u->exec = exec_zel_remake_unit;
  return u;
}

// The form used when the unit is made as an icon. It records the code line, then hands the operand
// text to the other overload.
unitptr zel_remake_unit(int, int, VokIconDef_*, unitptr host) {
  SRCLINE("   $ = #(@0,f$,v$,@);\n");
  // The wrapper block that the operand wrapping opens closes here.
  if (unitptr icon = ZelGetIcon()) {
    IconRecord* r = ZelIconRecord(icon);
    // The record owns its code lines as heap strings, so the old one is freed and the replacement
    // is a fresh copy, not the literal itself.
    std::free(r->src2);
    r->src2 = VokStrDup("}\n");
  }
  std::string spec = TVAL(0);
  return zel_remake_unit(spec.c_str(), host);
}

int isRemakeIcon(unitptr icon) {
  if (!isIconUnit(icon)) return 0;
  unitptr w = ZelWrappedUnit(icon);
  return w && w->exec == exec_zel_remake_unit ? 1 : 0;
}

namespace {

// An entry of a dialog window as a remake unit addresses it.
struct Entry {
  char letter;
  int num;        // numeric slot (value pin of output field 0), or -1
  int text;       // text slot (output field text + 1), or -1
  float lo, hi;   // range of a numeric entry
  int lines;      // lines and capacity of a text entry
  float capacity;
};

// The test for a zero character is needed because strchr also finds the terminating zero of the
// set.
bool has(const char* set, char c) { return c && std::strchr(set, c) != nullptr; }

// The entries of the window's format in order, the closing pair left out.
std::vector<Entry> entries_of(unitptr w) {
  std::vector<Entry> v;
  const char* fmt = w ? input_wdw_fmt(w) : nullptr;
  int nums = 0, texts = 0;
  // These live outside the loop on purpose: a directive with more than four parameters leaves
  // range and capacity as the previous entry set them.
  float lo = -3.4028235e+38f, hi = 3.4028235e+38f, cap = 12;
  for (const char* p = fmt; p;) {
    int c = 0;
    float a[4] = {0, 0, 0, 0};
    char l = parsefield(&p, kZelDirectiveSet, &c, a);
    if (!l) break;
    bool text = has("iIjJfFgGtTmMA", l), num = has("bBcCdDsSiIjJfFgG", l);
    Entry e{l, num ? nums : -1, text ? texts : -1, lo, hi, 1, cap};
    // The counters advance before the filter below, so a letter such as A, which takes a text slot
    // but is no entry, still shifts the slots of what follows.
    nums += num;
    texts += text;
    if (!has("iIjJfFgGtTmMbBcCdDsS", l)) continue;
    if (num) {
      // Fewer than two parameters mean an unlimited range. With two to four, the first two are the
      // bounds in either order, so 10,0 gives 0 to 10.
      if (c < 2) {
        lo = -3.4028235e+38f;
        hi = 3.4028235e+38f;
      } else if (c <= 4) {
        lo = std::fmin(a[0], a[1]);
        hi = std::fmax(a[0], a[1]);
      }
      e.lo = lo;
      e.hi = hi;
    }
    // Only pure text entries get a size. Parameters 20,5 give 5 lines and 100 characters; 20,5,4
    // give 5 lines and 5*(20+4) = 120; 20,5,10,3 give 5+3 = 8 lines and (20+10)*8 = 240.
    if (text && !num) {
      double p1 = std::floor(a[0]), p2 = std::floor(a[1]), p3 = std::floor(a[2]), p4 = std::floor(a[3]);
      double lines = 1, capacity = cap;
      if (c == 0) capacity = 12;
      else if (c == 1) capacity = std::fabs(p1);
      else if (c == 2) lines = std::fabs(p2), capacity = std::fabs(p1 * p2);
      else if (c == 3) lines = std::fabs(p2), capacity = std::fabs(p2 * (p1 + p3));
      else if (c == 4) lines = std::fabs(p2) + std::fabs(p4), capacity = (std::fabs(p1) + std::fabs(p3)) * lines;
      cap = static_cast<float>(capacity);
      // The line count is capped before the cast, so a huge parameter cannot overflow the int.
      e.lines = static_cast<int>(std::fmin(lines, 1e6));
      e.capacity = cap;
    }
    v.push_back(e);
  }
  // A format with fewer than two entries yields an empty list, which callers must test before
  // taking an index modulo its size.
  if (v.size() >= 2) v.resize(v.size() - 2);
  else v.clear();
  return v;
}

// What an item wrote into a window, to be put back when the rebuild is refused.
struct Written {
  unitptr window;
  Entry entry;
  float value;
  std::string text;
};

void write_text(unitptr w, const Entry& e, const std::string& t) { vok_input_wdw_strcpy(w, e.text + 1, t.c_str()); }

// Goes backwards because two items may have written the same entry. If one changed 1 to 2 and the
// next 2 to 3, undoing in reverse puts back 2 and then 1, the value before the run.
void restore(const std::vector<Written>& written) {
  for (auto it = written.rbegin(); it != written.rend(); ++it) {
    if (it->entry.num >= 0)
      if (float* v = ZelValuePin(it->window, 0, it->entry.num)) *v = it->value;
    if (it->entry.text >= 0) write_text(it->window, it->entry, it->text);
  }
}

// Renames only on a real difference, so a unit that runs over and over does not rename and redraw
// each time. The redraw happens only if the circuit window shows the icon's host.
void apply_name(vok_remake_record* r, unitptr op, unitptr icon) {
  if (!r->new_name || std::strcmp(r->new_name, op->name) == 0 || !icon) return;
  gZelModelHooks.name_icon(r->new_name, icon);
  unitptr shown = gZelModelHooks.circuit_icon();
  if (shown && icon->host == shown) gZelModelHooks.draw_icon(icon);
}

// Sets VOK_F_REMADE on the units named in the exclude list, looked up below the operand. A name
// that is not found only warns, and the remaining names are still handled.
void mark_excluded(vok_remake_record* r, unitptr op, unitptr icon) {
  for (int k = 0; k < r->nexclude; ++k) {
    const char* name = r->exclude[k];
    if (!name) continue;
    // A star covers the icons directly inside the operand, without descending further. Icons whose
    // dialogs report the use of variables are left unmarked.
    if (std::strcmp(name, "*") == 0) {
      for (unitptr s = icon->first; s; s = s->next) {
        if (!isIconUnit(s)) continue;
        IconRecord* sr = ZelIconRecord(s);
        unitptr def = sr->user_dialog ? sr->user_dialog : sr->creation_dialog;
        if ((ZelWindowUsesVariables(def) & 1) || (ZelWindowUsesVariables(sr->creation_dialog) & 1)) continue;
        if (sr->wrapped) sr->wrapped->flags |= VOK_F_REMADE;
      }
      continue;
    }
    unitptr found = find_unit_by_name(name, op, -1);
    if (found) found->flags |= VOK_F_REMADE;
    else vok_warning(" unable to find EXCLUDE unit of name \n \"%s\" \n", name);
  }
}

// The item's text as the entry can hold it: at most its capacity in
// characters and its number of lines; *dropped tells that lines were left out.
std::string fitted(const char* t, const Entry& e, bool* dropped) {
  std::string out;
  int lines = 1;
  *dropped = false;
  // The capacity is bounded before it becomes a size_t, since converting an oversized float is
  // undefined. A capacity of zero gives an empty text.
  size_t cap = e.capacity > 0 ? static_cast<size_t>(std::fmin(e.capacity, 1e7)) : 0;
  for (const char* p = t; *p && out.size() < cap; ++p) {
    // The line break that would start one line too many ends the copy and is left out itself. With
    // 2 lines, "a\nb\nc" gives "a\nb" with dropped set; "a\nb\n" gives the same text with dropped
    // unset, as nothing followed. Cutting at the capacity does not set dropped.
    if (*p == '\n' && ++lines > e.lines) {
      *dropped = p[1] != 0;
      break;
    }
    out += *p;
  }
  return out;
}

}  // namespace

// Writes changed inputs into the operand's dialogs, rebuilds the operand through RemakeIcon, and
// undoes the writes if that is refused. It returns 0 on each path, so the result says nothing
// about whether a rebuild took place.
int exec_zel_remake_unit(unitptr u) {
  vok_remake_record* r = vok_remake_record_of(u);
  if (!r || u->ninp < 1 || CTL_in(u, 0) == 0) return 0;
  // The operand is looked up at each execution and not cached, because a rebuild replaces the
  // unit.
  unitptr op = vok_find_remake_operand(r->operand_spec, u);
  if (!op) return 0;
  auto text_of = [&](int i) -> const char* {
    vok_pin* p = u->inp[i]->pins[0];
    return p && p->type == 't' && p->val ? static_cast<const char*>(p->val) : "";
  };
  unitptr icon = getIconFromOrig(op, guRootIcon);
  // Unchanged means the same operand unit and the same value on each input as after the last
  // successful rebuild. A text input without a remembered text counts as changed.
  bool same = op == r->last_operand;
  for (int i = 0; i < r->count && same; ++i)
    same = r->kinds[i] == 's' ? X(u, i, 0) == r->last_scalars[i]
                              : r->last_texts[i] && std::strcmp(r->last_texts[i], text_of(i)) == 0;
  if (same || !icon) {
    apply_name(r, op, icon);
    return 0;
  }
  IconRecord* ir = ZelIconRecord(icon);
  // The user dialog takes precedence over the creation dialog here, in mark_excluded and in
  // definition_window. The three must agree, or items would address different entries at run time
  // and in generated code.
  unitptr D = ir->user_dialog ? ir->user_dialog : ir->creation_dialog;
  unitptr P = ir->param_dialog;
  std::vector<Entry> de = entries_of(D), pe = entries_of(P);
  mark_excluded(r, op, icon);
  char label[ZEL_NAME_BUF];
  const char* op_label = ir->label ? ir->label : ZelMakeName(label, icon);
  std::vector<Written> written;
  for (int i = 0; i < r->count; ++i) {
    // Bit 0 of the code picks the window and the remaining bits the entry. Code 5 is entry 2 of
    // the parameter window.
    int code = r->slots[i];
    bool param = code & 1;
    const std::vector<Entry>& es = param ? pe : de;
    unitptr w = param ? P : D;
    if (es.empty()) {
      vok_error("%s: operand \"%s\" has no writeable entries in its %s!\n[remake attempt stopped]\n", "remake_op",
                op_label, param ? "parameter window" : "definition window");
      // Earlier items may already have been written, so they are undone before stopping.
      restore(written);
      return 0;
    }
    int n = static_cast<int>(es.size());
    // The index wraps around in both directions. With 3 entries, index 4 becomes 1, and index -1
    // becomes (-1+3)%3 = 2, the last entry.
    int k = ((code >> 1) % n + n) % n;
    const Entry& e = es[k];
    bool scalar = r->kinds[i] == 's';
    float v = scalar ? X(u, i, 0) : 0;
    float* val = e.num >= 0 ? ZelValuePin(w, 0, e.num) : nullptr;
    char l = e.letter;
    // The letters I, J, S, m and M are entries and count in the index, but neither this branch nor
    // the text branch takes them: they end in the warning below and nothing is written.
    if (has("bBcCdDsfFgGij", l) && l != 'S') {
      if (!scalar) {
        vok_error(" text input field %d cannot match numeric arg #%d\n", i, k);
        continue;
      }
      if (!val) continue;
      float c = std::fmin(std::fmax(v, e.lo), e.hi);
      bool integer = l == 'i' || l == 'j';
      // An item that matches what the dialog holds is skipped and not recorded. If that goes for
      // each item, written stays empty and no rebuild happens.
      if (integer ? ZelTruncToInt(v) == ZelTruncToInt(*val) : v == *val) continue;
      const char* old_text = e.text >= 0 ? ZelTextOfField(w, e.text + 1) : nullptr;
      // The old value and its text are saved before the write, as restore has no other source for
      // them.
      written.push_back({w, e, *val, old_text ? old_text : ""});
      char buf[64];
      if (integer) {
        int t = ZelTruncToInt(c);
        *val = static_cast<float>(t);
        std::snprintf(buf, sizeof buf, "%d", t);
      } else {
        *val = c;
        std::snprintf(buf, sizeof buf, "%.10g", static_cast<double>(c));
      }
      r->stored[i] = *val;
      // Entries such as i and f keep a value and its text side by side, so both are written to
      // stay in step.
      if (e.text >= 0) write_text(w, e, buf);
    } else if (l == 't' || l == 'T') {
      if (scalar) {
        vok_error(" numeric input field %d cannot match text arg #%d\n", i, k);
        continue;
      }
      // Two numberings meet here: pcTVAL counts text slots from 0, while ZelTextOfField counts
      // output fields, where text slot 0 is field 1.
      const char* now = pcTVAL(w, e.text);
      if (now && std::strcmp(now, text_of(i)) == 0) continue;
      const char* old_text = ZelTextOfField(w, e.text + 1);
      written.push_back({w, e, 0, old_text ? old_text : ""});
      bool dropped;
      std::string t = fitted(text_of(i), e, &dropped);
      if (dropped)
        vok_warning(
            "%S:\n too many lines for input slot %d of %s window \n of remake-successor \"%s\"! \n (can hold only %g "
            "lines; remaining lines omitted!) \n",
            "remake_unit", k, param ? "parameter" : "creation", op_label, static_cast<double>(e.lines));
      write_text(w, e, t);
      // For a text item the stored number is the entry's capacity, not a value.
      r->stored[i] = e.capacity;
    } else {
      vok_warning("input field %d specifies value for non-existent \n parameter #%d of successor unit! (value ignored)\n",
                  i, k);
    }
  }
  if (written.empty()) {
    apply_name(r, op, icon);
    return 0;
  }
  unitptr scope = guCurrentVarIcon;
  bool inside = false;
  // The same scope test as in ZelRemakeIcon. It must run before the rebuild, while the icon still
  // exists.
  for (unitptr s = scope; s && !inside; s = s->host) inside = s == icon;
  unitptr host = icon->host;
  if (icon != guRootIcon) ZelResolveVarsWithSlotsOf(host);
  if (D) vok_set_widgets(D);
  if (P) vok_set_widgets(P);
  unitptr n = RemakeIcon(icon);
  // RemakeIcon hands back the old icon on refusal. Beyond this branch the old icon is gone, so the
  // rest works with n.
  if (n == icon || !n) {
    // The unit that runs stays: so does the dialog that describes it.
    restore(written);
    if (D) vok_set_widgets(D);
    if (P) vok_set_widgets(P);
    return 0;
  }
  ZelResolveVarsWithSlotsOf(inside ? host : scope);
  // Inputs are remembered as they came, so an input outside its entry's
  // range does not differ from the last one at every execution.
  for (int i = 0; i < r->count; ++i) {
    if (r->kinds[i] == 's') {
      r->last_scalars[i] = X(u, i, 0);
    } else {
      std::free(r->last_texts[i]);
      r->last_texts[i] = VokStrDup(text_of(i));
    }
  }
  // The operand lookup should now meet this new unit. With the old pointer kept, the next
  // execution would take the operand as changed and go through the items again.
  r->last_operand = ZelWrappedUnit(n);
  if (r->new_name) gZelModelHooks.name_icon(r->new_name, n);
  ctrl_unit(-38, n);
  unitptr shown = gZelModelHooks.circuit_icon();
  if (shown && n->host == shown) gZelModelHooks.draw_icon(n);
  return 0;
}

// ---- code generation ----------------------------------------------------------

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A reference of a primitive operand's code lines: its letter ('$' int, '#'
// double, '@' string, '!' string expression), its number (line 2's offset
// by the definition window's entry count) and the slot in its own window.
struct Ref {
  char kind;
  int number;
  int slot;
  bool line2;
};

int number_at(const char* s, size_t* at) {
  long n = 0;
  // The position moves past the whole digit string, but accumulation stops once the number has six
  // digits, so a long one cannot overflow.
  while (is_digit(s[*at])) {
    if (n < 100000) n = n * 10 + (s[*at] - '0');
    ++*at;
  }
  return static_cast<int>(n);
}

// The references of the two code lines in order of appearance, each kind
// and number once.
std::vector<Ref> refs_of(unitptr icon, int offset) {
  std::vector<Ref> refs;
  IconRecord* r = ZelIconRecord(icon);
  for (int line = 1; line <= 2; ++line) {
    const char* t = line == 1 ? r->src1 : r->src2;
    for (size_t k = 0; t && t[k];) {
      char c = t[k];
      size_t e = k + 1;
      char kind = c;
      if (c == '@' && t[e] == '!' && is_digit(t[e + 1])) {
        kind = '!';
        ++e;
      }
      if ((c != '$' && c != '#' && c != '@') || !is_digit(t[e])) {
        ++k;
        continue;
      }
      int n = number_at(t, &e);
      k = e;
      // "$3(" and "#8(" name functions.
      if (kind != '@' && kind != '!' && t[e] == '(') continue;
      if (n > 250) continue;
      Ref ref{kind, n + (line == 2 ? offset : 0), n, line == 2};
      bool seen = false;
      for (const Ref& o : refs) seen = seen || (o.kind == ref.kind && o.number == ref.number);
      if (!seen) refs.push_back(ref);
    }
  }
  return refs;
}

unitptr definition_window(unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  return r->user_dialog ? r->user_dialog : r->creation_dialog;
}

// The operand icon of a remake icon in code generation: its unit's successor.
unitptr operand_icon(unitptr remake, bool by_spec) {
  unitptr w = ZelWrappedUnit(remake);
  if (!w) return nullptr;
  vok_remake_record* r = vok_remake_record_of(w);
  // With by_spec the operand is found as at run time; otherwise, or without a spec, it is the unit
  // that follows. The result is null if the remake icon has no host.
  unitptr op = by_spec && r && r->operand_spec ? vok_find_remake_operand(r->operand_spec, w) : w->next;
  return op && remake->host ? getIconFromOrig(op, remake->host) : nullptr;
}

// Each result is a printf format that takes the argument letter and number. Both string kinds, '@'
// and '!', are read as char pointers.
const char* arg_type(char kind) {
  return kind == '$' ? "int   %cArg%d = vok_var_arg(vArg,int);\n"
         : kind == '#' ? "double %cArg%d = vok_var_arg(vArg,double);\n"
                       : "char *%cArg%d = vok_var_arg(vArg,string);\n";
}
char arg_letter(char kind) { return kind == '$' ? 'i' : kind == '#' ? 'f' : 't'; }

// A code line of the operand with its references replaced by the
// wrapper's arguments, the indentation after every line break.
void copy_line(FILE* out, const char* line, int offset, const std::string& blanks, unitptr op, const std::string& var) {
  for (size_t k = 0; line && line[k];) {
    char c = line[k];
    size_t e = k + 1;
    bool bang = c == '@' && line[e] == '!' && is_digit(line[e + 1]);
    if (bang) ++e;
    if ((c == '$' || c == '#' || c == '@') && is_digit(line[e])) {
      int n = number_at(line, &e);
      if (c == '@' || line[e] != '(') {
        std::fprintf(out, "%cArg%d", c == '$' ? 'i' : c == '#' ? 'f' : 't', n + offset);
      } else if (c == '#') {
        // "#8(" becomes the runtime name followed by "8(". In the '$' case below, the bracket is
        // left for the next round of the loop.
        std::fprintf(out, "%s%.*s(", ZelCodeRuntimeName(op).c_str(), static_cast<int>(e - k - 1), line + k + 1);
        ++e;
      } else {
        std::fprintf(out, "%s%.*s", var.c_str(), static_cast<int>(e - k - 1), line + k + 1);
      }
      k = e;
      continue;
    }
    if (c == '$' && line[k + 1] && std::strchr("hwxy", line[k + 1])) {
      // ZelInsertWindowSize works in the buffer it is given, so 16 blanks follow the directive as
      // room. What stands before the first blank is then printed.
      char size[32] = "$?";
      size[1] = line[k + 1];
      std::string room = std::string(size) + std::string(16, ' ');
      std::vector<char> buf(room.begin(), room.end());
      buf.push_back(0);
      if (ZelInsertWindowSize(buf.data(), line[k + 1], ZelWrappedUnit(op))) {
        std::string t(buf.data());
        std::fputs(t.substr(0, t.find(' ')).c_str(), out);
      }
      k += 2;
      continue;
    }
    if (c == '$') {
      std::fputs(var.c_str(), out);
      ++k;
    } else if (c == '#' && line[k + 1] == '(') {
      std::fprintf(out, "%s(", ZelCodeRuntimeName(op).c_str());
      k += 2;
    } else if (c == '@' && line[k + 1] == ')') {
      std::fputs("vok_host_of(u))", out);
      k += 2;
    } else {
      std::fputc(c, out);
      if (c == '\n' && line[k + 1]) std::fputs(blanks.c_str(), out);
      ++k;
    }
  }
}

}  // namespace

// Returns the arguments as a heap string that the caller frees. The descriptor, if given, needs
// room for ZEL_REMAKE_DESC_MAX characters and gets one letter per argument, followed by the number
// of the item that feeds it. References $0, #1, @0 with item 0 feeding only value slot 1 give
// "if0t".
char* zel_argstr_of_primitive_unit(unitptr operand, const int* slot_codes, int n, char* descriptor) {
  if (descriptor) *descriptor = 0;
  if (!isIconUnit(operand)) return VokStrDup("");
  IconRecord* ir = ZelIconRecord(operand);
  unitptr D = definition_window(operand), P = ir->param_dialog;
  std::vector<Entry> de = entries_of(D), pe = entries_of(P);
  int nD = static_cast<int>(de.size());
  // The slots each item feeds, in the numbering of the references.
  std::vector<int> num(n, -1), text(n, -1);
  for (int j = 0; j < n && slot_codes; ++j) {
    int code = slot_codes[j];
    const std::vector<Entry>& es = code & 1 ? pe : de;
    if (es.empty()) continue;
    int m = static_cast<int>(es.size());
    const Entry& e = es[((code >> 1) % m + m) % m];
    int off = code & 1 ? nD : 0;
    if (e.num >= 0) num[j] = e.num + off;
    if (e.text >= 0) text[j] = e.text + off;
  }
  std::string args, desc;
  for (const Ref& ref : refs_of(operand, nD)) {
    unitptr w = ref.line2 ? P : D;
    if (!args.empty()) args += ',';
    if (ref.kind == '$' || ref.kind == '#') {
      char* v = ZelVarStr('v', ref.slot, w);
      std::string value = v && *v ? v : "0";
      std::free(v);
      // A value of any form passes as the type the wrapper reads.
      args += (ref.kind == '$' ? "(int) (" : "(double) (") + value + ")";
    } else if (ref.kind == '@') {
      const char* t = w ? pcTVAL(w, ref.slot) : nullptr;
      args += ZelCStringLiteral(t ? t : "", false, true);
    } else {
      const char* raw = ZelTextOfField(w, ref.slot + 1);
      char* e = MakeStatementForStringSubst(raw ? raw : "", operand->host);
      args += e ? e : "\"\"";
      std::free(e);
    }
    desc += arg_letter(ref.kind);
    bool numeric = ref.kind == '$' || ref.kind == '#';
    for (int j = 0; j < n; ++j)
      if ((numeric ? num[j] : text[j]) == ref.number) {
        desc += std::to_string(j);
        // When several items feed one slot, the first is the one named in the descriptor.
        break;
      }
  }
  if (descriptor) std::snprintf(descriptor, ZEL_REMAKE_DESC_MAX, "%s", desc.c_str());
  return VokStrDup(args.c_str());
}

// Writes the opening brace and the va_list declaration. Both exits leave the brace open, since the
// remake icon's second code line closes it.
void ZelMakeCodeToWrapArgsOfRemakeOpnd(unitptr icon, FILE* out, const char* indentation, const char* name) {
  std::fprintf(out, "%s{  va_list vu%s = vok_wrap_args_of(\"", indentation, name);
  unitptr op = operand_icon(icon, false);
  vok_remake_record* r = vok_remake_record_of(ZelWrappedUnit(icon));
  int n = r ? r->count : 0;
  const int* codes = r ? r->slots : nullptr;
  if (!op) {
    // Without an operand the call is still completed with an empty descriptor, so the generated
    // statement stays well formed.
    std::fputs("\");\n", out);
    return;
  }
  if (isContainer(ZelWrappedUnit(op))) {
    std::vector<char> kinds;
    std::vector<int> slots;
    int na = ZelFindArgs(op, 0, &kinds, &slots);
    std::vector<Entry> es = entries_of(ZelIconRecord(op)->user_dialog);
    int m = static_cast<int>(es.size());
    for (int j = 0; j < n; ++j)
      if (codes[j] & 1) {
        vok_warning(
            "Code generator: illegal slot nr (for parameter window!) specified \n in remake_unit unit! (operand is "
            "container and has no ctrl window!)\n");
        break;
      }
    for (int k = 0; k < na; ++k) {
      std::fputc(kinds[k], out);
      for (int j = 0; j < n && m > 0; ++j) {
        if (codes[j] & 1) continue;
        const Entry& e = es[((codes[j] >> 1) % m + m) % m];
        // Text arguments are matched by text slot and the others by value slot, because the two
        // numberings overlap.
        if ((kinds[k] == 't' ? e.text : e.num) == slots[k]) {
          std::fprintf(out, "%d", j);
          break;
        }
      }
    }
    // Without arguments no comma follows the descriptor.
    std::fputs(na ? "\"," : "\"", out);
    ZelMakeCodeForConstructor(out, na, kinds.data(), slots.data(), op);
  } else {
    char desc[ZEL_REMAKE_DESC_MAX];
    char* args = zel_argstr_of_primitive_unit(op, codes, n, desc);
    // The comma is written only if arguments follow, for the same reason as in the container
    // branch.
    std::fprintf(out, *args ? "%s\",%s" : "%s\"%s", desc, args);
    std::free(args);
  }
  std::fputs(");\n", out);
}

// Writes a function that reads its arguments, builds the operand from them and returns it. The
// reads must come in the order in which ZelMakeCodeToWrapArgsOfRemakeOpnd wrapped them, so both
// take it from ZelFindArgs for a container and from refs_of otherwise.
void ZelWriteCodeForRemake(FILE* out, const char* indentation, unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  if (!w) return;
  unitptr op = operand_icon(icon, true);
  if (!op) {
    vok_warning("Unable to write code for remake_unit (%s): cannot locate operand!\n", w->name);
    return;
  }
  std::string N = ZelCodeName(icon), M = ZelCodeName(op);
  std::string I = std::string(indentation ? indentation : "") + "   ", blanks(I.size(), ' ');
  std::fprintf(out, "%sunitptr fu%s(unitptr u){\n", indentation ? indentation : "", N.c_str());
  std::fprintf(out, "%sunitptr u%s;\n", I.c_str(), M.c_str());
  std::fprintf(out, "%svok_var_list vArg = vok_remake_args_of(u);\n", I.c_str());
  if (isContainer(ZelWrappedUnit(op))) {
    std::vector<char> kinds;
    std::vector<int> slots;
    int na = ZelFindArgs(op, 0, &kinds, &slots);
    for (int k = 0; k < na; ++k) {
      char kind = kinds[k] == 'i' ? '$' : kinds[k] == 'f' ? '#' : '@';
      std::fputs(I.c_str(), out);
      std::fprintf(out, arg_type(kind), kinds[k], slots[k]);
    }
    std::fprintf(out, "%su%s = %s(", I.c_str(), M.c_str(), ZelCodeFunctionName(op).c_str());
    for (int k = 0; k < na; ++k) std::fprintf(out, k ? ",%s%d" : "%s%d", ZelArgName(kinds[k]), slots[k]);
    std::fputs(na ? ",vok_host_of(u));\n" : "vok_host_of(u));\n", out);
  } else {
    int nD = static_cast<int>(entries_of(definition_window(op)).size());
    for (const Ref& ref : refs_of(op, nD)) {
      std::fputs(I.c_str(), out);
      std::fprintf(out, arg_type(ref.kind), arg_letter(ref.kind), ref.number);
    }
    IconRecord* r = ZelIconRecord(op);
    // This must spell the same identifier as the declaration above and the return statement below.
    std::string var = "u" + M;
    std::fputs(blanks.c_str(), out);
    copy_line(out, r->src1, 0, blanks, op, var);
    std::fputc('\n', out);
    std::fputs(blanks.c_str(), out);
    // The offset equals the one given to refs_of, so the names in the second line match the
    // arguments declared for it.
    copy_line(out, r->src2, nD, blanks, op, var);
  }
  std::fprintf(out, "\n%sreturn u%s;\n", I.c_str(), M.c_str());
  std::fprintf(out, "\n%s}\n", indentation ? indentation : "");
}
