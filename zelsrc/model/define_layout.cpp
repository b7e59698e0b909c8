// The Define Layout window, its layout text and the Define dialog.
#include "model/define_layout.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/dialog_entries.h"
#include "model/hooks.h"
#include "model/icons.h"

const char* const kZelUserButtons = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char* const kZelVariableSlots = "bBcCdDfFgGiIjJmMsStT";

char* gapcInpSpec[ZEL_MAX_LAYOUT_VARS];
int gaiNewPosOfVar[ZEL_MAX_LAYOUT_VARS];
int giNumOldVars = 0;
int giNumVars = 0;

namespace {

const char* const kHead =
    " Define interface format for unit      %20t : %n Associated activation window (if any) %30t %n "
    "%1h%71:15:0:40t %2^ %n%0Z%lVariable~names";
const char* const kTail =
    "%-2Z%lList~of~associated~popup~commands: %1'%71:4:0:5t %2^ %n - for cascaded menus enclose command "
    "subgroups in {}-brackets %n %[%d%l`Mod~Field %d%l`Del~Field%] %0:1b%l~Choose~container~|~Choose~"
    "thread_box~ %[%0:1:0:28d%l`Insert~defs~of~outer~scope %n %0:1:0:10d%lTest %d%l`Cancel %d%l`Ok%]%H ";

// Text fields and values of the window.
enum { T_LABEL = 1, T_APPL = 2, T_LAYOUT = 3, T_NAMES = 4 };
enum { V_CHOICE = 2 };

void set_spec(int n, const char* from, size_t len) {
  if (n < 0 || n >= ZEL_MAX_LAYOUT_VARS) return;
  std::free(gapcInpSpec[n]);
  gapcInpSpec[n] = static_cast<char*>(std::malloc(len + 1));
  std::memcpy(gapcInpSpec[n], from, len);
  gapcInpSpec[n][len] = 0;
}

// The '%' that starts the directive whose letter is at q (from the walk's start).
const char* directive_start(const char* from, const char* q) {
  const char* s = q;
  while (s > from && *s != '%') --s;
  return s;
}

// Number of name entries of a Define Layout window: its text fields less four.
int name_entries(unitptr w) {
  int numeric = 0, texts = 0, start = 0;
  const char* fmt = w ? input_wdw_fmt(w) : nullptr;
  if (!fmt || vok_fmt_count(fmt, &numeric, &texts, &start) < 0) return 0;
  return texts > 4 ? texts - 4 : 0;
}

}  // namespace

unitptr makeMetaWdw2(int count, const char* title) {
  std::string fmt = kHead;
  if (count <= 0) {
    fmt += " - no variables defined - %n";
  } else {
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

unitptr NewDefineWindow(unitptr window, int count) {
  unitptr d = makeMetaWdw2(count, "Define Layout");
  if (!d || !window) return d;
  for (int f = T_LABEL; f <= T_LAYOUT; ++f)
    if (const char* t = ZelTextOfField(window, f)) vok_input_wdw_strcpy(d, f, t);
  int from = name_entries(window), to = name_entries(d);
  for (int k = 0; k < from && k < to; ++k)
    if (const char* t = ZelTextOfField(window, T_NAMES + k)) vok_input_wdw_strcpy(d, T_NAMES + k, t);
  if (const char* t = ZelTextOfField(window, T_NAMES + from)) vok_input_wdw_strcpy(d, T_NAMES + to, t);
  vok_copy_zoom_status(d, window);
  float* src = ZelValuePin(window, 0, V_CHOICE);
  float* dst = ZelValuePin(d, 0, V_CHOICE);
  if (src && dst) *dst = *src;
  ctrl_unit(T_GETPINS, d);
  int x = 0, y = 0, w = 0, h = 0;
  gZelModelHooks.circuit_window(&x, &y, &w, &h);
  vok_move_input_window(d, x, y);
  return d;
}

char* LayoutStrFromFormatStr(const char* format, int with_spec) {
  std::string fmt = format ? format : "";
  size_t b = fmt.rfind('[');
  if (b != std::string::npos) fmt.resize(b >= 2 ? b - 2 : 0);
  std::string out;
  int n = 0;
  const char* p = fmt.c_str();
  for (;;) {
    const char* q = vok_options(p, kZelVariableSlots, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!q) break;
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
  if (o && std::strchr("fFbBdDsScC", o)) o = 'f';
  if (o == 'G') o = 'g';
  for (const auto& row : gapcCompatibleFmtTypes)
    if (row.old == o) return new_letter && std::strchr(row.allowed, new_letter) ? 1 : 0;
  return 0;
}

int BacksubstituteInputSpec(const char** src, std::string* dst, int n, const char* old_spec) {
  const char* old = old_spec ? old_spec : "";
  const char* p = *src;
  if (*p == '=' && p[1] == '%') {
    const char* q = vok_options(p + 1, kZelVariableSlots, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (q && *q && *q != '%' && directive_start(p + 1, q) == p + 1) {
      std::string spec(p + 1, q + 1);
      char old_letter = *old ? old[std::strlen(old) - 1] : 0;
      *src = q + 1;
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

int ZelParseLayout(const char* layout, int old_count, std::string* format, int insert_at, int* first_inserted) {
  for (int& v : gaiNewPosOfVar) v = -1;
  format->clear();
  const char* base = layout ? layout : "";
  const char* p = base;
  int next = 0;
  bool inserted_noted = false;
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
      if (*from != '@' || !std::isdigit(static_cast<unsigned char>(from[1]))) {
        *format += *from++;
        continue;
      }
      const char* d = from + 1;
      long v = 0;
      while (std::isdigit(static_cast<unsigned char>(*d))) {
        if (v < 100000) v = v * 10 + (*d - '0');
        ++d;
      }
      int k = static_cast<int>(v);
      if (k >= old_count || k >= ZEL_MAX_LAYOUT_VARS) {
        vok_warning("undefined variable token \"@%d\" encountered! [ignored] ", k);
        *format += '@';
      } else if (gaiNewPosOfVar[k] >= 0) {
        vok_warning("duplicate variable token \"@%d\" encountered! [ignored] ", k);
        *format += '@';
      } else {
        note_insert(from);
        gaiNewPosOfVar[k] = next < ZEL_MAX_LAYOUT_VARS ? next : -1;
        ++next;
        BacksubstituteInputSpec(&d, format, k, gapcInpSpec[k]);
      }
      from = d;
    }
    return from;
  };
  for (;;) {
    const char* q = vok_options(p, kZelVariableSlots, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!q) break;
    const char* end = !*q ? q : *q == '%' ? q : directive_start(p, q);
    const char* r = copy_text(p, end);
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

void ZelSetVarnameDefs(unitptr window, unitptr icon, int first) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  int entries = name_entries(window);
  if (r && window && first >= 0) {
    for (int k = 0; k < r->nvars && first + k < entries; ++k) {
      const char* name = r->var_names ? r->var_names[k] : nullptr;
      if (!name || !std::strcmp(name, "-") || std::isdigit(static_cast<unsigned char>(*name))) continue;
      std::string n(name, std::min<size_t>(std::strlen(name), 12));
      vok_input_wdw_strcpy(window, T_NAMES + first + k, n.c_str());
    }
  }
  if (window) ctrl_unit(T_GETPINS, window);
}

int ZelDefineUnit(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  return r && r->user_dialog_def ? 1 : 0;
}
