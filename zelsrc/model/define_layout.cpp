// The Define Layout window, its layout text and the Define dialog.
#include "model/define_layout.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/dialog_entries.h"
#include "model/install.h"
#include "model/interfaces.h"
#include "model/modify.h"
#include "model/variables.h"
#include "model/hooks.h"
#include "model/icons.h"

// Runs the dialog in which a user edits an icon's dialog format as a text with "@N" tokens.
// LayoutStrFromFormatStr turns the format into that text and keeps each slot's specification in
// gapcInpSpec; ZelParseLayout turns the edited text back into a format and notes in gaiNewPosOfVar
// where each old variable went. AcceptNewLayout and apply read these shared arrays and counts, so
// they must follow the parse they belong to. ZelDefineUnit repeats such passes until Ok or Cancel,
// and Cancel goes back through an undo file and the saved format and names.
const char* const kZelUserButtons = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// Directive letters that count as variables. Other directives stay in the layout as plain text and
// get no number.
const char* const kZelVariableSlots = "bBcCdDfFgGiIjJmMsStT";

// Specifications such as "%12f" by variable number, each allocated here. A new call of
// LayoutStrFromFormatStr replaces them from 0 up, so only the entries below its count belong to
// the present format.
char* gapcInpSpec[ZEL_MAX_LAYOUT_VARS];
// Written by LayoutStrFromFormatStr with the old count and by ZelParseLayout with the new one, so
// a caller that needs the old count must copy it before parsing.
int giNumVars = 0;

namespace {

// Its text fields are label, activation window and layout, in the order of T_LABEL to T_LAYOUT;
// the name entries added behind it begin at T_NAMES.
const char* const kHead =
    " Define interface format for unit      %20t : %n Associated activation window (if any) %30t %n "
    "%1h%71:15:0:40t %2^ %n%0Z%lVariable~names";
// The popup command field comes after the name entries, so its number is T_NAMES plus their count.
// The order of the buttons and of the choice gives the V_ numbers; moving one here means changing
// those too.
const char* const kTail =
    "%-2Z%lList~of~associated~popup~commands: %1'%71:4:0:5t %2^ %n - for cascaded menus enclose command "
    "subgroups in {}-brackets %n %[%d%l`Mod~Field %d%l`Del~Field%] %0:1b%l~Choose~container~|~Choose~"
    "thread_box~ %[%0:1:0:28d%l`Insert~defs~of~outer~scope %n %0:1:0:10d%lTest %d%l`Cancel %d%l`Ok%]%H ";

// Text fields and values of the window.
enum { T_LABEL = 1, T_APPL = 2, T_LAYOUT = 3, T_NAMES = 4 };
enum { V_CHOICE = 2 };

// Takes a copy of len characters and frees the former text. Numbers out of range are ignored, so
// surplus variables are merely counted.
void set_spec(int n, const char* from, size_t len) {
  if (n < 0 || n >= ZEL_MAX_LAYOUT_VARS) return;
  std::free(gapcInpSpec[n]);
  gapcInpSpec[n] = static_cast<char*>(std::malloc(len + 1));
  std::memcpy(gapcInpSpec[n], from, len);
  gapcInpSpec[n][len] = 0;
}

// The '%' that starts the directive whose letter is at q (from the walk's start).
const char* directive_start(const char* from, const char* q) {
  // Walks back from the letter: in "ab%12f" with q at 'f' it stops at the '%'. It does not go
  // before the walk's start, even when no '%' is found.
  const char* s = q;
  while (s > from && *s != '%') --s;
  return s;
}

// Number of name entries of a Define Layout window: its text fields less four.
int name_entries(unitptr w) {
  int numeric = 0, texts = 0, start = 0;
  const char* fmt = w ? input_wdw_fmt(w) : nullptr;
  if (!fmt || vok_fmt_count(fmt, &numeric, &texts, &start) < 0) return 0;
  // The four others are label, activation window, layout and popup commands: 7 text fields mean 3
  // names.
  return texts > 4 ? texts - 4 : 0;
}

}  // namespace

unitptr makeMetaWdw2(int count, const char* title) {
  std::string fmt = kHead;
  if (count <= 0) {
    fmt += " - no variables defined - %n";
  } else {
    // Entries look like " @0 = %12t ", four to a line; 5 variables break the line after @3 and
    // after @4.
    for (int i = 0; i < count; ++i) {
      char e[64];
      std::snprintf(e, sizeof e, " @%d = %%%dt ", i, 12);
      fmt += e;
      if (i % 4 == 3 || i == count - 1) fmt += "%n";
    }
  }
  fmt += kTail;
  return gZelModelHooks.query_window ? gZelModelHooks.query_window(title, fmt.c_str(), 0) : nullptr;
}

// Makes a window for count variables and carries the texts, zoom state and container choice over
// from window; without a window it stays as made. Names are carried by position, so after a
// renumbering the caller has to place them again.
unitptr NewDefineWindow(unitptr window, int count) {
  unitptr d = makeMetaWdw2(count, "Define Layout");
  if (!d || !window) return d;
  for (int f = T_LABEL; f <= T_LAYOUT; ++f)
    if (const char* t = ZelTextOfField(window, f)) vok_input_wdw_strcpy(d, f, t);
  int from = name_entries(window), to = name_entries(d);
  for (int k = 0; k < from && k < to; ++k)
    if (const char* t = ZelTextOfField(window, T_NAMES + k)) vok_input_wdw_strcpy(d, T_NAMES + k, t);
  // The popup commands sit behind the names and shift with their count: from 2 names to 3 they
  // move from field 6 to field 7.
  if (const char* t = ZelTextOfField(window, T_NAMES + from)) vok_input_wdw_strcpy(d, T_NAMES + to, t);
  vok_copy_zoom_status(d, window);
  float* src = ZelValuePin(window, 0, V_CHOICE);
  float* dst = ZelValuePin(d, 0, V_CHOICE);
  if (src && dst) *dst = *src;
  // Issued after the pins are written, so that the window takes up the new contents.
  ctrl_unit(T_GETPINS, d);
  int x = 0, y = 0, w = 0, h = 0;
  gZelModelHooks.circuit_window(&x, &y, &w, &h);
  vok_move_input_window(d, x, y);
  return d;
}

// Replaces each slot by its token and stores the slot's specification. "a %12f b" gives "a @0=%12f
// b" with with_spec and "a @0 b" without, and "%12f" goes to gapcInpSpec[0] either way. The result
// is allocated and the caller frees it.
char* LayoutStrFromFormatStr(const char* format, int with_spec) {
  std::string fmt = format ? format : "";
  // Cuts the button group off: kZelUserButtons begins with " %[", so the cut falls two characters
  // before the last '['. A format without '[' is kept whole.
  size_t b = fmt.rfind('[');
  if (b != std::string::npos) fmt.resize(b >= 2 ? b - 2 : 0);
  std::string out;
  int n = 0;
  const char* p = fmt.c_str();
  for (;;) {
    const char* q = vok_options(p, kZelVariableSlots, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!q) break;
    // At the end of the format the rest after the last slot is taken over.
    if (!*q) {
      out.append(p, q);
      break;
    }
    if (*q == '%') {  // a '%' of no slot
      out.append(p, q + 1);
      p = q + 1;
      continue;
    }
    const char* s = directive_start(p, q);
    out.append(p, s);
    char tok[32];
    std::snprintf(tok, sizeof tok, with_spec ? "@%d=" : "@%d", n);
    out += tok;
    if (with_spec) out.append(s, q + 1);
    set_spec(n, s, static_cast<size_t>(q + 1 - s));
    ++n;
    p = q + 1;
  }
  giNumVars = n;
  char* r = static_cast<char*>(std::malloc(out.size() + 1));
  std::memcpy(r, out.c_str(), out.size() + 1);
  return r;
}

// Decides whether a variable may change its directive letter. 'd' to 's' is allowed through the
// 'f' row, 'i' to 'f' is not, as the 'i' row lists only i, I, c and C.
int ZelFormatChangeAllowed(char old_letter, char new_letter) {
  static const struct {
    char old;
    const char* allowed;
  } gapcCompatibleFmtTypes[] = {
      {'i', "iIcC"},     {'I', "IicC"},         {'j', "jJiIcC"},           {'J', "JjIicC"},
      {'f', "fFbBdDsSiIcC"}, {'g', "gGbBdDfFsSiIjJcC"}, {'t', "tTmM"}, {'T', "TtmM"},
      {'M', "MmtT"},     {'m', "mMtT"},
  };
  if (old_letter == new_letter) return 1;
  char o = old_letter;
  // Letters without a row of their own share one. The zero test is needed because strchr also
  // finds the terminating zero.
  if (o && std::strchr("fFbBdDsScC", o)) o = 'f';
  if (o == 'G') o = 'g';
  for (const auto& row : gapcCompatibleFmtTypes)
    if (row.old == o) return new_letter && std::strchr(row.allowed, new_letter) ? 1 : 0;
  return 0;
}

// Called with *src just behind the digits of "@N"; moves it past what was used. For "@1=%8d rest"
// with the old "%12f", "%8d" is written and *src ends at " rest".
int BacksubstituteInputSpec(const char** src, std::string* dst, int n, const char* old_spec) {
  const char* old = old_spec ? old_spec : "";
  const char* p = *src;
  if (*p == '=' && p[1] == '%') {
    const char* q = vok_options(p + 1, kZelVariableSlots, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The specification must be a complete slot starting right at this '%'; otherwise the old one
    // is used and the rest stays text.
    if (q && *q && *q != '%' && directive_start(p + 1, q) == p + 1) {
      std::string spec(p + 1, q + 1);
      char old_letter = *old ? old[std::strlen(old) - 1] : 0;
      *src = q + 1;
      // On a refusal *src has already moved, so the refused specification does not show up as text
      // behind the old one.
      if (ZelFormatChangeAllowed(old_letter, *q)) {
        *dst += spec;
        return 1;
      }
      vok_warning("Unable to perform format change according to  \"@%d=%s\": \nnew value is incompatible with "
                  "existing value \"@%d=%s\"\n",
                  n, spec.c_str(), n, old);
      *dst += old;
      return 0;
    }
  }
  // Without "=" and a specification the old one stays; a lone "=" goes.
  if (*p == '=') *src = p + 1;
  *dst += old;
  return 1;
}

// Rebuilds the format and numbers the variables by their order in the text. With two old
// variables, "@1 @0=%8d x %5f" makes old 1 the new 0, old 0 the new 1 and the typed slot the new
// 2; gaiNewPosOfVar begins {1, 0} and giNumVars is 3. Returns 0 only for too many variables.
int ZelParseLayout(const char* layout, int old_count, std::string* format, int insert_at, int* first_inserted) {
  // -1 marks a variable as gone until its token is met; AcceptNewLayout lists those still at -1.
  for (int& v : gaiNewPosOfVar) v = -1;
  format->clear();
  const char* base = layout ? layout : "";
  const char* p = base;
  int next = 0;
  bool inserted_noted = false;
  // The first variable at or behind insert_at is where the inserted block's variables begin; later
  // ones must not overwrite that number.
  auto note_insert = [&](const char* at) {
    if (insert_at >= 0 && !inserted_noted && at - base >= insert_at) {
      inserted_noted = true;
      if (first_inserted) *first_inserted = next;
    }
  };
  // Text between slots, with the tokens "@N" in it; a token's specification
  // may reach past `to`: then the position behind it.
  auto copy_text = [&](const char* from, const char* to) {
    while (from < to) {
      // An '@' without a digit behind it is ordinary text.
      if (*from != '@' || !std::isdigit(static_cast<unsigned char>(from[1]))) {
        *format += *from++;
        continue;
      }
      const char* d = from + 1;
      long v = 0;
      while (std::isdigit(static_cast<unsigned char>(*d))) {
        // The number stops growing once it has reached 100000, so a long run of digits cannot
        // overflow; the remaining digits are still consumed.
        if (v < 100000) v = v * 10 + (*d - '0');
        ++d;
      }
      int k = static_cast<int>(v);
      if (k >= old_count || k >= ZEL_MAX_LAYOUT_VARS) {
        // The digits are dropped and '@' remains, so the text holds no token with a number that
        // means nothing.
        vok_warning("undefined variable token \"@%d\" encountered! [ignored] ", k);
        *format += '@';
      } else if (gaiNewPosOfVar[k] >= 0) {
        vok_warning("duplicate variable token \"@%d\" encountered! [ignored] ", k);
        *format += '@';
      } else {
        note_insert(from);
        // Surplus variables get no position but are still counted, which makes the check at the
        // end refuse the layout.
        gaiNewPosOfVar[k] = next < ZEL_MAX_LAYOUT_VARS ? next : -1;
        ++next;
        // Relies on gapcInpSpec still holding the slots of the layout being edited.
        BacksubstituteInputSpec(&d, format, k, gapcInpSpec[k]);
      }
      from = d;
    }
    return from;
  };
  for (;;) {
    const char* q = vok_options(p, kZelVariableSlots, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!q) break;
    // Text is copied up to the directive, not to its letter, so a slot's flags and width stay with
    // the slot.
    const char* end = !*q ? q : *q == '%' ? q : directive_start(p, q);
    const char* r = copy_text(p, end);
    // The slot found at q was part of "@N=%..." and is already written; scanning restarts behind
    // it so that it is not counted twice.
    if (r > end) {  // a token's specification was taken
      p = r;
      continue;
    }
    if (!*q) break;
    if (*q == '%') {
      *format += '%';
      p = q + 1;
      continue;
    }
    // An inserted block holds plain directives rather than tokens, so its variables are met here.
    note_insert(end);
    format->append(end, q + 1);  // a slot typed in: a new variable
    ++next;
    p = q + 1;
  }
  giNumOldVars = old_count;
  giNumVars = next;
  if (next > ZEL_MAX_LAYOUT_VARS) {
    vok_warning("more than %d variables in the layout! [not accepted]\n", ZEL_MAX_LAYOUT_VARS);
    return 0;
  }
  return 1;
}

// Asks before variables are lost, listing them as "@0,@2,". With none lost it returns 1 without a
// window; when the question cannot be shown it returns 0, so nothing is dropped unasked.
int AcceptNewLayout() {
  std::string list;
  for (int k = 0; k < giNumOldVars && k < ZEL_MAX_LAYOUT_VARS; ++k)
    if (gaiNewPosOfVar[k] < 0) list += "@" + std::to_string(k) + ",";
  if (list.empty()) return 1;
  std::string fmt = " The following variables have become undefined: %n " + list +
                    "%n If you proceed, all occurrences of these variables %n will be replaced by their current "
                    "values. %n          %d%lCancel %d%lProceed ";
  unitptr w = gZelModelHooks.query_window ? gZelModelHooks.query_window("Warning", fmt.c_str(), 0) : nullptr;
  if (!w) return 0;
  int r = gZelModelHooks.query_loop(w) != 0 ? 1 : 0;
  remove_unit(w);
  return r;
}

// Writes the icon's variable names into the name entries from number first on: with first 2, name
// 0 goes to entry 2. T_GETPINS follows even when there is no name to write.
void ZelSetVarnameDefs(unitptr window, unitptr icon, int first) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  int entries = name_entries(window);
  if (r && window && first >= 0) {
    for (int k = 0; k < r->nvars && first + k < entries; ++k) {
      const char* name = r->var_names ? r->var_names[k] : nullptr;
      // "-" and names starting with a digit stand for unnamed variables, as name_or_number stores
      // the number for a blank entry.
      if (!name || !std::strcmp(name, "-") || std::isdigit(static_cast<unsigned char>(*name))) continue;
      // Twelve characters are the width makeMetaWdw2 gives a name entry.
      std::string n(name, std::min<size_t>(std::strlen(name), 12));
      vok_input_wdw_strcpy(window, T_NAMES + first + k, n.c_str());
    }
  }
  if (window) ctrl_unit(T_GETPINS, window);
}

// ---- the Define dialog --------------------------------------------------------

namespace {

// Positions among the window's numeric values; the missing 2 is V_CHOICE above.
enum { V_MOD = 0, V_DEL = 1, V_INSERT = 3, V_TEST = 4, V_CANCEL = 5, V_OK = 6 };

IconRecord* record_of(unitptr icon) { return isIconUnit(icon) ? ZelIconRecord(icon) : nullptr; }

float value(unitptr w, int k) {
  float* p = ZelValuePin(w, 0, k);
  // A missing value reads as 0, the same as a button not pressed.
  return p ? *p : 0;
}

void set_value(unitptr w, int k, float v) {
  if (float* p = ZelValuePin(w, 0, k)) *p = v;
}

// Returns a copy, so the text outlives a change or removal of the window.
std::string text(unitptr w, int field) {
  const char* t = ZelTextOfField(w, field);
  return t ? t : "";
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

bool is_blank(const std::string& s) { return s.find_first_not_of(" \t\n") == std::string::npos; }

int variables_of(unitptr user_dialog) {
  // The two entries taken off are Cancel and Ok; a dialog with only these, or none, has 0
  // variables.
  int n = user_dialog ? num_input_entries_of(user_dialog) - 2 : 0;
  return n > 0 ? n : 0;
}

void alert(const char* t) { gZelModelHooks.alert(t); }

const char* const kTopLevel = " Sorry, this option is %n not available for the %n top-level window! %n      ";
const char* const kContainersOnly = " Sorry, this option %n is only available  %n for container units! %n    ";

// The variable names entered: a name is a run of letters, digits and '_'
// behind leading blanks, with nothing but blanks after it; equal non-empty
// names are refused. 0 (reported) when one is not accepted.
int names_accepted(unitptr w, int count) {
  std::vector<std::string> names(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    std::string t = text(w, T_NAMES + k);
    size_t a = t.find_first_not_of(' ');
    // A blank entry stays empty in the list and is left out of the comparison below, so several
    // variables may go unnamed.
    if (a == std::string::npos) continue;
    size_t e = a;
    while (e < t.size() && (std::isalnum(static_cast<unsigned char>(t[e])) || t[e] == '_')) ++e;
    if (t.find_first_not_of(' ', e) != std::string::npos) {
      vok_warning("illegal name for variable %d: \"%s\"\n", k, t.c_str());
      return 0;
    }
    names[static_cast<size_t>(k)] = t.substr(a, e - a);
  }
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if (!names[static_cast<size_t>(i)].empty() && names[static_cast<size_t>(i)] == names[static_cast<size_t>(j)]) {
        vok_warning("variable names %d and %d are the same: \"%s\"\n", i, j, names[static_cast<size_t>(i)].c_str());
        return 0;
      }
  return 1;
}

// A name entry's name, or the number as text when it is blank.
std::string name_or_number(unitptr w, int k) {
  std::string t = trimmed(text(w, T_NAMES + k));
  return t.empty() ? std::to_string(k) : t;
}

void set_names(IconRecord* r, const std::vector<std::string>& names) {
  // The old names are freed by the old count, so this must come before nvars is replaced.
  for (int k = 0; k < r->nvars && r->var_names; ++k) std::free(r->var_names[k]);
  std::free(r->var_names);
  r->nvars = static_cast<int32_t>(names.size());
  r->var_names = static_cast<char**>(std::calloc(names.size() + 1, sizeof(char*)));
  for (size_t k = 0; k < names.size(); ++k) r->var_names[k] = VokStrDup(names[k].c_str());
}

std::vector<std::string> names_of(IconRecord* r) {
  std::vector<std::string> v;
  for (int k = 0; k < r->nvars && r->var_names; ++k) v.push_back(r->var_names[k] ? r->var_names[k] : "");
  return v;
}

// Copies entry `from` of src into entry `to` of dst when their letters agree.
void copy_entry(unitptr dst, int to, unitptr src, int from) {
  int dt = 0, dn = 0, st = 0, sn = 0;
  char dl = find_input_win_item_at(to, dst, &dt, &dn);
  char sl = find_input_win_item_at(from, src, &st, &sn);
  // An entry whose letter changed keeps what the new window gives it, since the old value may not
  // suit it.
  if (!dl || dl != sl) return;
  if (dn >= 0 && sn >= 0) {
    float* a = ZelValuePin(dst, 0, dn);
    float* b = ZelValuePin(src, 0, sn);
    if (a && b) *a = *b;
  }
  // Independent of the numeric part: an entry may have a value, a text or both.
  if (dt > 0 && st > 0 && std::strchr("iIjJfFgGtTmM", dl)) vok_input_wdw_strcpy(dst, dt, text(src, st).c_str());
}

// State of one Define dialog across its passes. apply replaces w and nvars together, and code
// after it must read them from here. The saved members and the undo file hold the state before the
// first pass and serve restore.
struct DefineSession {
  unitptr icon;
  IconRecord* r;
  bool root;
  unitptr w = nullptr;  // the live Define window
  int nvars = 0;        // name entries of w
  std::string working;  // the user format in force
  std::string saved;    // the format at the start
  std::vector<std::string> saved_names;
  FILE* undo = nullptr;
  std::string undo_path;
};

// Brings back the state from before the first pass. The user dialog is made again from the saved
// format first, because the undo data is then read into its entries.
void restore(DefineSession& s) {
  IconRecord* r = s.r;
  if (r->user_dialog && !is_not_unit(r->user_dialog)) remove_unit(r->user_dialog);
  r->user_dialog = nullptr;
  std::free(r->user_dialog_fmt);
  r->user_dialog_fmt = nullptr;
  // There was no user dialog at the start, so one defined in the meantime goes together with its
  // definition window.
  if (is_blank(s.saved)) {
    if (r->user_dialog_def && !is_not_unit(r->user_dialog_def)) remove_unit(r->user_dialog_def);
    r->user_dialog_def = nullptr;
  } else {
    r->user_dialog = gZelModelHooks.query_window("Creation_Window", s.saved.c_str(), 0);
    r->user_dialog_fmt = VokStrDup(s.saved.c_str());
  }
  // The undo data was written with the host's slots in force and in the order icon, then subunits;
  // reading must match both.
  ZelResolveVarsWithSlotsOf(s.icon->host);
  std::rewind(s.undo);
  HandleVariablesForIcon(s.undo, 1, s.icon);
  HandleVariablesForAllSubunitsOf(s.undo, 1, s.icon->first);
  set_names(r, s.saved_names);
  ZelResolveVarsWithSlotsOf(s.icon);
}

// Applies a parsed pass; `tested` is the user dialog tried with Test, or none.
void apply(DefineSession& s, const std::string& newfmt, unitptr tested, bool last, int first_inserted,
           int host_vars) {
  IconRecord* r = s.r;
  unitptr icon = s.icon;
  unitptr w = s.w;
  // 1. Popup commands.
  std::free(r->popup_commands);
  r->popup_commands = VokStrDup(text(w, T_NAMES + s.nvars).c_str());
  // 2. References inside take the names entered.
  std::vector<std::string> by_old(static_cast<size_t>(s.nvars));
  std::vector<char*> names(static_cast<size_t>(s.nvars) + 1, nullptr);
  for (int k = 0; k < s.nvars; ++k) {
    by_old[static_cast<size_t>(k)] = name_or_number(w, k);
    names[static_cast<size_t>(k)] = by_old[static_cast<size_t>(k)].data();
  }
  ZelResolveVarsWithSlotsOf(icon);
  // References take names before the variables are renumbered below, and so no longer hang on the
  // old positions. The top level uses "$", other icons "@".
  if (s.nvars > 0) RenameVariablesForAllSubunitsOf(s.root ? "$" : "@", names.data(), icon->first, s.nvars);
  // 3. The activation window's specification.
  std::string appl = text(w, T_APPL);
  std::free(r->appl_window);
  r->appl_window = is_blank(appl) ? nullptr : VokStrDup(appl.c_str());
  if (!r->appl_window) {
    gZelModelHooks.unregister_app_icon(icon);
  } else {
    // The activation window's text may hold variables; when the translation gives nothing, the
    // text is registered as entered.
    char* translated = ZelTranslateStr(appl.c_str(), 't', w, icon);
    gZelModelHooks.register_app_window(translated ? translated : appl.c_str(), icon);
    std::free(translated);
  }
  // 4. Renumbering, and a Define window for the new count.
  ZelResolveVarsWithSlotsOf(icon);
  // Without a user dialog so far there were no variables of this icon to renumber.
  if (r->user_dialog && r->wrapped) {
    const char* prefixes = icon == ZelGlobalVarIcon(nullptr) ? "@$" : "@";
    if (!isContainer0(r->wrapped)) {
      if (r->creation_dialog) {
        UpdateVarsForWdw(prefixes, r->creation_dialog);
        ctrl_unit(W_REDRAW, r->creation_dialog);
      }
      if (r->param_dialog) UpdateVarsForWdw(prefixes, r->param_dialog);
    }
    UpdateVarsForAllSubunitsOf(icon->first, prefixes);
  }
  unitptr nw = NewDefineWindow(w, giNumVars);
  if (nw) {
    // NewDefineWindow carried the names over by old position, so they are blanked and placed by
    // gaiNewPosOfVar: with {1, -1, 0} name 0 goes to entry 1, name 1 is dropped and name 2 goes to
    // entry 0.
    for (int k = 0; k < giNumVars; ++k) vok_input_wdw_strcpy(nw, T_NAMES + k, "");
    for (int k = 0; k < s.nvars && k < ZEL_MAX_RENUMBERED_VARS; ++k) {
      int p = k < giNumOldVars ? gaiNewPosOfVar[k] : -1;
      if (p >= 0 && p < giNumVars) vok_input_wdw_strcpy(nw, T_NAMES + p, text(w, T_NAMES + k).c_str());
    }
    vok_input_wdw_strcpy(nw, T_NAMES + giNumVars, text(w, T_NAMES + s.nvars).c_str());
    vok_set_input_wdw_title(nw, "Define_Layout:");
    ctrl_unit(T_GETPINS, nw);
    // Removed only after its texts were read; the session must point to the new window from here
    // on.
    remove_unit(w);
    s.w = w = nw;
    s.nvars = giNumVars;
  }
  // 5. The icon's names.
  std::vector<std::string> new_names;
  // Blank entries take their new number as name, so this has to follow the renumbering.
  for (int k = 0; k < s.nvars; ++k) new_names.push_back(name_or_number(w, k));
  set_names(r, new_names);
  // 6. Names of inserted outer definitions.
  if (first_inserted >= 0) ZelSetVarnameDefs(w, icon->host, first_inserted);
  // 7, 8. The user dialog.
  if (is_blank(newfmt)) {
    if (r->user_dialog_def && !is_not_unit(r->user_dialog_def)) remove_unit(r->user_dialog_def);
    if (r->user_dialog && !is_not_unit(r->user_dialog)) remove_unit(r->user_dialog);
    std::free(r->user_dialog_fmt);
    r->user_dialog_def = r->user_dialog = nullptr;
    r->user_dialog_fmt = nullptr;
  } else {
    ctrl_unit(last ? W_CLOSE : W_OPEN, w);
    // A window already tried with Test is taken over and not made a second time.
    unitptr ud = tested ? tested : gZelModelHooks.query_window("Creation_Window", newfmt.c_str(), 0);
    // Values entered in the old dialog follow their variables to the new positions.
    if (unitptr old = r->user_dialog) {
      for (int k = 0; k < giNumOldVars && k < ZEL_MAX_RENUMBERED_VARS; ++k)
        if (gaiNewPosOfVar[k] >= 0) copy_entry(ud, gaiNewPosOfVar[k], old, k);
    }
    if (first_inserted >= 0) {
      IconRecord* hr = record_of(icon->host);
      unitptr hud = hr ? hr->user_dialog : nullptr;
      for (int j = 0; hud && j < host_vars; ++j) {
        int p = first_inserted + j, dt = 0, dn = 0, ht = 0, hn = 0;
        char dl = find_input_win_item_at(p, ud, &dt, &dn);
        char hl = find_input_win_item_at(j, hud, &ht, &hn);
        if (!dl || dl != hl) continue;
        if (dn >= 0 && hn >= 0)
          if (float* a = ZelValuePin(ud, 0, dn)) *a = value(hud, hn);
        // The inserted variable refers to the host's: with first_inserted 2, j of 1 writes "@1"
        // into entry 3.
        if (dt > 0) vok_input_wdw_strcpy(ud, dt, ("@" + std::to_string(j)).c_str());
      }
    }
    ctrl_unit(T_GETPINS, ud);
    if (r->user_dialog_def && !is_not_unit(r->user_dialog_def)) remove_unit(r->user_dialog_def);
    r->user_dialog_def = NewDefineWindow(w, num_input_entries_of_fmt(newfmt.c_str()) - 2);
    // The old dialog goes only after its values were copied, and not when it is the one just
    // installed.
    if (r->user_dialog && !is_not_unit(r->user_dialog) && r->user_dialog != ud) remove_unit(r->user_dialog);
    r->user_dialog = ud;
    ctrl_unit(T_GETPINS, ud);
    std::free(r->user_dialog_fmt);
    r->user_dialog_fmt = VokStrDup(newfmt.c_str());
  }
  // 9. The label.
  std::string label = text(w, T_LABEL);
  ZelSetIconLabel(label.c_str(), icon);
  if (r->wrapped && ZelIsContainerOrThreadBox(r->wrapped) && !s.root && r->param_dialog) {
    vok_input_wdw_strcpy(r->param_dialog, 1, label.c_str());
    ctrl_unit(T_GETPINS, r->param_dialog);
  }
  // 10. Uses of variables and the container type.
  ZelIconUsesVariables(icon);
  int choice = value(w, V_CHOICE) > 0 ? 1 : 0;
  // The container type is set only when the choice differs from what the wrapped unit is at
  // present.
  if (r->wrapped && choice != (vok_is_thread_box(r->wrapped) ? 1 : 0)) ZelSetContainerType(choice, icon);
  ZelResolveVarsWithSlotsOf(icon);
}

// Mod Field and Del Field: the container's interface dialogs. 0 after an alert.
int modify_fields(DefineSession& s) {
  unitptr u = s.r->wrapped;
  const char* refusal = s.root ? kTopLevel : !u || !ZelIsContainerOrThreadBox(u) ? kContainersOnly : nullptr;
  if (refusal) {
    alert(refusal);
    // After a refusal the choice shows what the unit really is.
    set_value(s.w, V_CHOICE, u && vok_is_thread_box(u) ? 1 : 0);
    ctrl_unit(T_GETPINS, s.w);
    return 0;
  }
  ctrl_unit(W_CLOSE, s.w);
  ZelResolveVarsWithSlotsOf(s.icon->host);
  if (u->exec == vok_exec_void_unit) {
    ZelModifyVoidUnit(s.icon);
  } else {
    ZelModifyContainer(s.icon);
    // Reads s.r->wrapped again rather than u, as the dialog may have changed which unit the icon
    // wraps.
    set_value(s.w, V_CHOICE, s.r->wrapped && vok_is_thread_box(s.r->wrapped) ? 1 : 0);
  }
  ZelResolveVarsWithSlotsOf(s.icon);
  ctrl_unit(W_OPEN, s.w);
  ctrl_unit(T_GETPINS, s.w);
  return 1;
}

std::string g_undo_dir = "/tmp";

FILE* open_undo_file(std::string* path) {
  std::string t = g_undo_dir + "/zelXXXXXX";
  // mkstemp writes the final name over the X's, so it needs a writable buffer ending in zero.
  std::vector<char> name(t.begin(), t.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) return nullptr;
  FILE* fp = fdopen(fd, "w+");
  if (!fp) {
    // Without a stream the descriptor and the file just created are both given up, and path stays
    // as it was.
    close(fd);
    unlink(name.data());
    return nullptr;
  }
  *path = name.data();
  return fp;
}

}  // namespace

// Null or an empty text goes back to /tmp.
void ZelSetDefineUndoDir(const char* dir) { g_undo_dir = dir && *dir ? dir : "/tmp"; }

// Opens the Define window, keeps an undo copy, then runs passes until Ok or Cancel. The result
// tells whether the icon has a definition window at the end, not which button was pressed.
int ZelDefineUnit(unitptr icon) {
  IconRecord* r = record_of(icon);
  if (!r) return 0;
  if (ZelCircuitIsNotModifyable() || ZelIconIsByReference(icon)) {
    alert(" No Define command for this circuit: is %n part of unmodifyable by-reference circuit! %n                ");
    return 0;
  }
  DefineSession s{icon, r, icon == guRootIcon};
  s.nvars = variables_of(r->user_dialog);
  s.w = makeMetaWdw2(s.nvars, "Define_Layout");
  if (!s.w) return r->user_dialog_def ? 1 : 0;
  if (r->user_dialog_def) vok_copy_zoom_status(s.w, r->user_dialog_def);
  std::string label = r->label ? std::string(r->label).substr(0, 19) : "";
  vok_input_wdw_strcpy(s.w, T_LABEL, label.c_str());
  set_value(s.w, V_CHOICE, r->wrapped && vok_is_thread_box(r->wrapped) ? 1 : 0);
  vok_input_wdw_strcpy(s.w, T_APPL, r->appl_window ? r->appl_window : "");
  vok_input_wdw_strcpy(s.w, T_NAMES + s.nvars, r->popup_commands ? r->popup_commands : "");
  ctrl_unit(T_GETPINS, s.w);
  s.working = s.saved = r->user_dialog_fmt ? r->user_dialog_fmt : "";
  ZelSetVarnameDefs(s.w, icon, 0);
  // The undo copy: every entry of the dialogs of the icon and of all icons
  // inside. Without it Cancel could not restore, so Define does not open.
  s.undo = open_undo_file(&s.undo_path);
  if (!s.undo) {
    alert(" Define: could not create a temporary file %n for the undo copy! [Define cancelled] %n      ");
    remove_unit(s.w);
    return 0;
  }
  // The icon's dialogs are written with the host's slots in force, as restore expects; mode 2
  // writes here and mode 1 reads there.
  ZelResolveVarsWithSlotsOf(icon->host);
  HandleVariablesForIcon(s.undo, 2, icon);
  HandleVariablesForAllSubunitsOf(s.undo, 2, icon->first);
  std::fflush(s.undo);
  ZelResolveVarsWithSlotsOf(icon);
  s.saved_names = names_of(r);

  int old_count = 0;
  bool keep_text = false;
  for (bool done = false; !done;) {
    // A pass shows the layout of the format in force; an action that changed
    // nothing leaves the text as the user is editing it.
    const bool fresh = !keep_text;
    keep_text = false;
    if (fresh) {
      char* layout = LayoutStrFromFormatStr(s.working.c_str(), 1);
      // Taken now, since ZelParseLayout overwrites giNumVars with the new count.
      old_count = giNumVars;
      vok_input_wdw_strcpy(s.w, T_LAYOUT, layout);
      std::free(layout);
      ctrl_unit(T_GETPINS, s.w);
      if (vok_get_warping(8)) vok_warp_pointer_to_button("Cancel", s.w);
      ctrl_unit(W_OPEN, s.w);
    }
    for (;;) {
      // All buttons are cleared before waiting, so that a value above 0 afterwards comes from this
      // run. The container choice is left alone.
      for (int k : {V_MOD, V_DEL, V_INSERT, V_TEST, V_CANCEL, V_OK}) set_value(s.w, k, 0);
      // A filter set elsewhere is off while the window waits for input and put back right after.
      vok_inputfilter_fn filter = vok_inputfilter();
      set_vok_inputfilter(nullptr);
      exec_unit(s.w);
      set_vok_inputfilter(filter);
      if (value(s.w, V_MOD) > 0 || value(s.w, V_DEL) > 0) {
        modify_fields(s);
        // Field changes act at once and stay in this inner loop, so the edited layout text is not
        // rewritten.
        continue;
      }
      break;
    }
    if (value(s.w, V_CHOICE) > 0 && (s.root || !r->wrapped || !ZelIsContainerOrThreadBox(r->wrapped))) {
      alert(s.root ? kTopLevel : kContainersOnly);
      set_value(s.w, V_CHOICE, 0);
      ctrl_unit(T_GETPINS, s.w);
      continue;
    }
    const bool cancel = value(s.w, V_CANCEL) > 0;
    if (cancel) {
      // Also undoes passes that Test or Insert have already applied, because it goes back to the
      // state before the first one.
      restore(s);
      break;
    }
    const bool test = value(s.w, V_TEST) > 0, ok = value(s.w, V_OK) > 0;
    // Insert defs of outer scope: the host's user format behind the line of the cursor.
    std::string layout_text = text(s.w, T_LAYOUT);
    int insert_at = -1, host_vars = 0;
    const bool insert = value(s.w, V_INSERT) > 0 && !s.root;
    if (insert) {
      IconRecord* hr = record_of(icon->host);
      const char* hfmt = hr ? hr->user_dialog_fmt : nullptr;
      // 35 is the length of kZelUserButtons, which ends a stored user format; the two must change
      // together. A format no longer than that has no layout to insert.
      if (hfmt && std::strlen(hfmt) > 35) {
        std::string block = std::string(hfmt, std::strlen(hfmt) - 35) + "\n";
        vok_field* f = s.w->nout > T_LAYOUT ? s.w->out[T_LAYOUT] : nullptr;
        // The cursor position is read from the layout field's third pin; one outside the text
        // counts as 0.
        int cursor = f && f->npins > 2 && f->pins[2]->val ? static_cast<int>(*static_cast<float*>(f->pins[2]->val)) : 0;
        if (cursor < 0 || cursor > static_cast<int>(layout_text.size())) cursor = 0;
        // The block goes behind the cursor's line: in "ab", newline, "cd" a cursor at 1 inserts at
        // 3, a cursor at 4 first appends a newline and inserts at 6.
        size_t at = layout_text.find('\n', static_cast<size_t>(cursor));
        if (at == std::string::npos) {
          if (layout_text.empty() || layout_text.back() != '\n') layout_text += '\n';
          at = layout_text.size();
        } else {
          ++at;
        }
        // An insertion that would exceed the limit is dropped, and the next pass shows the layout
        // in force.
        if (layout_text.size() + block.size() + std::strlen(kZelUserButtons) > ZEL_MAX_LAYOUT_LEN) continue;
        layout_text.insert(at, block);
        insert_at = static_cast<int>(at);
        host_vars = variables_of(hr->user_dialog);
      }
    }
    std::string newfmt;
    int first_inserted = -1;
    // After a refusal the next pass writes the layout of s.working again, which replaces the text
    // as edited.
    if (!ZelParseLayout(layout_text.c_str(), old_count, &newfmt, insert_at, &first_inserted)) continue;
    if (newfmt.size() + std::strlen(kZelUserButtons) > ZEL_MAX_LAYOUT_LEN) {
      vok_warning("the new format is longer than %d characters! [not accepted]\n", ZEL_MAX_LAYOUT_LEN);
      continue;
    }
    const bool blank = is_blank(newfmt);
    if (!blank) newfmt += kZelUserButtons;
    unitptr tested = nullptr;
    // The new dialog is tried before anything is applied; leaving it with 0 returns to the Define
    // window with nothing changed.
    if (test && !blank) {
      ctrl_unit(W_CLOSE, s.w);
      tested = gZelModelHooks.query_window("Creation_Window", newfmt.c_str(), 0);
      if (!tested || gZelModelHooks.query_loop(tested) == 0) {
        vok_sleep(0.05);
        ctrl_unit(W_OPEN, s.w);
        if (vok_get_warping(4)) vok_warp_pointer_to_button("Test", s.w);
        if (tested) remove_unit(tested);
        continue;
      }
      ctrl_unit(W_CLOSE, tested);
    }
    // The wait ended without a button that acts on the layout, so the text stays as typed.
    if (!test && !ok && !insert) {
      keep_text = true;
      continue;
    }
    ctrl_unit(T_SETPINS, s.w);
    // The names are checked before the question about lost variables. On a refusal the tested
    // window is removed here, because apply did not take it over.
    if (!names_accepted(s.w, s.nvars) || !AcceptNewLayout()) {
      if (tested) remove_unit(tested);
      continue;
    }
    apply(s, newfmt, tested, ok, first_inserted, host_vars);
    s.working = blank ? "" : newfmt;
    // Test and Insert also apply their pass, but only Ok ends the loop; the next pass starts from
    // the format just set.
    done = ok;
  }
  remove_unit(s.w);
  std::fclose(s.undo);
  // The undo file is removed on both ways out of the loop, after restore has read it.
  unlink(s.undo_path.c_str());
  ZelResolveVarsWithSlotsOf(icon);
  // An icon lying directly in the circuit on display is executed once more, so that its new label
  // and state appear.
  if (icon->host && icon->host == gZelModelHooks.circuit_icon()) exec_icon_unit(icon);
  return r->user_dialog_def ? 1 : 0;
}
