/*
 * Handles the keys that act on the whole editor: a help window, a mode that hides the windows
 * until a button is pressed, and Alt keys sent to editor commands. The two create functions make
 * the windows and register their function keys, and must run before the key functions have an
 * effect. The Alt dispatcher takes the last key from the command menu and runs the command itself,
 * sets a menu value, or presses a menu button. Code that opens, closes or unmaps windows puts the
 * runtime's current window back afterwards.
 */
#include "shell/keys.h"

#include <string>

#include "canvas/bottom_menu.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "canvas/wire_routing.h"
#include "canvas/wrap.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "shell/commands.h"
#include "shell/dialogs.h"
#include "shell/main_loop.h"
#include "shell/move_icons.h"
#include "shell/run.h"

unitptr guF1Window = nullptr;
int giF1WindowIsClosed = 1;
unitptr guHideWindow = nullptr;

namespace {

// These strings are joined with "%n" into one dialog format, so they are not plain text: a literal
// percent sign in a new line would be read as a directive.
const char* const kHelpLines[] = {
    " %11l Zel accelerator keys: %0l ",
    " Esc           leave current dialog with Cancel ",
    " Ctrl-Return   dito ",
    " Alt-Return    accept current dialog with Ok ",
    " Alt-0..4      select one of circuits #0..#4 ",
    " Alt-Tab       select next icon ",
    " Alt-Backspace select previous icon ",
    " Alt-x         execute selected icon once ",
    " Alt-z         disable execution of selected icon(s)",
    " Alt-m         modify selected icon ",
    " Alt-#         open parameter dialog for selected icon ",
    " Alt-o         open selected icon ",
    " Alt-u         if inside icon: goto next outer circuit ",
    "               at top level  : dialog to define variables ",
    " Alt -/+       wrap selected icons in container and undo ",
    " Alt-^         swap wirings of two selected icons ",
    " A-key         alternate circuit display ",
    " D-key         delete wire on left mouse button press ",
    " S-key         toggle select state of icon under pointer ",
    " F12-key       iconize all zel windows ",
    " %11l VOK text editing commands: %0l ",
    " Tab       enter next text entry ",
    " Ctrl-A,E  goto begin/end of line ",
    " Ctrl-B,F  one letter backward/forward ",
    " Ctrl-C    copy selection into paste buffer ",
    " Ctrl-D,U  one letter downward/upward ",
    " Ctrl-G    goto token or find a token ",
    " Ctrl-J    invoke external editor $MYEDITOR ",
    " Ctrl-K    kill line (into paste buffer) ",
    " Ctrl-L    cut all text into paste buffer ",
    " Ctrl-N    find next occurrence of selected text ",
    " Ctrl-H    backspace erase ",
    " Ctrl-P    find previous occurrence of selected text ",
    " Ctrl-Q    query man page of currently edited icon ",
    " Ctrl-R    delete current char ",
    " Ctrl-S    substitute selected text by contents of buffer ",
    "           and progress to next/previous occurrence ",
    " Ctrl-T,Z  goto top/bottom of text ",
    " Ctrl-V    insert (and empty) paste buffer at cursor ",
    " Ctrl-W    if cursor is on delimiter: goto matching bracket ",
    "           or C-comment delimiter ",
    " Ctrl-X    kill selection (into paste buffer) ",
    " Ctrl-Y    yank paste buffer  %H",
};

// Batch and embedded runs still create the windows but leave the function keys unregistered.
bool registers_keys() { return !vok_batchmode() && !giEmbedMode; }

void toggle_help() {
  int remembered = vok_winget();
  ctrl_unit(giF1WindowIsClosed ? W_OPEN : W_CLOSE, guF1Window);
  giF1WindowIsClosed = !giF1WindowIsClosed;
  vok_winset(remembered);
}

void unmap(int slot) {
  if (gasIconWdw[slot].id >= 0) vok_unmap_window(gasIconWdw[slot].id);
}
void map(int slot) {
  if (gasIconWdw[slot].id >= 0) vok_map_window(gasIconWdw[slot].id);
}

void optimise_wires() {
  ZelSetBusyCursor();
  unitptr box = InfoBox(" optimizing wires... ");
  if (box) exec_unit(box);
  ZelImproveWiresOf(gasIconWdw[ZEL_WDW_CIRCUIT].shown);
  // The box may be null, and it may have ceased to be a unit while the wires were worked on, so
  // both are checked before removal.
  if (box && !is_not_unit(box)) remove_unit(box);
  ZelSetNormalCursor();
  ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
}

}  // namespace

void ZelCreateF1_Window() {
  std::string fmt;
  for (const char* line : kHelpLines) {
    if (!fmt.empty()) fmt += "%n";
    fmt += line;
  }
  guF1Window = E_input_window(__LINE__, __FILE__, 0, "Help 115 -35 100 240 ", fmt.c_str(), ROOT);
  if (guF1Window && registers_keys()) vok_register_function_key_cmd(1, F1_function);
}

void ZelCreateHideWindow() {
  guHideWindow = E_input_window(__LINE__, __FILE__, 0, ". 0 -1 10 10 ", "%H%X%l~Unhide~Zel~", ROOT);
  if (guHideWindow && registers_keys()) vok_register_function_key_cmd(12, F12_function);
}

void F1_function() {
  if (guF1Window) toggle_help();
}

void ZelDoF1Window() {
  if (guF1Window && !giF1WindowIsClosed) toggle_help();
}

void F12_function() {
  if (!guHideWindow) return;
  int remembered = vok_winget();
  // The help window is closed below without changing giF1WindowIsClosed, since this is only
  // temporary. This copy decides whether it is opened again at the end.
  const bool help_open = guF1Window && !giF1WindowIsClosed;
  if (help_open) ctrl_unit(W_CLOSE, guF1Window);
  vok_ctrl_use_method_warnings(0);

  if (gasIconWdw[ZEL_WDW_MODULES].visible) unmap(ZEL_WDW_MODULES);
  unmap(ZEL_WDW_WIRE);
  unmap(ZEL_WDW_CIRCUIT);
  unmap(ZEL_WDW_MENU);
  ZelUnmapWindowsOf(guRootIcon);
  for (unitptr u = ROOT->first; u; u = u->next) vok_unmap_windows_of(u);

  // The key is unregistered while the loop below waits, so a second F12 cannot enter this function
  // again; it is registered again once the loop has ended.
  vok_register_function_key_cmd(12, nullptr);
  ctrl_unit(W_OPEN, guHideWindow);
  float* unhide = ZelValuePin(guHideWindow, 0, 0);
  // A value left from the previous use would end the loop after its first pass.
  if (unhide) *unhide = 0;
  // Each pass runs the dialog once, until the button sets its pin above 0. Without a pin the loop
  // ends after one pass, so the windows come back in that case too.
  do {
    exec_unit(guHideWindow);
  } while (unhide && *unhide <= 0);
  ctrl_unit(W_CLOSE, guHideWindow);
  vok_register_function_key_cmd(12, F12_function);
  vok_winset(remembered);

  unitptr menu = gasIconWdw[ZEL_WDW_MENU].shown;
  // While the menu's own hide value is above 0, the modules, wire and circuit windows stay
  // unmapped and only the menu returns.
  float* hide = menu ? ZelValuePin(menu, 0, ZEL_CMD_HIDE) : nullptr;
  if (!hide || *hide <= 0) {
    if (gasIconWdw[ZEL_WDW_MODULES].visible) map(ZEL_WDW_MODULES);
    map(ZEL_WDW_WIRE);
    map(ZEL_WDW_CIRCUIT);
  }
  map(ZEL_WDW_MENU);
  ZelMapWindowsOf(guRootIcon);
  for (unitptr u = ROOT->first; u; u = u->next) vok_map_windows_of(u);

  vok_ctrl_use_method_warnings(1);
  if (help_open) ctrl_unit(W_OPEN, guF1Window);
  // Mapping windows and opening the help can change the current window, so the remembered one is
  // set once more.
  vok_winset(remembered);
}

int ZelCheckAndDoAltCmd(unitptr menu) {
  if (!menu) return 0;
  const int key = vok_alt_cmd(menu);
  if (!key) return 0;
  unitptr shown = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  switch (key) {
    case '#': ZelParametersForSelectedIcon(); return 1;
    case '+':
    case '=': ZelUnwrapUnits(); return 1;
    case ',':
    case '<': optimise_wires(); return 1;
    case '-': ZelWrapSelectedUnits(); return 1;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
      // The digit becomes the selector value, for example '3' gives 3.0. The circuit is not
      // switched here; the result 2 tells the caller that the selector has changed.
      if (float* sel = ZelValuePin(menu, 0, ZEL_CMD_CIRCUIT)) *sel = static_cast<float>(key - '0');
      vok_set_widgets(menu, -1);
      return 2;
    case '^':
    case -76: ZelSwapSelectedUnits(); return 1;  // the acute accent, sign-extended
    case 'm': ZelModifySelectedIcon(); return 1;
    case 'o': ZelOpenSelectedIcon(); return 1;
    case 'u': ZelCloseIcon(); return 1;
    case 'x': ZelExecuteSelectedIcon(); return 1;
    case 'z': ZelToggleIgnoreSelectedIcons(); return 1;
    // 65288 and 65289 are the X keysyms BackSpace and Tab (0xFF08 and 0xFF09), which do not fit in
    // a char.
    case 65288: ZelSelectPrevIcon(shown); return 1;
    case 65289: ZelSelectNextIcon(shown); return 1;
    // A key without a command of its own is tried as a button's hot key; 0 means that no button
    // took it.
    default: return vok_press_marked_button(static_cast<char>(key), menu, key) ? 3 : 0;
  }
}
