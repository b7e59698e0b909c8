// The code-line language: expanding the lines icon constructors record, the C
// text of dialog values and variable references, container arguments and
// string expressions.
#include "folders/code_lines.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/text_buffer.h"
#include "model/variables.h"

namespace {

// Turns the source lines recorded for icons, and the values of their dialogs, into C text.
// ExpandSrcLine replaces the $, # and @ codes of a line by values, names, window sizes, string
// literals or the host variable. Numeric values come through ZelVarStr, which prefers the typed
// text and rewrites variable references as argument names; string expressions use the argument
// list from ZelFindArgs. Names from ZelCodeName stay in two shared tables until ZelResetCodeNames.
// Callers free the strings of ZelVarStr and MakeStatementForStringSubst, but not ExpandSrcLine's
// static buffer.
const char kStandardEnd[] = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

char* dup(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Reads the digits at text[*k]; the number, *k after them.
int number_at(const char* text, size_t* k) {
  // Further digits are still read once the value has nine digits, but no longer count: the largest
  // result is 999999999, which fits an int, and *k still ends behind the whole number.
  long v = 0;
  while (digit(text[*k])) {
    if (v < 100000000) v = v * 10 + (text[*k] - '0');
    ++*k;
  }
  return static_cast<int>(v);
}

// The keys are icon addresses, so an entry outlives its icon until ZelResetCodeNames clears both
// tables.
std::map<unitptr, std::string>& names_of_icons() {
  static std::map<unitptr, std::string> m;
  return m;
}
std::set<std::string>& names_taken() {
  static std::set<std::string> s;
  return s;
}

const char* text_of(const char* t) { return t ? t : ""; }

}  // namespace

std::string ZelCStringBody(const char* text, bool code_safe, bool chain) {
  std::string s;
  const char* t = text_of(text);
  for (size_t k = 0; t[k]; ++k) {
    unsigned char c = static_cast<unsigned char>(t[k]);
    switch (c) {
      case '\\': s += "\\\\"; break;
      case '"': s += "\\\""; break;
      case '\n':
        s += "\\n";
        // The literal is closed and reopened on the next line, but not after a final line break,
        // where that would add an empty piece.
        if (chain && t[k + 1]) s += "\"\n      \"";
        break;
      case '\t': s += "\\t"; break;
      case '\r': s += "\\r"; break;
      case '?':
        s += '?';
        if (t[k + 1] == '?') s += '\\';
        break;
      default:
        // Three digits are the most an octal escape takes in C, so a digit that follows in the
        // text is not drawn into it. With code_safe, $ becomes \044, which an expansion looking
        // for these signs passes over.
        if (c < 0x20 || c == 0x7f || (code_safe && (c == '$' || c == '@' || c == '#'))) {
          s += zel::Format("\\%03o", c);
        } else {
          s += static_cast<char>(c);
        }
    }
  }
  return s;
}

std::string ZelCStringLiteral(const char* text, bool code_safe, bool chain) {
  return "\"" + ZelCStringBody(text, code_safe, chain) + "\"";
}

// An icon keeps the name from its first call. If the base name draw is taken, draw_2 is tried,
// then draw_3.
std::string ZelCodeName(unitptr icon) {
  auto& m = names_of_icons();
  auto it = m.find(icon);
  if (it != m.end()) return it->second;
  std::string base = ZelMakeNameString(icon), name = base;
  for (int k = 2; names_taken().count(name); ++k) name = zel::Format("%s_%d", base.c_str(), k);
  names_taken().insert(name);
  m[icon] = name;
  return name;
}

void ZelResetCodeNames() {
  names_of_icons().clear();
  names_taken().clear();
}

const char* ZelArgName(char kind) { return kind == 'i' ? "iArg" : kind == 't' ? "tArg" : "fArg"; }

// Numeric and text slots are counted apart, and an i or f field raises both counters because it
// also takes a text field. The fields f, t, d, t give the slots 0, 1, 1, 2. Results are appended,
// so callers pass empty vectors.
int ZelFindArgs(unitptr icon, int global, std::vector<char>* kinds, std::vector<int>* slots) {
  std::string fmt;
  if (global) {
    unitptr w = GlobalVarWdw();
    if (!w) return 0;
    fmt = text_of(input_wdw_fmt(w));
  } else {
    IconRecord* r = icon ? ZelIconRecord(icon) : nullptr;
    if (!r || !r->user_dialog) return 0;
    fmt = text_of(r->user_dialog_fmt ? r->user_dialog_fmt : input_wdw_fmt(r->user_dialog));
  }
  size_t end = fmt.find(kStandardEnd);
  // Without this cut the number field in the standard ending would be listed as an argument.
  if (end != std::string::npos) fmt.resize(end);
  int numeric = 0, texts = 0, n = 0;
  const char* p = fmt.c_str();
  for (;;) {
    int argc = 0;
    float args[4];
    char c = parsefield(&p, "niIfFbBdDsStTl[]H", &argc, args);
    if (!c) break;
    char kind = 0;
    int slot = 0;
    if (c == 'i' || c == 'I' || c == 'f' || c == 'F') {
      kind = (c == 'i' || c == 'I') ? 'i' : 'f';
      slot = numeric++;
      ++texts;
    } else if (std::strchr("bBdDsS", c)) {
      kind = 'f';
      slot = numeric++;
    } else if (c == 't' || c == 'T') {
      kind = 't';
      slot = texts++;
    } else {
      continue;
    }
    if (kinds) kinds->push_back(kind);
    if (slots) slots->push_back(slot);
    ++n;
  }
  return n;
}

// The arrays need room for as many entries as are returned; a call with both arrays null gives
// that number.
int ZelFindArgsAndTheirTypesAndSlotNrsFor(unitptr icon, int global, char* kinds, int* slots) {
  std::vector<char> k;
  std::vector<int> s;
  int n = ZelFindArgs(icon, global, &k, &s);
  for (int i = 0; i < n; ++i) {
    if (kinds) kinds[i] = k[i];
    if (slots) slots[i] = s[i];
  }
  return n;
}

namespace {

// The value text of a slot, raw.
bool raw_value(char kind, int slot, unitptr dialog, std::string* out) {
  if (slot < 0) {
    error_msg(0, "ZelVarStr", 0, zel::Format("illegal field nr (%d)!\n", slot).c_str());
    return false;
  }
  if (kind == 't') {
    *out = text_of(ZelTextOfField(dialog, slot + 1));
    return true;
  }
  int tf = findTextFieldOfNumVal(slot, input_wdw_fmt(dialog));
  // The typed text of a numeric entry goes into the program as an
  // expression; one that no expression can be (quotes, statements, line
  // breaks) gives the entry's value instead.
  const char* typed = tf > 0 ? ZelTextOfField(dialog, tf) : nullptr;
  if (typed && !std::strpbrk(typed, "\"'\\;{}#`\n\r") && !std::strstr(typed, "??") && !std::strstr(typed, "/*") &&
      !std::strstr(typed, "//")) {
    bool controls = false;
    for (const char* c = typed; *c; ++c) controls |= static_cast<unsigned char>(*c) < 0x20 && *c != '\t';
    if (!controls) {
      *out = typed;
      return true;
    }
  }
  // Nine significant digits are enough to give back the same float when the text is read; a
  // missing value pin counts as 0.
  float* v = ZelValuePin(dialog, 0, slot);
  *out = zel::Format("%.9g", v ? static_cast<double>(*v) : 0.0);
  return true;
}

// $N and @N of a value text as C names.
std::string rewrite_references(const std::string& text) {
  // With numeric entries $2*@0 becomes gfArg2*fArg0: $ refers to the global dialog, @ to
  // guCurrentDefWdw.
  unitptr global = GlobalVarWdw();
  size_t k = 0;
  while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
  std::string out;
  const char* t = text.c_str();
  while (k < text.size()) {
    char c = t[k];
    if ((c == '$' || c == '@') && digit(t[k + 1])) {
      ++k;
      int n = number_at(t, &k);
      unitptr w = c == '$' ? global : guCurrentDefWdw;
      if (!w) {
        vok_error("no definition window for variable %c%d!\n", c, n);
        continue;
      }
      char letter = input_win_itemtype_at(n, w);
      const char* arg = nullptr;
      if (letter && std::strchr("BCDFGSbdfgs", letter)) arg = "fArg";
      if (letter && std::strchr("Tt", letter)) arg = "tArg";
      if (letter && std::strchr("IJij", letter)) arg = "iArg";
      if (!arg) {
        out += zel::Format("%c%d", c, n);
        continue;
      }
      // When the current dialog is the global one, @ means the same variables as $ and needs the
      // same prefix.
      bool g = c == '$' || (guCurrentDefWdw && guCurrentDefWdw == global);
      out += zel::Format("%s%s%d", g ? "g" : "", arg, n);
      continue;
    }
    out += c;
    ++k;
  }
  return out;
}

bool blank(const std::string& s) {
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string var_text(char kind, int slot, unitptr dialog, bool* ok) {
  char* v = ZelVarStr(kind, slot, dialog);
  *ok = v != nullptr;
  std::string s = v ? v : "";
  std::free(v);
  return s;
}

// The unit's runtime name for "#(": the user-given name or the wrapped
// unit's name, cut at its first '#'.
std::string runtime_name(unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  std::string n;
  if (r && r->user_name && *r->user_name) {
    n = r->user_name;
  } else if (unitptr u = ZelWrappedUnit(icon)) {
    // The default name is "<type label>#<n>": the label stays what the
    // constructor made when a loaded unit takes a name from its data.
    n = u->label && *u->label ? u->label : u->name;
  }
  size_t h = n.find('#');
  if (h != std::string::npos) n.resize(h);
  return n;
}

// Every line break inside a string literal closes it and opens the next.
// Inside a literal a backslash escapes the character after it (so "\\"
// ends the literal).
std::string chain_literals(const std::string& s) {
  std::string out;
  bool in_literal = false;
  for (size_t k = 0; k < s.size(); ++k) {
    char c = s[k];
    if (in_literal && c == '\\' && k + 1 < s.size() && s[k + 1] != '\n') {
      out += c;
      out += s[++k];
      continue;
    }
    if (c == '"') in_literal = !in_literal;
    if (c == '\n' && in_literal) {
      out += "\"\n      \"";
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

std::string ZelCodeRuntimeName(unitptr icon) { return runtime_name(icon); }

// Null comes back when raw_value refuses the slot. With neither a global nor a current dialog a
// reference has nothing to point to, so the raw text is returned without a rewrite.
char* ZelVarStr(char kind, int slot, unitptr dialog) {
  std::string raw;
  if (!raw_value(kind, slot, dialog, &raw)) return nullptr;
  if (!GlobalVarWdw() && !guCurrentDefWdw) return dup(raw);
  return dup(rewrite_references(raw));
}

int ZelWindowSizeValue(char letter, unitptr unit) {
  int x = 0, y = 0, w = 1, h = 1;
  int id = unit ? vok_find_window_from_u_or_subunit(unit) : VOK_NO_WINDOW;
  if (id != VOK_NO_WINDOW && id >= 0) vok_get_geometry(id, &x, &y, &w, &h);
  switch (letter) {
    case 'h': return h;
    case 'w': return w;
    case 'x': return x;
    case 'y': return y;
    default: return 0;
  }
}

int ZelInsertWindowSize(char* at, char letter, unitptr unit) {
  // strchr also finds the zero that ends its string, so a zero letter needs its own test.
  if (!at || !std::strchr("hwxy", letter) || !letter) return 0;
  std::string n = zel::Format("%d", ZelWindowSizeValue(letter, unit));
  // Two characters such as $h give way to the number: 480 makes the text one byte longer, 7 one
  // shorter. The caller's buffer must have that room. The tail moves first, before the digits can
  // overwrite it.
  std::memmove(at + n.size(), at + 2, std::strlen(at + 2) + 1);
  std::memcpy(at, n.data(), n.size());
  return 1;
}

// A which of 2 or -2 takes src2 with the parameter dialog; other values take src1 with the user
// dialog or, without one, the creation dialog. Negative values leave a $ that starts no value code
// as it is. The next call overwrites the result.
char* ExpandSrcLine(unitptr icon, const char* host_var, int which) {
  static std::string result;
  result.clear();
  IconRecord* r = icon ? ZelIconRecord(icon) : nullptr;
  if (!r) return result.data();
  bool line2 = which == 2 || which == -2;
  const char* line = text_of(line2 ? r->src2 : r->src1);
  unitptr dialog = line2 ? r->param_dialog : (r->user_dialog ? r->user_dialog : r->creation_dialog);
  bool sizes = which > 0;
  const char* host = text_of(host_var);
  std::string out;
  for (size_t k = 0; line[k];) {
    char c = line[k];
    if ((c == '$' || c == '#') && digit(line[k + 1])) {
      size_t e = k + 1;
      int n = number_at(line, &e);
      // A number followed by ( is not a value: #N( becomes a function name, and $N( falls through
      // to the plain $ case, its digits copied as text.
      if (line[e] != '(') {
        bool ok = true;
        std::string v = var_text('v', n, dialog, &ok);
        // A blank entry must still leave an operand in the C text, an integer zero for $ and a
        // floating one for #.
        out += blank(v) ? (c == '$' ? "0" : "0.") : v;
        k = e;
        continue;
      }
      if (c == '#') {
        // "#8(": the runtime name with the digits after it ("draw_pix8(").
        out += runtime_name(icon) + std::string(line + k + 1, line + e) + "(";
        k = e + 1;
        continue;
      }
    }
    if (c == '#') {
      if (line[k + 1] == '(') {
        out += runtime_name(icon) + "(";
        k += 2;
      } else {
        out += c;
        ++k;
      }
      continue;
    }
    if (c == '$') {
      char n = line[k + 1];
      if (!sizes) {
        out += c;
        ++k;
      } else if (n && std::strchr("hwxy", n)) {
        out += zel::Format("%d", ZelWindowSizeValue(n, ZelWrappedUnit(icon)));
        k += 2;
      } else {
        out += "u" + ZelCodeName(icon);
        ++k;
      }
      continue;
    }
    if (c == '@') {
      if (line[k + 1] == '!' && digit(line[k + 2])) {
        size_t e = k + 2;
        int n = number_at(line, &e);
        const char* raw = ZelTextOfField(dialog, n + 1);
        char* expr = MakeStatementForStringSubst(text_of(raw), guCurrentVarIcon);
        out += expr;
        std::free(expr);
        k = e;
      } else if (digit(line[k + 1])) {
        size_t e = k + 1;
        int n = number_at(line, &e);
        const char* t = dialog ? pcTVAL_internal(dialog, n) : nullptr;
        out += ZelCStringLiteral(text_of(t), false, true);
        k = e;
      } else {
        out += host;
        ++k;
      }
      continue;
    }
    out += c;
    ++k;
  }
  // This handles line breaks from the recorded line itself; those ZelCStringLiteral has chained
  // already lie between two literals and stay unchanged.
  result = chain_literals(out);
  return result.data();
}

// The text n=@0 with an integer entry gives vok_str_from_args("n=%d",iArg0); a text without usable
// references gives a plain string literal.
char* MakeStatementForStringSubst(const char* text, unitptr scope_icon) {
  const char* t = text_of(text);
  IconRecord* sr = scope_icon && isIconUnit(scope_icon) ? ZelIconRecord(scope_icon) : nullptr;
  bool at = std::strchr(t, '@') && sr && sr->user_dialog;
  bool dollar = std::strchr(t, '$') && GlobalVarWdw();
  if (!at && !dollar) return dup(ZelCStringLiteral(t));
  std::vector<char> own, glob;
  ZelFindArgs(scope_icon, 0, &own, nullptr);
  ZelFindArgs(nullptr, 1, &glob, nullptr);
  std::string fmt, args;
  int refs = 0;
  for (size_t k = 0; t[k];) {
    char c = t[k];
    if (((c == '@' && at) || (c == '$' && dollar)) && digit(t[k + 1])) {
      size_t e = k + 1;
      int n = number_at(t, &e);
      const std::vector<char>& kinds = c == '@' ? own : glob;
      if (n < static_cast<int>(kinds.size())) {
        char kind = kinds[n];
        fmt += kind == 'i' ? "%d" : kind == 't' ? "%s" : "%g";
        // As in ZelVarStr: the global dialog's variables carry the "g".
        bool g = c == '$' || (sr->user_dialog && sr->user_dialog == GlobalVarWdw());
        args += zel::Format(",%s%s%d", g ? "g" : "", ZelArgName(kind), n);
        ++refs;
        k = e;
        continue;
      }
    }
    // fmt serves as a format, so a percent sign of the text is doubled to come out as one. A bare
    // %s in fmt can therefore come only from a text reference, which the test below relies on.
    fmt += c == '%' ? std::string("%%") : std::string(1, c);
    ++k;
  }
  // A text that is just one text variable needs no formatting: @1 gives tArg1, without the comma
  // that starts args.
  if (refs == 1 && fmt == "%s") return dup(args.substr(1));
  return dup("vok_str_from_args(" + ZelCStringLiteral(fmt.c_str()) + args + ")");
}

void ZelMakeCodeForConstructor(FILE* out, int n, const char* kinds, const int* slots, unitptr icon) {
  IconRecord* r = icon ? ZelIconRecord(icon) : nullptr;
  unitptr dialog = r ? r->user_dialog : nullptr;
  for (int k = 0; k < n; ++k) {
    if (k) std::fputc(',', out);
    bool ok = true;
    if (kinds[k] == 'i' || kinds[k] == 'f') {
      std::string v = var_text('v', slots[k], dialog, &ok);
      std::fprintf(out, kinds[k] == 'i' ? "(int) %s" : "(float) %s", v.c_str());
      continue;
    }
    const char* raw = text_of(ZelTextOfField(dialog, slots[k] + 1));
    while (*raw == ' ' || *raw == '\t') ++raw;
    // Only the start of the text is tested, blanks aside: @0 becomes an expression, while a
    // reference further in, as in size @0, leaves the text a literal.
    if ((*raw == '$' || *raw == '@') && digit(raw[1])) {
      // A text of variables: the variable itself, or a string expression
      // over them (never the text as code).
      char* e = MakeStatementForStringSubst(raw, guCurrentVarIcon);
      std::fputs(e, out);
      std::free(e);
    } else {
      const char* t = dialog ? pcTVAL_internal(dialog, slots[k]) : nullptr;
      std::fputs(ZelCStringLiteral(text_of(t), false, true).c_str(), out);
    }
  }
}

// indent must be null or come from malloc, and the caller goes on with the returned pointer, as
// realloc may move the string.
char* ZelChangeIndentation(char* indent, int change) {
  if (!indent) {
    int n = change > 0 ? change : 0;
    char* s = static_cast<char*>(std::malloc(n + 1));
    std::memset(s, ' ', n);
    s[n] = 0;
    return s;
  }
  size_t len = std::strlen(indent);
  if (change > 0) {
    indent = static_cast<char*>(std::realloc(indent, len + change + 1));
    std::memset(indent + len, ' ', change);
    indent[len + change] = 0;
  } else if (change < 0) {
    long n = static_cast<long>(len) + change;
    // A cut longer than the string stops at 0: four spaces and a change of -6 leave an empty
    // string.
    indent[n > 0 ? n : 0] = 0;
  }
  return indent;
}
