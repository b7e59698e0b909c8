/*
 * Turns a definition text into a flat list of entries, fills live pin values into the items,
 * places the menu within the window and draws it. Two drivers share these steps: Popup1 loops over
 * events until the menu ends, while the event-driven calls keep a ZelPopupMenu alive between
 * editor events. The latter run in order: show (or a first motion), motions, release, fetch the
 * result, free. In both, a cascade item opens its submenu through a nested Popup1, whose result
 * already holds the whole key path. The giPopup globals and the delimiter are read while a menu is
 * parsed, placed and drawn, so they must be set before it is shown.
 */
#include "canvas/popup.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/draw.h"
#include "canvas/icon_draw.h"
#include "canvas/windows.h"
#include "model/field_values.h"
#include "model/icons.h"

// One delimiter character and its end mark; ZelDisplayFieldInfo copies another one-character
// string over it, so longer delimiters do not fit.
char gacPopupMenuDelim[2] = ",";
int giPopupHotspot = 3;
int giPopupFeedback = 1;
int giZelReparsePopup = 1;
// Used up by the next menu that is drawn: post_menu sets it back to 0.
int giPopupSeparator = 0;

namespace {

// ---- parsing -------------------------------------------------------------------

bool is_submenu(const char* entry) { return entry && entry[0] == '\''; }

// The key of an item: its first word, without a leading '~'.
std::string key_of(const char* item) {
  // "~12 Delete item" gives "12", "Delete item" gives "Delete", and a missing item gives an empty
  // key.
  if (!item) return std::string();
  if (*item == '~') ++item;
  const char* blank = std::strchr(item, ' ');
  return blank ? std::string(item, blank) : std::string(item);
}

int shown_length(const char* item) { return static_cast<int>(std::strlen(ZelShownItemText(item))); }

// The end of the piece starting at p (the next delimiter or the end).
const char* piece_end(const char* p, char delim) {
  const char* e = std::strchr(p, delim);
  return e ? e : p + std::strlen(p);
}

// The '}' that closes a '{' before p (nesting counted), or the end of the text.
const char* closing_brace(const char* p) {
  // Starts at 1 because the opening brace lies before p, so a nested pair such as "{c,d}" returns
  // to 1 and does not end the search.
  int depth = 1;
  for (; *p; ++p) {
    if (*p == '{') ++depth;
    else if (*p == '}' && --depth == 0) return p;
  }
  return p;
}

// ---- value slots -----------------------------------------------------------------

std::string printf_text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats twice: the first pass only measures the length, the second writes. The first pass uses
// up its argument list, hence the copy taken beforehand. A formatting error gives an empty string.
std::string printf_text(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, again);
  va_end(again);
  return s;
}

// Widths and precisions of the slots of one menu: a slot's numbers stay in
// force for the slots after it.
struct SlotFormat {
  // The given flags tell an explicit 0 from no number at all, for which slot_value uses a default
  // that depends on the pin type.
  bool width_given = false, precision_given = false;
  int width = 0, precision = 0;
};

// A slot number as an int, kept within a sane range.
int slot_int(float v, int limit) {
  // Both tests are negated so that a NaN ends up at -limit; converting it, or a float beyond the
  // range of int, would be undefined.
  if (!(v > -limit)) return -limit;
  if (!(v < limit)) return limit;
  return static_cast<int>(v);
}

// An index given by a slot, or -1 when it is no index below n.
int slot_index(float v, int n) { return v >= 0 && v < static_cast<float>(n) ? static_cast<int>(v) : -1; }

// The value of pin `pin` of field `field` on the slot's side of unit u.
std::string slot_value(unitptr u, char side, int count, const float* v, SlotFormat* sf) {
  if (count >= 3) {
    sf->width_given = true;
    sf->width = slot_int(v[2], 1000);
  }
  if (count >= 4) {
    sf->precision_given = true;
    sf->precision = slot_int(v[3], 1000);
    if (sf->precision < 0) sf->precision = -sf->precision;
  }
  if (!u || is_not_unit(u)) return "???";
  int nf = side == 'i' ? u->ninp : u->nout;
  vok_field** fields = side == 'i' ? u->inp : u->out;
  int fi = slot_index(count >= 1 ? v[0] : 0, nf);
  if (fi < 0 || !fields || !fields[fi]) return "???";
  vok_field* f = fields[fi];
  // Only the magnitude of the pin count bounds the index; the test of f->npins below then turns
  // away fields without pins.
  int pi = slot_index(count >= 2 ? v[1] : 0, std::abs(npins_of(f)));
  if (pi < 0 || f->npins <= 0) return "???";
  // A packed field's elements are its "pins"; they live in the first pin's array.
  vok_pin* p = pi < f->npins ? f->pins[pi] : f->pins[0];
  vok_pin* first = f->pins[0];
  if (!p || !first) return "???";
  // A negative width left-justifies, as the flag "-" of "%%%s%dd" would.
  int w = sf->width_given ? sf->width : 0;
  switch (t_of_p(p)) {
    case 'c':
    case 'i': {
      // A packed array is indexed by the pin number, so the index must also lie below the first
      // pin's dimension.
      if (!first->val || pi >= dim_of_p(first)) return "???";
      // Bytes are read unsigned, so a stored 200 shows as 200 and not as -56.
      int value = t_of_p(p) == 'c' ? static_cast<const unsigned char*>(first->val)[pi]
                                   : static_cast<const int32_t*>(first->val)[pi];
      return printf_text("%*d", sf->width_given ? w : -4, value);
    }
    case 'f':
    case 's': {
      // An 'f' value is an element of the first pin's array, whereas an 's' value is a single
      // float held by the pin itself.
      bool vector = t_of_p(p) == 'f';
      const float* a = static_cast<const float*>(vector ? first->val : p->val);
      if (!a || (vector && pi >= dim_of_p(first))) return "???";
      int prec = sf->precision_given ? sf->precision : 3;
      // The blank flag keeps a column for the sign, so positive and negative numbers line up:
      // 3.14159 with the defaults becomes " 3.14" padded on the right to 7 characters.
      return printf_text("% *.*g", sf->width_given ? w : -7, prec, static_cast<double>(a[vector ? pi : 0]));
    }
    case 't': {
      const char* text = p->val ? static_cast<const char*>(p->val) : "";
      // Text is shown as it is unless a pin was named; two numbers pad it, and from three on it is
      // also cut to the precision, 10 if none was given.
      if (count < 2) return text;
      if (count == 2) return printf_text("%*s", sf->width_given ? w : -10, text);
      return printf_text("%*.*s", w, sf->precision_given ? sf->precision : 10, text);
    }
    default: return "???";
  }
}

// ---- placing and drawing ---------------------------------------------------------

float char_width() { return gfVokCurrentFontDx / gfZelXScale; }

IconWindow* circuit_window() { return &gasIconWdw[ZEL_WDW_CIRCUIT]; }

// Runs draw in the Circuit window (editor and runtime window).
template <typename F>
void in_circuit_window(F draw) {
  // Nothing is drawn while the window is hidden or not yet open. Otherwise both the editor's
  // current window and the runtime's are switched and put back afterwards, so callers may be
  // working in another window.
  IconWindow* w = circuit_window();
  if (!w->visible || w->id < 0) return;
  IconWindow* prev = gpsCurrentIconWdw;
  int prev_id = vok_winget();
  gpsCurrentIconWdw = w;
  if (prev_id != w->id) vok_winset(w->id);
  draw();
  gpsCurrentIconWdw = prev;
  if (prev_id != VOK_NO_WINDOW && prev_id != w->id) vok_winset(prev_id);
}

// Needs items and longest from prepare. Heights grow upwards, so y2 is the top edge. With 4 items,
// a longest text of 9, an 8 by 16 font and scales of 2, the menu measures 40 by 32; opened at
// (100, 200) with hotspot 3 it covers x 100 to 140 and y 168 to 200.
void place(ZelPopupMenu* m, int x, int y) {
  float w = std::trunc((m->longest + 1) * gfVokCurrentFontDx / gfZelXScale);
  float h = std::trunc(m->items * gfVokCurrentFontDy / gfZelYScale);
  float fx = static_cast<float>(x), fy = static_cast<float>(y);
  m->x1 = fx, m->x2 = fx + w, m->y1 = fy - h, m->y2 = fy;
  // The hotspot counts for the top menu and its direct submenus; deeper ones open below right of
  // the pointer.
  if (m->level < 2) {
    switch (giPopupHotspot) {
      case 0: m->y1 = fy, m->y2 = fy + h; break;
      case 1: m->x1 = fx - w, m->x2 = fx, m->y1 = fy, m->y2 = fy + h; break;
      case 2: m->x1 = fx - w, m->x2 = fx; break;
      case 4: m->y1 -= char_width(), m->y2 -= char_width(); break;
      default: break;
    }
  }
  // The whole menu is shifted back into the window, keeping its size. A menu wider than the window
  // keeps its right edge in view; one pushed off the left gets a margin of one character.
  if (m->x2 > m->xmax) {
    m->x1 -= m->x2 - m->xmax;
    m->x2 = m->xmax;
  } else if (m->x1 < 0) {
    m->x2 += char_width() - m->x1;
    m->x1 = char_width();
  }
  if (m->y1 < 0) {
    m->y2 -= m->y1;
    m->y1 = 0;
  } else if (m->y2 > m->ymax) {
    m->y1 -= m->y2 - m->ymax;
    m->y2 = m->ymax;
  }
  m->cascade_zone = 2 * char_width();
}

// The entry of item k, or -1.
int entry_of_item(const ZelPopupMenu* m, int k) {
  // Item numbers skip submenu entries: for the entries a, b, 'c,d and e, item 2 is e at entry 3.
  int item = -1;
  for (int e = 0; m->entries[e]; ++e) {
    if (is_submenu(m->entries[e])) continue;
    if (++item == k) return e;
  }
  return -1;
}

// Looking one entry ahead is allowed even for the last item, because the list ends in a null that
// is_submenu accepts.
bool is_cascade(const ZelPopupMenu* m, int entry) { return entry >= 0 && is_submenu(m->entries[entry + 1]); }

int screen_x(float x) { return static_cast<int>(x * gfZelXScale); }
int screen_y(float y) { return static_cast<int>(y * gfZelYScale); }

// Line k of the menu: background in the colours given, text, cascade mark.
void draw_line(const ZelPopupMenu* m, int k, int fill, int a, int b, bool background, int raise = 0) {
  int e = entry_of_item(m, k);
  if (e < 0) return;
  int fh = static_cast<int>(gfVokCurrentFontDy);
  // Rows are counted down from the top edge in whole font heights of screen units, which item_at
  // has to match when it maps the pointer back to an item.
  int top = screen_y(m->y2) - k * fh;
  if (background)
    vok_draw_tile(screen_x(m->x1) - 1, top - fh, screen_x(m->x2) + 1, top, fill, a, b);
  int base = screen_y(m->y2 + 2) - (k + 1) * fh + raise;
  vok_color(0);
  vok_cmov2i(screen_x(m->x1), base);
  vok_charstr(ZelShownItemText(m->entries[e]));
  if (is_cascade(m, e)) {
    vok_cmov2i(screen_x(m->x2 - char_width()), base);
    vok_charstr(">");
  }
}

// ZelPostMenu: the frame and every item.
void post_menu(ZelPopupMenu* m) {
  in_circuit_window([&] {
    // The frame reaches half a character beyond the item area, the same margin that ZelInsidePopup
    // accepts.
    float t = char_width() / 2;
    ZelDrawTile(12, 7, 0, m->x1 - t, m->y1 - t, m->x2 + t, m->y2 + t);
    int sep = giPopupSeparator;
    for (int k = 0; k < m->items; ++k) draw_line(m, k, 12, 12, 12, sep == 0, k == 0 ? sep : 0);
    if (sep > 0 && m->items > 1) {
      int fh = static_cast<int>(gfVokCurrentFontDy);
      // With a font height of 16 the gap is 3, so the rule lies 4 screen units below the raised
      // first text.
      int rule = screen_y(m->y2 + 2) - fh + sep - static_cast<int>(1.5 * sep);
      ZelDrawRule(0, screen_x(m->x1), screen_x(m->x2), rule);
    }
    giPopupSeparator = 0;
    if (vok_XFlush) vok_XFlush();
  });
}

void set_highlight(ZelPopupMenu* m, int k) {
  if (k == m->highlight) return;
  // The new item is recorded before the feedback test, because choose and run_cascade depend on it
  // even when nothing is drawn.
  int old = m->highlight;
  m->highlight = k;
  m->highlight_entry = entry_of_item(m, k);
  if (!giPopupFeedback || !m->shown) return;
  in_circuit_window([&] {
    if (old >= 0) draw_line(m, old, 12, 12, 12, true);
    if (k >= 0) draw_line(m, k, 18, 16, 17, true);
    if (vok_XFlush) vok_XFlush();
  });
}

// The item under the pointer's height, -1 above the menu.
int item_at(const ZelPopupMenu* m, int y) {
  // Counts rows down from the top edge: with y2 at 200, y at 190, a scale of 2 and a font height
  // of 16, 20 / 16 gives item 1. A pointer in the lower margin counts as on the last item.
  if (y > m->y2 || m->items <= 0) return -1;
  int k = static_cast<int>((m->y2 - static_cast<float>(y)) * gfZelYScale / gfVokCurrentFontDy);
  return std::min(k, m->items - 1);
}

// Whether the watched buttons keep the menu operated; marks released ones.
bool operated(ZelPopupMenu* m, const int held[3]) {
  // A value of 0 or more names one button that must stay held, with values above 2 taken as 2. A
  // negative value is a bit set of buttons: with -1, button 0 may be released, and pressing it
  // again ends the menu.
  if (m->buttons >= 0) return held[std::min(m->buttons, 2)] != 0;
  // Widened before the sign change, as negating the smallest int would overflow.
  uint64_t bits = static_cast<uint64_t>(-static_cast<int64_t>(m->buttons));
  bool still = true;
  for (int k = 0; k < 3; ++k) {
    if (!(bits & (1u << k))) continue;
    if (!held[k]) m->released[k] = 1;
    else if (m->released[k]) still = false;
  }
  return still;
}

void arm_buttons(ZelPopupMenu* m) {
  // The next three bits mark buttons that count as released from the start. With -9 the bits are 1
  // and 8, so button 0 is watched and its first press already ends the menu.
  uint64_t bits = m->buttons < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(m->buttons)) : 0;
  for (int k = 0; k < 3; ++k) m->released[k] = (bits & (8u << k)) ? 1 : 0;
}

void prepare(ZelPopupMenu* m) {
  // Submenu entries keep their raw text here; their slots are filled when the submenu opens and is
  // prepared itself. The definition is used up, so a menu can be prepared only once.
  ParseMenuDefinition(m->definition ? m->definition : "", m->entries, &m->items, &m->longest);
  std::free(m->definition);
  m->definition = nullptr;
  if (giZelReparsePopup) m->longest = std::max(m->longest, ReparseMenu(m->entries, m->prefix, m->container));
}

// The key path of a cascade's submenu.
std::string sub_prefix(const ZelPopupMenu* m, int entry) {
  std::string key = key_of(m->entries[entry]);
  return m->prefix && *m->prefix ? std::string(m->prefix) + ":" + key : key;
}

// Runs the submenu when the pointer lies in the cascade zone of a cascade
// item; true when it gave a result.
bool run_cascade(ZelPopupMenu* m, int x, int y) {
  int e = m->highlight_entry;
  // Only the rightmost cascade_zone of the row, two characters wide, opens the submenu; the rest
  // of the row merely highlights the item.
  if (!m->inside || m->highlight < 0 || !is_cascade(m, e) || static_cast<float>(x) <= m->x2 - m->cascade_zone)
    return false;
  std::string prefix = sub_prefix(m, e);
  char* r = Popup1(prefix.c_str(), m->entries[e + 1], x, y, m->buttons, static_cast<int>(m->xmax),
                   static_cast<int>(m->ymax), m->container, m->level + 1);
  // Closing the submenu redrew the circuit over part of this menu, so it is drawn again. That also
  // wipes the highlight, and resetting it to -1 makes set_highlight paint it anew instead of
  // returning early.
  post_menu(m);
  int k = m->highlight;
  m->highlight = -1;
  set_highlight(m, k);
  if (!r) return false;
  // The submenu's string now belongs to this menu and replaces one from an earlier visit.
  std::free(m->result);
  m->result = r;
  return true;
}

void choose(ZelPopupMenu* m) {
  // A pointer outside the menu, or in the margin above the first item, chooses nothing and leaves
  // the result as it was.
  if (!m->inside || m->highlight < 0 || m->highlight_entry < 0) return;
  if (giPopupFeedback) {
    in_circuit_window([&] { draw_line(m, m->highlight, 19, 16, 17, true); });
    if (vok_XFlush) vok_XFlush();
    vok_sleep(0.15);
  }
  // A submenu has already supplied the full path; its cascade item is only flashed.
  if (m->result) return;
  std::string key = key_of(m->entries[m->highlight_entry]);
  std::string r = m->prefix && *m->prefix && !key.empty() ? std::string(m->prefix) + ":" + key : key;
  m->result = VokStrDup(r.c_str());
}

void redraw_under(const ZelPopupMenu* m) {
  int x1 = static_cast<int>(m->x1), y1 = static_cast<int>(m->y1);
  // The maximum keeps the second corner from falling before the first when the menu is small: x
  // from 100 to 140 would otherwise give 50, and gives 100.
  ZelRedrawArea(x1, y1, std::max(x1, static_cast<int>(m->x2) - 90), std::max(y1, static_cast<int>(m->y2) - 90));
}

ZelPopupMenu* new_menu(const char* prefix, const char* definition, int buttons, int xmax, int ymax,
                       unitptr container, int level) {
  // Zeroed memory leaves the entry list empty and the result unset, so delete_menu also works on a
  // menu that was never shown.
  auto* m = static_cast<ZelPopupMenu*>(std::calloc(1, sizeof(ZelPopupMenu)));
  m->prefix = prefix ? VokStrDup(prefix) : nullptr;
  m->definition = VokStrDup(definition ? definition : "");
  m->buttons = buttons;
  m->xmax = static_cast<float>(xmax);
  m->ymax = static_cast<float>(ymax);
  m->container = container;
  m->level = level;
  m->highlight = m->highlight_entry = -1;
  return m;
}

void delete_menu(ZelPopupMenu* m) {
  ZelFreeMenuEntries(m->entries);
  std::free(m->prefix);
  std::free(m->definition);
  std::free(m->result);
  std::free(m);
}

}  // namespace

// ---- parsing and filling -----------------------------------------------------------

const char* ZelShownItemText(const char* item) {
  // The returned pointer lies within item, or is a constant empty string, so it must not be freed
  // and ends with the item. "~12 Delete" shows "Delete"; "~12" shows nothing.
  if (!item) return "";
  if (*item != '~') return item;
  const char* blank = std::strchr(item, ' ');
  return blank ? blank + 1 : "";
}

void ZelFreeMenuEntries(char** entries) {
  for (int k = 0; entries[k]; ++k) {
    std::free(entries[k]);
    entries[k] = nullptr;
  }
}

int ParseMenuDefinition(const char* definition, char** entries, int* items, int* longest) {
  *items = 0;
  *longest = 0;
  // Example: "a,{b,c,d},e" becomes the entries a, b, 'c,d and e, with 3 items. The submenu stays
  // one unparsed text until Popup1 opens it and passes it through here again, where the leading
  // quote is skipped.
  int n = 0;
  entries[0] = nullptr;
  if (!definition) return 0;
  while (*definition == '\'') ++definition;
  if (!*definition) return 0;
  const char delim = gacPopupMenuDelim[0] ? gacPopupMenuDelim[0] : ',';
  auto add = [&](const std::string& text, bool item) {
    // The end mark is rewritten after each entry, so the list is terminated at any length. Entries
    // beyond the limit are dropped; a cascade title in the last place loses its submenu and acts
    // as a plain item.
    if (n >= ZEL_POPUP_MAX_ENTRIES) return;
    entries[n++] = VokStrDup(text.c_str());
    entries[n] = nullptr;
    if (!item) return;
    ++*items;
    *longest = std::max(*longest, shown_length(entries[n - 1]));
  };
  const char* p = definition;
  while (n < ZEL_POPUP_MAX_ENTRIES) {
    const char* e = piece_end(p, delim);
    std::string piece(p, e);
    if (piece.empty() || piece[0] != '{') {
      // Empty pieces count as items, so "a,,b" has three and "a," has two.
      add(piece, true);
    } else if (piece.size() >= 2 && piece.back() == '}' && piece.find('{', 1) == std::string::npos &&
               piece.find('}') == piece.size() - 1) {
      add(piece.substr(1, piece.size() - 2), true);  // a title in braces alone
    } else {
      // A cascade: its title, then everything up to the matching '}' as its submenu.
      add(piece.substr(1), true);
      // The search starts behind the title, within the brace already open. Without a closing brace
      // the submenu takes the rest of the text.
      const char* close = closing_brace(e);
      add("'" + std::string(*e ? e + 1 : e, std::max(close, *e ? e + 1 : e)), false);
      e = *close ? close + 1 : close;
      // Anything between the closing brace and the next delimiter is skipped.
      if (*e && *e != delim) e = piece_end(e, delim);
    }
    if (!*e) break;
    p = e + 1;
  }
  return n;
}

int ReparseMenu(char** entries, const char* prefix, unitptr container) {
  int longest = 0;
  // Shared by all items of the menu, so a width set in one item also applies to slots in the items
  // below.
  SlotFormat sf;
  for (int k = 0; entries[k]; ++k) {
    if (is_submenu(entries[k])) continue;
    // The key path names the unit whose pins the item shows. It is taken before the slots are
    // filled, whereas choose and sub_prefix read the filled text, so a slot within the first word
    // can change the key of the result.
    std::string key = key_of(entries[k]);
    std::string name = prefix && *prefix ? std::string(prefix) + ":" + key : key;
    unitptr u = container && !is_not_unit(container) ? find_unit_by_name(name.c_str(), container, 0) : nullptr;
    std::string text = entries[k];
    size_t from = 0;
    for (;;) {
      int count = 0;
      float v[4] = {0, 0, 0, 0};
      const char* at = vok_options(text.c_str() + from, "io", &count, &v[0], &v[1], &v[2], &v[3]);
      if (!at || !*at) break;
      size_t letter = static_cast<size_t>(at - text.c_str());
      if (*at == '%') {  // a '%' of no slot
        from = letter + 1;
        continue;
      }
      size_t start = text.rfind('%', letter);
      std::string value = slot_value(u, *at, count, v, &sf);
      text.replace(start, letter + 1 - start, value);
      // Continues behind the inserted value, so a '%' inside a pin's text is not taken for another
      // slot.
      from = start + value.size();
    }
    if (text != entries[k]) {
      std::free(entries[k]);
      entries[k] = VokStrDup(text.c_str());
    }
    longest = std::max(longest, shown_length(entries[k]));
  }
  return longest;
}

// ---- event-driven menus ------------------------------------------------------------

ZelPopupMenu* ZelPopupMenuForUnit(const char* definition, int, int, int buttons, int xmax, int ymax,
                                  unitptr container) {
  // The position is ignored here, as ZelShowPopup receives its own. The definition is copied but
  // not parsed yet, so the delimiter in force at showing time applies.
  return new_menu(nullptr, definition, buttons, xmax, ymax, container, 0);
}

void ZelShowPopup(int x, int y, ZelPopupMenu* m) {
  // Showing a second time is refused, because the definition is already used up.
  if (!m || m->shown) return;
  prepare(m);
  place(m, x, y);
  arm_buttons(m);
  m->last_x = x;
  m->last_y = y;
  m->inside = ZelInsidePopup(x, y, m);
  m->shown = 1;
  post_menu(m);
}

int ZelPointerMotionForPopup(EditorEvent* ev, ZelPopupMenu* m) {
  if (!ev || !m) return 0;
  // The first motion opens the menu if it has not been shown yet.
  if (!m->shown) ZelShowPopup(ev->x, ev->y, m);
  set_highlight(m, item_at(m, m->last_y));
  m->last_x = ev->x;
  m->last_y = ev->y;
  m->inside = ZelInsidePopup(ev->x, ev->y, m);
  bool still = operated(m, ev->held);
  // A submenu runs modally within this call. Its result stays in the menu until ZelGetPopupResult
  // copies it.
  if (still) run_cascade(m, ev->x, ev->y);
  return still && m->inside ? 1 : 0;
}

void ZelButtonReleaseForPopup(ZelPopupMenu* m) {
  // Must come before ZelGetPopupResult, since a plain item has no result until it is chosen here.
  if (m) choose(m);
}

char* ZelGetPopupResult(ZelPopupMenu* m) { return m && m->result ? VokStrDup(m->result) : nullptr; }

int ZelInsidePopup(int x, int y, const ZelPopupMenu* m) {
  if (!m) return 0;
  float t = char_width() / 2, fx = static_cast<float>(x), fy = static_cast<float>(y);
  return fx >= m->x1 - t && fx <= m->x2 + t && fy >= m->y1 - t && fy <= m->y2 + t ? 1 : 0;
}

void ZelFreePopup(ZelPopupMenu* m) {
  if (!m) return;
  // The area is needed for the redraw, so this precedes the deletion.
  if (m->shown) redraw_under(m);
  delete_menu(m);
}

// ---- modal menus -------------------------------------------------------------------

int getMouseState(int* x, int* y, int buttons[3]) {
  // Read in screen units of the current window, so the caller selects the window first. The inside
  // test uses these unscaled values, which match the window size.
  int px = 0, py = 0;
  vok_locate(-1, &px, &py, buttons, nullptr);
  *x = static_cast<int>(px / gfZelXScale);
  *y = static_cast<int>(py / gfZelYScale);
  int w = 0, h = 0;
  vok_getsize(&w, &h);
  return px >= 0 && py >= 0 && px < w && py < h ? 1 : 0;
}

char* ZelPopup(const char* definition, int x, int y, int buttons, int xmax, int ymax, unitptr container) {
  return Popup1(nullptr, definition, x, y, buttons, xmax, ymax, container, 0);
}

char* Popup1(const char* prefix, const char* definition, int x, int y, int buttons, int xmax, int ymax,
             unitptr container, int level) {
  ZelPopupMenu* m = new_menu(prefix, definition, buttons, xmax, ymax, container, level);
  prepare(m);
  place(m, x, y);
  arm_buttons(m);
  m->shown = 1;
  post_menu(m);
  int px = x, py = y, held[3] = {0, 0, 0};
  IconWindow* cw = circuit_window();
  int prev_id = vok_winget();
  // getMouseState measures in the current window, and the menu's coordinates belong to the Circuit
  // window.
  if (cw->id >= 0) vok_winset(cw->id);
  getMouseState(&px, &py, held);
  XEvent ev;
  ev.type = 0;
  for (;;) {
    // The highlight is updated before the end tests, so that choose works on the item under the
    // pointer at the moment the button is released.
    set_highlight(m, item_at(m, py));
    m->inside = ZelInsidePopup(px, py, m);
    if (!m->inside || !operated(m, held)) break;
    // A submenu's result ends this level too; each level of the cascade closes in turn.
    if (run_cascade(m, px, py)) break;
    // Cleared before each wait so that a type still 0 afterwards shows that no event was
    // delivered.
    ev.type = 0;
    vok_wait_for_event(&ev);
    if (ev.type == 0) break;  // no display: nothing will come
    if (cw->id >= 0) vok_winset(cw->id);
    getMouseState(&px, &py, held);
  }
  choose(m);
  // The release that ended a submenu is the caller's too.
  if (level > 0 && m->result && ev.type == ButtonRelease) vok_put_back_event(&ev);
  char* result = m->result;
  // The string passes to the caller; without this delete_menu would free it.
  m->result = nullptr;
  redraw_under(m);
  delete_menu(m);
  if (prev_id != VOK_NO_WINDOW) vok_winset(prev_id);
  return result;
}

void ZelSetPopupSeparator() { giPopupSeparator = static_cast<int>(0.2 * gfVokCurrentFontDy); }

ZelPopupMenu* ZelDisplayFieldInfo(const char* text, int x, int y, int buttons, vok_field* field, unitptr icon) {
  const IconWindow* cw = circuit_window();
  // Line breaks delimit the items, so commas in the text stay, and with reparsing off a '%' is
  // shown as it is. These settings must hold until ZelShowPopup has parsed and placed the menu.
  std::strcpy(gacPopupMenuDelim, "\n");
  giPopupFeedback = 0;
  giZelReparsePopup = 0;
  giPopupHotspot = field && is_out_f(field) ? 0 : 1;
  ZelPopupMenu* m = ZelPopupMenuForUnit(text, x, y, buttons, cw->w, cw->h, ZelWrappedUnit(icon));
  ZelShowPopup(x, y, m);
  // Goes back to fixed defaults, not to the values found on entry, so a caller's own settings do
  // not survive this call.
  std::strcpy(gacPopupMenuDelim, ",");
  giPopupFeedback = 1;
  giZelReparsePopup = 1;
  giPopupHotspot = 3;
  return m;
}

ZelPopupMenu* ZelDisplayFieldValues(int x, int y, int buttons, vok_field* field, unitptr icon) {
  std::string text = ZelFieldValuesText(field);
  // Set before the popup is shown, which draws at once and uses up the gap. The menu copies the
  // text, so the local string may end here.
  ZelSetPopupSeparator();
  return ZelDisplayFieldInfo(text.c_str(), x, y, buttons, field, icon);
}
