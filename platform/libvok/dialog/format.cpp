// Parser of the dialog format language, its directive scanner and parsefield.
#include "format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "vok_core.h"
#include "vok_dialog.h"

namespace vokdlg {

namespace {

// Every letter a dialog format may use (the full slot set of the language).
constexpr const char kSlotLetters[] = "%=sSbBdDlvRXCc[]tTmMNPiIjkJfFgGHh<^x|{}'!AaZz?~>np";

// Compares unsigned bytes, so letters above 127 match whatever the sign of char. Zero is never a
// member, whereas strchr would find the terminator.
bool in_set(const char* set, unsigned char c) {
  if (!set || c == 0) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(set); *p; ++p)
    if (*p == c) return true;
  return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads one plain decimal number at `p` ([+-]digits[.digits][e[+-]digits]);
// returns the end or `p` when none starts there. Never reads "inf", "nan" or hex.
const char* scan_number(const char* p, float* value) {
  const char* s = p;
  if (*s == '+' || *s == '-') ++s;
  const char* digits = s;
  while (is_digit(*s)) ++s;
  bool any = s > digits;
  if (*s == '.') {
    const char* f = s + 1;
    while (is_digit(*f)) ++f;
    // A point needs digits on at least one side: "5." and ".5" are numbers, "." alone is not.
    if (f > s + 1) any = true;
    if (any) s = f;
  }
  if (!any) return p;
  if (*s == 'e' || *s == 'E') {
    const char* e = s + 1;
    if (*e == '+' || *e == '-') ++e;
    // Without a digit behind it the 'e' is left unread, and the number ends before it.
    if (is_digit(*e)) {
      while (is_digit(*e)) ++e;
      s = e;
    }
  }
  // from_chars accepts a leading '-' but not a '+', so the '+' is stepped over.
  const char* b = (*p == '+') ? p + 1 : p;
  double d = 0;
  auto r = std::from_chars(b, s, d, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond double: saturate (from_chars leaves d untouched then).
    bool neg = *b == '-';
    // The error code is the same for too large and too small, so a negative exponent decides:
    // "1e-999" becomes 0, while "-1e999" goes to the negative limit.
    bool tiny = false;
    for (const char* q = b; q < s; ++q)
      if ((*q == 'e' || *q == 'E') && q[1] == '-') tiny = true;
    d = tiny ? 0.0 : (neg ? -HUGE_VAL : HUGE_VAL);
  } else if (r.ec != std::errc()) {
    return p;
  }
  if (value) {
    // Saturate to the float range instead of overflowing the conversion.
    if (d > 3.4028234e38) d = 3.4028234e38;
    if (d < -3.4028234e38) d = -3.4028234e38;
    *value = static_cast<float>(d);
  }
  return s;
}

// After a '%': up to four numbers separated by ':' (a trailing ':' is allowed).
// Returns the position of the letter; `count` gets the numbers read (5 when more
// than four were written, the fifth and later are read and dropped).
const char* scan_numbers(const char* p, int* count, float v[4]) {
  int n = 0;
  float x;
  const char* q = scan_number(p, &x);
  if (q == p) {
    *count = 0;
    return p;
  }
  for (;;) {
    // Storing stops at four but counting goes on, so 1:2:3:4:5 keeps four values and reports 5.
    // Callers test for more than 4 before they rely on the array.
    if (n < 4) v[n] = x;
    ++n;
    p = q;
    if (*p != ':') break;
    q = scan_number(p + 1, &x);
    if (q == p + 1) {
      ++p;  // trailing ':' before the letter
      break;
    }
  }
  *count = n;
  return p;
}

bool starts_number(const char* p) {
  float x;
  return scan_number(p, &x) != p;
}

}  // namespace

// Clamps before the cast, as converting a float outside the int range is undefined. The fraction
// is cut off: 2.9 within 1 to 4 gives 2.
int to_int(float v, int lo, int hi) {
  if (!(v >= lo)) return lo;  // NaN too
  if (v > hi) return hi;
  return static_cast<int>(v);
}

// The test of c itself comes first because strchr would find the terminating zero. The letters
// iIjJfFgG are in both the value and the text set, so such an entry gets a value index and a text
// index.
bool is_value_letter(char c) { return c && std::strchr("bBcCdDsSiIjJfFgG", c); }
bool is_text_letter(char c) { return c && std::strchr("iIjJfFgGtTmMA", c); }
bool is_numtext_letter(char c) { return c && std::strchr("iIjJfFgG", c); }
bool is_optional_letter(char c) { return c && std::strchr("gGjJ", c); }
bool is_int_letter(char c) { return c && std::strchr("iIjJ", c); }

// A backquote is dropped and makes the next character the hotkey, and '~' becomes a blank:
// "Save~`As" shows "Save As" with hotkey 'A'. Only the first mark sets the hotkey; later ones just
// vanish. A null hotkey still removes the marks.
std::string shown_label(const std::string& raw, char* hotkey) {
  std::string out;
  if (hotkey) *hotkey = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '`') {
      if (i + 1 < raw.size() && hotkey && !*hotkey) *hotkey = raw[i + 1];
      continue;
    }
    out += (c == '~') ? ' ' : c;
  }
  return out;
}

// Both vectors stay parallel, with 0 for an alternative without a hotkey. Empty parts are kept:
// "a|b|" gives three entries, and an empty label gives one empty entry.
std::vector<std::string> label_alternatives(const std::string& raw, std::vector<char>* hotkeys) {
  std::vector<std::string> alts;
  if (hotkeys) hotkeys->clear();
  size_t start = 0;
  for (;;) {
    size_t bar = raw.find('|', start);
    std::string part = raw.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    char hk = 0;
    alts.push_back(shown_label(part, &hk));
    if (hotkeys) hotkeys->push_back(hk);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return alts;
}

// "a|b|c" has two bars and so three choices. A label without bars counts as 2 although
// label_alternatives returns one entry for it, so the count must not be used blindly as an index
// bound there.
int choice_count(const Item& it) {
  size_t bars = 0;
  for (char c : it.label)
    if (c == '|') ++bars;
  return bars > 0 ? static_cast<int>(bars) + 1 : 2;  // no alternatives: a toggle
}

// With two to four numbers the first two are the bounds in either order, so 10:0 means 0 to 10.
// With fewer the whole float range is allowed.
void value_range(const Item& it, float* lo, float* hi) {
  if (it.eff_nargs >= 2 && it.eff_nargs <= 4) {
    *lo = std::fmin(it.eff[0], it.eff[1]);
    *hi = std::fmax(it.eff[0], it.eff[1]);
  } else {
    *lo = -3.4028235e38f;
    *hi = 3.4028235e38f;
  }
}

// A third number is the start value: 0:10:5 starts at 5. With one or two numbers the first serves,
// which for two is also a bound, and with none the start is 0.
float initial_value(const Item& it) {
  float v = 0;
  if (it.eff_nargs == 1 || it.eff_nargs == 2) v = it.eff[0];
  else if (it.eff_nargs >= 3) v = it.eff[2];
  return v;
}

// Turns the numbers of a text entry into sizes; signs are ignored for a single number. 20:3 gives
// 3 lines of 20 columns and room for 60 characters, 20:3:10 gives room for 3 * (20 + 10) = 90, and
// 20:3:10:2 gives 5 lines and room for 150. Without numbers it is one line of 12.
void text_geometry(const Item& it, int* capacity, int* lines, int* columns) {
  int c = it.eff_nargs;
  double p1 = c >= 1 ? std::floor(it.eff[0]) : 0, p2 = c >= 2 ? std::floor(it.eff[1]) : 0;
  double p3 = c >= 3 ? std::floor(it.eff[2]) : 0, p4 = c >= 4 ? std::floor(it.eff[3]) : 0;
  double cap = 12, ln = 1, cols = 12;
  switch (c) {
    case 0: break;
    case 1: cap = std::fabs(p1); cols = cap; break;
    case 2: ln = std::fabs(p2); cap = std::fabs(p1 * p2); cols = std::fabs(p1); break;
    case 3: ln = std::fabs(p2); cap = std::fabs(p2 * (p1 + p3)); cols = std::fabs(p1); break;
    default:
      ln = std::fabs(p2) + std::fabs(p4);
      cap = (std::fabs(p1) + std::fabs(p3)) * ln;
      cols = std::fabs(p1);
      break;
  }
  // Keep buffers sane whatever a format asks for.
  if (ln < 1) ln = 1;
  // The limits are applied while the sizes are still double, so a product too large for int is cut
  // before the casts.
  if (cap < 1) cap = 1;
  if (cap > 1 << 20) cap = 1 << 20;
  if (ln > 1 << 16) ln = 1 << 16;
  if (cols < 1) cols = 1;
  if (cols > 400) cols = 400;
  if (capacity) *capacity = static_cast<int>(cap);
  if (lines) *lines = static_cast<int>(ln);
  if (columns) *columns = static_cast<int>(cols);
}

// Builds L.items in one pass from left to right. Style, colour, open groups and the pending preset
// live in locals and are applied to items added later. L is reset first, so a null format gives a
// default layout and true. On failure L is left partly filled, and err, if given, names the offset
// of the '%' at fault.
bool parse_format(const char* fmt, Layout& L, std::string* err) {
  L = Layout();
  if (!fmt) return true;
  auto fail = [&](size_t pos, const std::string& what) {
    if (err) {
      char buf[64];
      std::snprintf(buf, sizeof buf, " at offset %zu", pos);
      *err = what + buf;
    }
    return false;
  };
  const char* base = fmt;
  const char* p = fmt;
  int style = 0;
  std::string colour;
  std::vector<int> groups;  // open group items
  int last_slot = -1;       // item a following %l labels
  std::string preset;
  bool have_preset = false;
  bool next_area = false;
  int next_selector = 0;
  int line = 0;
  int num_field = 0;
  // First output field used for texts; numeric fields lie below it. It can only grow during the
  // pass.
  int text_start = 0;
  bool any_numeric = false;
  // Number of values placed so far on each numeric field, indexed by field.
  std::vector<int> pins(1, 0);
  // Numbers in force per letter.
  int inh_n[256] = {0};
  float inh_v[256][4] = {{0}};

  // Stamps the current state on the item and returns its index. Indexes are kept rather than
  // pointers because a later push_back may move the items.
  auto add = [&](Item it) {
    it.style = style;
    it.colour = colour;
    it.group = groups.empty() ? -1 : groups.back();
    if (it.group >= 0) it.group_none_ok = L.items[it.group].group_none_ok;
    it.line = line;
    L.items.push_back(std::move(it));
    return static_cast<int>(L.items.size()) - 1;
  };
  auto add_text = [&](const char* s, size_t n, ItemKind kind = ItemKind::Text) {
    if (n == 0) return;
    // Joins text to the item before it when style, colour and line agree, so "50%% done" ends up
    // as the single item "50% done".
    if (kind == ItemKind::Text && !L.items.empty() && L.items.back().kind == ItemKind::Text &&
        L.items.back().style == style && L.items.back().colour == colour && L.items.back().line == line) {
      L.items.back().text.append(s, n);
      return;
    }
    Item it;
    it.kind = kind;
    it.text.assign(s, n);
    it.pos = static_cast<size_t>(s - base);
    add(std::move(it));
  };

  while (*p) {
    if (*p == '\n') {
      Item it;
      it.kind = ItemKind::Break;
      it.pos = static_cast<size_t>(p - base);
      // Added before the line counter moves, so a break belongs to the line it ends.
      add(std::move(it));
      ++line;
      ++p;
      continue;
    }
    if (*p != '%') {
      const char* s = p;
      while (*p && *p != '%' && *p != '\n') ++p;
      add_text(s, static_cast<size_t>(p - s));
      continue;
    }
    const char* pct = p;
    size_t pos = static_cast<size_t>(pct - base);
    int n = 0;
    float v[4] = {0, 0, 0, 0};
    p = scan_numbers(p + 1, &n, v);
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == 0) return fail(pos, n ? "numbers without a directive letter" : "'%' at the end of the format");
    if (n > 4) return fail(pos, "more than four numbers in a directive");
    if (!in_set(kSlotLetters, c)) {
      std::string what = "unknown directive '%";
      what += static_cast<char>(c);
      what += "'";
      return fail(pos, what);
    }
    ++p;
    Item it;
    it.letter = static_cast<char>(c);
    it.nargs = n;
    for (int k = 0; k < 4; ++k) it.arg[k] = v[k];
    it.pos = pos;
    switch (c) {
      case '%':
        add_text("%", 1);
        break;
      case 'n': {
        it.kind = ItemKind::Break;
        add(std::move(it));
        ++line;
        break;
      }
      case 'l': {
        // With a number the directive switches the style of later items. Without one, the word up
        // to the next blank, tab, newline or '%' labels the last slot, as in "%i%lCount". The
        // label is stored raw, with hotkey marks and bars left for shown_label and
        // label_alternatives.
        if (n > 0) {
          style = to_int(v[0], -1000, 1000);
          break;
        }
        const char* s = p;
        while (*p && *p != '%' && *p != ' ' && *p != '\n' && *p != '\t') ++p;
        if (last_slot >= 0) {
          L.items[last_slot].label.assign(s, static_cast<size_t>(p - s));
        } else {
          // A label with nothing to label stands as text.
          std::string t = shown_label(std::string(s, static_cast<size_t>(p - s)), nullptr);
          add_text(t.data(), t.size());
        }
        break;
      }
      case '[': {
        it.kind = ItemKind::GroupOpen;
        int g = add(std::move(it));
        groups.push_back(g);
        break;
      }
      case ']': {
        it.kind = ItemKind::GroupClose;
        // A close without an open group is dropped. Otherwise the item is added before the pop, so
        // its group is the one it closes.
        if (!groups.empty()) {
          add(std::move(it));
          groups.pop_back();
        }
        break;
      }
      case '!': {
        if (*p == '[') {
          ++p;
          it.kind = ItemKind::GroupOpen;
          it.letter = '[';
          it.group_none_ok = true;
          int g = add(std::move(it));
          // Set again because add(), inside an outer group, has replaced the flag with that
          // group's.
          L.items[g].group_none_ok = true;
          groups.push_back(g);
        } else if (*p == '<') {
          const char* e = std::strchr(p, '>');
          if (!e) return fail(pos, "'%!<' without closing '>'");
          colour.assign(p + 1, static_cast<size_t>(e - p - 1));
          if (colour == "nl") colour.clear();
          p = e + 1;
        } else {
          return fail(pos, "'%!' must be followed by '[' or '<name>'");
        }
        break;
      }
      case '{': {
        // The block is copied as it stands, so directives inside it are not scanned. It waits for
        // the next entry with a text index, which uses it up.
        const char* e = std::strstr(p, "%}");
        if (!e) return fail(pos, "'%{' without closing '%}'");
        preset.assign(p, static_cast<size_t>(e - p));
        have_preset = true;
        p = e + 2;
        break;
      }
      case '}':
        break;  // a stray close of a preset block
      case 'H':
        L.help_keys = true;
        break;
      case 'h':
        next_area = true;
        break;
      case '\'':
        next_selector = n ? to_int(v[0], -1000000, 1000000) : 0;
        break;
      case '^': {
        // Walks back over breaks, text and buttons to the nearest entry. If that one holds no text
        // the search ends and nothing is changed.
        for (int k = static_cast<int>(L.items.size()) - 1; k >= 0; --k) {
          Item& prev = L.items[k];
          if (prev.kind == ItemKind::Entry && prev.text_index >= 0) {
            prev.scroll = n ? to_int(v[0], -1000, 1000) : 1;
            break;
          }
          if (prev.kind == ItemKind::Entry) break;
        }
        break;
      }
      case '<': {
        int fieldno = 0;
        bool given = n > 0;
        if (given) {
          fieldno = to_int(v[0], -1, 1000000);
        } else if (starts_number(p)) {
          // The field number may also stand behind the letter, so "%<2" means the same as "%2<". A
          // negative number leaves the current field as it is.
          float x = 0;
          p = scan_number(p, &x);
          fieldno = to_int(x, -1, 1000000);
          given = true;
        }
        if (given && fieldno >= 0) {
          if (fieldno > 250) return fail(pos, "field switch beyond 250");
          num_field = fieldno;
          if (static_cast<int>(pins.size()) <= num_field) pins.resize(num_field + 1, 0);
          // Texts have to start above the highest numeric field named: switching to field 2 makes
          // text_start at least 3.
          if (text_start < fieldno + 1) text_start = fieldno + 1;
        }
        break;
      }
      case 'R':
      case 'X': {
        it.kind = ItemKind::Button;
        L.has_return = L.has_return || c == 'R';
        last_slot = add(std::move(it));
        break;
      }
      case '?': {
        it.kind = ItemKind::Help;
        const char* s = p;
        while (*p && *p != '%' && *p != ' ' && *p != '\n') ++p;
        it.text.assign(s, static_cast<size_t>(p - s));
        last_slot = add(std::move(it));
        break;
      }
      case 'z':
      case 'Z': {
        it.kind = ItemKind::Zoom;
        last_slot = add(std::move(it));
        break;
      }
      case '>': {
        const char* s = p;
        while (*p && *p != '%' && *p != '\n') ++p;
        it.kind = ItemKind::RightText;
        it.text.assign(s, static_cast<size_t>(p - s));
        add(std::move(it));
        break;
      }
      default: {
        if (!is_value_letter(static_cast<char>(c)) && !is_text_letter(static_cast<char>(c))) {
          it.kind = ItemKind::Ignored;  // v p N P k x a = ~ | and friends
          last_slot = add(std::move(it));
          break;
        }
        it.kind = ItemKind::Entry;
        // Numbers stay in force for the same letter, upper and lower case apart: in "%0:10i %i"
        // the second entry also gets 0:10. Writing new numbers replaces the whole set.
        if (n > 0) {
          inh_n[c] = n;
          for (int k = 0; k < 4; ++k) inh_v[c][k] = v[k];
        }
        it.eff_nargs = inh_n[c];
        for (int k = 0; k < 4; ++k) it.eff[k] = inh_v[c][k];
        it.selector = next_selector;
        // A selector applies to one entry only.
        next_selector = 0;
        if (is_value_letter(static_cast<char>(c))) {
          if (!any_numeric) {
            any_numeric = true;
            if (text_start < 1) text_start = 1;
          }
          it.num_field = num_field;
          // Pins count within a field, value_index over the whole dialog: "%i %f %<1 %i" gives
          // pins 0 and 1 on field 0, then pin 0 on field 1, with value indexes 0, 1 and 2.
          it.num_pin = pins[num_field]++;
          it.value_index = L.n_values++;
        }
        if (is_text_letter(static_cast<char>(c))) {
          it.text_index = L.n_texts++;
          it.text_area = next_area;
          next_area = false;
          if (have_preset) {
            it.preset = preset;
            have_preset = false;
          }
        }
        last_slot = add(std::move(it));
        break;
      }
    }
  }
  L.text_start = text_start;
  L.n_num_fields = any_numeric || text_start > 0 ? static_cast<int>(pins.size()) : 0;
  if (L.n_num_fields > L.text_start) L.n_num_fields = L.text_start;
  pins.resize(L.n_num_fields);
  L.pins_per_num_field = pins;
  // Text fields are numbered only now because a number or field switch behind a text entry can
  // still raise text_start.
  for (Item& it : L.items)
    if (it.text_index >= 0) it.text_field = L.text_start + it.text_index;
  L.n_out_fields = L.text_start + L.n_texts;
  if (L.n_out_fields == 0) L.n_out_fields = 1;  // an empty numeric field 0
  // With neither values nor texts the layout still has one numeric field, holding no pins, so that
  // the output is not without fields.
  if (L.n_num_fields == 0 && L.n_texts == 0) {
    L.n_num_fields = 1;
    L.pins_per_num_field.assign(1, 0);
  }
  L.lines = *fmt ? line + 1 : 0;
  return true;
}

}  // namespace vokdlg

// ---- C scanners --------------------------------------------------------------

// The directive walk of the language: the next "%[n1[:n2[:n3[:n4]]]]<letter>"
// with a letter of `letters` (bytes), a bare '%' whose letter is not in the
// set, or the terminating 0. Numbers are plain decimals (never "inf", "nan" or
// hex), independent of the locale.
extern "C" const char* vok_options(const char* txt, const char* letters, int* count, float* v1, float* v2,
                                   float* v3, float* v4) {
  if (count) *count = 0;
  if (!txt) return nullptr;
  const char* p = txt;
  // Called on a letter returned before: go on behind it.
  if (*p && *p != '%') ++p;
  for (;;) {
    while (*p && *p != '%') ++p;
    if (!*p) return p;
    int n = 0;
    float v[4] = {0, 0, 0, 0};
    const char* q = vokdlg::scan_numbers(p + 1, &n, v);
    unsigned char c = static_cast<unsigned char>(*q);
    if (c && vokdlg::in_set(letters, c)) {
      int kept = n > 4 ? 4 : n;
      if (count) *count = n;
      float* outs[4] = {v1, v2, v3, v4};
      for (int k = 0; k < kept; ++k)
        if (outs[k]) *outs[k] = v[k];
      return q;
    }
    // A call that starts on a '%' examines that same '%', so after this return the caller has to
    // step past it or it gets the same position again.
    return p;  // a bare '%'
  }
}

// Unlike vok_options it skips directives outside the set and moves *pos behind the letter itself,
// so it can be called in a loop until it returns 0. argc is capped at 4, and args gets four
// values, with 0 for those not written.
extern "C" char parsefield(const char** pos, const char* letters, int* argc, float args[4]) {
  if (argc) *argc = 0;
  if (!pos || !*pos) return 0;
  const char* p = *pos;
  for (;;) {
    while (*p && *p != '%') ++p;
    if (!*p) {
      *pos = p;
      return 0;
    }
    // In "%%i" the pair is passed as a whole, so the 'i' is not taken for a directive. In "%5%i"
    // the scan resumes at the second '%' and finds the 'i'.
    int n = 0;
    float v[4] = {0, 0, 0, 0};
    const char* q = vokdlg::scan_numbers(p + 1, &n, v);
    unsigned char c = static_cast<unsigned char>(*q);
    if (c && vokdlg::in_set(letters, c)) {
      if (argc) *argc = n > 4 ? 4 : n;
      if (args)
        for (int k = 0; k < 4; ++k) args[k] = k < n ? v[k] : 0.0f;
      *pos = q + 1;
      return static_cast<char>(c);
    }
    // Not a directive of the set: go on behind it ("%%" as a whole).
    if (c == '%' && q == p + 1) p = q + 1;
    else p = (c && q > p + 1) ? q : p + 1;
  }
}

extern "C" int vok_fmt_check(const char* fmt, char* err, int errlen) {
  vokdlg::Layout L;
  std::string e;
  bool ok = vokdlg::parse_format(fmt, L, &e);
  // snprintf cuts a long message to errlen and terminates it; after a success the text is empty.
  if (err && errlen > 0) std::snprintf(err, static_cast<size_t>(errlen), "%s", ok ? "" : e.c_str());
  return ok ? 1 : 0;
}

extern "C" int vok_fmt_count(const char* fmt, int* numeric, int* texts, int* text_start) {
  vokdlg::Layout L;
  if (!vokdlg::parse_format(fmt, L, nullptr)) {
    if (numeric) *numeric = 0;
    if (texts) *texts = 0;
    if (text_start) *text_start = 0;
    return -1;
  }
  if (numeric) *numeric = L.n_values;
  if (texts) *texts = L.n_texts;
  if (text_start) *text_start = L.text_start;
  // Entries that are both value and text would count twice, so they are subtracted once: "%i%t"
  // has 1 value and 2 texts but returns 2. A format that does not parse gives -1 and zero counts.
  return L.n_values + L.n_texts - [&] {
    int both = 0;
    for (const auto& it : L.items)
      if (it.kind == vokdlg::ItemKind::Entry && it.value_index >= 0 && it.text_index >= 0) ++both;
    return both;
  }();
}
