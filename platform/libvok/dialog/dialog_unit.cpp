// Dialog units: the unit record, its fields and pins, and the methods that
// connect them to the dialog model and its back end.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "dialog_state.h"
#include "model.h"
#include "swap_hooks.h"
#include "vok.h"

namespace vokdlg {

namespace {

int exec_input_window(def_unittype* u);
int exec_output_window(def_unittype* u);
int remove_dialog(def_unittype* u);
int ctrl_dialog(int code, def_unittype* u);
int save_dialog(FILE* fp, def_unittype* u);
int load_dialog(FILE* fp, def_unittype* u);

// Called for each window made; the flag keeps the two kinds from being registered twice. Their
// names are the ones record_of tests for.
void register_kinds() {
  static bool done = false;
  if (done) return;
  done = true;
  vok_unit_kind in{"input_window", exec_input_window, remove_dialog, 0};
  vok_unit_kind out{"output_window", exec_output_window, remove_dialog, 0};
  vok_register_unit_kind(&in);
  vok_register_unit_kind(&out);
}

bool use_headless() { return vok_batchmode() != 0; }

// An empty description leaves the field as mk_f made it. A null from mk_f is passed on to the
// caller.
vok_field* new_field(def_unittype* u, int is_out, const std::string& fmt) {
  vok_field* f = mk_f(0, is_out, u);
  if (f && !fmt.empty()) expand_field(f, 0, fmt.c_str());
  return f;
}

// The items that own a value or a text. The readers, writers and copiers of stored entries filter
// with this one test, which keeps their order of entries the same.
bool is_entry_item(const Item& it) {
  return it.kind == ItemKind::Entry || it.kind == ItemKind::Button || it.kind == ItemKind::Help;
}

// The entry fields; on the input side of an output window the blocking mode
// and enable fields follow.
void build_fields(def_unittype* u, const Dialog::Parsed& parsed, bool output) {
  // Entry fields become outputs of an input window and inputs of an output window; the two control
  // fields are the last two inputs in both. With three entry fields an input window gets 2 inputs
  // and 3 outputs, an output window 5 inputs and no outputs.
  std::vector<vok_field*> entries;
  for (const Dialog::FieldShape& f : parsed.fields) entries.push_back(new_field(u, output ? 0 : 1, f.desc));
  std::vector<vok_field*> controls = {new_field(u, 0, "s1"), new_field(u, 0, "s1")};
  std::vector<vok_field*> ins = output ? entries : std::vector<vok_field*>{};
  ins.insert(ins.end(), controls.begin(), controls.end());
  std::vector<vok_field*> outs = output ? std::vector<vok_field*>{} : entries;
  u->ninp = static_cast<int32_t>(ins.size());
  // The extra slot keeps the request above zero bytes when a side has no fields, as the output
  // side of an output window does.
  u->inp = static_cast<vok_field**>(std::malloc(sizeof(vok_field*) * (ins.size() + 1)));
  for (size_t i = 0; i < ins.size(); ++i) u->inp[i] = ins[i];
  u->nout = static_cast<int32_t>(outs.size());
  u->out = static_cast<vok_field**>(std::malloc(sizeof(vok_field*) * (outs.size() + 1)));
  for (size_t i = 0; i < outs.size(); ++i) u->out[i] = outs[i];
  // Blocking mode 1 and enabled.
  vok_field* bf = u->inp[u->ninp - 2];
  vok_field* ef = u->inp[u->ninp - 1];
  if (bf->npins > 0 && bf->pins[0]->val) *static_cast<float*>(bf->pins[0]->val) = 1;
  if (ef->npins > 0 && ef->pins[0]->val) *static_cast<float*>(ef->pins[0]->val) = 1;
}

// Gives the entry fields without the two controls. On a cold unit both arrays are null and the
// count comes out as 0 or -2, so the range checks of value_pin and text_pin turn every index away
// before the array is touched.
vok_field** entry_fields(def_unittype* u, bool output, int* n) {
  if (output) {
    *n = u->ninp - 2;
    return u->inp;
  }
  *n = u->nout;
  return u->out;
}

// Finds the float behind an entry's number, or null when the field, the pin or its value is
// missing. Callers take null as "skip this entry", so a unit whose fields were changed does not
// crash them.
float* value_pin(def_unittype* u, bool output, const Item& it) {
  int n = 0;
  vok_field** fs = entry_fields(u, output, &n);
  if (it.num_field < 0 || it.num_field >= n) return nullptr;
  vok_field* f = fs[it.num_field];
  if (!f || it.num_pin >= f->npins) return nullptr;
  vok_pin* p = f->pins[it.num_pin];
  return p && p->val ? static_cast<float*>(p->val) : nullptr;
}

// Pin 0 of a text field is the text itself; pins 1 and 2, where the field has them, are the floats
// kept as aux1 and aux2 in the model's entry.
vok_pin* text_pin(def_unittype* u, bool output, const Item& it, int k) {
  int n = 0;
  vok_field** fs = entry_fields(u, output, &n);
  if (it.text_field < 0 || it.text_field >= n) return nullptr;
  vok_field* f = fs[it.text_field];
  if (!f || k >= f->npins) return nullptr;
  return f->pins[k];
}

// The text goes to pin 0 on the side that holds the entry fields: inputs for an output window,
// outputs for an input window.
void set_text_pin(def_unittype* u, bool output, const Item& it, const std::string& t) {
  if (output) VokInpStrCpy(u, it.text_field, 0, t.c_str());
  else VokOutStrCpy(u, it.text_field, 0, t.c_str());
}

}  // namespace

// What a dialog unit keeps until its model is needed: the shared parsed
// format, the window's title and place. The entries' values are the pins;
// the model (entries, back end) is made from them on first use.
// Window titles, one copy of each (the dialogs of a type share theirs).
const std::string* shared_title(const std::string& t) {
  // Nodes of a std::set do not move on insertion and none is erased, so the returned pointer stays
  // valid for the life of the process. Inserting a title that is already there returns the
  // existing copy.
  static std::mutex m;
  static auto* titles = new std::set<std::string>;  // never destroyed: dialogs may outlive statics
  std::lock_guard<std::mutex> lk(m);
  return &*titles->insert(t).first;
}

// The values live in one of three forms. A new unit has pins and no model; vok_dialog_drop_pins
// packs the pins into the cold record and removes the fields; dialog_of restores the pins if
// needed and builds the model. A unit with a model is not made cold again, so cold and model are
// not both set once dialog_of returns.
struct DialogRecord {
  // Shared with the model, which is built from the same parsed format; it is freed with its last
  // user.
  std::shared_ptr<const Dialog::Parsed> parsed;
  // Points into the table of shared titles and is not owned, so a new title replaces the pointer
  // and does not edit the string.
  const std::string* title = shared_title("");
  int x = 0, y = 0, w = 0, h = 0;
  bool output = false;
  bool headless = false;  // batch mode when it was made: the back end answers from the script
  // Owned by the record and deleted in remove_dialog. While it is null, title and place are read
  // from the record; afterwards the model's own copies count.
  Dialog* model = nullptr;
  // A unit without pins (cold): the values of its pins, the entry fields'
  // then the two control fields', a float per scalar pin and the characters
  // and a NUL per text (malloc). Null while the unit has its pins.
  char* cold = nullptr;
};

// One entry's values as a circuit file stores them.
struct StoredEntry {
  int item = -1;  // index in the layout's items
  float value = 0;
  std::string text;
};

// The kind test must come before the cast, since kind_data of another kind of unit would be
// something else. Null for such units is what lets the public functions below take any unit and do
// nothing.
DialogRecord* record_of(const def_unittype* u) {
  if (!u || is_not_unit(u)) return nullptr;
  if (!vok_is_kind(u, "input_window") && !vok_is_kind(u, "output_window")) return nullptr;
  return static_cast<DialogRecord*>(u->kind_data);
}

void load_pins(def_unittype* u, Dialog& d, int count);
void make_pins(def_unittype* u);

namespace {
// A dialog made outside batch mode falls back to the headless back end when the X11 one cannot be
// made, so it still has something to call.
std::unique_ptr<Backend> make_backend(bool headless) {
  std::unique_ptr<Backend> b;
  if (!headless) b = make_x11_backend();
  if (!b) b = make_headless_backend();
  return b;
}
}  // namespace

// Builds the model on first use, which changes the unit although the parameter is const. Code that
// only wants to look should use built_dialog_of or the record, because calling this turns a cold
// unit into a full one.
Dialog* dialog_of(const def_unittype* u) {
  DialogRecord* r = record_of(u);
  if (!r) return nullptr;
  if (!r->model) {
    // A cold unit has no fields, so they must be back before load_pins reads the values from them.
    make_pins(const_cast<def_unittype*>(u));
    auto* d = new Dialog(r->parsed, *r->title, r->x, r->y, r->w, r->h, r->output);
    d->unit = const_cast<def_unittype*>(u);
    d->backend = make_backend(r->headless);
    // The new model starts with the format's initial values; whatever was stored in the pins since
    // then replaces them here.
    load_pins(const_cast<def_unittype*>(u), *d, -1);
    r->model = d;
  }
  return r->model;
}

// Does not build anything: null means either no dialog or a dialog not used yet.
Dialog* built_dialog_of(const def_unittype* u) {
  DialogRecord* r = record_of(u);
  return r ? r->model : nullptr;
}

// Pins from the widgets (T_SETPINS and after every action).
void store_pins(def_unittype* u, Dialog& d) {
  // Copies each entry to its pins: the number to its value pin, the text to pin 0 and the two
  // auxiliary floats to pins 1 and 2. Entries whose pins are missing are passed over.
  for (const Entry& e : d.entries) {
    const Item& it = d.item(e);
    if (it.value_index >= 0)
      if (float* v = value_pin(u, d.output, it)) *v = e.value;
    if (it.text_index >= 0) {
      set_text_pin(u, d.output, it, e.text);
      vok_pin* p1 = text_pin(u, d.output, it, 1);
      vok_pin* p2 = text_pin(u, d.output, it, 2);
      if (p1 && p1->val) *static_cast<float*>(p1->val) = e.aux1;
      if (p2 && p2->val) *static_cast<float*>(p2->val) = e.aux2;
    }
  }
}

// Widgets from the pins (T_GETPINS, vok_set_widgets); count < 0: all entries,
// else the first count value entries and the texts that go with them.
void load_pins(def_unittype* u, Dialog& d, int count) {
  // The reverse of store_pins; a missing pin leaves the entry's present value alone.
  for (Entry& e : d.entries) {
    const Item& it = d.item(e);
    // An entry with a value index is judged by that index, even if it has a text too. With count
    // 2, value entries 0 and 1 and pure text entries 0 and 1 are loaded; an entry with value index
    // 2 and text index 0 is not.
    if (count >= 0 && (it.value_index >= count || (it.value_index < 0 && it.text_index >= count))) continue;
    if (it.value_index >= 0)
      if (float* v = value_pin(u, d.output, it)) e.value = *v;
    if (it.text_index >= 0) {
      vok_pin* p0 = text_pin(u, d.output, it, 0);
      if (p0 && p0->val) e.text.assign(static_cast<const char*>(p0->val));
      vok_pin* p1 = text_pin(u, d.output, it, 1);
      vok_pin* p2 = text_pin(u, d.output, it, 2);
      if (p1 && p1->val) e.aux1 = *static_cast<float*>(p1->val);
      if (p2 && p2->val) e.aux2 = *static_cast<float*>(p2->val);
      // The text now comes from the pin, so a mark left by earlier input no longer applies.
      e.invalid = false;
    }
  }
}

namespace {

// The controls are the last two inputs and are read anew at each execution, since their pins can
// change between runs. An enable value of 0 or below disables the dialog; a missing pin keeps the
// former setting.
void read_controls(def_unittype* u, Dialog& d) {
  if (u->ninp < 2) return;
  vok_field* bf = u->inp[u->ninp - 2];
  vok_field* ef = u->inp[u->ninp - 1];
  if (bf && bf->npins > 0 && bf->pins[0]->val) d.blocking = *static_cast<float*>(bf->pins[0]->val);
  if (ef && ef->npins > 0 && ef->pins[0]->val) d.enabled = *static_cast<float*>(ef->pins[0]->val) > 0;
}

// One execution moves data from the user to the pins: controls first, then the back end's
// interaction on the model, then store_pins. A disabled dialog returns before anything is reset or
// stored, so its pins keep their values.
int exec_input_window(def_unittype* u) {
  Dialog* d = dialog_of(u);
  if (!d) return 0;
  read_controls(u, *d);
  if (!d->enabled) return 0;
  d->reset_buttons();
  d->returned = false;
  d->last_alt = 0;  // vok_alt_cmd reports the Alt key of this execution only
  // The headless back end has no window to be open, so it must not be stopped by the test below.
  bool headless = std::strcmp(d->backend->name(), "headless") == 0;
  // A closed window cannot be waited for; the pins still receive what the model holds.
  if (!headless && !d->backend->is_open(*d)) {
    store_pins(u, *d);
    return 0;
  }
  // Modal until the return button, else one action.
  for (int guard = 0; guard < 1000000; ++guard) {
    int acted = d->backend->interact(*d);
    if (!d->layout.has_return || d->returned || (!acted && !headless)) break;
    // The pins follow each action while the dialog is still waiting for its return button, not
    // just the last one.
    store_pins(u, *d);
  }
  store_pins(u, *d);
  return 0;
}

// Data runs the other way here: pins to model, then to the screen. There is no interaction and
// nothing is written back.
int exec_output_window(def_unittype* u) {
  Dialog* d = dialog_of(u);
  if (!d) return 0;
  read_controls(u, *d);
  if (!d->enabled) return 0;
  load_pins(u, *d, -1);
  d->backend->redraw(*d);
  return 0;
}

Dialog* g_window2 = nullptr;  // keyboard routing target of a found dialog or man page

// The unit is detached from its record first, so record_of finds nothing on it while the rest is
// torn down. The runtime's own removal comes last, because the unit must still exist until then.
int remove_dialog(def_unittype* u) {
  auto* r = static_cast<DialogRecord*>(u->kind_data);
  u->kind_data = nullptr;
  Dialog* d = r ? r->model : nullptr;
  // The routing target is a plain pointer to a model; left in place it would dangle after the
  // delete below.
  if (d && d == g_window2) g_window2 = nullptr;
  delete d;
  // The cold record comes from malloc and DialogRecord has no destructor, so it has to be freed by
  // hand before the record goes.
  if (r) std::free(r->cold);
  delete r;
  return vok_remove0(u);
}

void apply_initial_token(Dialog& d);

// A directory browser (%A) shows its directory, the text before the first
// newline (the working directory when there is none), ended by '/', and
// below it the subdirectories and the files that match its filter: the text
// entry after it that carries the next selector (%1'%A ... %2'%t).
void fill_browsers(def_unittype* u, Dialog& d) {
  // Works on the entries after load_pins or before opening, and writes the listing to both entry
  // and pin. It can run again on its own result: from "/tmp/\nsub/\na.c" it takes "/tmp/" and
  // lists anew.
  for (size_t k = 0; k < d.entries.size(); ++k) {
    Entry& e = d.entries[k];
    const Item& it = d.item(e);
    if (it.letter != 'A' || it.text_index < 0) continue;
    std::string dir = e.text.substr(0, e.text.find('\n'));
    if (dir.empty()) dir = ".";
    // Resolves links and ".." so that the shown path is absolute; if it fails, the text is used as
    // given.
    if (char* real = ::realpath(dir.c_str(), nullptr)) {
      dir = real;
      std::free(real);
    }
    if (dir.empty() || dir.back() != '/') dir += '/';  // names are appended to it
    std::string filter;
    for (size_t j = k + 1; j < d.entries.size(); ++j) {
      const Item& f = d.item(d.entries[j]);
      // A browser with selector 1 is filtered by the first later text entry with selector 2.
      // Selector 0 means the browser has no partner, and its files are listed unfiltered.
      if (f.text_index >= 0 && f.letter != 'A' && it.selector != 0 && f.selector == it.selector + 1) {
        filter = d.entries[j].text;
        break;
      }
    }
    // A filter of blanks alone becomes empty here: find_first_not_of gives npos and erase removes
    // the whole string. The next line then adds 1 to npos, which wraps to 0 and is still a valid
    // position.
    filter.erase(0, filter.find_first_not_of(" \t"));
    filter.erase(filter.find_last_not_of(" \t\n") + 1);
    std::vector<std::string> dirs, files;
    if (DIR* dp = ::opendir(dir.c_str())) {
      while (dirent* de = ::readdir(dp)) {
        std::string n = de->d_name;
        // ".." is kept on purpose of the listing: it is the entry that leads to the parent
        // directory, and realpath resolves it on the next fill.
        if (n == ".") continue;
        struct stat st {};
        // stat follows links, so a link to a directory is listed among the directories. A name
        // that cannot be examined is treated as a file.
        bool is_dir = ::stat((dir + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        // Directories skip the filter, so one such as "*.c" still leaves the way into
        // subdirectories open.
        if (is_dir) dirs.push_back(n + "/");
        else if (filter.empty() || ::fnmatch(filter.c_str(), n.c_str(), 0) == 0) files.push_back(n);
      }
      ::closedir(dp);
    }
    // readdir gives names in no defined order.
    std::sort(dirs.begin(), dirs.end());
    std::sort(files.begin(), files.end());
    std::string t = dir;
    for (const std::vector<std::string>* names : {&dirs, &files})
      for (const std::string& n : *names) t += "\n" + n;
    // A listing longer than the entry's capacity is cut there, possibly within a name. A negative
    // capacity counts as zero.
    e.text = t.substr(0, static_cast<size_t>(std::max(e.capacity, 0)));
    set_text_pin(u, d.output, it, e.text);
  }
}

// Asked of the parsed layout and not of the model, so that ctrl_dialog can decide whether a model
// is needed at all.
bool has_browser(const Layout& l) {
  for (const Item& it : l.items)
    if (it.letter == 'A' && it.text_index >= 0) return true;
  return false;
}

// Initial token of the next dialog (see apply_initial_token).
std::string g_token;
// Counts text entries from 1; anything below 1 means the first text entry.
int g_token_entry = -1;

// Control codes reach the dialog in two stages: without a model, most are answered with 0 at once,
// which keeps cold units cold; the rest build the model and go to the back end.
int ctrl_dialog(int code, def_unittype* u) {
  DialogRecord* r = record_of(u);
  if (!r) return vok_ctrl0(code, u);
  if (!r->model) {
    // Nothing is shown and the pins are the values: only what changes a
    // dialog needs its model.
    switch (code) {
      // Both need a back end, so they build the model even for a dialog that was not used before.
      case W_OPEN: case W_GETWID: break;
      case W_REDRAW:
        // A waiting token has to be put into a model, so it forces one; otherwise there is nothing
        // to redraw.
        if (!g_token.empty()) break;
        return 0;
      case T_GETPINS:
        // A browser's listing must be refreshed in the pins even though nothing is shown; other
        // dialogs already have their values there.
        if (has_browser(r->parsed->layout)) break;
        return 0;
      default: return 0;
    }
  }
  Dialog* d = dialog_of(u);
  switch (code) {
    case W_OPEN:
      // The listing is made before the window opens, so the first drawing already has it.
      fill_browsers(u, *d);
      d->backend->open(*d);
      apply_initial_token(*d);
      return 0;
    case W_CLOSE: d->backend->close(*d); return 0;
    case W_REDRAW:
      // Applied before the redraw, since it sets the highlight and focus that the redraw is to
      // show.
      apply_initial_token(*d);
      d->backend->redraw(*d);
      return 0;
    case T_GETPINS:
      load_pins(u, *d, -1);
      // load_pins has just replaced the entry's text by the pin's, so the directory is listed
      // again from it before drawing.
      fill_browsers(u, *d);
      d->backend->redraw(*d);
      return 0;
    case T_SETPINS: store_pins(u, *d); return 0;
    case W_GETWID: return d->backend->window_id(*d);
    default: return 0;
  }
}

// Keeps a text on one line, which the line-by-line reader depends on. The text a"b, a line break
// and c becomes "a\"b\nc", with the break written as a backslash and an n. read_quoted undoes it.
std::string quoted(const std::string& t) {
  std::string o = "\"";
  for (char c : t) {
    if (c == '"' || c == '\\') o += '\\';
    if (c == '\n') {
      o += "\\n";
      continue;
    }
    o += c;
  }
  return o + "\"";
}

// After a backslash, n stands for a line break and any other character for itself. False when the
// closing quote is missing; what follows that quote is ignored.
bool read_quoted(const char* p, std::string* out) {
  while (*p == ' ') ++p;
  if (*p != '"') return false;
  ++p;
  out->clear();
  for (; *p && *p != '"'; ++p) {
    if (*p == '\\' && p[1]) {
      ++p;
      out->push_back(*p == 'n' ? '\n' : *p);
    } else {
      out->push_back(*p);
    }
  }
  return *p == '"';
}

// A last line without a line break still counts as a line. False is returned just when the file
// ends before any character was read.
bool read_line(FILE* fp, std::string* line) {
  line->clear();
  int c;
  while ((c = std::fgetc(fp)) != EOF && c != '\n') line->push_back(static_cast<char>(c));
  return c != EOF || !line->empty();
}

}  // namespace

// The values of a dialog's entries as a circuit file stores them: per entry
// (in the order of the format) "v <value>" and/or "t <quoted text>", then
// "------". False with the reason when the block does not fit the format;
// the file is then behind the block's end.
bool read_entries(FILE* fp, const Layout& layout, std::vector<StoredEntry>* out, std::string* why) {
  // An item with both a value and a text takes two lines, the value first. For a value 3 and a
  // text ab the block reads: v 3, then t "ab", then the end mark.
  std::string line;
  bool ok = true;
  out->clear();
  for (size_t i = 0; i < layout.items.size() && ok; ++i) {
    const Item& it = layout.items[i];
    if (!is_entry_item(it)) continue;
    StoredEntry s;
    s.item = static_cast<int>(i);
    if (it.value_index >= 0) {
      // Three characters is the shortest form, as in "v 1".
      if (!read_line(fp, &line) || line.size() < 3 || line[0] != 'v' || line[1] != ' ') {
        ok = false;
        *why = "value expected";
        break;
      }
      char* end = nullptr;
      double v = std::strtod(line.c_str() + 2, &end);
      // strtod moved nowhere, so there is no number; text after a valid number is not looked at.
      if (end == line.c_str() + 2) {
        ok = false;
        *why = "malformed value";
        break;
      }
      s.value = static_cast<float>(v);
    }
    if (it.text_index >= 0) {
      if (!read_line(fp, &line) || line.size() < 2 || line[0] != 't' || !read_quoted(line.c_str() + 1, &s.text)) {
        ok = false;
        *why = "text expected";
        break;
      }
    }
    out->push_back(std::move(s));
  }
  if (ok && (!read_line(fp, &line) || line != "------")) {
    ok = false;
    *why = "end of the entries expected";
  }
  // The search starts with the line that failed. If a short block ends early, that line is the end
  // mark itself and nothing more is read, so the following block is not swallowed. On failure the
  // output list may be partly filled and must be dropped.
  if (!ok) {
    // Skip to the end of the block so that the next reader starts behind it.
    while (line != "------" && read_line(fp, &line)) {
    }
  }
  return ok;
}

// Every entry pin of src (values, texts and the text fields' other pins) to
// dst, a dialog of the same format.
void copy_pins(def_unittype* dst, def_unittype* src, const Layout& layout, bool output) {
  // Both units need their pins at this point, as a missing pin on either side is silently skipped.
  // The two control fields are not touched.
  for (const Item& it : layout.items) {
    if (!is_entry_item(it)) continue;
    if (it.value_index >= 0) {
      float* from = value_pin(src, output, it);
      float* to = value_pin(dst, output, it);
      if (from && to) *to = *from;
    }
    if (it.text_index < 0) continue;
    vok_pin* p0 = text_pin(src, output, it, 0);
    if (p0 && p0->val) set_text_pin(dst, output, it, static_cast<const char*>(p0->val));
    for (int k = 1; k <= 2; ++k) {
      vok_pin* from = text_pin(src, output, it, k);
      vok_pin* to = text_pin(dst, output, it, k);
      if (from && to && from->val && to->val) *static_cast<float*>(to->val) = *static_cast<float*>(from->val);
    }
  }
}

// The entries' values straight from the pins of a dialog whose model is not
// made; false (nothing written) when some entry has no pin.
bool print_pins(FILE* fp, def_unittype* u, const DialogRecord& r) {
  // Two passes: the first checks that each entry has its pin, the second writes. A failure found
  // while writing would leave half a block in the file, and the caller writes the block by way of
  // the model when it gets false.
  const Layout& layout = r.parsed->layout;
  for (const Item& it : layout.items) {
    if (!is_entry_item(it)) continue;
    if (it.value_index >= 0 && !value_pin(u, r.output, it)) return false;
    if (it.text_index >= 0) {
      vok_pin* p = text_pin(u, r.output, it, 0);
      if (!p || !p->val) return false;
    }
  }
  for (const Item& it : layout.items) {
    if (!is_entry_item(it)) continue;
    // Nine significant digits are enough for a float to be read back as the same value.
    if (it.value_index >= 0) std::fprintf(fp, "v %.9g\n", static_cast<double>(*value_pin(u, r.output, it)));
    if (it.text_index >= 0)
      std::fprintf(fp, "t %s\n", quoted(static_cast<const char*>(text_pin(u, r.output, it, 0)->val)).c_str());
  }
  std::fprintf(fp, "------\n");
  return true;
}

// Each field of a dialog unit with pins, in the order of the cold record.
template <class Fn>
void each_field(def_unittype* u, bool output, Fn fn) {
  // Requires the pins to be present, since the last two calls index from ninp. The order of entry
  // fields, blocking mode, enable field is the layout of the cold record; packing and restoring
  // both rely on this function for it.
  int n = 0;
  vok_field** fs = entry_fields(u, output, &n);
  for (int i = 0; i < n; ++i) fn(fs[i]);
  fn(u->inp[u->ninp - 2]);
  fn(u->inp[u->ninp - 1]);
}

// True when the unit's fields are those the dialog was made with, unjoined,
// each text in its own buffer: what the cold record can make again.
bool pins_as_made(def_unittype* u, const DialogRecord& r) {
  // Guards vok_dialog_drop_pins: anything this test does not cover would be lost when the fields
  // are removed.
  const std::vector<Dialog::FieldShape>& want = r.parsed->fields;
  const int n_entries = static_cast<int>(want.size());
  // The counts are tested before any field is indexed, so ninp - 2 below is known to be in range.
  if (r.output ? (u->ninp != n_entries + 2 || u->nout != 0) : (u->ninp != 2 || u->nout != n_entries)) return false;
  if (!u->inp || (!r.output && !u->out)) return false;
  int n = 0;
  vok_field** fs = entry_fields(u, r.output, &n);
  for (int i = 0; i < n; ++i)
    if (!fs[i] || want[static_cast<size_t>(i)].desc != fmt_of_f(fs[i])) return false;
  for (int i = u->ninp - 2; i < u->ninp; ++i)
    if (!u->inp[i] || std::strcmp(fmt_of_f(u->inp[i]), "s1") != 0) return false;
  bool ok = true;
  each_field(u, r.output, [&](vok_field* f) {
    for (int k = 0; k < f->npins; ++k) {
      const vok_pin* p = f->pins[k];
      // A flag, a writer or a reader means that something else depends on this pin, and removing
      // it would break that link. The lines below also refuse scalars stored outside the pin's own
      // cell and pin types the record has no form for.
      if (!p || p->flags || p->writer || p->first_reader || !p->val || p->owner != f) ok = false;
      else if (p->type == 's' && p->val != &p->cell) ok = false;
      else if (p->type != 's' && p->type != 't') ok = false;
    }
  });
  return ok;
}

// The pins of a unit made with the dialog's fields take the values of a cold record.
void restore_pins(def_unittype* u, bool output, const char* cold) {
  // The fields must be fresh from build_fields with the same format, because the record carries no
  // sizes or types of its own; the pins tell how to read it.
  const char* c = cold;
  each_field(u, output, [&](vok_field* f) {
    for (int k = 0; k < f->npins; ++k) {
      vok_pin* p = f->pins[k];
      if (p->type == 's') {
        // Copied bytewise because a float that follows a text can start at any address.
        std::memcpy(p->val, c, sizeof(float));
        c += sizeof(float);
      } else {
        size_t len = std::strlen(c);
        // At most dim characters are copied, with the NUL after them. The read position still
        // moves by the full length: a text of 25 with dim 20 gives 20 characters, but 26 bytes are
        // skipped, so the next value is read from its right place.
        size_t room = p->dim > 0 ? static_cast<size_t>(p->dim) : 0;
        std::memcpy(p->val, c, std::min(len, room));
        static_cast<char*>(p->val)[std::min(len, room)] = 0;
        c += len + 1;
      }
    }
  });
}

// Walks a cold record entry field by entry field: fn(i, text, floats) with
// field i's text (null for a field without one) and where its floats start.
// Returns where the two control fields' values start.
template <class Fn>
const char* walk_cold(const DialogRecord& r, Fn fn) {
  // The same order as each_field, found from the format alone, as a cold unit has no fields. A
  // field with the text ab and two floats takes 3 + 8 = 11 bytes, so the next field starts at
  // offset 11. The record must not be null.
  const char* c = r.cold;
  int i = 0;
  for (const Dialog::FieldShape& f : r.parsed->fields) {
    const char* text = nullptr;
    if (f.text) {
      text = c;
      c += std::strlen(c) + 1;
    }
    fn(i++, text, c);
    c += sizeof(float) * static_cast<size_t>(f.floats);
  }
  return c;
}

// Where each pin's value starts in a cold record, entry field by entry field.
std::vector<std::vector<const char*>> cold_entry_values(const DialogRecord& r) {
  // Indexed like the pins: a field with a text and two floats gives three addresses, the text at
  // 0. They point into the record, end with it, and may be unaligned for floats.
  std::vector<std::vector<const char*>> at;
  walk_cold(r, [&](int i, const char* text, const char* floats) {
    at.emplace_back();
    if (text) at.back().push_back(text);
    for (int k = 0; k < r.parsed->fields[static_cast<size_t>(i)].floats; ++k)
      at.back().push_back(floats + k * sizeof(float));
  });
  return at;
}

// A cold record's values field by field: the entry fields' texts and
// floats, then the two control fields' values.
struct ColdValues {
  // One element per entry field, empty where the field has no text, so that the index equals the
  // field number.
  std::vector<std::string> texts;
  // The text is not counted here: for a field with a text, pin 1 is element 0.
  std::vector<std::vector<float>> floats;
  float controls[2] = {0, 0};
};

// Unpacks the record into values that can be changed in length, which the packed form does not
// allow; encode_cold then makes a new record.
ColdValues decode_cold(const DialogRecord& r) {
  ColdValues v;
  const char* controls = walk_cold(r, [&](int i, const char* text, const char* floats) {
    v.texts.emplace_back(text ? text : "");
    v.floats.emplace_back(static_cast<size_t>(r.parsed->fields[static_cast<size_t>(i)].floats));
    std::memcpy(v.floats.back().data(), floats, sizeof(float) * v.floats.back().size());
  });
  std::memcpy(v.controls, controls, sizeof v.controls);
  return v;
}

// The record of the values (malloc), in the order decode_cold reads it.
char* encode_cold(const DialogRecord& r, const ColdValues& v) {
  // Null when memory is short; the caller keeps the old record in that case. The two control
  // values make the size at least two floats, so it is not a request for zero bytes.
  std::string b;
  for (size_t i = 0; i < r.parsed->fields.size(); ++i) {
    if (r.parsed->fields[i].text) b.append(v.texts[i]).push_back(0);
    b.append(reinterpret_cast<const char*>(v.floats[i].data()), sizeof(float) * v.floats[i].size());
  }
  b.append(reinterpret_cast<const char*>(v.controls), sizeof v.controls);
  char* out = static_cast<char*>(std::malloc(b.size()));
  if (out) std::memcpy(out, b.data(), b.size());
  return out;
}

// The text of an entry field in a cold record, or null.
const char* cold_text(const DialogRecord& r, int field) {
  // The pointer leads into the record and is good until the record is replaced or the pins are
  // made. A field without a text, or a number out of range, gives null.
  const char* found = nullptr;
  walk_cold(r, [&](int i, const char* text, const char*) {
    if (i == field) found = text;
  });
  return found;
}

// The entries' values straight from a cold record, as print_pins writes them.
void print_cold(FILE* fp, const DialogRecord& r) {
  // Missing pins are written as 0 or an empty text and not left out, since read_entries expects a
  // line for each value and text of the format.
  const std::vector<std::vector<const char*>> at = cold_entry_values(r);
  auto pin = [&](int field, int k) -> const char* {
    if (field < 0 || static_cast<size_t>(field) >= at.size()) return nullptr;
    const std::vector<const char*>& f = at[static_cast<size_t>(field)];
    return k >= 0 && static_cast<size_t>(k) < f.size() ? f[static_cast<size_t>(k)] : nullptr;
  };
  for (const Item& it : r.parsed->layout.items) {
    if (!is_entry_item(it)) continue;
    if (it.value_index >= 0) {
      float v = 0;
      if (const char* c = pin(it.num_field, it.num_pin)) std::memcpy(&v, c, sizeof v);
      std::fprintf(fp, "v %.9g\n", static_cast<double>(v));
    }
    if (it.text_index >= 0) {
      const char* t = pin(it.text_field, 0);
      std::fprintf(fp, "t %s\n", quoted(t ? t : "").c_str());
    }
  }
  std::fprintf(fp, "------\n");
}

// The unit's pins again from its cold record.
void make_pins(def_unittype* u) {
  // Does nothing for other units and for dialogs that have their pins, so it may be called before
  // any access to the fields.
  DialogRecord* r = record_of(u);
  if (!r || !r->cold) return;
  build_fields(u, *r->parsed, r->output);
  // build_fields has set both controls to 1; the recorded values replace them here along with the
  // entries'.
  restore_pins(u, r->output, r->cold);
  std::free(r->cold);
  // Null is the mark that the pins are the values again.
  r->cold = nullptr;
}

namespace {

// Generic calls of the core that reach the fields of a cold dialog.
struct FieldsHookRegistration {
  // Runs during static initialization, so the hook is in place before a dialog can be made cold by
  // normal program code.
  FieldsHookRegistration() { vok::set_fields_hook(make_pins); }
} fields_hook_registration;

// The circuit-file methods use the same text form as the public functions, which choose between
// cold record, pins and model.
int save_dialog(FILE* fp, def_unittype* u) { return vok_fprintf_input_window(fp, 0, u); }
int load_dialog(FILE* fp, def_unittype* u) { return vok_fscanf_input_window(fp, 0, u); }

def_unittype* make_window(int line, const char* file, const char* spec, const char* fmt, def_unittype* host,
                          bool output) {
  // Creates a dialog in its cheapest usable form: record, unit and pins, no model or back end. The
  // result is null for a bad host, a bad format or a failed unit, and the record is deleted on
  // each path that has one.
  register_kinds();
  if (!host || is_not_unit(host)) {
    error_msg(2, output ? "E_output_window" : "E_input_window", 1, nullptr);
    return nullptr;
  }
  auto* r = new DialogRecord;
  r->parsed = Dialog::parse(fmt);
  r->output = output;
  // Batch mode is noted now, so a later change of it does not alter the back end this dialog gets
  // when first used.
  r->headless = use_headless();
  std::string title;
  parse_spec(spec, &title, &r->x, &r->y, &r->w, &r->h);
  r->title = shared_title(title);
  // Tested before the unit is made, so a faulty format leaves no half-built unit in the host.
  if (!r->parsed->ok) {
    vok_error("%s:%d: dialog \"%s\": %s in format \"%s\"\n", file ? file : "?", line, r->title->c_str(),
              r->parsed->error.c_str(), fmt ? fmt : "");
    delete r;
    return nullptr;
  }
  def_unittype* u = primitive_unit(VOK_HOST, host);
  if (!u) {
    delete r;
    return nullptr;
  }
  build_fields(u, *r->parsed, output);
  static const vok_unit_methods input = {exec_input_window, nullptr, ctrl_dialog, load_dialog, save_dialog,
                                         remove_dialog};
  static const vok_unit_methods output_methods = {exec_output_window, nullptr,     ctrl_dialog,
                                                  load_dialog,        save_dialog, remove_dialog};
  vok_apply_methods(u, output ? &output_methods : &input);
  // From here the unit owns the record and remove_dialog frees it.
  u->kind_data = r;
  label(u, output ? "output_window" : "input_window");
  // The pins start with the values the format gives; the model is made when
  // the dialog is used.
  Dialog initial(r->parsed, *r->title, r->x, r->y, r->w, r->h, output);
  // The temporary model has no back end and ends with this function; it serves to put the format's
  // starting values into the pins.
  store_pins(u, initial);
  return u;
}

// The initial token "\x0e<offset> <length>" highlights, "\x0e<pos>" puts the cursor.

void apply_initial_token(Dialog& d) {
  // Moves the waiting token into the dialog that is opened or redrawn first, whichever unit that
  // is.
  if (g_token.empty()) return;
  d.initial_token = g_token;
  d.initial_token_entry = g_token_entry;
  // Cleared at once so that the token works for one dialog and not for the next.
  g_token.clear();
  if (d.initial_token[0] == '\x0e') {
    int a = 0, b = -1;
    int n = std::sscanf(d.initial_token.c_str() + 1, "%d %d", &a, &b);
    // Entry 3 asks for text entry 2 counted from 0; 0 or -1 takes the first. If the one asked for
    // does not exist, no other is used in its place.
    Entry* e = d.text_entry(d.initial_token_entry >= 1 ? d.initial_token_entry - 1 : 0);
    if (d.initial_token_entry >= 1 && !d.text_entry(d.initial_token_entry - 1)) e = nullptr;
    if (e && n >= 1) {
      // The entry lies in the entries array, so the pointer difference is its index.
      d.focus = static_cast<int>(e - d.entries.data());
      d.hilite_entry = d.focus;
      d.hilite_off = a;
      // The byte 0x0e followed by "5 3" marks offsets 5 to 7; followed by "5" alone, the length is
      // 0 and just the position counts.
      d.hilite_len = n >= 2 ? b : 0;
      // store_pins later carries this offset to pin 2 of the text field.
      e->aux2 = static_cast<float>(a);
    }
  }
}

}  // namespace

Dialog* window2() { return g_window2; }

}  // namespace vokdlg

using vokdlg::Dialog;
using vokdlg::dialog_of;
using vokdlg::Entry;

extern "C" {

def_unittype* E_input_window(int line, const char* file, int, const char* spec, const char* fmt,
                             def_unittype* host) {
  return vokdlg::make_window(line, file, spec, fmt, host, false);
}

def_unittype* E_output_window(int line, const char* file, int, const char* spec, const char* fmt,
                              def_unittype* host) {
  return vokdlg::make_window(line, file, spec, fmt, host, true);
}

// record_of accepts both kinds, so an output window gives 1 as well.
int vok_is_input_window_unit(const def_unittype* u) { return vokdlg::record_of(u) ? 1 : 0; }

// Packs the pins of an unused dialog into one block and removes its fields. Returns 1 when the
// unit is cold afterwards, also if it was before, and 0 when it is no dialog or must keep its
// pins.
int vok_dialog_drop_pins(def_unittype* w) {
  vokdlg::DialogRecord* r = vokdlg::record_of(w);
  if (!r) return 0;
  if (r->cold) return 1;
  // A model exchanges its values with the pins, so a dialog in use keeps them.
  if (r->model || !vokdlg::pins_as_made(w, *r)) return 0;
  std::string values;
  vokdlg::each_field(w, r->output, [&](vok_field* f) {
    for (int k = 0; k < f->npins; ++k) {
      const vok_pin* p = f->pins[k];
      if (p->type == 's') values.append(static_cast<const char*>(p->val), sizeof(float));
      else values.append(static_cast<const char*>(p->val)).push_back(0);
    }
  });
  r->cold = static_cast<char*>(std::malloc(values.size()));
  // Nothing has been removed yet, so running out of memory leaves the unit as it was.
  if (!r->cold) return 0;
  std::memcpy(r->cold, values.data(), values.size());
  for (int side = 0; side < 2; ++side) {
    vok_field** arr = side ? w->out : w->inp;
    int n = side ? w->nout : w->ninp;
    // Fields go only after their values are in the record; the arrays that held them were made
    // with malloc in build_fields.
    for (int i = 0; i < n; ++i) rm_f(arr[i]);
    std::free(arr);
  }
  // Empty sides are what the range checks and later build_fields start from; old pointers here
  // would lead to freed fields.
  w->inp = w->out = nullptr;
  w->ninp = w->nout = 0;
  return 1;
}

// Returns its argument, dialog or not, so the call can be wrapped around a unit wherever its
// fields are about to be used.
def_unittype* vok_dialog_pins(def_unittype* w) {
  vokdlg::make_pins(w);
  return w;
}

// Gives the number of output fields the unit has or would have with its pins, without making them.
// An output window has none.
int vok_dialog_entry_fields(const def_unittype* w) {
  vokdlg::DialogRecord* r = vokdlg::record_of(w);
  if (!r) return 0;
  if (!r->cold) return w->nout;
  return r->output ? 0 : static_cast<int>(r->parsed->fields.size());
}

// Reads an output text without waking a cold dialog. The pointer leads into the pin or the cold
// record, so copy the text before either changes.
const char* vok_dialog_text(const def_unittype* w, int field) {
  vokdlg::DialogRecord* r = vokdlg::record_of(w);
  if (!r || field < 0) return nullptr;
  if (!r->cold) {
    if (field >= w->nout || !w->out[field] || w->out[field]->npins < 1) return nullptr;
    const vok_pin* p = w->out[field]->pins[0];
    return p && p->type == 't' ? static_cast<const char*>(p->val) : nullptr;
  }
  return r->output ? nullptr : vokdlg::cold_text(*r, field);
}

int vok_dialog_is_cold(const def_unittype* w) {
  vokdlg::DialogRecord* r = vokdlg::record_of(w);
  return r && r->cold ? 1 : 0;
}

// Makes a new dialog from the same format and then carries the values over, in the form the
// original has at the moment. An original without a model is left as it is; one with a model also
// passes on its zoom, box and viewer state.
def_unittype* copy_of_input_window(def_unittype* w, int, int, def_unittype* host) {
  vokdlg::DialogRecord* r = vokdlg::record_of(w);
  if (!r) return nullptr;
  Dialog* d = r->model;
  char spec[400];
  std::string t = d ? d->title : *r->title;
  // Blanks separate the parts of a window specification, so those in the title are replaced.
  for (char& c : t)
    if (c == ' ') c = '~';
  if (d) std::snprintf(spec, sizeof spec, "%s %d %d %d %d", t.c_str(), d->x, d->y, d->w, d->h);
  else std::snprintf(spec, sizeof spec, "%s %d %d %d %d", t.c_str(), r->x, r->y, r->w, r->h);
  def_unittype* c = vokdlg::make_window(0, "copy_of_input_window", spec, r->parsed->fmt.c_str(), host ? host : ROOT,
                                        r->output);
  // A cold original is read through its record, which keeps it cold.
  if (!d) {
    // The model is not made: the pins, or the cold record, are all there is to copy.
    if (c && r->cold) vokdlg::restore_pins(c, r->output, r->cold);
    else if (c) vokdlg::copy_pins(c, w, r->parsed->layout, r->output);
    return c;
  }
  Dialog* cd = dialog_of(c);
  // Also covers a failed make_window: dialog_of gives null for a null unit, and null is returned.
  if (!cd) return c;
  vokdlg::load_pins(w, *d, -1);  // the pins are the dialog's values
  cd->entries = d->entries;
  cd->zoom = d->zoom;
  cd->info_box = d->info_box;
  cd->choice_box = d->choice_box;
  cd->viewer = d->viewer;
  cd->viewer_text = d->viewer_text;
  cd->viewer_height = d->viewer_height;
  // The entries were copied into the model alone; the copy's pins still hold the format's starting
  // values until this call.
  vokdlg::store_pins(c, *cd);
  return c;
}

// The text belongs to the shared parsed format and must not be freed; null for a unit that is no
// dialog.
const char* input_wdw_fmt(def_unittype* w) {
  vokdlg::DialogRecord* r = vokdlg::record_of(w);
  return r ? r->parsed->fmt.c_str() : nullptr;
}

void vok_set_input_wdw_title(def_unittype* w, const char* title) {
  vokdlg::DialogRecord* r = vokdlg::record_of(w);
  // Without a model the record is enough, and a cold dialog stays cold. Once there is a model, it
  // has its own title and the record's is no longer used.
  if (r && !r->model) {
    r->title = vokdlg::shared_title(title ? title : "");
    return;
  }
  if (Dialog* d = dialog_of(w)) {
    d->title = title ? title : "";
    d->backend->redraw(*d);
  }
}

// A dialog without a model was not opened, so it is reported closed without being built.
int vok_input_window_is_open(def_unittype* w) {
  Dialog* d = vokdlg::built_dialog_of(w);
  return d && d->backend->is_open(*d) ? 1 : 0;
}

void vok_move_input_window(def_unittype* w, int x, int y) {
  vokdlg::DialogRecord* r = vokdlg::record_of(w);
  // The place is kept for the model to be made later; there is no window to move yet.
  if (r && !r->model) {
    r->x = x;
    r->y = y;
    return;
  }
  if (Dialog* d = dialog_of(w)) {
    d->x = x;
    d->y = y;
    d->backend->moved(*d);
  }
}

void vok_set_widgets(def_unittype* w, int count) {
  if (Dialog* d = dialog_of(w)) {
    vokdlg::load_pins(w, *d, count);
    d->backend->redraw(*d);
  }
}

void vok_input_wdw_strcpy(def_unittype* w, int text_field, const char* txt) {
  Dialog* d = dialog_of(w);
  if (!d) return;
  // Text fields are counted from 1 here, while text_entry counts from 0.
  Entry* e = d->text_entry(text_field - 1);
  if (!e) return;
  e->text = txt ? txt : "";
  // The capacity grows to fit: with capacity 20, a text of 25 characters raises it to 25 and is
  // kept whole in the entry.
  if (static_cast<int>(e->text.size()) > e->capacity) e->capacity = static_cast<int>(e->text.size());
  vokdlg::set_text_pin(w, d->output, d->item(*e), e->text);
  d->backend->redraw(*d);
}

void swap_wdw_qentries(def_unittype* a, def_unittype* b) {
  Dialog* da = dialog_of(a);
  Dialog* db = dialog_of(b);
  // Entries refer to the items of their own layout, so they can change places only between dialogs
  // of one format.
  if (!da || !db || da->fmt() != db->fmt()) return;
  std::swap(da->entries, db->entries);
  std::swap(da->zoom, db->zoom);
  // The pins still hold the values from before the swap and would bring them back at the next
  // load_pins.
  vokdlg::store_pins(a, *da);
  vokdlg::store_pins(b, *db);
  da->backend->redraw(*da);
  db->backend->redraw(*db);
}

void vok_copy_zoom_status(def_unittype* dst, def_unittype* src) {
  Dialog* dd = dialog_of(dst);
  Dialog* ds = dialog_of(src);
  if (!dd || !ds) return;
  // Stops at the end of the shorter list, so the formats may differ.
  for (size_t k = 0; k < dd->zoom.size() && k < ds->zoom.size(); ++k) dd->zoom[k] = ds->zoom[k];
}

void vok_change_button_type(int type, int, int entry, def_unittype* w) {
  Dialog* d = dialog_of(w);
  if (!d) return;
  Entry* e = d->value_entry(entry);
  // Entries with other letters are left alone. Type b makes the entry kind b; any other type makes
  // it kind d.
  if (!e || (e->letter != 'd' && e->letter != 'D' && e->letter != 'c' && e->letter != 'C')) return;
  e->kind = type == 'b' ? 'b' : 'd';
  d->backend->redraw(*d);
}

int vok_press_marked_button(char key, def_unittype* menu, int) {
  Dialog* d = dialog_of(menu);
  if (!d) return 0;
  int i = d->find_hotkey(key);
  // Returns 0 both when no entry has the key and when the entry refuses the press; pins and
  // display are then left as they were.
  if (i < 0 || !d->press(d->entries[static_cast<size_t>(i)])) return 0;
  vokdlg::store_pins(menu, *d);
  d->backend->redraw(*d);
  return 1;
}

int vok_alt_cmd(def_unittype* menu) {
  Dialog* d = dialog_of(menu);
  // The value is narrowed to a signed char, so 225 comes back as -31. It is 0 if no Alt key was
  // noted since the last enabled execution.
  return d ? static_cast<signed char>(d->last_alt) : 0;
}

void vok_set_initial_token(const char* token, int entry) {
  // A null token withdraws one that is still waiting. Otherwise it stays until a dialog is opened
  // or redrawn.
  vokdlg::g_token = token ? token : "";
  vokdlg::g_token_entry = entry;
}

// Puts the replacement in place of the highlighted part: in "hello world" with offset 6 and length
// 5, "you" gives "hello you" and a highlight of length 3. Returns 0 and changes nothing without a
// highlight or when the result does not fit.
int vok_replace_region(def_unittype* w, const char* replacement) {
  Dialog* d = dialog_of(w);
  if (!d || d->hilite_entry < 0 || !replacement) return 0;
  Entry& e = d->entries[static_cast<size_t>(d->hilite_entry)];
  // An offset equal to the text's length is allowed and appends.
  if (d->hilite_off < 0 || d->hilite_len < 0 || static_cast<size_t>(d->hilite_off) > e.text.size()) return 0;
  std::string t = e.text;
  t.replace(static_cast<size_t>(d->hilite_off),
            std::min(static_cast<size_t>(d->hilite_len), t.size() - static_cast<size_t>(d->hilite_off)), replacement);
  if (static_cast<int>(t.size()) > e.capacity) return 0;
  e.text = t;
  // The highlight now covers the new text, so a second call replaces that.
  d->hilite_len = static_cast<int>(std::strlen(replacement));
  d->backend->redraw(*d);
  return 1;
}

void vok_register_window2(def_unittype* w) {
  Dialog* d = dialog_of(w);
  // A null unit or one that is no dialog ends the routing.
  vokdlg::g_window2 = d;
  if (d) d->backend->open(*d);
}

void vok_but3_action_for_input_window(int (*fn)(def_unittype*), def_unittype* icon) {
  // The function and the icon's pointer are kept until another call replaces or clears them.
  if (fn) vokdlg::switches().button3 = [fn, icon]() { return fn(icon); };
  else vokdlg::switches().button3 = nullptr;
}

void vok_disable_button_reset(int disable) { vokdlg::switches().button_reset = !disable; }
void vok_disable_text_input(int disable) { vokdlg::switches().text_input = !disable; }

void vok_mask_button(def_unittype* w, const char* lab, int mask) {
  Dialog* d = dialog_of(w);
  if (!d || !lab) return;
  // Each entry whose label matches is masked, not just the first.
  for (Entry& e : d->entries)
    if (vokdlg::label_matches(d->item(e).label, lab)) e.masked = mask != 0;
  d->backend->redraw(*d);
}

void vok_warp_to_button(const char* lab, def_unittype* w) {
  Dialog* d = dialog_of(w);
  if (!d || !lab) return;
  int i = d->find_button(lab);
  if (i >= 0) d->backend->warp_to(*d, i);
}

void vok_warp_pointer_to_button(const char* lab, def_unittype* w) { vok_warp_to_button(lab, w); }

// Warping settings are bits: with 5 set, deleting 4 leaves 1, and asking for 4 then gives 0.
int vok_get_warping(int bits) { return vokdlg::switches().warping & bits; }
void vok_add_warping(int bits) { vokdlg::switches().warping |= bits; }
void vok_del_warping(int bits) { vokdlg::switches().warping &= ~bits; }

void vok_set_text_focus(def_unittype* w, int entry) {
  Dialog* d = dialog_of(w);
  if (!d) return;
  // Counted from 0 here, unlike the text field number of vok_input_wdw_strcpy.
  Entry* e = d->text_entry(entry);
  if (!e) return;
  d->focus = static_cast<int>(e - d->entries.data());
  d->last_text = entry;
  d->backend->redraw(*d);
}

int vok_last_text_entry(def_unittype* w) {
  Dialog* d = dialog_of(w);
  return d ? d->last_text : -1;
}

// ---- boxes and viewers ------------------------------------------------------

def_unittype* vok_info_box(const char* txt) {
  // The text becomes part of the dialog format, so percent signs in it act as format items. The
  // box is opened but not executed; the unit is returned and stays until it is removed.
  std::string f = std::string(txt ? txt : "") + " %n %c%lOK|Done";
  def_unittype* u = vokdlg::make_window(0, "vok_info_box", "Info 115 -35 0 0", f.c_str(), ROOT, false);
  if (Dialog* d = dialog_of(u)) {
    d->info_box = true;
    ctrl_unit(W_OPEN, u);
  }
  return u;
}

// An alert's text on one line: line breaks become blanks, runs of blanks one.
static std::string alert_line(const char* txt) {
  // The text is in format notation: %n is a break and %% a percent sign. "Disk%nfull  100%%"
  // becomes "Alert: Disk full 100%" and a line break.
  std::string out = "Alert:";
  bool blank = true;
  for (const char* p = txt ? txt : ""; *p; ++p) {
    char c = *p;
    // The pointer moves on to the second character of the pair, so that it is not written again.
    if (c == '%' && (p[1] == 'n' || p[1] == '%')) c = *++p == 'n' ? ' ' : '%';
    if (c == ' ' || c == '\t' || c == '\n') {
      blank = true;
      continue;
    }
    // A blank is written just before the next visible character, which joins runs into one and
    // drops those at the end.
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out + "\n";
}

void vok_alert_box(const char* txt) {
  // Without a user to press the button a window would be pointless, so the message goes out as
  // text.
  if (vok_batchmode()) {
    vok_alert_message(alert_line(txt).c_str());
    return;
  }
  std::string f = std::string(txt ? txt : "") + " %n %R%lOK";
  def_unittype* u = vokdlg::make_window(0, "vok_alert_box", "Alert 115 -35 0 0", f.c_str(), ROOT, false);
  if (!u) return;
  ctrl_unit(W_OPEN, u);
  // The return button in the format keeps this call waiting for the user; afterwards the unit is
  // no longer needed and is removed.
  exec_unit(u);
  remove_unit(u);
}

def_unittype* vok_choice_box(const char* txt) {
  std::string f = std::string(txt ? txt : "") + " %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
  def_unittype* u = vokdlg::make_window(0, "vok_choice_box", "Choice 115 -35 0 0", f.c_str(), ROOT, false);
  // The box is neither opened nor executed here; that is left to the caller.
  if (Dialog* d = dialog_of(u)) d->choice_box = true;
  return u;
}

def_unittype* view_text(const char* txt, const char* spec, int height, const char* fmt) {
  def_unittype* u = vokdlg::make_window(0, "view_text", spec, fmt, ROOT, false);
  if (Dialog* d = dialog_of(u)) {
    d->viewer = true;
    d->viewer_text = txt ? txt : "";
    // The sign is dropped and 0 means the default: -5 gives 5 lines and 0 gives 20.
    d->viewer_height = height < 0 ? -height : height;
    if (d->viewer_height == 0) d->viewer_height = 20;
  }
  return u;
}

def_unittype* view_file(FILE* fp, const char* spec, int height, const char* fmt) {
  std::string t;
  // Reads from the stream's present position to its end and leaves it open for the caller. A null
  // stream gives an empty viewer.
  if (fp) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) t.append(buf, n);
  }
  return view_text(t.c_str(), spec, height, fmt);
}

int vok_height_of_text_widget(def_unittype* w) {
  Dialog* d = dialog_of(w);
  return d && d->viewer ? d->viewer_height : 0;
}

// ---- entry values as text -----------------------------------------------------

int vok_fprintf_input_window(FILE* fp, int, def_unittype* w) {
  // The same block is written whichever form holds the values: cold record, then pins, then model.
  // The first two avoid building a model just to save a circuit.
  vokdlg::DialogRecord* r = vokdlg::record_of(w);
  if (!r || !fp) return -1;
  if (r->cold) {
    vokdlg::print_cold(fp, *r);
    return 0;
  }
  if (!r->model && vokdlg::print_pins(fp, w, *r)) return 0;
  Dialog* d = dialog_of(w);
  // The pins count as the values, so they replace the model's before writing.
  vokdlg::load_pins(w, *d, -1);
  for (const Entry& e : d->entries) {
    const vokdlg::Item& it = d->item(e);
    if (it.value_index >= 0) std::fprintf(fp, "v %.9g\n", static_cast<double>(e.value));
    if (it.text_index >= 0) std::fprintf(fp, "t %s\n", vokdlg::quoted(e.text).c_str());
  }
  std::fprintf(fp, "------\n");
  return 0;
}

int vok_fscanf_input_window(FILE* fp, int, def_unittype* w) {
  vokdlg::DialogRecord* r = vokdlg::record_of(w);
  if (!r || !fp) return -1;
  std::vector<vokdlg::StoredEntry> got;
  std::string why;
  // Nothing is applied from a block that does not fit: the dialog keeps its old values, and the
  // file stands behind the block so that reading can go on.
  if (!vokdlg::read_entries(fp, r->parsed->layout, &got, &why)) {
    vok_error("dialog \"%s\": stored entries do not match its format (%s)\n",
              r->model ? r->model->title.c_str() : r->title->c_str(), why.c_str());
    return -1;
  }
  if (r->cold) {
    // A cold dialog takes the values into its record, as its pins would.
    vokdlg::ColdValues v = vokdlg::decode_cold(*r);
    for (const vokdlg::StoredEntry& s : got) {
      const vokdlg::Item& it = r->parsed->layout.items[static_cast<size_t>(s.item)];
      const size_t nf = r->parsed->fields.size();
      if (it.value_index >= 0 && it.num_field >= 0 && static_cast<size_t>(it.num_field) < nf) {
        const bool text = r->parsed->fields[static_cast<size_t>(it.num_field)].text;
        std::vector<float>& f = v.floats[static_cast<size_t>(it.num_field)];
        int k = text ? it.num_pin - 1 : it.num_pin;  // a text field's pin 0 is its text
        if (k >= 0 && static_cast<size_t>(k) < f.size()) f[static_cast<size_t>(k)] = s.value;
      }
      if (it.text_index >= 0 && it.text_field >= 0 && static_cast<size_t>(it.text_field) < nf &&
          r->parsed->fields[static_cast<size_t>(it.text_field)].text)
        v.texts[static_cast<size_t>(it.text_field)] = s.text.substr(0, static_cast<size_t>(Dialog::capacity_of(it)));
    }
    // The old record is given up only when the new one exists.
    if (char* c = vokdlg::encode_cold(*r, v)) {
      std::free(r->cold);
      r->cold = c;
      return 0;
    }
    // The pins come back with the old values, and the branch below then writes the read ones over
    // them.
    vokdlg::make_pins(w);  // no memory for the record: the pins take the values
  }
  if (!r->model) {
    // The pins are the values until the model is made.
    for (const vokdlg::StoredEntry& s : got) {
      const vokdlg::Item& it = r->parsed->layout.items[static_cast<size_t>(s.item)];
      if (it.value_index >= 0)
        if (float* v = vokdlg::value_pin(w, r->output, it)) *v = s.value;
      if (it.text_index >= 0)
        vokdlg::set_text_pin(w, r->output, it, s.text.substr(0, static_cast<size_t>(Dialog::capacity_of(it))));
    }
    return 0;
  }
  Dialog* d = r->model;
  std::vector<Entry> entries = d->entries;
  // Entries and stored values both follow the order of the format, so equal positions belong
  // together.
  for (size_t k = 0; k < entries.size() && k < got.size(); ++k) {
    Entry& e = entries[k];
    const vokdlg::Item& it = d->item(e);
    if (it.value_index >= 0) e.value = got[k].value;
    if (it.text_index >= 0) e.text = got[k].text.substr(0, static_cast<size_t>(e.capacity));
  }
  d->entries = entries;
  // The read values have reached just the model so far; the pins must have them before the next
  // load_pins.
  vokdlg::store_pins(w, *d);
  d->backend->redraw(*d);
  return 0;
}

// Writes a numbered listing for reading by name, such as "@0    = 5": texts are quoted, entries of
// kind n appear as typed and others as numbers. Entries with neither value nor text take no
// number.
int vok_fprintf_input_window_var(FILE* fp, int, def_unittype* w) {
  Dialog* d = dialog_of(w);
  if (!d || !fp) return -1;
  vokdlg::load_pins(w, *d, -1);
  int n = 0;
  for (const Entry& e : d->entries) {
    const vokdlg::Item& it = d->item(e);
    if (it.value_index < 0 && it.text_index < 0) continue;
    char head[32];
    std::snprintf(head, sizeof head, "@%d", n++);
    if (e.kind == 't') std::fprintf(fp, "%-6s= %s\n", head, vokdlg::quoted(e.text).c_str());
    else if (e.kind == 'n') std::fprintf(fp, "%-6s= %s\n", head, e.text.c_str());
    else std::fprintf(fp, "%-6s= %.9g\n", head, static_cast<double>(e.value));
  }
  std::fprintf(fp, "------\n");
  return 0;
}

}  // extern "C"
