// Container and global variables and their substitution into dialog texts.
#include "model/variables.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/array_of.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/text_buffer.h"

// The scope for '@': names are looked up among this icon's variables, and guCurrentDefWdw holds
// the user dialog that supplies the values. The two change together, except that the lookup of a
// '$' name swaps the icon alone for a moment.
unitptr guCurrentVarIcon = nullptr;
unitptr guCurrentDefWdw = nullptr;

namespace {

unitptr guDesignatedHostIcon = nullptr;
unitptr guGlobalVarIcon = nullptr;
int giArrayIndexSubstitutionEnabled = 1;

// Depth of the values being resolved inside values, and the chains cut.
int g_depth = 0;
// Set by the first report in a chain and cleared when g_depth is back at 0, so one runaway chain
// gives one message however many references it holds.
bool g_depth_reported = false;
int g_overruns = 0;

// The ring of ten TVAL results.
zel::GrowText* tval_ring() {
  // A substituted result stays valid until the tenth one after it is handed out, so several can be
  // used in one expression.
  static zel::GrowText ring[10];
  return ring;
}
int g_tval_next = 0;

zel::GrowText& filter_buffer() {
  static zel::GrowText b(8193);
  return b;
}

IconRecord* record(unitptr icon) { return isIconUnit(icon) ? ZelIconRecord(icon) : nullptr; }

unitptr user_dialog_of(unitptr icon) {
  IconRecord* r = record(icon);
  return r ? r->user_dialog : nullptr;
}

// Index of a name among an icon's variable names, -1 when none.
int name_index(unitptr icon, const char* name, size_t len) {
  IconRecord* r = record(icon);
  if (!r) return -1;
  for (int k = 0; k < r->nvars; ++k) {
    const char* v = r->var_names[k];
    if (v && std::strlen(v) == len && std::strncmp(v, name, len) == 0) return k;
  }
  return -1;
}

bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The icon whose user dialog answers '@' inside a value (one level further out).
unitptr host_scope_of(unitptr icon) {
  unitptr h = icon ? icon->host : nullptr;
  return isIconUnit(h) ? h : nullptr;
}

}  // namespace

int ZelResolveVarsWithSlotsOf(unitptr unit) {
  // ROOT stands for the designated host icon; the test of ROOT itself keeps a null unit from
  // matching while ROOT is null.
  if (unit == ROOT && ROOT) unit = guDesignatedHostIcon;
  if (isIconUnit(unit)) {
    guCurrentVarIcon = unit;
    guCurrentDefWdw = user_dialog_of(unit);
  } else {
    guCurrentVarIcon = nullptr;
    guCurrentDefWdw = nullptr;
  }
  return 0;
}

void ZelSetDesignatedHostIcon(unitptr icon) { guDesignatedHostIcon = icon; }
unitptr ZelDesignatedHostIcon() { return guDesignatedHostIcon; }

unitptr ZelGlobalVarIcon(unitptr icon) {
  if (icon) guGlobalVarIcon = icon;
  return guGlobalVarIcon;
}

unitptr GlobalVarWdw() { return user_dialog_of(guGlobalVarIcon); }

void ZelEnableArrayIndexSubstitution() { giArrayIndexSubstitutionEnabled = 1; }
void ZelDisableArrayIndexSubstitution() { giArrayIndexSubstitutionEnabled = 0; }
int ZelArrayIndexSubstitutionEnabled() { return giArrayIndexSubstitutionEnabled; }

void ZelVariablesForgetIcon(unitptr icon) {
  if (!icon) return;
  if (guCurrentVarIcon == icon) {
    guCurrentVarIcon = nullptr;
    guCurrentDefWdw = nullptr;
  }
  if (guDesignatedHostIcon == icon) guDesignatedHostIcon = nullptr;
  if (guGlobalVarIcon == icon) guGlobalVarIcon = nullptr;
}

int ZelVariableDepthOverruns() { return g_overruns; }

std::string ZelArrayIndexToken(unitptr array_window) {
  char* t = ZelSubstituteArrayIndexToken(array_window);
  std::string s = t ? t : "$#";
  std::free(t);
  return s;
}

// Parses one reference and moves *pos past it only on success. A number is accepted as it stands,
// without asking whether such an entry exists; a name must be found in guCurrentVarIcon, so
// callers set that to the global icon before parsing a '$' name.
int GetVarNum(const char** pos, const char** name, int* length) {
  const char* p = *pos;
  if (name) *name = nullptr;
  if (!p || (*p != '@' && *p != '$')) return -1;
  const char* q = p + 1;
  if (std::isdigit(static_cast<unsigned char>(*q))) {
    long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*q))) {
      // Digits past the cap are consumed but no longer counted. The largest result is 99999999 *
      // 10 + 9 = 999999999, which fits an int.
      if (v < 100000000) v = v * 10 + (*q - '0');
      ++q;
    }
    *pos = q;
    if (length) *length = 10;
    return static_cast<int>(v);
  }
  if (!guCurrentVarIcon) return -1;
  if (*q == '{') {
    const char* close = std::strchr(q + 1, '}');
    if (!close) return -1;
    int k = name_index(guCurrentVarIcon, q + 1, static_cast<size_t>(close - q - 1));
    if (k < 0) return -1;
    if (name) *name = q + 1;
    if (length) *length = static_cast<int>(close - q - 1);
    *pos = close + 1;
    return k;
  }
  if (!is_name_start(*q)) return -1;
  const char* e = q;
  while (is_name_char(*e)) ++e;
  // The longest run of name characters must match as a whole: with "ab" as the sole variable,
  // "@abc" is no reference, while "@{ab}c" is one followed by "c".
  int k = name_index(guCurrentVarIcon, q, static_cast<size_t>(e - q));
  if (k < 0) return -1;
  if (name) *name = q;
  if (length) *length = static_cast<int>(e - q);
  *pos = e;
  return k;
}

// Copies text to out and replaces the references whose prefix is listed and whose number is at
// least first; others stay as typed. out must not be the string that text points into, because it
// is cleared before text is read. The return value is 1 in every case.
int SubstituteVariables(int first, const char* prefixes, std::string* out, const char* text,
                        unitptr array_window, unitptr user_window) {
  out->clear();
  if (!text) return 1;
  if (!prefixes) {
    *out = text;
    return 1;
  }
  unitptr kept = guCurrentVarIcon;
  unitptr global_wdw = GlobalVarWdw();
  for (const char* p = text; *p;) {
    char c = *p;
    // Tested before the prefixes, so the index token is replaced even when '$' is not listed.
    if (c == '$' && p[1] == '#' && array_window && giArrayIndexSubstitutionEnabled) {
      *out += ZelArrayIndexToken(array_window);
      p += 2;
      continue;
    }
    if ((c != '@' && c != '$') || !std::strchr(prefixes, c) || (p > text && p[-1] == '\\')) {
      *out += c;
      ++p;
      continue;
    }
    if (c == '$') guCurrentVarIcon = guGlobalVarIcon;
    const char* q = p;
    int num = GetVarNum(&q, nullptr, nullptr);
    guCurrentVarIcon = kept;
    if (num < 0) {
      *out += c;
      ++p;
      continue;
    }
    if (num < first || (c == '$' && !global_wdw) || (c == '@' && !user_window)) {
      out->append(p, static_cast<size_t>(q - p));
      p = q;
      continue;
    }
    char* val = ValStr(num, c == '$' ? global_wdw : user_window);
    guCurrentVarIcon = kept;
    if (val && c == '@' && array_window && giArrayIndexSubstitutionEnabled && std::strstr(val, "$#")) {
      std::string tok = ZelArrayIndexToken(user_window);
      char* r = vok_str_subst(0, static_cast<int>(std::strlen(val)), val, "$#", tok.c_str());
      std::free(val);
      val = r;
    }
    // Without a value, a named reference comes out by number: "@gain" for variable 3 becomes "@3".
    if (!val) {
      *out += zel::Format("%c%d", c, num);
    } else {
      // A number after a sign is put in brackets so that its own sign cannot run into it: "5-@1"
      // with the value -2 gives "5-(-2)", not "5--2".
      char last = out->empty() ? 0 : out->back();
      if ((last == '-' || last == '+') && isFloatNum(val)) *out += zel::Format("(%s)", val);
      else *out += val;
      std::free(val);
    }
    p = q;
  }
  return 1;
}

int ZelSubstituteVariables(int first, const char* prefixes, char* dst, const char* text, unitptr array_window,
                           unitptr user_window) {
  std::string s;
  SubstituteVariables(first, prefixes, &s, text, array_window, user_window);
  if (dst) std::memcpy(dst, s.c_str(), s.size() + 1);
  return 1;
}

// Returns the value of an entry as text, with the references inside it resolved, or null when the
// entry is missing, the nesting is too deep or the value cannot be evaluated. The caller frees the
// result.
char* ValStr(int number, unitptr window) {
  int text_pos = 0, num_pos = 0;
  char c = window ? find_input_win_item_at(number, window, &text_pos, &num_pos) : 0;
  if (!c) {
    vok_error("illegal variable @%d or $%d!\n", number, number);
    return nullptr;
  }
  std::string value;
  if (std::strchr("iIjJfFgGtTmMA", c)) {
    int numeric = 0, texts = 0, text_start = 1;
    vok_fmt_count(input_wdw_fmt(window), &numeric, &texts, &text_start);
    const char* t = ZelTextOfField(window, text_start + text_pos - 1);
    value = t ? t : "";
  } else {
    if (num_pos < 0 || num_pos > ZelNumValues(window) - 3) {
      vok_error("illegal variable @%d or $%d!\n", number, number);
      return nullptr;
    }
    float* v = ZelValuePin(window, 0, num_pos);
    value = zel::Format("%.9g", v ? static_cast<double>(*v) : 0.0);
  }
  // Values may hold references themselves; a chain deeper than the limit is a
  // value that refers to itself.
  if (g_depth >= ZEL_MAX_VARIABLE_DEPTH) {
    if (!g_depth_reported) {
      vok_error("variable @%d or $%d: its value refers to itself (references nested deeper than %d); "
                "substitution stopped\n",
                number, number, ZEL_MAX_VARIABLE_DEPTH);
      g_depth_reported = true;
      ++g_overruns;
    }
    return nullptr;
  }
  ++g_depth;
  char* r = ZelTranslateStr(value.c_str(), c, window, nullptr);
  if (--g_depth == 0) g_depth_reported = false;
  return r;
}

// Resolves the references in a value and, for a numeric slot letter, evaluates the outcome.
// Without a scope_icon, an '@' in a value belongs one level further out: if icon B lies in C, a
// value "@2" from B's dialog is read from C's dialog, and an '@' found there goes to the host of
// C. The result is a new string for the caller to free; null means a null text or an expression
// that failed.
char* ZelTranslateStr(const char* text, char slot, unitptr array_window, unitptr scope_icon) {
  if (!text) return nullptr;
  unitptr global_wdw = GlobalVarWdw();
  // With no scope at hand the text is returned unevaluated, whatever the slot.
  if (!guCurrentDefWdw && !global_wdw && !scope_icon) return VokStrDup(text);
  unitptr at_scope = scope_icon ? scope_icon : host_scope_of(guCurrentVarIcon);
  // Is there a reference at all?
  unitptr kept_icon = guCurrentVarIcon;
  unitptr kept_wdw = guCurrentDefWdw;
  bool found = false;
  for (const char* p = text; *p && !found; ++p) {
    if ((*p != '@' && *p != '$') || (p > text && p[-1] == '\\')) continue;
    guCurrentVarIcon = *p == '@' ? at_scope : guGlobalVarIcon;
    const char* q = p;
    if (GetVarNum(&q, nullptr, nullptr) >= 0) found = true;
  }
  guCurrentVarIcon = kept_icon;
  std::string result = text;
  if (found) {
    // Both globals move outward for the call, because ValStr comes back here and takes the next
    // scope from guCurrentVarIcon.
    guCurrentVarIcon = at_scope;
    guCurrentDefWdw = user_dialog_of(at_scope);
    SubstituteVariables(0, "@$", &result, text, array_window, guCurrentDefWdw);
    guCurrentVarIcon = kept_icon;
    guCurrentDefWdw = kept_wdw;
  }
  // strchr also finds the terminating NUL, so slot 0 needs its own test to stay out of the
  // evaluation.
  if (std::strchr("IijJfFgGbBdD", slot) && slot && !isBlankField(result.c_str())) {
    float v = 0;
    if (!vok_eval_expr(result.c_str(), &v)) return nullptr;
    if (std::strchr("IiJj", slot)) result = zel::Format("%d", ZelTruncToInt(v));
    else result = zel::Format("%.9g", static_cast<double>(v));
  }
  return VokStrDup(result.c_str());
}

char* pcTVAL_internal(unitptr window, int i) {
  char* t = ZelTextOfField(window, i + 1);
  if (!t) return nullptr;
  // Text that needs no substitution is returned as the field's own pointer and uses no place in
  // the ring.
  if (!guCurrentDefWdw && !GlobalVarWdw() && !std::strstr(t, "$#")) return t;
  std::string s;
  SubstituteVariables(0, "@$", &s, t, window, guCurrentDefWdw);
  zel::GrowText& b = tval_ring()[g_tval_next];
  g_tval_next = (g_tval_next + 1) % 10;
  b.assign(s.c_str());
  return b.data();
}

void ZelSetTVALPointer() { pcTVAL = pcTVAL_internal; }

// Only prefixes whose dialog exists are listed, so the others stay as plain characters. The result
// is either text itself or the one shared buffer, which the next call overwrites.
char* ZelSubstituteEntryText(const char* text) {
  unitptr global_wdw = GlobalVarWdw();
  if (!guCurrentDefWdw && !global_wdw) return const_cast<char*>(text);
  std::string prefixes;
  if (guCurrentDefWdw) prefixes += '@';
  if (global_wdw) prefixes += '$';
  std::string s;
  SubstituteVariables(0, prefixes.c_str(), &s, text, nullptr, guCurrentDefWdw);
  zel::GrowText& b = filter_buffer();
  b.assign(s.c_str());
  return b.data();
}

int zel_input_filter(const char* text, char slot, float* value) {
  const char* t = ZelSubstituteEntryText(text ? text : "");
  return vok_default_filter(t, slot, value);
}

// Finds the first reference that resolves in the current scopes; end lies one past it. In "x+@12"
// start is 2 and end is 5.
int ZelFindVariable(const char* text, int* start, int* end) {
  if (!text) return 0;
  unitptr kept = guCurrentVarIcon;
  for (const char* p = text; *p; ++p) {
    if ((*p != '@' && *p != '$') || (p > text && p[-1] == '\\')) continue;
    if (*p == '$') guCurrentVarIcon = guGlobalVarIcon;
    const char* q = p;
    int n = GetVarNum(&q, nullptr, nullptr);
    guCurrentVarIcon = kept;
    if (n >= 0) {
      if (start) *start = static_cast<int>(p - text);
      if (end) *end = static_cast<int>(q - text);
      return 1;
    }
  }
  return 0;
}

// Works in two passes: the typed entries are first filtered into items and then written to the
// value pins, so one refused entry returns 0 before a value has been changed.
int ZelRetranslateVariablesOfWindow(unitptr window) {
  const char* fmt = input_wdw_fmt(window);
  if (!fmt || ZelNumValues(window) == 0) return 1;
  struct Item {
    int pin;
    float value;
  };
  std::vector<Item> items;
  int n = num_input_entries_of(window) + 1;
  for (int k = 0; k < n; ++k) {
    int text_pos = 0, num_pos = 0;
    char c = find_input_win_item_at(k, window, &text_pos, &num_pos);
    if (!c) break;
    if (!std::strchr("IiJjfFgG", c) || text_pos <= 0) continue;
    int numeric = 0, texts = 0, text_start = 1;
    vok_fmt_count(fmt, &numeric, &texts, &text_start);
    const char* t = ZelTextOfField(window, text_start + text_pos - 1);
    float v = NAN;
    if (!zel_input_filter(t ? t : "", c, &v)) {
      vok_warning("illegal value (%g) for \"%s\" \nwhen trying substitution in slot %d of \ndialog window "
                  "[substitutions cancelled]!\n",
                  static_cast<double>(v), t ? t : "", k);
      return 0;
    }
    items.push_back({num_pos, v});
  }
  for (const Item& it : items)
    if (float* p = ZelValuePin(window, 0, it.pin)) *p = it.value;
  vok_set_widgets(window, -1);
  return 1;
}

int ZelRetranslateVariables(unitptr icon) {
  IconRecord* r = record(icon);
  if (!r) return 0;
  int ok = ZelRetranslateVariablesOfWindow(r->creation_dialog);
  if (ok && r->param_dialog) ok = ZelRetranslateVariablesOfWindow(r->param_dialog);
  return ok;
}

// ---- variables an icon uses -------------------------------------------------

namespace {

// Gives 1 for '@' and 2 for '$', and stops as soon as both are found. It goes by the characters
// alone, without looking up a name or number.
int uses(const char* text) {
  int bits = 0;
  for (const char* p = text; p && *p && bits != 3; ++p)
    if ((*p == '@' || *p == '$') &&
        (std::isalnum(static_cast<unsigned char>(p[1])) || p[1] == '_'))
      bits |= *p == '@' ? 1 : 2;
  return bits;
}

}  // namespace

int ZelWindowUsesVariables(unitptr window) {
  if (!window || is_not_unit(window)) return 0;
  if (vok_dialog_is_cold(window)) {
    int bits = 0;
    for (int f = 1; f < vok_dialog_entry_fields(window) && bits != 3; ++f) bits |= uses(vok_dialog_text(window, f));
    return bits;
  }
  if (window->nout < 2) return 0;
  int bits = 0;
  for (int f = 1; f < window->nout && bits != 3; ++f) bits |= uses(ZelTextOfField(window, f));
  return bits;
}

// A user dialog, where there is one, is read instead of the creation and parameter dialogs. Only
// the global bit travels up from inner icons (a result of 2 or 3): their '@' is answered inside
// this icon, while '$' means the same root dialog at each depth.
int ZelIconUsesVariables(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r) return 0;
  int bits = r->user_dialog ? ZelWindowUsesVariables(r->user_dialog)
                            : ZelWindowUsesVariables(r->creation_dialog.cold()) |
                                  ZelWindowUsesVariables(r->param_dialog.cold());
  if (!(bits & 2))
    for (unitptr s = icon->first; s; s = s->next)
      if (isIconUnit(s) && ZelIconUsesVariables(s) >= 2) bits |= 2;
  r->var_use = static_cast<uint32_t>(bits);
  return bits;
}
