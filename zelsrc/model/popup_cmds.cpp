// Popup commands of icons and the Define shortcut of dialog windows.
#include "model/popup_cmds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/define_layout.h"
#include "model/dialog_entries.h"
#include "model/executor.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/text_buffer.h"

namespace {

// Compared byte for byte by ZelTestDefaultCommands, so order and commas count; "Define,Name," must
// also stay adjacent, because ZelMakeCommandMenu cuts the pair out as one text.
const char kDefaultCommands[] = "Adapt,Define,Name,Save,Load,Misc";

IconRecord* record(unitptr icon) { return isIconUnit(icon) ? ZelIconRecord(icon) : nullptr; }

// Names and commands are pasted into window formats, where '%' starts an item, so they are escaped
// here first.
std::string esc(const std::string& s) { return zel::EscapeForFormat(s.c_str()); }

std::string shown_name(unitptr icon) { return ZelMakeName3String("", "", icon); }

std::string text_of(unitptr w, int field) {
  const char* t = ZelTextOfField(w, field);
  return t ? t : "";
}

// Takes the field by reference, so the record itself gets the new pointer. The std::string has its
// own storage, so freeing the old text first cannot destroy it.
void set_text(char*& field, const std::string& value) {
  std::free(field);
  field = VokStrDup(value.c_str());
}

// Runs a query window until Cancel or Ok: 0 Cancel, else Ok.
int run_query(unitptr window) { return gZelModelHooks.query_loop(window); }

void define_layout(unitptr icon) { ZelDefineUnit(icon); }

// ---- built-in commands ----------------------------------------------------------

void adapt_command(unitptr icon) {
  gZelModelHooks.set_busy_cursor();
  zel_adapt_unit(ZelWrappedUnit(icon));
  gZelModelHooks.set_normal_cursor();
}

void name_command(unitptr icon) {
  float x = 0, y = 0;
  ZelIconPos(icon, &x, &y);
  gZelModelHooks.name_icon_at_pos(static_cast<int>(x) + 40, static_cast<int>(y) + 40);
  gZelModelHooks.redraw_circuit_window();
}

// Load or Save of the wrapped unit's data: the dialog asks again while the
// named file cannot be opened.
void data_command(unitptr icon, bool load) {
  IconRecord* r = record(icon);
  unitptr w = r ? r->wrapped : nullptr;
  if (!w) return;
  unitptr d = load ? gZelModelHooks.query_window(
                         "Load_Data", " Load data for icon from file: %n %60t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", 0)
                   : gZelModelHooks.query_window(
                         "Save_Data", " Save data from icon to file: %n %60t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", 0);
  if (!d) return;
  char*& last = load ? r->last_loaded : r->last_saved;
  const char* mode = load ? "r" : "w";
  vok_input_wdw_strcpy(d, 1, last ? last : "");
  while (run_query(d) != 0) {
    std::string name = text_of(d, 1);
    gZelModelHooks.set_busy_cursor();
    FILE* fp = gZelModelHooks.open_file(name.c_str(), mode);
    if (fp) {
      if (load) load_unit(fp, w);
      else save_unit(fp, w);
      gZelModelHooks.close_file(fp, mode);
    }
    gZelModelHooks.set_normal_cursor();
    // The name is stored even when the file could not be opened, so the next dialog starts with
    // it; Cancel stores nothing.
    set_text(last, name);
    if (fp) break;
  }
  remove_unit(d);
}

void version_command(unitptr icon) {
  IconRecord* r = record(icon);
  if (!r) return;
  bool modifiable = !ZelCircuitIsNotModifyable();
  std::string fmt;
  if (r->origin) {
    char name[100] = "", folder[300] = "", folder_version[50] = "", icon_version[50] = "";
    // Reads up to four words separated by blanks; each width is one less than its buffer, to leave
    // room for the final zero. Words missing from origin stay empty because the buffers start
    // empty.
    std::sscanf(r->origin, "%99s %299s %49s %49s", name, folder, folder_version, icon_version);
    // Format runs over this text first: "%%n" becomes the window item "%n", while "%-12s" is
    // filled in here. An item meant for the window therefore needs a doubled percent sign.
    std::string f = " Version info: %%n by-reference icon \"%s\": %%n name        :  %-12s V%s %%n from folder :  %-12s V%s %%n ";
    if (modifiable) f += "Expand to normal icon? %%b%%lNo|Yes %%n ";
    f += "%%[%%0:1:0:10d%%lCancel %%d%%lOk%%]%%H ";
    fmt = zel::Format(f.c_str(), esc(shown_name(icon)).c_str(), esc(name).c_str(), esc(icon_version).c_str(),
                      esc(folder).c_str(), esc(folder_version).c_str());
  } else {
    fmt = " no version info %n %[%0:1:0:10d%lCancel %d%lOk%]%H ";
  }
  unitptr d = gZelModelHooks.query_window("Version", fmt.c_str(), 0);
  if (!d) return;
  bool ok = run_query(d) != 0;
  float* yes = ZelValuePin(d, 0, 0);
  // Value 0 answers the question only when the question was part of the window, hence the tests of
  // modifiable and origin. The result is kept in a bool because the window is removed before the
  // icon is expanded.
  bool expand = ok && modifiable && r->origin && yes && *yes > 0;
  remove_unit(d);
  if (expand) ZelExpandByReferenceDefinition(icon, 0);
}

// The ten trace levels of the Misc dialog: -2 (silent), -1 (nowarn), 0 to 7.
void misc_command(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  if (!w) return;
  int n = NumSubiconsOf(icon);
  std::string subicons = n > 0 ? zel::Format(" (%d subicons)", n) : std::string();
  std::string fmt = zel::Format(
      " Miscelleneaous options for \"%s\"%s: %%n Set diagnostics: %%n%%[ %%0:1:0:8b%%lsilent %%b%%lnowarn "
      "%%0:1:1b%%lnormal %%0:1:0:3b%%l1 %%b%%l2 %%b%%l3 %%b%%l4 %%b%%l5 %%b%%l6 %%b%%l7%%] %%n "
      "%%[%%0:1:0:10d%%lCancel %%d%%lOk%%]%%H ",
      esc(shown_name(icon)).c_str(), esc(subicons).c_str());
  unitptr d = gZelModelHooks.query_window("Misc", fmt.c_str(), 0);
  if (!d) return;
  // Button k stands for level k - 2, so level 0 sets button 2 and level 7 sets button 9. The clamp
  // makes sure that exactly one button matches.
  int level = std::clamp(vok_trace_level_of(w), -2, 7);
  for (int k = 0; k < 10; ++k)
    if (float* v = ZelValuePin(d, 0, k)) *v = k == level + 2 ? 1.0f : 0.0f;
  vok_set_widgets(d, -1);
  if (run_query(d) != 0)
    for (int k = 0; k < 10; ++k) {
      float* v = ZelValuePin(d, 0, k);
      if (v && *v > 0) vok_trace(k - 2, w, static_cast<int>(*v));
    }
  remove_unit(d);
}

}  // namespace

int ZelTestDefaultCommands(const char* list) {
  if (!list) return 0;
  if (std::strcmp(list, kDefaultCommands) == 0) return 1;
  int major = 0, minor = 0;
  // "Version 2.1," gives two numbers, and the text behind the first comma must then equal the
  // default list. "Version 2," gives only one number and is rejected.
  if (std::sscanf(list, "Version %d.%d", &major, &minor) != 2) return 0;
  const char* comma = std::strchr(list, ',');
  return comma && std::strcmp(comma + 1, kDefaultCommands) == 0 ? 1 : 0;
}

char* ZelMakeCommandMenu(unitptr icon) {
  IconRecord* r = record(icon);
  std::string s;
  // Newlines go first, since one between "Define," and "Name," would hide the pair from the
  // substitution below.
  for (const char* p = r && r->popup_commands ? r->popup_commands : ""; *p; ++p)
    if (*p != '\n') s += *p;
  if (!ZelCircuitIsNotModifyable()) return VokStrDup(s.c_str());
  return vok_str_subst(0, -1, s.c_str(), "Define,Name,", ",");
}

int ZelExecuteCommand(const char* command, unitptr icon) {
  IconRecord* r = record(icon);
  if (!r || !command) return 0;
  while (*command == ':') ++command;
  const std::string cmd = command;
  unitptr w = r->wrapped;
  // An inner unit's name is tried before the built-in words, so a unit named "Load" runs in place
  // of the Load dialog.
  if (unitptr inner = w ? find_unit_by_name(command, w, 0) : nullptr) {
    gZelModelHooks.set_busy_cursor();
    exec_unit(inner);
    gZelModelHooks.set_normal_cursor();
    return 1;
  }
  bool modifiable = !ZelCircuitIsNotModifyable();
  // In a locked circuit Name and Define fail their tests here and fall through to the control mode
  // lookup, whatever the menu offered. A built-in command whose dialog is cancelled still returns
  // 1.
  if (cmd == "Name" && modifiable) name_command(icon);
  else if (cmd == "Define" && modifiable) define_layout(icon);
  else if (cmd == "Adapt") adapt_command(icon);
  else if (cmd == "Version") version_command(icon);
  else if (cmd == "Load") data_command(icon, true);
  else if (cmd == "Save") data_command(icon, false);
  else if (cmd == "Misc") misc_command(icon);
  else if (int code = VokCtrlModeStrToNum(command); code != 0 && w) ctrl_unit(code, w);
  else {
    vok_alert_box(zel::Format(" Unable to carry out command \"%s\": %%n Icon contains no subunit with that name! %%n"
                              "              ",
                              esc(cmd).c_str())
                      .c_str());
    return 0;
  }
  return 1;
}

void ZelExpandByReferenceDefinition(unitptr icon, int recursive) {
  IconRecord* r = record(icon);
  if (!r) return;
  if ((r->flags & ZEL_ICON_BY_REFERENCE) && r->origin) {
    char* list = r->popup_commands;
    // Cuts the list in place up to its first comma, so the version item must lead: "Version
    // 2.1,Adapt,Save" becomes "Adapt,Save". The extra byte moves the final zero.
    if (list && std::strstr(list, "Version"))
      if (char* comma = std::strchr(list, ',')) std::memmove(list, comma + 1, std::strlen(comma + 1) + 1);
    std::free(r->origin);
    r->origin = nullptr;
    r->flags &= ~ZEL_ICON_BY_REFERENCE;
  }
  if (recursive)
    for (unitptr s = icon->first; s; s = s->next)
      if (isIconUnit(s)) ZelExpandByReferenceDefinition(s, 1);
}

// The type letter of the entry decides which values are accepted and where they go: number and
// text fields get the text, buttons and 's' items the value pin. A refusal leaves the window as it
// was.
int MkUserWdwEntry(unitptr window, int n, const char* value) {
  auto refuse = [n](const char* text) {
    error_msg(0, "Zel", n, text);
    return 0;
  };
  if (!window || is_not_unit(window))
    return refuse("ignoring command line var @%d - no user dialog window defined!\n");
  int text_pos = 0, num_pos = 0;
  char slot = find_input_win_item_at(n, window, &text_pos, &num_pos);
  if (!slot) return refuse("ignoring command line var @%d - no suitable entry defined!\n");
  const std::string v = value ? value : "";
  // The entry's text buffer grows to hold the value.
  auto set_entry_text = [&] {
    vok_input_wdw_strcpy(window, text_pos, v.c_str());
    return 1;
  };
  auto set_entry_value = [&](float x) {
    float* p = ZelValuePin(window, 0, num_pos);
    if (!p) return refuse("ignoring command line var @%d - no suitable entry defined!\n");
    *p = x;
    return 1;
  };
  switch (slot) {
    case 'I': case 'i': case 'J': case 'j':
      return isIntNum(v.c_str()) ? set_entry_text() : refuse("wrong type of var @%d - int value expected!\n");
    case 'f': case 'F': case 'g': case 'G':
      return isFloatNum(v.c_str()) ? set_entry_text() : refuse("wrong type of var @%d - float value expected!\n");
    case 'b': case 'B': case 'c': case 'C': case 'd': case 'D':
      if (v != "0" && v != "1") return refuse("wrong type of var @%d - 0/1 value for button expected!\n");
      return set_entry_value(v == "1" ? 1.0f : 0.0f);
    case 's': case 'S':
      if (!isFloatNum(v.c_str())) return refuse("wrong type of var @%d - float value for button expected!\n");
      return set_entry_value(std::strtof(v.c_str(), nullptr));
    case 't': case 'T': case 'm': case 'M':
      return set_entry_text();
    default:
      return refuse("illegal field type for var @%d!\n");
  }
}

// ---- the Define shortcut ------------------------------------------------------------

void ZelEnableDefineFunction1(unitptr icon) { vok_but3_action_for_input_window(ZelDefineCommand1, icon); }

// The install dialog stays off while this shortcut is active; ZelDefineCommand2 or
// ZelDisableDefineFunction must follow to turn it on again.
void ZelEnableDefineFunction2(unitptr icon) {
  ZelDisableInstallDialog();
  vok_but3_action_for_input_window(ZelDefineCommand2, icon);
}

// Clears the flag too, so ZelDefineCommand2WasCalled has to be read before this call.
void ZelDisableDefineFunction() {
  vok_but3_action_for_input_window(nullptr, nullptr);
  giZelDefineCommand2WasCalled = 0;
  ZelEnableInstallDialog();
}

// The action is taken off while the layout dialog runs, so button 3 cannot start it a second time
// from inside, and is put back for the same icon afterwards.
int ZelDefineCommand1(unitptr icon) {
  giZelDefineCommand2WasCalled = 0;
  vok_but3_action_for_input_window(nullptr, nullptr);
  define_layout(icon);
  vok_but3_action_for_input_window(ZelDefineCommand1, icon);
  return 1;
}

// Opens no layout dialog itself: it closes the user dialog and raises the flag, by which the
// caller learns that Define was asked for. The flag is raised even when there is no user dialog.
int ZelDefineCommand2(unitptr icon) {
  IconRecord* r = record(icon);
  if (unitptr d = r ? r->user_dialog : nullptr) {
    ctrl_unit(W_CLOSE, d);
    int n = ZelNumValues(d);
    // Sets the last value, pin 4 of 5, as if that button had been pressed; a dialog without values
    // is skipped.
    if (float* ok = n > 0 ? ZelValuePin(d, 0, n - 1) : nullptr) *ok = 1;
    vok_set_widgets(d, -1);
  }
  ZelEnableInstallDialog();
  giZelDefineCommand2WasCalled = 1;
  return 1;
}

int ZelDefineCommand2WasCalled() { return giZelDefineCommand2WasCalled; }
