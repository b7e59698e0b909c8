// Entry state of a dialog window and the actions on it.
#include "model.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "dialog_state.h"
#include "vok_dialog.h"

namespace vokdlg {

// Turns a parsed format into a list of entry records and applies the actions of a user or a script
// to them. The constructors share one parsed format between dialogs of the same text, then
// make_entries builds the records and reset_entries gives them their starting values. Afterwards
// press, choose, set_value and set_text change the records, settle_group keeps a radio group to
// one toggle, and the find and index methods tell a caller which record to act on. The switches
// returned here are shared by the whole process.
Switches& switches() {
  static Switches s;
  return s;
}

// The title ends at the first blank, which is why blanks inside it are written '~'. For example
// "VOK:My~Box 10 20" gives the title "My Box", x 10, y 20, and leaves w and h at 0.
void parse_spec(const char* spec, std::string* title, int* x, int* y, int* w, int* h) {
  title->clear();
  *x = *y = *w = *h = 0;
  if (!spec) return;
  const char* p = spec;
  while (*p == ' ') ++p;
  if (std::strncmp(p, "VOK:", 4) == 0) p += 4;  // a unit window's specification
  while (*p && *p != ' ') {
    title->push_back(*p == '~' ? ' ' : *p);
    ++p;
  }
  int* outs[4] = {x, y, w, h};
  for (int k = 0; k < 4; ++k) {
    while (*p == ' ') ++p;
    if (!*p) break;
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    // Text that is no number ends the parse; the numbers read before it are kept.
    if (end == p) break;
    // Clamped while still a long, so the cast to int below cannot overflow.
    if (v > 100000) v = 100000;
    if (v < -100000) v = -100000;
    *outs[k] = static_cast<int>(v);
    p = end;
  }
}

// Both sides are normalised the same way: hot key marks dropped, '~' as a blank, lower case, outer
// blanks trimmed. The wanted name may equal the whole raw label or one of its alternatives.
bool label_matches(const std::string& raw, const std::string& wanted) {
  std::vector<std::string> alts = label_alternatives(raw, nullptr);
  auto norm = [](const std::string& s) {
    std::string o;
    for (char c : s)
      if (c != '`') o += static_cast<char>(std::tolower(static_cast<unsigned char>(c == '~' ? ' ' : c)));
    while (!o.empty() && o.back() == ' ') o.pop_back();
    while (!o.empty() && o.front() == ' ') o.erase(o.begin());
    return o;
  };
  std::string w = norm(wanted);
  // An empty name matches nothing; otherwise it would hit each unlabelled entry.
  if (w.empty()) return false;
  if (norm(raw) == w) return true;
  for (const std::string& a : alts)
    if (norm(a) == w) return true;
  return false;
}

namespace {

// Reduces the slot letters to the few behaviours the actions switch on. Letters not listed, such
// as the i, f and g slots, are treated as numbers.
char kind_of(char letter) {
  switch (letter) {
    case 'd': case 'D': case 'c': case 'C': return 'd';
    case 'b': case 'B': return 'b';
    case 's': case 'S': return 's';
    case 't': case 'T': case 'm': case 'M': case 'A': return 't';
    case 'R': return 'r';
    case 'X': return 'x';
    case '?': return '?';
    default: return 'n';
  }
}

// A 'b' slot with '|' in its label offers alternatives; without one it is a plain on/off toggle.
bool is_toggle(const Dialog& d, const Entry& e) {
  return e.kind == 'b' && d.item(e).label.find('|') == std::string::npos;
}

// Alternative k has the value alt_base + alt_dir * k. A slot with the numbers 5 and 3 counts down
// as 5, 4, 3; a slot with fewer than two numbers counts 0, 1, 2.
float alt_base(const Item& it) { return it.eff_nargs >= 2 ? it.eff[0] : 0.0f; }
float alt_dir(const Item& it) { return (it.eff_nargs >= 2 && it.eff[1] < it.eff[0]) ? -1.0f : 1.0f; }

}  // namespace

namespace {

// Numeric fields, then one "t<n>s2" field per text entry (at least one field).
std::vector<Dialog::FieldShape> entry_fields_of(const Layout& layout) {
  std::vector<Dialog::FieldShape> d;
  for (int k = 0; k < layout.n_num_fields; ++k) {
    int n = layout.pins_per_num_field[static_cast<size_t>(k)];
    d.push_back({n > 0 ? "s" + std::to_string(n) : "", n > 0 ? n : 0, false});
  }
  // Pads with empty fields so that the first text lands on field text_start.
  for (int k = static_cast<int>(d.size()); k < layout.text_start; ++k) d.emplace_back();
  for (const Item& it : layout.items) {
    bool entry = it.kind == ItemKind::Entry || it.kind == ItemKind::Button || it.kind == ItemKind::Help;
    if (!entry || it.text_index < 0) continue;
    // A capacity of 12 gives "t13s2"; the two floats are the pins held in aux1 and aux2.
    d.push_back({"t" + std::to_string(Dialog::capacity_of(it) + 1) + "s2", 2, true});
  }
  if (d.empty()) d.emplace_back();
  return d;
}

// Parsed formats by their text, while a dialog uses them.
std::shared_ptr<const Dialog::Parsed> parsed_format(const char* f) {
  // Kept until the end of the process: dialogs may outlive static objects.
  static std::mutex& m = *new std::mutex;
  // Weak pointers, so the cache does not keep a format alive: it is freed with its last user, and
  // the next request parses it again.
  static auto& cache = *new std::unordered_map<std::string, std::weak_ptr<const Dialog::Parsed>>;
  static size_t sweep_at = 64;
  std::string key = f ? f : "";
  // Held during the parse too, so two threads asking for the same format get the same object.
  std::lock_guard<std::mutex> lk(m);
  auto it = cache.find(key);
  if (it != cache.end())
    if (auto p = it->second.lock()) return p;
  auto p = std::make_shared<Dialog::Parsed>();
  p->fmt = key;
  // A format that fails is cached as well, with its error; ok stays false and make_entries then
  // creates no entries.
  p->ok = parse_format(f, p->layout, &p->error);
  p->fields = entry_fields_of(p->layout);
  cache[key] = p;
  // Expired slots are dropped only when the table reaches the threshold, which then grows with
  // what is left: 10 live formats put the next sweep at 84.
  if (cache.size() >= sweep_at) {
    for (auto e = cache.begin(); e != cache.end();) e = e->second.expired() ? cache.erase(e) : std::next(e);
    sweep_at = 2 * cache.size() + 64;
  }
  return p;
}

}  // namespace

std::shared_ptr<const Dialog::Parsed> Dialog::parse(const char* fmt) { return parsed_format(fmt); }

// layout is a reference into the object parsed_ owns, so parsed_ has to be declared, and thereby
// initialised, before it.
Dialog::Dialog(const char* spec, const char* f, bool output_window)
    : output(output_window), parsed_(parsed_format(f)), layout(parsed_->layout) {
  parse_spec(spec, &title, &x, &y, &w, &h);
  make_entries();
}

Dialog::Dialog(std::shared_ptr<const Parsed> parsed, const std::string& t, int x0, int y0, int w0, int h0,
               bool output_window)
    : title(t), x(x0), y(y0), w(w0), h(h0), output(output_window), parsed_(std::move(parsed)),
      layout(parsed_->layout) {
  make_entries();
}

// Static because the field shapes are computed from the items before a dialog exists. The 255 for
// numbers and sliders has to agree with make_entries.
int Dialog::capacity_of(const Item& it) {
  char k = kind_of(it.letter);
  if (k == 'n' || k == 's') return 255;
  int capacity = 0, lines = 1, columns = 12;
  if (it.text_index >= 0) text_geometry(it, &capacity, &lines, &columns);
  return capacity;
}

void Dialog::make_entries() {
  if (!parsed_->ok) return;
  size_t count = 0;
  for (const Item& it : layout.items)
    count += it.kind == ItemKind::Entry || it.kind == ItemKind::Button || it.kind == ItemKind::Help;
  entries.reserve(count);
  for (size_t i = 0; i < layout.items.size(); ++i) {
    const Item& it = layout.items[i];
    // A zoom mark has no entry; only its starting state is kept, in format order.
    if (it.kind == ItemKind::Zoom) zoom.push_back(it.nargs ? to_int(it.arg[0], -1000, 1000) : 0);
    if (it.kind != ItemKind::Entry && it.kind != ItemKind::Button && it.kind != ItemKind::Help) continue;
    Entry e;
    e.item = static_cast<int>(i);
    e.letter = it.letter;
    e.kind = kind_of(it.letter);
    if (it.text_index >= 0) text_geometry(it, &e.capacity, &e.lines, &e.columns);
    if (e.kind == 'n' || e.kind == 's') {
      // The fourth number of a numeric slot is its width in columns. This block comes after
      // text_geometry because it replaces those results for numbers and sliders.
      e.columns = it.eff_nargs >= 4 ? to_int(it.eff[3], 1, 200) : 10;
      e.capacity = 255;
      e.lines = 1;
    }
    // Has to be known before reset_entries, which checks the initial alternative against it.
    if (e.kind == 'b') e.choices = choice_count(it);
    entries.push_back(std::move(e));
  }
  reset_entries();
}

// Makes the text follow the value. Integer slots cut towards zero, so -2.7 shows as "-2"; the
// others show six significant digits, so 1234567 reads "1.23457e+06" while the value stays as it
// is.
void Dialog::format_number_text(Entry& e) {
  const Item& it = item(e);
  char buf[64];
  if (is_optional_letter(it.letter) && e.value == VOK_BLANK_ENTRY) buf[0] = 0;
  else if (is_int_letter(it.letter)) std::snprintf(buf, sizeof buf, "%d", to_int(std::trunc(e.value), -2147483647, 2147483647));
  else std::snprintf(buf, sizeof buf, "%g", static_cast<double>(e.value));
  e.text = buf;
}

// Restores values, texts and invalid marks, but leaves masking alone. Groups are settled in a
// second pass, once each toggle has its own initial value.
void Dialog::reset_entries() {
  for (Entry& e : entries) {
    const Item& it = item(e);
    e.invalid = false;
    e.aux1 = e.aux2 = 0;
    e.text.clear();
    switch (e.kind) {
      case 'd': e.value = 0; break;
      case 'b': {
        float v = initial_value(it);
        if (is_toggle(*this, e)) {
          e.value = v > 0 ? 1.0f : 0.0f;
        } else {
          // Turns the value back into an alternative number: with 5 down to 3, the value 4 gives
          // (4 - 5) * -1 = 1. The clamp reaches one step past both ends so that a value outside
          // the range still shows as such and falls back to alternative 0.
          int k = to_int(std::round((v - alt_base(it)) * alt_dir(it)), -1, e.choices);
          if (k < 0 || k >= e.choices) k = 0;
          e.value = alt_base(it) + alt_dir(it) * static_cast<float>(k);
        }
        break;
      }
      case 's': e.value = initial_value(it); break;
      case 'n':
        if (is_optional_letter(it.letter) && it.eff_nargs == 0) e.value = VOK_BLANK_ENTRY;
        else e.value = initial_value(it);
        format_number_text(e);
        // Runs after the number was formatted, so that text remains when text input is switched
        // off and set_text changes nothing.
        if (!it.preset.empty()) set_text(e, it.preset);
        break;
      // A plain text preset is only cut to the capacity; it does not pass the input filter.
      case 't': e.text = it.preset.substr(0, static_cast<size_t>(e.capacity)); break;
      default: e.value = 0; break;
    }
  }
  // Radio groups: the first toggle that is on wins; a plain group needs one on.
  std::vector<int> seen;
  for (Entry& e : entries) {
    const Item& it = item(e);
    if (!is_toggle(*this, e) || it.group < 0) continue;
    bool first_of_group = true;
    for (int g : seen)
      if (g == it.group) first_of_group = false;
    if (!first_of_group) continue;
    seen.push_back(it.group);
    // Toggles starting as 0, 1, 1 end as 0, 1, 0. With 0, 0, 0 the first is switched on, unless
    // the group may be empty.
    Entry* on = nullptr;
    Entry* first = nullptr;
    for (Entry& o : entries)
      if (is_toggle(*this, o) && item(o).group == it.group) {
        if (!first) first = &o;
        if (o.value > 0 && !on) on = &o;
        else o.value = 0;
      }
    if (!on && first && !layout.items[it.group].group_none_ok) first->value = 1;
  }
}

// Only 'd' buttons go back; toggles and choices keep their state.
void Dialog::reset_buttons() {
  if (!switches().button_reset) return;
  for (Entry& e : entries)
    if (e.kind == 'd') e.value = 0;
}

// The index -1 marks entries without a value, so a negative request must not match them.
Entry* Dialog::value_entry(int value_index) {
  for (Entry& e : entries)
    if (item(e).value_index == value_index && value_index >= 0) return &e;
  return nullptr;
}

Entry* Dialog::text_entry(int text_index) {
  for (Entry& e : entries)
    if (item(e).text_index == text_index && text_index >= 0) return &e;
  return nullptr;
}

// Acts only when the changed toggle is on; switching one off leaves the others as they are.
void Dialog::settle_group(const Entry& changed) {
  const Item& it = item(changed);
  if (!is_toggle(*this, changed) || it.group < 0 || changed.value <= 0) return;
  for (Entry& o : entries)
    if (&o != &changed && is_toggle(*this, o) && item(o).group == it.group) o.value = 0;
}

bool Dialog::press(Entry& e) {
  if (e.masked) return false;
  switch (e.kind) {
    case 'd': e.value = 1; return true;
    case 'r': returned = true; return true;
    // Accepted without a change of state here; the caller sees only the true result.
    case 'x': case '?': return true;
    case 'b': {
      if (is_toggle(*this, e)) {
        const Item& it = item(e);
        if (e.value > 0 && it.group >= 0 && !layout.items[it.group].group_none_ok) return true;  // stays on
        e.value = e.value > 0 ? 0.0f : 1.0f;
        settle_group(e);
        return true;
      }
      const Item& it = item(e);
      // Moves to the next alternative and wraps: of three, alternative 2 goes to (2 + 1) % 3 = 0.
      int k = to_int(std::round((e.value - alt_base(it)) * alt_dir(it)), 0, e.choices - 1);
      return choose(e, (k + 1) % e.choices);
    }
    default: return false;
  }
}

bool Dialog::choose(Entry& e, int k) {
  if (e.kind != 'b' || k < 0 || k >= e.choices) return false;
  if (is_toggle(*this, e)) {
    // A toggle goes through press only when its state differs, so masking and the group rule
    // apply. Switching off the active toggle of a plain group is accepted but leaves it on.
    if ((k > 0) != (e.value > 0)) return press(e);
    return true;
  }
  const Item& it = item(e);
  e.value = alt_base(it) + alt_dir(it) * static_cast<float>(k);
  return true;
}

bool Dialog::set_value(Entry& e, float v) {
  const Item& it = item(e);
  switch (e.kind) {
    case 'd': e.value = v; return true;
    case 'b':
      if (is_toggle(*this, e)) return choose(e, v > 0 ? 1 : 0);
      // The clamp to -1 and e.choices makes choose refuse values outside the range, and NaN, which
      // to_int maps to -1.
      return choose(e, to_int(std::round((v - alt_base(it)) * alt_dir(it)), -1, e.choices));
    case 's': case 'n': {
      float lo, hi;
      value_range(it, &lo, &hi);
      // The blank marker must skip the clamp, or it could be turned into an ordinary number. Other
      // values are pulled into the range here, whereas set_text refuses them.
      if (!(v == VOK_BLANK_ENTRY && is_optional_letter(it.letter))) {
        if (v < lo) v = lo;
        if (v > hi) v = hi;
        if (is_int_letter(it.letter)) v = std::trunc(v);
      }
      e.value = v;
      if (e.kind == 'n') format_number_text(e);
      e.invalid = false;
      return true;
    }
    default: return false;
  }
}

bool Dialog::set_text(Entry& e, const std::string& t) {
  if (e.kind != 't' && e.kind != 'n') return false;
  if (!switches().text_input) return false;
  std::string s = t.substr(0, static_cast<size_t>(e.capacity > 0 ? e.capacity : 0));
  const Item& it = item(e);
  // Set before the filter runs, so a refused text counts as the last used one too.
  if (it.text_index >= 0) last_text = it.text_index;
  float v = e.value;
  if (e.kind == 't') {
    // Every typed text passes the filter; a plain text keeps no value.
    e.text = s;
    e.invalid = !run_input_filter(s.c_str(), it.letter, &v);
    return !e.invalid;
  }
  // The filter writes to the local v, so a refused text is kept for display while e.value stays at
  // the last accepted number.
  if (!run_input_filter(s.c_str(), it.letter, &v)) {
    e.text = s;
    e.invalid = true;
    return false;
  }
  float lo, hi;
  value_range(it, &lo, &hi);
  // With a range of 0 to 10, typing "12" keeps the text "12", marks the entry invalid and leaves
  // the value unchanged. A blank is exempt from the range.
  if (v != VOK_BLANK_ENTRY && (v < lo || v > hi)) {
    e.text = s;
    e.invalid = true;
    return false;
  }
  e.text = s;
  e.value = v;
  e.invalid = false;
  return true;
}

int Dialog::find_button(const std::string& wanted) const {
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.kind != 'd' && e.kind != 'r' && e.kind != 'x' && e.kind != 'b' && e.kind != '?') continue;
    std::string raw = item(e).label;
    // A return button without a label answers to "Ok".
    if (raw.empty() && e.kind == 'r') raw = "Ok";
    if (label_matches(raw, wanted)) return static_cast<int>(i);
  }
  return -1;
}

// Each marked letter of a label counts, so both hot keys of "`Yes|`No" lead to the same entry. The
// first entry in format order wins.
int Dialog::find_hotkey(char key) const {
  char k = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.kind != 'd' && e.kind != 'r' && e.kind != 'x' && e.kind != 'b') continue;
    const std::string& raw = item(e).label;
    for (size_t p = 0; p + 1 < raw.size(); ++p)
      if (raw[p] == '`' && std::tolower(static_cast<unsigned char>(raw[p + 1])) == k) return static_cast<int>(i);
  }
  return -1;
}

// before trails last by one step: value entries at 0, 2 and 5 give 2, and a single one gives -1.
// The entry found may be of another kind than a button, so callers check.
int Dialog::cancel_index() const {
  int last = -1, before = -1;
  for (size_t i = 0; i < entries.size(); ++i)
    if (item(entries[i]).value_index >= 0) {
      before = last;
      last = static_cast<int>(i);
    }
  return before;
}

int Dialog::ok_index() const {
  int last = -1;
  for (size_t i = 0; i < entries.size(); ++i)
    if (item(entries[i]).value_index >= 0) last = static_cast<int>(i);
  return last;
}

bool title_matches(const char* pat, const char* s) {
  // Iterative matcher with one backtrack point for '*'.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*s) {
    bool step = false;
    if (*pat == '*') {
      // Remembers the star and first lets it match nothing; s stays where it is.
      star = pat++;
      resume = s;
      continue;
    }
    if (*pat == '?') {
      step = true;
    } else if (*pat == '[') {
      const char* q = pat + 1;
      bool neg = *q == '^';
      if (neg) ++q;
      bool hit = false;
      const char* close = std::strchr(q, ']');
      if (close) {
        for (const char* c = q; c < close; ++c) {
          // A '-' is a range only with a character on both sides inside the brackets; otherwise it
          // stands for itself.
          if (c + 2 < close && c[1] == '-') {
            if (*s >= c[0] && *s <= c[2]) hit = true;
            c += 2;
          } else if (*c == *s) {
            hit = true;
          }
        }
        if (hit != neg) {
          // The shared step below then moves past the ']'.
          pat = close;
          step = true;
        }
      } else if (*s == '[') {
        // A '[' that is never closed matches itself.
        step = true;
      }
    } else if (*pat == *s) {
      step = true;
    }
    if (step) {
      ++pat;
      ++s;
    } else if (star) {
      // Lets the last star take one more character and tries again. "a*bc" on "abbc" fails at the
      // second b, restarts there and matches.
      pat = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (*pat == '*') ++pat;
  // Pattern left over means the title was too short: "ab?" does not match "ab".
  return *pat == 0;
}

}  // namespace vokdlg
