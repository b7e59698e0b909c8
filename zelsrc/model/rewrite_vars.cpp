// Rewriting of variable references: renumbering, renaming, replacement by
// values, undefining a user dialog, saving and restoring a subtree's entries.
#include "model/rewrite_vars.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "model/dialog_entries.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/text_buffer.h"
#include "model/variables.h"

int giNumOldVars = 0;
int gaiNewPosOfVar[ZEL_MAX_RENUMBERED_VARS];

namespace {

IconRecord* record(unitptr icon) { return isIconUnit(icon) ? ZelIconRecord(icon) : nullptr; }

bool is_window(unitptr w) { return w && !is_not_unit(w); }

bool has(const char* prefixes, char c) { return prefixes && std::strchr(prefixes, c); }

// One reference found in a text: its prefix, number, whether it was written
// by name and with braces, and where it ends.
struct Ref {
  char prefix;
  int number;
  bool by_name;
  bool braces;
  const char* end;
};

// The reference at p of a listed prefix that is not escaped, resolved in the
// current scope ('$' by the global icon's names); false when there is none.
bool ref_at(const char* text, const char* p, const char* prefixes, Ref* ref) {
  char c = *p;
  if ((c != '@' && c != '$') || !has(prefixes, c) || (p > text && p[-1] == '\\')) return false;
  unitptr kept = guCurrentVarIcon;
  if (c == '$') guCurrentVarIcon = ZelGlobalVarIcon(nullptr);
  const char* q = p;
  const char* name = nullptr;
  int n = GetVarNum(&q, &name, nullptr);
  guCurrentVarIcon = kept;
  if (n < 0) return false;
  *ref = {c, n, name != nullptr, p[1] == '{', q};
  return true;
}

// Rebuilds every text of output fields 1 onward; `rewrite` appends the
// replacement of one reference, or returns false to keep it as written.
// Returns whether a text changed.
bool rewrite_texts(const char* prefixes, unitptr window,
                   const std::function<bool(const Ref&, const char* start, std::string*)>& rewrite) {
  bool changed = false;
  for (int f = 1; f < window->nout; ++f) {
    const char* t = ZelTextOfField(window, f);
    if (!t || !std::strpbrk(t, "@$")) continue;
    std::string out;
    for (const char* p = t; *p;) {
      Ref ref;
      if (!ref_at(t, p, prefixes, &ref)) {
        out += *p++;
        continue;
      }
      if (!rewrite(ref, p, &out)) out.append(p, static_cast<size_t>(ref.end - p));
      p = ref.end;
    }
    if (out != t) {
      vok_input_wdw_strcpy(window, f, out.c_str());
      changed = true;
    }
  }
  return changed;
}

bool plain_container(unitptr u) { return isContainer0(u) != 0; }

// The traversal rule: an icon's user dialog with the prefixes, its creation
// and parameter dialogs with the prefixes (only "$", or nothing without '$',
// when it has a user dialog and wraps no plain container), and the icons
// inside it with "$" alone at every depth when the prefixes hold '$'.
void traverse(unitptr first, const char* prefixes, const std::function<void(const char*, unitptr)>& on_window) {
  for (unitptr u = first; u; u = u->next) {
    IconRecord* r = record(u);
    if (!r) continue;
    if (is_window(r->user_dialog)) on_window(prefixes, r->user_dialog);
    const char* p = prefixes;
    if (r->user_dialog && !plain_container(r->wrapped)) p = has(prefixes, '$') ? "$" : nullptr;
    if (p) {
      if (is_window(r->creation_dialog)) on_window(p, r->creation_dialog);
      if (is_window(r->param_dialog)) on_window(p, r->param_dialog);
    }
    if (has(prefixes, '$') && u->first) traverse(u->first, "$", on_window);
  }
}

int new_pos(int n) {
  if (n < 0 || n >= giNumOldVars || n >= ZEL_MAX_RENUMBERED_VARS) return -1;
  return gaiNewPosOfVar[n];
}

}  // namespace

// ---- renumbering ------------------------------------------------------------

void UpdateVarsForWdw(const char* prefixes, unitptr window) {
  if (!is_window(window)) return;
  if (window->nout >= 2) {
    unitptr global_wdw = GlobalVarWdw();
    rewrite_texts(prefixes, window, [&](const Ref& ref, const char*, std::string* out) {
      int n = ref.number;
      int to = new_pos(n);
      if (n < giNumOldVars && to == n) return false;
      unitptr values = ref.prefix == '$' ? global_wdw : guCurrentDefWdw;
      if (!values) return false;
      if (to < 0) {
        char* v = ValStr(n, values);
        if (!v) {
          *out += zel::Format("%c%d", ref.prefix, n);
        } else {
          char last = out->empty() ? 0 : out->back();
          if ((last == '+' || last == '-') && isFloatNum(v)) *out += zel::Format("(%s)", v);
          else *out += v;
          std::free(v);
        }
        return true;
      }
      if (ref.by_name) return false;
      *out += zel::Format("%c%d", ref.prefix, to);
      return true;
    });
  }
  simplifyNumVals(window);
  ctrl_unit(T_GETPINS, window);
}

void UpdateVarsForAllSubunitsOf(unitptr first, const char* prefixes) {
  traverse(first, prefixes, [](const char* p, unitptr w) { UpdateVarsForWdw(p, w); });
}

// ---- renaming ---------------------------------------------------------------

void RenameVariablesInWindow(const char* prefixes, char** names, unitptr window, int nnames) {
  if (!is_window(window) || !names) return;
  if (window->nout >= 2) {
    rewrite_texts(prefixes, window, [&](const Ref& ref, const char*, std::string* out) {
      if (ref.number >= nnames || !names[ref.number]) return false;
      const char* name = names[ref.number];
      unsigned char behind = static_cast<unsigned char>(*ref.end);
      bool braces;
      if (std::isdigit(static_cast<unsigned char>(*name))) braces = std::isdigit(behind) && ref.braces;
      else braces = ref.braces || (!ref.by_name && (std::isalpha(behind) || behind == '_'));
      *out += ref.prefix;
      *out += braces ? zel::Format("{%s}", name) : std::string(name);
      return true;
    });
  }
  ctrl_unit(T_GETPINS, window);
}

void RenameVariablesForAllSubunitsOf(const char* prefixes, char** names, unitptr first, int nnames) {
  traverse(first, prefixes, [&](const char* p, unitptr w) { RenameVariablesInWindow(p, names, w, nnames); });
}

// ---- replacement by values --------------------------------------------------

void ReplaceVarsByValuesForWdw(int first, const char* prefixes, unitptr window) {
  if (!is_window(window)) return;
  if (vok_dialog_is_cold(window)) {
    // A cold dialog without references whose numbers are simple stays as
    // it is (T_GETPINS asks nothing of a dialog that was never shown).
    bool refs = false;
    for (int f = 1; f < vok_dialog_entry_fields(window) && !refs; ++f) {
      const char* t = vok_dialog_text(window, f);
      refs = t && std::strpbrk(t, "@$");
    }
    if (!refs && (first != 0 || ZelNumValsAreSimple(window))) return;
    vok_dialog_pins(window);
  }
  for (int f = 1; f < window->nout; ++f) {
    const char* t = ZelTextOfField(window, f);
    if (!t || !std::strpbrk(t, "@$")) continue;  // no reference: the text stays
    std::string s;
    SubstituteVariables(first, prefixes, &s, t, window, guCurrentDefWdw);
    if (s != t) VokOutStrCpy(window, f, 0, s.c_str());
  }
  if (first == 0) simplifyNumVals(window);
  ctrl_unit(T_GETPINS, window);
}

void ReplaceVarsByValuesForIcon(int first, const char* prefixes, unitptr icon) {
  IconRecord* r = record(icon);
  if (!r || !prefixes) return;
  if (is_window(r->user_dialog)) ReplaceVarsByValuesForWdw(first, prefixes, r->user_dialog);
  const char* p = prefixes;
  if (r->user_dialog && !plain_container(r->wrapped)) p = has(prefixes, '$') ? "$" : nullptr;
  if (p) {
    ReplaceVarsByValuesForWdw(first, p, r->creation_dialog.cold());
    ReplaceVarsByValuesForWdw(first, p, r->param_dialog.cold());
  }
}

void ReplaceVarsForAllSubunitsOf(unitptr first) {
  for (unitptr u = first; u; u = u->next) {
    if (!isIconUnit(u)) continue;
    ReplaceVarsByValuesForIcon(0, "$", u);
    if (u->first) ReplaceVarsForAllSubunitsOf(u->first);
  }
}

void ReplaceAllVarsInContainer(unitptr container, const char* prefixes) {
  if (!container || !prefixes) return;
  for (unitptr u = container->first; u; u = u->next) {
    if (isIconUnit(u)) {
      ReplaceVarsByValuesForIcon(0, prefixes, u);
      if (has(prefixes, '$') && u->first) ReplaceVarsForAllSubunitsOf(u->first);
    } else if (gZelModelHooks.is_annotation_unit && gZelModelHooks.is_annotation_unit(u) &&
               gZelModelHooks.replace_vars_in_annotation) {
      unitptr icon = guCurrentVarIcon;
      gZelModelHooks.replace_vars_in_annotation(prefixes, u);
      ZelResolveVarsWithSlotsOf(icon);
    }
  }
}

// ---- saving and restoring ---------------------------------------------------

int HandleVariablesForIcon(FILE* fp, int mode, unitptr icon) {
  IconRecord* r = record(icon);
  if (!fp || !r || (mode != 1 && mode != 2)) return 0;
  int ok = 1;
  // Writing works on a cold dialog; reading makes its pins.
  for (unitptr w : {r->user_dialog, r->creation_dialog.cold(), r->param_dialog.cold()}) {
    if (!is_window(w)) continue;
    int res = mode == 2 ? vok_fprintf_input_window(fp, 0, w) : vok_fscanf_input_window(fp, 0, w);
    if (res < 0) ok = 0;
    else if (mode == 1) ctrl_unit(T_GETPINS, w);
  }
  return ok;
}

int HandleVariablesForAllSubunitsOf(FILE* fp, int mode, unitptr first) {
  int ok = 1;
  for (unitptr u = first; u; u = u->next) {
    if (!isIconUnit(u)) continue;
    if (!HandleVariablesForIcon(fp, mode, u)) ok = 0;
    if (u->first && !HandleVariablesForAllSubunitsOf(fp, mode, u->first)) ok = 0;
  }
  return ok;
}

// ---- undefining -------------------------------------------------------------

int ZelUndefineUnit(unitptr icon) {
  IconRecord* r = record(icon);
  if (!r) return 0;
  ZelResolveVarsWithSlotsOf(icon);
  ReplaceAllVarsInContainer(icon, icon == ZelGlobalVarIcon(nullptr) ? "@$" : "@");
  if (is_window(r->user_dialog_def)) remove_unit(r->user_dialog_def);
  if (is_window(r->user_dialog)) remove_unit(r->user_dialog);
  std::free(r->user_dialog_fmt);
  r->user_dialog_def = r->user_dialog = nullptr;
  r->user_dialog_fmt = nullptr;
  ZelResolveVarsWithSlotsOf(icon);
  return 0;
}
