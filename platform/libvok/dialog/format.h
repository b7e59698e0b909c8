// The dialog format language: one parsed item per directive or run of static
// text, with the entry layout (numeric pins, text fields) computed once.
#ifndef VOK_DIALOG_FORMAT_H
#define VOK_DIALOG_FORMAT_H

#include <string>
#include <vector>

namespace vokdlg {

enum class ItemKind {
  Text,        // static text (style and colour of the item apply)
  Break,       // %n or a newline
  Entry,       // a slot that owns a numeric pin and/or a text field
  Button,      // R (return) and X (hide) buttons: no pin
  Help,        // %? help link with a topic
  Zoom,        // %z / %Z marks
  GroupOpen,   // %[ and %![
  GroupClose,  // %]
  RightText,   // %> right-aligned text
  Ignored      // directives parsed for compatibility only
};

struct Item {
  ItemKind kind = ItemKind::Text;
  char letter = 0;          // directive letter (0 for static text and breaks)
  int nargs = 0;            // numbers written before the letter
  float arg[4] = {0, 0, 0, 0};
  int eff_nargs = 0;        // numbers in force (inherited from the last slot of that letter)
  float eff[4] = {0, 0, 0, 0};
  std::string text;         // static text, or the topic of %?
  std::string label;        // raw %l label of the slot ('`', '~', '|' kept)
  std::string preset;       // %{..%} text of a text entry
  size_t pos = 0;           // offset of the '%' in the format
  int style = 0;            // %<n>l style in force
  std::string colour;       // %!<name> in force ("" = default)
  int group = -1;           // index of the enclosing group item, -1 none
  bool group_none_ok = false;
  // Entries
  int num_field = -1;       // output field of the numeric pin, -1 none
  int num_pin = -1;         // pin index in that field
  int value_index = -1;     // index among all value entries of the format
  int text_field = -1;      // output field of the text, -1 none
  int text_index = -1;      // 0-based index among text-bearing entries
  bool text_area = false;   // preceded by %h
  int scroll = 0;           // %^ attached: visible height hint
  int selector = 0;         // %' given before the slot
  int line = 0;             // line number in the layout (from 0)
};

struct Layout {
  std::vector<Item> items;
  int n_values = 0;         // value entries (numeric pins over all numeric fields)
  int n_texts = 0;          // text-bearing entries
  int text_start = 0;       // output field of the first text
  int n_num_fields = 0;     // numeric fields 0 .. n_num_fields-1
  std::vector<int> pins_per_num_field;
  int n_out_fields = 0;     // numeric fields + text fields (at least 1)
  int lines = 0;            // layout lines (breaks + 1; 0 for an empty format)
  bool help_keys = false;   // %H seen
  bool has_return = false;  // an R button: exec is modal until it is pressed
};

// Letter classes of the language.
bool is_value_letter(char c);      // owns a numeric pin: bBcCdDsSiIjJfFgG
bool is_text_letter(char c);       // owns a text field: iIjJfFgGtTmMA
bool is_numtext_letter(char c);    // numeric with text: iIjJfFgG
bool is_optional_letter(char c);   // blank allowed: gGjJ
bool is_int_letter(char c);        // iIjJ

// A float as an int, clamped into [lo, hi] (NaN gives lo).
int to_int(float v, int lo, int hi);

// Parses `fmt` (null = empty). On failure returns false and sets `err` to a
// message naming the offset; `out` then holds what was parsed before.
bool parse_format(const char* fmt, Layout& out, std::string* err);

// Capacity in characters and number of lines of a text entry from its numbers.
void text_geometry(const Item& it, int* capacity, int* lines, int* columns);

// Value range of a numeric entry (unbounded for fewer than two numbers).
void value_range(const Item& it, float* lo, float* hi);

// Initial value of a numeric entry.
float initial_value(const Item& it);

// The label as shown: '`' dropped (hot key returned), '~' as blank; alternatives split.
std::vector<std::string> label_alternatives(const std::string& raw, std::vector<char>* hotkeys);
std::string shown_label(const std::string& raw, char* hotkey);

// Number of alternatives of a b/B slot: from its range when given, else from the label.
int choice_count(const Item& it);

}  // namespace vokdlg

#endif
