// The state of one dialog window, independent of how it is shown: the parsed
// format, one state record per entry, and the operations the widgets and the
// scripted answers perform on it. The unit glue copies it to and from pins.
#ifndef VOK_DIALOG_MODEL_H
#define VOK_DIALOG_MODEL_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "format.h"

namespace vokdlg {

struct Entry {
  int item = -1;          // index in layout.items
  char letter = 0;        // slot letter (a button turned toggle keeps 'd' here, see kind)
  char kind = 0;          // 'd' button, 'b' toggle/choice, 'n' number, 't' text, 's' slider
  float value = 0;        // numeric value (the pin of output field num_field)
  std::string text;       // text of a text-bearing entry
  float aux1 = 0, aux2 = 0;  // pins 1 and 2 of the text field (aux2: cursor position)
  int capacity = 0, lines = 1, columns = 12;
  int choices = 2;        // b/B: number of alternatives
  bool masked = false;    // vok_mask_button
  bool invalid = false;   // last typed text was refused by the input filter
};

class Dialog;

// How a dialog is shown and operated. The headless back end answers from the
// script; the X11 back end draws widgets and reads the user's events.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual void open(Dialog& d) = 0;
  virtual void close(Dialog& d) = 0;
  virtual void redraw(Dialog& d) = 0;
  // One interaction: returns 1 when the user acted, 0 when exec should return without one.
  virtual int interact(Dialog& d) = 0;
  virtual bool is_open(const Dialog& d) const = 0;
  virtual void moved(Dialog&) {}
  virtual void warp_to(Dialog&, int) {}
  virtual int window_id(const Dialog&) const { return -1; }
  virtual const char* name() const = 0;
};

class Dialog {
 public:
  Dialog(const char* spec, const char* fmt, bool output_window);

  bool ok() const { return parsed_->ok; }
  const std::string& error() const { return parsed_->error; }

  // Resets every entry to the value the format gives.
  void reset_entries();
  // Buttons back to 0 (unless button reset is off globally).
  void reset_buttons();

  // Entry access by the index among value entries or among text entries.
  Entry* value_entry(int value_index);
  Entry* text_entry(int text_index);
  const Item& item(const Entry& e) const { return layout.items[e.item]; }
  // Characters a text-bearing entry of this item holds.
  static int capacity_of(const Item& it);

  // User actions (also used by scripted answers). Return true when accepted.
  bool press(Entry& e);                     // button press, toggle flip or next alternative
  bool choose(Entry& e, int alternative);   // b: pick an alternative
  bool set_value(Entry& e, float v);        // numeric value (text follows for number entries)
  bool set_text(Entry& e, const std::string& t);  // text; number entries go through the filter
  void settle_group(const Entry& changed);  // radio rule of the enclosing group

  // Button lookup by label (case-insensitive, '`' and '~' ignored, "OK|Done" style
  // alternatives each match) or by hot key letter; -1 when none.
  int find_button(const std::string& label) const;   // index in entries
  int find_hotkey(char key) const;
  int cancel_index() const;  // second-to-last value entry
  int ok_index() const;      // last value entry

  // Geometry and title from the window specification "<title> <x> <y> <w> <h>".
  std::string title;
  int x = 0, y = 0, w = 0, h = 0;
  bool output = false;
  bool info_box = false;      // made by vok_info_box
  bool choice_box = false;    // made by vok_choice_box
  std::string viewer_text;    // text of a text viewer (view_text, view_file)
  bool viewer = false;
  int viewer_height = 0;
  // The format the dialog was made from.
  const std::string& fmt() const { return parsed_->fmt; }

  // The parsed format, shared by every dialog of the same format.
  // One entry field of a dialog unit: its format ("s<n>", "t<n>s2" or ""),
  // its float pins and whether a text comes first.
  struct FieldShape {
    std::string desc;
    int floats = 0;
    bool text = false;
  };
  struct Parsed {
    std::string fmt;
    Layout layout;
    bool ok = false;
    std::string error;
    std::vector<FieldShape> fields;  // the entry fields, in field order (at least one)
  };
  // The parsed format of a text, shared while some dialog uses it.
  static std::shared_ptr<const Parsed> parse(const char* fmt);
  // A dialog of a parsed format, with its title and place.
  Dialog(std::shared_ptr<const Parsed> parsed, const std::string& title, int x, int y, int w, int h,
         bool output_window);

 private:
  std::shared_ptr<const Parsed> parsed_;

 public:
  const Layout& layout;
  std::vector<Entry> entries;
  std::vector<int> zoom;       // state of each %z/%Z mark
  int focus = -1;              // entry with the keyboard focus
  int last_text = -1;          // text index of the last used text entry
  bool returned = false;       // R pressed during this exec
  int last_alt = 0;            // key pressed with Alt on the last event
  std::string initial_token;   // highlight request "\x0e<offset> <length>" or "\x0e<pos>"
  int initial_token_entry = -1;
  int hilite_entry = -1, hilite_off = 0, hilite_len = 0;
  std::unique_ptr<Backend> backend;
  void* unit = nullptr;        // the unit record this dialog belongs to
  float blocking = 1;          // blocking mode from input field 0
  bool enabled = true;         // input field 1

 private:
  void make_entries();
  void format_number_text(Entry& e);
};

// Global switches of the module.
struct Switches {
  std::function<int()> button3;  // vok_but3_action_for_input_window
  bool button_reset = true;
  bool text_input = true;
  int warping = 0;
};
Switches& switches();

// Parses "<title> <x> <y> <w> <h>" ('~' in the title is a blank; missing numbers 0).
void parse_spec(const char* spec, std::string* title, int* x, int* y, int* w, int* h);

// Case-insensitive comparison of a raw label with a wanted name.
bool label_matches(const std::string& raw, const std::string& wanted);

// The headless back end (scripted answers).
std::unique_ptr<Backend> make_headless_backend();
// The X11 back end, or null when no display can be used.
std::unique_ptr<Backend> make_x11_backend();

// Tests of the X11 back end: give up waiting for events after ms (0: never);
// the window and rectangle of an entry's widget.
void set_x11_wait_limit(int ms);
bool x11_widget_rect(Dialog& d, int entry, unsigned long* window, int* x, int* y, int* w, int* h);

// Wildcard match of a whole title ('*', '?', "[..]", "[^..]").
bool title_matches(const char* pattern, const char* title);

}  // namespace vokdlg

#endif
