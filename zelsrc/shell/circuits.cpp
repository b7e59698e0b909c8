/*
 * Keeps five circuit buffers and makes one current by pointing guRootIcon, guCircuitRoot, the
 * circuit window's shown container and the directory substitutions at it. ZelMakeRootIcons has to
 * run first, since switching and loading follow the root icons it builds. A load picks a buffer,
 * reads the stream into a separate icon and returns that; ZelReplaceCurrentCircuitWithBuffer then
 * moves its contents into the container on display. ZelCmdMove shifts selected icons between
 * containers or buffers in two presses. The auto-start setting exists as a global in force and as
 * a copy per buffer, and a pending Move lets the two differ.
 */
#include "shell/app_windows.h"
#include "shell/circuits.h"

#include "shell/circuit_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <sys/stat.h>

#include "canvas/annotations.h"
#include "canvas/icon_boxes.h"
#include "canvas/selection.h"
#include "canvas/titles.h"
#include "canvas/windows.h"
#include "canvas/wrap.h"
#include "model/rewrite_vars.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/executor.h"
#include "model/install.h"
#include "model/text_buffer.h"
#include "model/variables.h"
#include "model/wires.h"
#include "shell/folder_menu.h"
#include "folders/folder_menu.h"
#include "folders/folders.h"
#include "shell/circuit_load.h"
#include "shell/file_access.h"
#include "shell/move_icons.h"
#include "canvas/scope_draw.h"
#include "model/scopes.h"
#include "shell/commands.h"
#include "shell/dialogs.h"
#include "shell/main_loop.h"
#include "shell/menu.h"
#include "shell/prefs.h"
#include "shell/startup.h"
#include "shell/window_placement.h"

CircuitBuffer gasCircuit[5];
unitptr guIconRoot = nullptr;

namespace {
// The buffer the globals stand for. It changes late in ZelSetCurrentCircuit, so the old number is
// still at hand while windows are unmapped and the auto-start flags compared.
int g_current = 0;
// The buffer into which the next switch stores the shown container and root icon; equal to
// g_current again once a switch is complete.
int g_saved = 0;
bool g_first_time = true;
// The container each buffer had on display when it was left, which may lie deeper than its root
// icon. The first switch fills it with the root icons.
unitptr g_shown_box[5] = {};
// Nonzero while auto-start is off. This is the value in force; auto_start_disabled in the buffer
// is what a switch brings back.
int g_disable_auto_start = 0;

// Replaces a heap string the buffer owns. The old string is freed before the new one is copied, so
// value must not point into field; null leaves the field null.
void set_dir(char*& field, const char* value) {
  std::free(field);
  field = value ? VokStrDup(value) : nullptr;
}
}  // namespace

// Builds guIconRoot first because it hosts the five root icons, then makes buffer 0 current.
// Setting g_first_time lets the next switch fill g_shown_box from the new icons.
void ZelMakeRootIcons() {
  guIconRoot = void_unit(0, 0, ROOT);
  for (int n = 0; n < 5; ++n) {
    CircuitBuffer& b = gasCircuit[n];
    b.root = ZelMakeContainer(ROOT);
    b.root_icon = icon_unit(0, 0, nullptr, nullptr, nullptr, b.root, guIconRoot);
    char lab[20];
    std::snprintf(lab, sizeof lab, "Circuit#%d", n);
    zel_set_iconlabel(b.root_icon, lab);
    set_dir(b.load_dir, ".");
    b.example_dir = nullptr;
    b.name = nullptr;
    b.free_mark = b.not_modifiable = b.auto_start_disabled = 0;
  }
  guRootIcon = gasCircuit[0].root_icon;
  guCircuitRoot = gasCircuit[0].root;
  g_current = g_saved = 0;
  g_first_time = true;
}

int ZelGetCurrentCircuit() { return g_current; }

namespace {

// A stream that keeps no text: a hash of what is written (64-bit FNV-1a)
// and its length.
struct PrintHash {
  uint64_t h = 1469598103934665603ULL;
  uint64_t n = 0;
};

// The cast to unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 as a signed
// char is -23 and would flip the upper bits of the hash as well. Returning the full size tells
// stdio that nothing is left to write.
ssize_t hash_write(void* cookie, const char* buf, size_t size) {
  PrintHash* p = static_cast<PrintHash*>(cookie);
  for (size_t k = 0; k < size; ++k) {
    p->h ^= static_cast<unsigned char>(buf[k]);
    p->h *= 1099511628211ULL;
  }
  p->n += size;
  return static_cast<ssize_t>(size);
}

// The circuit of buffer n as the writer puts it (without data), for telling
// whether it changed since it was loaded or saved: its hash, never 0.
size_t circuit_print(int n) {
  unitptr icon = gasCircuit[n].root_icon;
  // 0 is kept for an empty buffer, which ZelCircuitBufferUnchanged takes as unchanged whatever was
  // noted before.
  if (!icon || !icon->first) return 0;
  PrintHash hash;
  cookie_io_functions_t io{};
  io.write = hash_write;
  FILE* fp = fopencookie(&hash, "w", io);
  if (!fp) return 1;
  ZelSaveCircuit(fp, icon);
  // Closing flushes what stdio still holds through hash_write, so the hash and the length are
  // complete only after this line.
  std::fclose(fp);
  uint64_t h = hash.h ^ (hash.n * 0x9e3779b97f4a7c15ULL);
  // Setting the lowest bit keeps a real print apart from the 0 of an empty buffer: a hash ending
  // in ...10 becomes ...11.
  return static_cast<size_t>(h) | 1;
}

// The print last noted for each buffer. It starts at 0, and since prints of filled buffers are
// odd, a filled buffer that was never noted counts as changed.
size_t g_print[5] = {};

}  // namespace

// Call it once the circuit is in its final state, because the print is taken at this moment.
// Numbers outside 0 to 4 are ignored here, while ZelCircuitBufferUnchanged wraps them.
void ZelNoteCircuitBufferUnchanged(int n) {
  if (n >= 0 && n < 5) g_print[n] = circuit_print(n);
}

int ZelCircuitBufferUnchanged(int n) {
  if (n < 0) return 0;
  // Numbers past the last buffer wrap round, so 7 asks about buffer 2.
  n %= 5;
  size_t now = circuit_print(n);
  return now == 0 || now == g_print[n];
}

unitptr ZelGetRootIconOfCircuit(int n) { return n >= 0 && n < 5 ? gasCircuit[n].root_icon : nullptr; }

// Switching keeps what each buffer showed; the circuit window follows.
void ZelSetCurrentCircuit(int n) {
  if (n < 0 || n > 4) return;
  // Before the first switch nothing has been noted as shown, so each buffer starts with its root
  // icon on display and "." as its load directory.
  if (g_first_time) {
    for (int k = 0; k < 5; ++k) {
      g_shown_box[k] = gasCircuit[k].root_icon;
      set_dir(gasCircuit[k].load_dir, ".");
    }
    g_first_time = false;
  }
  unitptr shown = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  // With nothing on display the buffer's root icon is noted instead, so coming back has a
  // container to show.
  g_shown_box[g_saved] = shown ? shown : gasCircuit[g_saved].root_icon;
  // guRootIcon is the live value and may have been replaced since the last switch, so it is
  // written back before it is overwritten below.
  gasCircuit[g_saved].root_icon = guRootIcon;
  // Worked out from the container on display when the buffer is left, and applied again through
  // ZelMakeCircuitUnmodifyable when it returns.
  gasCircuit[g_saved].not_modifiable = ZelCircuitIsModifyable(g_shown_box[g_saved]) ? 0 : 1;
  g_saved = n;
  // g_current still names the buffer being left. A call with the current number skips the window
  // mapping but still sets the globals again from the buffer.
  if (n != g_current) {
    ZelUnmapWindowsOf(gasCircuit[g_current].root_icon);
    ZelMapWindowsOf(gasCircuit[n].root_icon);
  }
  guCircuitRoot = gasCircuit[n].root;
  ZelGlobalVarIcon(gasCircuit[n].root_icon);
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = g_shown_box[n];
  guRootIcon = gasCircuit[n].root_icon;
  // The new buffer's flag is taken unless auto-start was switched off globally while the buffer
  // being left allows it. The first press of Move does that: global 1, buffer flag 0, so the
  // condition fails and the global stays 1 until the second press.
  if (gasCircuit[g_current].auto_start_disabled || g_disable_auto_start == 0)
    g_disable_auto_start = gasCircuit[n].auto_start_disabled;
  if (n == g_current) return;
  g_current = n;
  // The selected icon and wire belong to the circuit just left, so they are dropped before
  // anything is redrawn.
  guSelectedIcon = nullptr;
  guSelectedWire = nullptr;
  UpdateCircuitPrefs();
  ZelMakeCircuitUnmodifyable(gasCircuit[n].not_modifiable);
  if (gasIconWdw[ZEL_WDW_CIRCUIT].visible) ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
  ZelUpdateScopes(0, gasIconWdw[ZEL_WDW_CIRCUIT].shown);
  ZelDrawAllScopes(1, gasIconWdw[ZEL_WDW_CIRCUIT].shown);
  if (gasIconWdw[ZEL_WDW_WIRE].visible) ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_WIRE]);
  // The menu's buffer choice is set to the new number as well, for switches that did not start
  // from the menu.
  if (guMenue)
    if (float* sel = ZelValuePin(guMenue, 0, 0)) {
      *sel = static_cast<float>(n);
      vok_set_widgets(guMenue, -1);
    }
  // Both names are global to the process, so they are pointed at the directories of the buffer
  // that has become current.
  vok_define_filename_substitution("$EXAMPLE_DIR", gasCircuit[n].example_dir);
  vok_define_filename_substitution("$LOAD_DIR", gasCircuit[n].load_dir);
}

void ZelDefineDefaultExampleDir() {
  std::string dir = std::string(gacZelHome) + "/man/examples";
  // The path is cut to 255 characters before it is defined.
  if (dir.size() > 255) dir.resize(255);
  vok_define_filename_substitution("$EXAMPLE_DIR", dir.c_str());
}

int ZelAutoStartEnabled() { return g_disable_auto_start == 0 ? 1 : 0; }


// Takes units from the end of each root icon until none is left. Buffers whose icon was not made
// or is already gone are skipped.
void ZelClearAllCircuits() {
  for (CircuitBuffer& b : gasCircuit) {
    if (!b.root_icon || is_not_unit(b.root_icon)) continue;
    while (b.root_icon->last) {
      unitptr s = b.root_icon->last;
      RemoveUnit(s);
      // If the unit survived its removal and is still the last one, the loop would never end, so
      // this buffer is given up.
      if (!is_not_unit(s) && b.root_icon->last == s) break;
    }
  }
}

// Keeps the part after the last slash: "/a/b/x.VOK" gives "x.VOK". The old name is freed before
// path is read, so path must not be a pointer got from ZelGetCircuitName. Null clears the name.
void ZelSetCircuitName(const char* path) {
  CircuitBuffer& b = gasCircuit[g_current];
  std::free(b.name);
  b.name = nullptr;
  if (!path) return;
  const char* slash = std::strrchr(path, '/');
  b.name = VokStrDup(slash ? slash + 1 : path);
}

// The pointer belongs to the buffer and is valid until its name is set again; copy it to keep it
// longer.
const char* ZelGetCircuitName() {
  const char* n = gasCircuit[g_current].name;
  return n ? n : "";
}

// Returns either the buffer's own string or the static result, which a later call may overwrite,
// so callers must neither free nor keep it.
const char* ZelGetCircuitPath() {
  static std::string home, result;
  const char* dir = gasCircuit[g_current].load_dir;
  if (!dir) return "";
  // The home directory is expanded once and reused for the rest of the run.
  if (home.empty()) {
    char* h = vok_expand_file_name(nullptr, "~");
    home = h;
    std::free(h);
  }
  std::string d = dir;
  // Tries every leading part that ends before a slash. With home "/home/u", "/home/u/ex/a" fails
  // at "/home", matches at "/home/u" and gives "~/ex/a". A path that is exactly the home directory
  // without a closing slash has no such part and is returned unchanged.
  for (size_t k = d.find('/'); k != std::string::npos; k = d.find('/', k + 1)) {
    std::string head = d.substr(0, k);
    if (!head.empty() && vok_paths_are_equal(head.c_str(), home.c_str())) {
      result = "~" + d.substr(k);
      if (result.size() > 499) result.resize(499);
      return result.c_str();
    }
  }
  return dir;
}

// A number past 4 wraps round and a negative one is refused. The question comes only for mark 1
// with ask 1 on a filled buffer; clearing the mark never asks.
int ZelMarkCircuitBufferAsFree(int mark, int n, int ask) {
  if (n < 0) return 0;
  n %= 5;
  CircuitBuffer& b = gasCircuit[n];
  if (mark == 1 && ask == 1 && b.root_icon && b.root_icon->first) {
    unitptr box = ChooseBox(" All available circuit buffers in use! %n Overwrite next buffer with new circuit? %n        ");
    // A box that could not be made counts as a refusal, and the mark stays as it was.
    bool yes = box && QueryLoop(box) != 0;
    if (box) remove_unit(box);
    if (!yes) return 0;
  }
  b.free_mark = mark;
  return 1;
}

int ZelCircuitOfIcon(unitptr icon) {
  unitptr top = icon;
  // Climbs through the hosts while they are icons. The last one reached is the root icon if the
  // icon lies in a buffer, and the container it wraps is then compared with the five roots.
  for (unitptr u = icon; u && isIconUnit(u); u = u->host) top = u;
  unitptr w = ZelWrappedUnit(top);
  for (int n = 0; n < 5; ++n)
    if (w && gasCircuit[n].root == w) return n;
  return -1;
}

int ZelGetCircuitOf(unitptr icon) {
  int n = ZelCircuitOfIcon(icon);
  if (n >= 0) return n;
  IconRecord* r = ZelIconRecord(icon);
  vok_warning("could not identify circuit of icon %s\n", r && r->label ? r->label : "");
  return -1;
}

// Global and buffer entry change together; with the buffer entry left behind, the next switch back
// would bring the old container and ZelCircuitOfIcon would not find the new one.
void ZelNewCircuitRoot(unitptr container) {
  guCircuitRoot = container;
  gasCircuit[g_current].root = container;
}

// Clears both copies, since a buffer flag left at 1 would turn auto-start off again on returning
// to this buffer.
void ZelEnableAutoStart() {
  g_disable_auto_start = 0;
  gasCircuit[g_current].auto_start_disabled = 0;
}

// ---- loading into a buffer ----------------------------------------------------

namespace {

// Set by a load and removed by EndLoadingMessage, so the message stays up while the caller reads
// data and moves the circuit.
unitptr g_loading_message = nullptr;

unitptr displayed() { return gasIconWdw[ZEL_WDW_CIRCUIT].shown; }


// The nearest buffer below (then above) the current one that is empty or free.
int free_buffer() {
  // The current buffer itself is tried first. With buffer 2 current the order is 2, 1, 0, 3, 4; a
  // buffer with its free mark set is taken even when it holds a circuit.
  for (int k = g_current; k >= 0; --k)
    if (!gasCircuit[k].root_icon->first || gasCircuit[k].free_mark) return k;
  for (int k = g_current + 1; k < 5; ++k)
    if (!gasCircuit[k].root_icon->first || gasCircuit[k].free_mark) return k;
  return -1;
}

void switch_to(int n) {
  if (n == g_current) return;
  if (guMenue)
    if (float* sel = ZelValuePin(guMenue, 0, 0)) {
      *sel = static_cast<float>(n);
      vok_set_widgets(guMenue, -1);
    }
  ZelSetCurrentCircuit(n);
}

// Returns false when the box cannot be made, so nothing is overwritten without an answer.
bool confirm(const char* text) {
  unitptr box = ChooseBox(text);
  if (!box) return false;
  bool yes = QueryLoop(box) != 0;
  remove_unit(box);
  return yes;
}

// Selects the icons directly inside the container, because the move calls work on the selection.
// Other units are passed over and a null container does nothing.
void select_all(unitptr c) {
  for (unitptr s = c ? c->first : nullptr; s; s = s->next)
    if (isIconUnit(s)) ZelSelectIcon(s);
}

}  // namespace

unitptr ZelLoadCircuitFileIntoBuffer(int ask, int auto_start, FILE* fp) {
  if (!fp) return nullptr;
  // Icon units read circuit text with their load method; without one nothing
  // is changed (no buffer is switched or emptied for a load that cannot be read).
  vok_load_fn reader = ZelReadsCircuitText(guRootIcon) ? guRootIcon->load : nullptr;
  if (!reader) {
    vok_error("zel: circuit files cannot be read: no circuit reader in this build\n");
    return nullptr;
  }
  IconWindow& wire = gasIconWdw[ZEL_WDW_WIRE];
  int wire_visible = wire.visible;
  // The wire window counts as hidden during the load, which keeps ZelSetCurrentCircuit from
  // redrawing it. Each return after this point has to put the old value back.
  wire.visible = 0;
  set_vok_inputfilter(zel_input_filter);
  int kind = vok_file_type(fp);
  // Another buffer is sought only for stdin or a file of type 1, and only if the container on
  // display holds something. Otherwise the load goes into the current buffer.
  if ((fp == stdin || kind == 1) && displayed() && displayed()->first) {
    int n = free_buffer();
    if (n >= 0) {
      switch_to(n);
    } else if (displayed()->first) {
      if (ask && !confirm(" All available circuit buffers in use! %n Overwrite current buffer with new circuit? %n        ")) {
        wire.visible = wire_visible;
        return nullptr;
      }
      ZelClearIconBox(displayed(), 1);
    }
  }
  // What the load changes besides the circuit, put back when it fails.
  const int kept_disable = g_disable_auto_start, kept_buffer_disable = gasCircuit[g_current].auto_start_disabled;
  const int kept_steps = giPrefSteps, kept_adapt = giPrefAdapt, kept_hide = giDoHide;
  // Must follow the choice of the buffer, as g_current is now the one being loaded. Global and
  // buffer copy are set alike, so a later switch keeps the setting.
  if (auto_start) {
    ZelEnableAutoStart();
  } else {
    g_disable_auto_start = 1;
    gasCircuit[g_current].auto_start_disabled = 1;
  }
  // The icon is made directly under ROOT, apart from the buffer's root icon, so what is read stays
  // separate until the caller moves it.
  unitptr fresh = icon_unit(0, 0, nullptr, nullptr, nullptr, guCircuitRoot, ROOT);
  if (!fresh) {
    wire.visible = wire_visible;
    return nullptr;
  }
  if (!vok_batchmode() && !giEmbedMode) {
    g_loading_message =
        makeQueryWdw("Info", "%n%n%n%n       Loading and building circuits...       %n%n%n%n%n", 0);
    if (g_loading_message) ctrl_unit(W_OPEN, g_loading_message);
    ZelSetBusyCursor();
  }
  if (vok_XFlush) vok_XFlush();
  // Global variables belong to the fresh icon while the text is read and go back to the root icon
  // right afterwards.
  ZelGlobalVarIcon(fresh);
  reader(fp, fresh);
  ZelGlobalVarIcon(guRootIcon);
  wire.visible = wire_visible;
  // An incomplete load still returns its icon, so the caller must deal with a partial circuit.
  // Only the auto-start flags and the preferences return to their earlier values, and
  // ZelSetNewPrefs then applies them.
  if (ZelLoadIncomplete()) {
    g_disable_auto_start = kept_disable;
    gasCircuit[g_current].auto_start_disabled = kept_buffer_disable;
    giPrefSteps = kept_steps;
    giPrefAdapt = kept_adapt;
    giDoHide = kept_hide;
    ZelSetNewPrefs();
  }
  return fresh;
}

// Needed after a load that returns null as well. The unit check covers a message window that has
// already been removed, and the normal cursor is set in any case.
void EndLoadingMessage() {
  if (g_loading_message && !is_not_unit(g_loading_message)) remove_unit(g_loading_message);
  g_loading_message = nullptr;
  ZelSetNormalCursor();
}

void ZelReplaceCurrentCircuitWithBuffer(unitptr loaded, unitptr destination, int take_user_windows) {
  IconRecord* from = ZelIconRecord(loaded);
  IconRecord* to = ZelIconRecord(destination);
  if (!from || !to) return;
  // The icon moves below act on selected icons, so everything loaded is selected first.
  select_all(loaded);
  if (take_user_windows && from->user_dialog) {
    // The loaded circuit's user dialog becomes the destination's; the icons keep their references.
    if (to->user_dialog && !is_not_unit(to->user_dialog)) remove_unit(to->user_dialog);
    if (to->user_dialog_def && !is_not_unit(to->user_dialog_def)) remove_unit(to->user_dialog_def);
    // The destination owns its format and variable names, so they are released before the loaded
    // ones take their place.
    std::free(to->user_dialog_fmt);
    for (int k = 0; k < to->nvars; ++k) std::free(to->var_names[k]);
    std::free(to->var_names);
    to->user_dialog = from->user_dialog;
    to->user_dialog_def = from->user_dialog_def;
    to->user_dialog_fmt = from->user_dialog_fmt;
    to->var_names = from->var_names;
    to->nvars = from->nvars;
    // Ownership has passed to the destination. Clearing the source keeps the dialog and the names
    // from being released a second time when the loaded icon is removed.
    from->user_dialog = from->user_dialog_def = nullptr;
    from->user_dialog_fmt = nullptr;
    from->var_names = nullptr;
    from->nvars = 0;
    ZelReregisterAppWindow(loaded, destination);
    ZelMoveAllAnnotations(loaded, destination);
    // Array index substitution is off for the length of the move; the two calls must stay paired.
    ZelDisableArrayIndexSubstitution();
    ZelMoveIcons0(loaded, destination, nullptr);
    ZelEnableArrayIndexSubstitution();
  } else {
    ZelMoveAllAnnotations(loaded, destination);
    ZelMoveIcons0(loaded, destination, "$@");
  }
  // The wires and the note unit follow the icons.
  while (unitptr s = loaded->first) vok_change_host0(s, destination);
  ZelDeselectSubicons(destination);
  if (gasIconWdw[ZEL_WDW_CIRCUIT].visible) {
    gpsCurrentIconWdw = &gasIconWdw[ZEL_WDW_CIRCUIT];
    ZelUpdateCircuitWindowTitle(nullptr);
    ZelUpdateScopes(1, destination);
  } else {
    ZelUpdateScopes(0, destination);
  }
}

// ---- Move -------------------------------------------------------------------

namespace {

// The selected icons of source and the child container dest with all it
// holds become one new container in its place, every wire kept; the new
// container takes dest's label and user name. Returns it, or none.
unitptr MoveIntoChildWithWires(unitptr source, unitptr dest) {
  // The wrapping works on the container on display, so source is shown for a moment. On success
  // the new container is shown in the end, as dest no longer exists.
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = source;
  // dest joins the icons already selected and is wrapped with them. Its own icons are then moved
  // up into the new container, and the emptied dest is removed.
  ZelSelectIcon(dest);
  unitptr made = ZelWrapSelectedUnits();
  if (!made) {
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = dest;
    return nullptr;
  }
  for (unitptr s = dest->first; s; s = s->next)
    if (isIconUnit(s)) ZelSelectIcon(s);
  ZelMoveSelectedUnitsWithWires(dest, made, 1);
  IconRecord *from = ZelIconRecord(dest), *to = ZelIconRecord(made);
  if (from && to) {
    if (from->label) ZelSetIconLabel(from->label, made);
    std::free(to->user_name);
    to->user_name = from->user_name ? VokStrDup(from->user_name) : nullptr;
  }
  // The selection must not go on pointing at an icon that is about to be removed.
  if (guSelectedIcon == dest) guSelectedIcon = nullptr;
  ZelRemoveIconWithWires(dest);
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = made;
  return made;
}

}  // namespace

// The first press notes the source container and opens the info box; the user then opens the
// destination, and the second press moves the selected icons there. st has to survive between the
// two, and info_box tells which press this is.
void ZelCmdMove(ZelMoveState* st) {
  if (!st) return;
  unitptr shown = displayed();
  // A container with a fixed set of methods also ends a pending move, while the by-reference
  // refusal below leaves st as it is.
  if (ZelIconExportsMethods(shown)) {
    if (st->info_box && !is_not_unit(st->info_box)) remove_unit(st->info_box);
    st->info_box = nullptr;
    AlertBox(" No Move into or out from this container! %n       [is fixed set of methods] %n            ");
    return;
  }
  if (ZelCircuitIsNotModifyable()) {
    AlertBox(" No Move into or out from this container! %n [is part of circuit that is by-reference] %n            ");
    return;
  }
  if (!st->info_box) {
    st->source = shown;
    st->source_buffer = g_current;
    st->auto_start_was_on = ZelAutoStartEnabled();
    // Only the global flag is changed, so the buffer's own setting is still there to be restored
    // at the second press.
    if (st->auto_start_was_on) g_disable_auto_start = 1;
    st->source_root = guRootIcon;
    st->info_box = InfoBox(" Open Destination Icon for Move, %n      then toggle `Move' again   ");
    if (st->info_box && st->info_box->ninp > 0) *static_cast<float*>(st->info_box->inp[0]->pins[0]->val) = 3.0f;
    return;
  }
  IconWindow* prev = gpsCurrentIconWdw;
  gpsCurrentIconWdw = &gasIconWdw[ZEL_WDW_CIRCUIT];
  if (st->auto_start_was_on) g_disable_auto_start = gasCircuit[g_current].auto_start_disabled;
  unitptr dest = shown;
  unitptr source = st->source;
  ZelSetBusyCursor();
  if (!is_not_unit(st->info_box)) remove_unit(st->info_box);
  st->info_box = nullptr;
  int moved = 0;
  bool asked_off = false;
  ZelDisableArrayIndexSubstitution();
  // The source lies in another buffer, so its global variables do not reach the destination and
  // have to be replaced while its root is in charge.
  if (source && !is_not_unit(source) && st->source_buffer != g_current) {
    // Global references are replaced by their values (in the source
    // circuit's scope) whether or not the destination has variables of its own.
    ZelGlobalVarIcon(st->source_root);
    moved = ZelMoveIcons(source, dest, "$@");
    ZelGlobalVarIcon(guRootIcon);
  } else if (source && !is_not_unit(source)) {
    // Wires can be kept only between a container and its direct parent or child, so only here is
    // the user asked.
    if (dest == source->host || source == dest->host) {
      unitptr box = ChooseBox("      ( %b%lk`eep|cl`ear wires) %n      when moving icons   %n       ");
      int answer = box ? QueryLoop(box) : 0;
      // The pin belongs to the box, so its value is read before the box is removed.
      float* clear = box ? ZelValuePin(box, 0, 0) : nullptr;
      bool clear_wires = clear && *clear > 0;
      if (box) remove_unit(box);
      if (gasIconWdw[ZEL_WDW_CIRCUIT].visible) ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
      if (answer == 0) {
        asked_off = true;
      } else if (clear_wires) {
        moved = ZelMoveIcons(source, dest, "@");
      } else if (dest == source->host) {
        // Counted before the move, while the icons are still selected in source.
        moved = ZelNumSelectedIcons(source);
        ZelMoveSelectedUnitsWithWires(source, dest, 0);
      } else {
        unitptr made = MoveIntoChildWithWires(source, dest);
        if (made) {
          moved = 1;
          // The old destination was replaced, so the mapping and redrawing below have to use the
          // new container.
          dest = made;
        }
      }
    } else {
      moved = ZelMoveIcons(source, dest, "@");
    }
  }
  ZelEnableArrayIndexSubstitution();
  // Declining the question is not a failure, so it brings no alert.
  if (!asked_off && moved == 0)
    AlertBox(" Failure to move selected icons: %n illegal destination specified! %n      ");
  if (moved > 0) {
    if (source && !NumSubiconsOf(source)) {
      vok_define_filename_substitution("$LOAD_DIR", ".");
      if (st->source_buffer >= 0 && st->source_buffer < 5) set_dir(gasCircuit[st->source_buffer].load_dir, ".");
    }
    // From the source upward, each container below the root has its use of variables worked out
    // again, as the icons that used them may have left.
    for (unitptr c = source; c && c != st->source_root && isIconUnit(c); c = c->host) ZelIconUsesVariables(c);
    ZelMapWindowsOf(dest);
    if (gasIconWdw[ZEL_WDW_CIRCUIT].shown == dest) ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
  }
  *st = ZelMoveState{};
  ZelSetNormalCursor();
  gpsCurrentIconWdw = prev;
}

// ---- the command menu after folder changes --------------------------------------

unitptr ZelUpdateMenue(unitptr menu, int added) {
  // Batch and embedded runs keep the menu they were given, which may be null.
  if (vok_batchmode() || giEmbedMode) return menu;
  float hide = 0;
  if (float* h = menu ? ZelValuePin(menu, 0, ZEL_CMD_HIDE) : nullptr) hide = *h;
  int prev = vok_winget();
  // Read before the record gets the new window, to tell below whether the previous window was the
  // old menu.
  int menu_wdw = gasIconWdw[ZEL_WDW_MENU].id;
  unitptr fresh = ZelCreateMenuUnit(ZEL_MENU_COMMANDS, ZelCompactMenu() ? gacZelShortCommands : gacZelCommands);
  if (!fresh) return menu;
  // The old menu goes only once the new one exists, so a failure above leaves a working menu.
  if (menu) ZelRemoveMenuUnit(menu);
  guMenue = fresh;
  if (float* h = ZelValuePin(fresh, 0, ZEL_CMD_HIDE)) *h = hide;
  ZelSetButtonForFolder(1, giCurrentFolder, ZEL_MENU_COMMANDS, fresh);
  vok_set_widgets(fresh, -1);
  ctrl_unit(W_OPEN, fresh);
  IconWindow& rec = gasIconWdw[ZEL_WDW_MENU];
  rec.shown = fresh;
  rec.id = ctrl_unit(W_GETWID, fresh);
  if (rec.id >= 0) vok_winset(rec.id);
  // The previous window becomes current again unless it was the old menu's, which is gone by now.
  if (prev != menu_wdw && prev != VOK_NO_WINDOW) vok_winset(prev);
  ZelReinitializeWindowPlacement();
  // The folders added: their manual pages and examples, their boxes laid out.
  for (int k = std::max(0, NUMICONFOLDERS - added); k < NUMICONFOLDERS; ++k) {
    ZelRegisterManpagesForFolders(k, 1, gacZelHome);
    ZelRegisterExamplesForFolders(k, 1, gacZelHome);
    ZelArrangeIcons(ZelIconBoxOfFolder(k));
  }
  return fresh;
}

// dir must not be the buffer's own load_dir, because set_dir frees that string and dir is read
// again afterwards.
void ZelRedefineLoadPath(const char* dir) {
  vok_define_filename_substitution("$LOAD_DIR", ".");
  set_dir(gasCircuit[g_current].load_dir, dir);
  if (dir) vok_define_filename_substitution("$LOAD_DIR", dir);
}

void ZelUpdateCircuitWindowTitle(const char* path) {
  if (path) ZelSetCircuitName(path);
  IconWindow& c = gasIconWdw[ZEL_WDW_CIRCUIT];
  // The name is already set at this point, so it is kept even when there is no window to retitle.
  if (!c.visible || c.id < 0) return;
  IconWindow* prev = gpsCurrentIconWdw;
  int prev_id = vok_winget();
  gpsCurrentIconWdw = &c;
  vok_winset(c.id);
  ZelDefaultCircuitWdwTitle();
  gpsCurrentIconWdw = prev;
  if (prev_id != VOK_NO_WINDOW) vok_winset(prev_id);
}

// ---- examples of icon types -------------------------------------------------------

namespace {

bool exists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// name+suffix in "sub" of a package directory of the folder, then of the home.
std::string find_in_packages(const std::string& name, const char* suffix, int slot, const char* sub) {
  // The home directory closes the colon-separated list, so a file in a folder's package is found
  // before one of the same name there.
  std::string list = ZelPackagePathOfFolder(slot) ? ZelPackagePathOfFolder(slot) : "";
  list += std::string(list.empty() ? "" : ":") + gacZelHome;
  size_t a = 0;
  for (;;) {
    size_t b = list.find(':', a);
    std::string dir = list.substr(a, b == std::string::npos ? std::string::npos : b - a);
    if (!dir.empty()) {
      char* e = vok_expand_file_name(nullptr, dir.c_str());
      std::string d = e ? e : "";
      std::free(e);
      // Relative entries count from the home directory: "pkg" is searched as home + "/pkg".
      if (!d.empty() && d[0] != '/') d = std::string(gacZelHome) + "/" + d;
      std::string p = d + "/" + sub + "/" + name + suffix;
      if (exists(p)) return p;
    }
    if (b == std::string::npos) break;
    a = b + 1;
  }
  return "";
}

}  // namespace

void ZelLoadExampleFor(unitptr icon, int slot) {
  IconRecord* r = icon ? ZelIconRecord(icon) : nullptr;
  if (!r || !r->manpage || !*r->manpage) return;
  // The plain file is looked for in every directory before a packed one is considered.
  std::string file = find_in_packages(r->manpage, ".VOK", slot, "man/examples");
  if (file.empty()) {
    file = find_in_packages(r->manpage, ".VOK.gz", slot, "man/examples");
    if (file.empty()) return;
    // Cuts ".gz" off, so "x.VOK.gz" is opened as "x.VOK" and the name also serves for the data
    // file below.
    file.resize(file.size() - 3);
  }
  FILE* fp = ZelOpenFile(file.c_str(), nullptr, "Rgz");
  if (!fp) {
    // The text is read as a box format, so "%%n" leaves a "%n" for the box and percent signs in
    // the path are escaped.
    std::string t = zel::Format(" Unable to load example %%n %s[.gz] %%n", zel::EscapeForFormat(file.c_str()).c_str());
    if (t.size() > 500) t.resize(500);
    AlertBox(t.c_str());
    return;
  }
  // A buffer whatever the file holds.
  int n = free_buffer();
  if (n >= 0) {
    switch_to(n);
  } else if (displayed() && displayed()->first) {
    if (!confirm(" All available circuit buffers in use! %n Overwrite current buffer with new circuit? %n        ")) {
      ZelCloseFile(fp, "Rgz");
      return;
    }
    ZelUndefineUnit(displayed());
    ZelClearIconBox(displayed(), 1);
  }
  char* dir = ZelPathFromFile(file.c_str());
  vok_define_filename_substitution("$EXAMPLE_DIR", ".");
  set_dir(gasCircuit[g_current].example_dir, dir);
  if (dir) vok_define_filename_substitution("$EXAMPLE_DIR", dir);
  ZelRedefineLoadPath(dir);
  std::free(dir);
  vok_clear_exception();
  unitptr loaded = ZelLoadCircuitFileIntoBuffer(1, 1, fp);
  if (!loaded) {
    ZelCloseFile(fp, "Rgz");
    EndLoadingMessage();
    return;
  }
  // Decided before the contents are moved, since the replacement selects icons: the circuit's own
  // user dialog is taken only when no icon is selected.
  const int take_user_windows = guSelectedIcon == nullptr ? 1 : 0;
  // Data may follow the circuit in the same stream, which therefore has to stay open until it is
  // read.
  if (VokDataFileFollows(fp, loaded) == 1) {
    ZelLoadDataIntoCircuit(fp, loaded);
    ZelCloseFile(fp, "Rgz");
  } else {
    ZelCloseFile(fp, "Rgz");
    std::string data = file;
    size_t dot = data.rfind('.');
    // The data file has the same name with a lower-case ending: "x.VOK" is accompanied by "x.vok".
    // If lowering changes nothing, no second file is opened.
    for (size_t k = dot == std::string::npos ? data.size() : dot; k < data.size(); ++k)
      data[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(data[k])));
    if (data != file && (exists(data) || exists(data + ".gz")))
      if (FILE* dp = ZelOpenFile(data.c_str(), nullptr, "Rgz")) {
        ZelLoadDataIntoCircuit(dp, loaded);
        ZelCloseFile(dp, "Rgz");
      }
  }
  unitptr shown = displayed();
  ZelReplaceCurrentCircuitWithBuffer(loaded, shown, take_user_windows);
  ZelRemoveLoadedIcon(loaded);
  EndLoadingMessage();
  if (guCircuitRoot) ctrl_unit(W_REDRAW, guCircuitRoot);
  ZelRedrawWiresOf(shown);
  if (gasIconWdw[ZEL_WDW_CIRCUIT].visible) ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
  if (shown && !is_not_unit(shown)) {
    // These steps need the icons in their final container, so they come after the move and the
    // removal of the loaded icon.
    ZelFindWindowHosts(shown);
    ZelExecInitMethods(shown);
    ZelReportAnyInitializationErrors(shown);
  }
}
