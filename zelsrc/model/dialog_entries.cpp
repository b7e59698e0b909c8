// Dialog entries as the editor reads them, and the names made from icons.
#include "model/dialog_entries.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/icons.h"
#include "model/text_buffer.h"
#include "model/variables.h"

// A dialog's number values normally sit in the pins of output field 0, and its texts in pin 0 of
// later fields. The format string ties the two together: the functions here walk its directives
// with parsefield and count letters, so an entry's place in the walk yields its value pin and its
// text field. IVAL, FVAL, TVAL and HASVAR read the dialog last given to ZelSetDialogWindow, so
// that call has to come first. The name makers at the end work from an icon record's label, user
// name and serial.
const char* const kZelDirectiveSet = "%=sSbBdDlvRXCc[]tTmMNPiIjkJfFgGHh<^x|{}'!AaZz?~|>n";

namespace {

// Differs from kZelDirectiveSet by also accepting p.
const char* const kNumericSet = "pn%=sSbBdDlvRXCc[]tTmMNPiIjkJfFgGHh<^x|{}'!AaZz?~|>";

// Shared by the constructor-side readers; while it is null, IVAL, FVAL and HASVAR return 0.
unitptr guDialogWindow = nullptr;

// The test of c comes first because strchr finds the terminating zero of a set and would report a
// match for it.
bool in(const char* set, char c) { return c && std::strchr(set, c) != nullptr; }

struct Directive {
  const char* pos;
  char letter;
  int argc;
  float args[4];
};

// Collects directives until parsefield returns no letter or limit entries are stored. A null
// format gives an empty list.
std::vector<Directive> scan(const char* fmt, int limit) {
  std::vector<Directive> out;
  const char* p = fmt;
  while (p && static_cast<int>(out.size()) < limit) {
    Directive d{};
    d.pos = p;
    d.letter = parsefield(&p, kZelDirectiveSet, &d.argc, d.args);
    if (!d.letter) break;
    out.push_back(d);
  }
  return out;
}

}  // namespace

void ZelSetDialogWindow(unitptr window) { guDialogWindow = window; }
unitptr ZelGetDialogWindow() { return guDialogWindow; }

// The readers of a dialog's pins make the pins of a cold dialog first.

float* ZelValuePin(unitptr w, int field, int i) {
  if (!w || is_not_unit(w) || field < 0 || field >= vok_dialog_pins(w)->nout) return nullptr;
  vok_field* f = w->out[field];
  if (!f || i < 0 || i >= f->npins || !f->pins[i]) return nullptr;
  return static_cast<float*>(f->pins[i]->val);
}

char* ZelTextOfField(unitptr w, int field) {
  if (!w || is_not_unit(w) || field < 0 || field >= vok_dialog_pins(w)->nout) return nullptr;
  vok_field* f = w->out[field];
  // The type is tested before the cast in the return, since val points to characters only in a pin
  // of type t.
  if (!f || f->npins < 1 || !f->pins[0] || f->pins[0]->type != 't') return nullptr;
  return static_cast<char*>(f->pins[0]->val);
}

int ZelNumValues(unitptr w) {
  if (!w || is_not_unit(w) || vok_dialog_pins(w)->nout < 1 || !w->out[0]) return 0;
  return w->out[0]->npins;
}

int ZelTruncToInt(double v) {
  if (std::isnan(v)) return 0;
  double t = std::trunc(v);
  // Converting an out-of-range double to int is undefined, so both ends are clamped before the
  // cast; -1e30 becomes INT_MIN.
  if (t >= 2147483647.0) return INT_MAX;
  if (t <= -2147483648.0) return INT_MIN;
  return static_cast<int>(t);
}

extern "C" {

int IVAL(int i) {
  float* v = ZelValuePin(guDialogWindow, 0, i);
  // Values read from files may lie outside the int range (a blank entry holds -1e30).
  return v ? ZelTruncToInt(*v) : 0;
}

float FVAL(int i) {
  float* v = ZelValuePin(guDialogWindow, 0, i);
  return v ? *v : 0.0f;
}

char* (*pcTVAL)(unitptr dialog, int i) = pcTVAL_internal;

// Text entry i is output field i + 1, because field 0 holds the values. With the hook cleared, the
// field is read directly.
char* TVAL(int i) { return pcTVAL ? pcTVAL(guDialogWindow, i) : ZelTextOfField(guDialogWindow, i + 1); }

int HASVAR(int i) {
  const char* t = ZelTextOfField(guDialogWindow, i + 1);
  return t && (std::strchr(t, '$') || std::strchr(t, '@')) ? 1 : 0;
}

}  // extern "C"

// Counts a and x but not m or M, unlike find_input_win_item_at, so the two numberings can differ
// for one format.
int num_input_entries_of_fmt(const char* fmt) {
  if (!fmt) return 0;
  int n = 0;
  for (const Directive& d : scan(fmt, 1 << 20))
    if (in("iIjJaAxfFgGsSbBdDtTcC", d.letter)) ++n;
  return n;
}

int num_input_entries_of(unitptr window) { return num_input_entries_of_fmt(input_wdw_fmt(window)); }

// n counts entries from 0. text_pos gets a field number counted from 1, or 0 for an entry without
// text; num_pos gets a value index counted from 0, or -1 for one without a value. For the letters
// f, t, d the results are 1 and 0, then 2 and -1, then 0 and 1. When n is not found, the letter is
// 0 and the positions are -1 and 0.
char find_input_win_item_at(int n, unitptr window, int* text_pos, int* num_pos) {
  const char* fmt = input_wdw_fmt(window);
  int k = 0, texts = 0, nums = 0;
  if (fmt) {
    for (const Directive& d : scan(fmt, 1 << 20)) {
      char c = d.letter;
      bool text = in("iIjJfFgGtTmM", c) || c == 'A';
      bool num = in("bBcCdDsSIiJjfFgG", c);
      if (!text && !num) continue;
      if (text) ++texts;
      if (k == n) {
        if (text_pos) *text_pos = text ? texts : 0;
        if (num_pos) *num_pos = num ? nums : -1;
        return c;
      }
      // Raised only after the comparison, so that num_pos stays zero-based while the text count is
      // one-based.
      if (num) ++nums;
      ++k;
    }
  }
  if (text_pos) *text_pos = -1;
  if (num_pos) *num_pos = 0;
  return 0;
}

char input_win_itemtype_at(int n, unitptr window) { return find_input_win_item_at(n, window, nullptr, nullptr); }

// Finds the text field belonging to number value n, counted from 0. With f, t, g and n = 1, the g
// is the second number but the third text, so the result is 3. A value without a text, such as b,
// gives 0, as does an n past the end.
int findTextFieldOfNumVal(int n, const char* fmt) {
  if (!fmt) return 0;
  int nums = 0, texts = 0;
  const char* p = fmt;
  for (;;) {
    int argc = 0;
    float args[4];
    char c = parsefield(&p, kNumericSet, &argc, args);
    if (!c) return 0;
    if (in("iIjJfFgGtT", c)) ++texts;
    if (in("iIjJfFgGsSbBdDC", c)) {
      if (nums == n) return in("iIjJfFgG", c) ? texts : 0;
      ++nums;
    }
  }
}

namespace {

// The numeric entries' texts that simplifyNumVals rewrites: field and new text.
template <class Text>
std::vector<std::pair<int, std::string>> simplified_texts(unitptr window, Text text) {
  std::vector<std::pair<int, std::string>> out;
  const char* fmt = input_wdw_fmt(window);
  if (!fmt) return out;
  int field = 0;
  for (const Directive& d : scan(fmt, 1 << 20)) {
    char c = d.letter;
    if (!in("iIjJfFgGtTA", c)) continue;
    ++field;
    if (!in("iIjJfFgG", c)) continue;
    const char* t = text(field);
    float v = 0;
    // Blank texts and those that do not evaluate are left as the user typed them.
    if (!t || isBlankField(t) || !vok_eval_expr(t, &v)) continue;
    // A text worth 3.5 becomes "3" in an integer entry and "3.5" in a float entry. The %g form
    // keeps six significant digits.
    std::string s = in("IiJj", c) ? zel::Format("%d", static_cast<int>(std::trunc(v)))
                                  : zel::Format("%g", static_cast<double>(v));
    if (s != t) out.emplace_back(field, s);
  }
  return out;
}

}  // namespace

void simplifyNumVals(unitptr window) {
  // The changes are gathered completely before the first write, and the widgets are refreshed only
  // if there were some.
  auto changes = simplified_texts(window, [&](int field) { return ZelTextOfField(window, field); });
  for (const auto& [field, s] : changes) VokOutStrCpy(window, field, 0, s.c_str());
  if (!changes.empty()) vok_set_widgets(window, -1);
}

bool ZelNumValsAreSimple(unitptr window) {
  return simplified_texts(window, [&](int field) { return vok_dialog_text(window, field); }).empty();
}

// Walks both formats in step and stops at the first directive whose letter or arguments differ.
// The first skip matching directives are passed over but still advance the positions. A positive
// max copies up to that many entries; a negative one only counts, up to -max; zero returns 0.
int copy_input_window_items(int skip, int max, unitptr dst, unitptr src) {
  const char* dfmt = input_wdw_fmt(dst);
  const char* sfmt = input_wdw_fmt(src);
  if (!sfmt || !dfmt) return 0;
  std::vector<Directive> dl = scan(dfmt, 500), sl = scan(sfmt, 500);
  // Finds the first text field: 1 if there are value entries, and beyond the highest output field
  // that a < directive names, so an argument of 2 gives at least 3.
  auto text_start = [](const std::vector<Directive>& l) {
    int t = 0;
    for (const Directive& d : l) {
      if (in("fFgGIiJjbBcCdDsS", d.letter)) t = t < 1 ? 1 : t;
      if (d.letter == '<' && d.argc > 0) {
        int v = static_cast<int>(d.args[0]) + 1;
        if (v > t) t = v;
      }
    }
    return t;
  };
  int matched = 0, copies = 0;
  int dtext = text_start(dl), stext = text_start(sl);
  int pin = 0, nfield = 0;
  size_t di = 0, si = 0;
  int limit = max < 0 ? -max : max;
  for (;;) {
    if (di >= dl.size() || copies == limit) break;
    while (di < dl.size() && in("vnplNHR[]!", dl[di].letter)) ++di;
    while (si < sl.size() && in("vnplNHR[]!", sl[si].letter)) ++si;
    if (di >= dl.size() || si >= sl.size()) break;
    const Directive& a = dl[di++];
    const Directive& b = sl[si++];
    if (a.letter != b.letter || a.argc != b.argc) break;
    bool same = true;
    for (int k = 0; k < a.argc && k < 4; ++k)
      if (a.args[k] != b.args[k]) same = false;
    if (!same) break;
    // Counts every matching directive, not just entries, and skip is measured in the same units.
    ++matched;
    char c = a.letter;
    if (in("iIjJfFgGtTmM", c)) {
      // The m and M directives occupy a text field, so they advance dtext and stext below, but
      // their contents are not copied.
      if (matched > skip && c != 'm' && c != 'M') {
        if (max > 0) {
          const char* t = ZelTextOfField(src, stext);
          if (t) VokOutStrCpy(dst, dtext, 0, t);
          for (int k = 1; k <= 2; ++k) {
            // Pins 1 and 2 of a text field carry numbers beside the text in pin 0 and are copied
            // where both dialogs have them.
            float* sv = ZelValuePin(src, stext, k);
            float* dv = ZelValuePin(dst, dtext, k);
            if (sv && dv) *dv = *sv;
          }
        }
        ++copies;
      }
      // The value of a number entry goes with its text: the runtime does not
      // derive it again from the text.
      if (in("fFgGIiJj", c) && matched > skip && max > 0) {
        float* sv = ZelValuePin(src, nfield, pin);
        float* dv = ZelValuePin(dst, nfield, pin);
        if (sv && dv) *dv = *sv;
      }
      ++dtext;
      ++stext;
      if (in("fFgGIiJj", c)) ++pin;
    } else if (in("bBcCdDsS", c)) {
      if (matched > skip) {
        if (max > 0) {
          float* sv = ZelValuePin(src, nfield, pin);
          float* dv = ZelValuePin(dst, nfield, pin);
          if (sv && dv) *dv = *sv;
        }
        ++copies;
      }
      ++pin;
    } else if (c == '<' && a.argc > 0 && a.args[0] >= 0) {
      // Value entries after this directive are looked up in the output field it names.
      nfield = static_cast<int>(a.args[0]);
    }
  }
  if (copies > 0 && max > 0) vok_set_widgets(dst, -1);
  return copies;
}

// ---- names -------------------------------------------------------------------

namespace {

const char* label_of(IconRecord* r) { return r && r->label ? r->label : ""; }

// Removes the drop characters and capitalises what follows an upper character: "low pass" with a
// space in both sets gives "lowPass". Either set may be null.
std::string filter(const std::string& src, const char* drop, const char* upper) {
  std::string s = src;
  std::string res;
  size_t in_pos = 0;
  const size_t n = s.size();
  auto is_in = [](const char* set, char c) { return set && c && std::strchr(set, c); };
  while (in_pos < n) {
    char c = s[in_pos++];
    bool up = is_in(upper, c);
    // The next input character is upper-cased when c is of the upper-case set.
    if (up && in_pos < n) s[in_pos] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[in_pos])));
    // A character of the drop set is replaced by the following input characters.
    while (is_in(drop, c)) {
      if (in_pos >= n) {
        c = 0;
        break;
      }
      c = s[in_pos++];
      // Needed for runs of dropped characters: the earlier step capitalises only the immediate
      // neighbour, while here "a  b" still becomes "aB".
      if (up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (!c) break;
    res += c;
  }
  return res;
}

char* into(char* buf, const std::string& s) {
  std::snprintf(buf, ZEL_NAME_BUF, "%s", s.c_str());
  return buf;
}

}  // namespace

// Builds label and serial, then keeps only letters and digits, capitalising after each underscore:
// "low_pass" with serial 3 becomes "Low_pass_3" and then "LowPass3".
std::string ZelMakeNameString(unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  const char* lab = label_of(r);
  int serial = r ? r->serial : -1;
  std::string s;
  if (!*lab) {
    s = zel::Format("Unnamed_%d", serial);
    error_msg(0, "CodeGen", 0, "unnamed unit encountered!\n");
  } else {
    s = zel::Format("%c%s_%d", std::toupper(static_cast<unsigned char>(lab[0])), lab + 1, serial);
  }
  std::string out;
  for (size_t k = 0; k < s.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(s[k]);
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else if (c == '_' && k + 1 < s.size()) {
      // Changes the character ahead in s, which the next pass then reads.
      s[k + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[k + 1])));
    }
  }
  return out;
}

// Keeps the label's case and punctuation except for spaces and bars: "low pass" with serial 3
// gives "low_pass-3".
std::string ZelMakeName1String(unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  const char* lab = label_of(r);
  int serial = r ? r->serial : -1;
  std::string s = isBlankField(lab) ? zel::Format("Unnamed-%d", serial) : zel::Format("%s-%d", lab, serial);
  for (char& c : s)
    if (c == ' ' || c == '|') c = '_';
  return s;
}

// No serial is added to a filtered name, so icons with equal labels get equal names. A user name
// that is present but blank does not fall back to the label; it gives the Unnamed form.
static std::string make_name23(bool user, const char* drop, const char* upper, unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  const char* src = user && r && r->user_name ? r->user_name : label_of(r);
  if (isBlankField(src)) {
    error_msg(0, "zel", 0, "unnamed unit encountered!\n");
    return zel::Format("Unnamed_%d", r ? r->serial : -1);
  }
  return filter(src, drop, upper);
}

std::string ZelMakeName2String(const char* drop, const char* upper, unitptr icon) {
  return make_name23(false, drop, upper, icon);
}

std::string ZelMakeName3String(const char* drop, const char* upper, unitptr icon) {
  return make_name23(true, drop, upper, icon);
}

char* ZelMakeName(char* buf, unitptr icon) { return into(buf, ZelMakeNameString(icon)); }
char* ZelMakeName1(char* buf, unitptr icon) { return into(buf, ZelMakeName1String(icon)); }
char* ZelMakeName2(char* buf, const char* drop, const char* upper, unitptr icon) {
  return into(buf, ZelMakeName2String(drop, upper, icon));
}
char* ZelMakeName3(char* buf, const char* drop, const char* upper, unitptr icon) {
  return into(buf, ZelMakeName3String(drop, upper, icon));
}
