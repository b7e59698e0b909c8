/*
 * Builds the folder part of the menu and turns presses in it into the folder shown in the modules
 * window. ZelAppendMenuFmt writes the buttons into the format and records them in g_buttons in the
 * same order, so button k is value entry ncommands + k of the menu, a rule the other functions
 * rely on. ZelDoFolderButtonAction reads these entries and either opens or closes a group, for
 * which the menu is replaced, or passes a folder to ZelDisplayFolder. Its caller must go on with
 * the menu it returns, as the old one may be removed.
 */
#include "shell/folder_menu.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/bottom_menu.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/text_buffer.h"
#include "shell/main_loop.h"
#include "shell/menu.h"
#include "shell/prefs.h"
#include "shell/startup.h"
#include "shell/window_placement.h"

namespace {

// Cleared by each ZelAppendMenuFmt, so a pointer from ZelFolderButtonAt holds only until then.
std::vector<ZelFolderButton> g_buttons;
// Kept here because the modules window's title points into it.
std::string g_modules_title;

int button_of_folder(int folder) {
  for (size_t k = 0; k < g_buttons.size(); ++k)
    if (g_buttons[k].folder == folder) return static_cast<int>(k);
  return -1;
}

float* entry(unitptr menu, int k) { return menu ? ZelValuePin(menu, 0, k) : nullptr; }

// Folder toggles show the current folder only; group buttons are released.
void mark_current(int ncommands, unitptr menu) {
  for (size_t k = 0; k < g_buttons.size(); ++k)
    if (float* v = entry(menu, ncommands + static_cast<int>(k))) {
      const ZelFolderButton& b = g_buttons[k];
      *v = b.folder >= 0 && b.folder == giCurrentFolder ? 1.0f : 0.0f;
    }
  if (menu) vok_set_widgets(menu, -1);
}

}  // namespace

char* ZelAppendMenuFmt(const char* fmt, int* counter, const char* command_colour, const char* group_colour,
                       const char* folder_colour) {
  (void)command_colour;
  g_buttons.clear();
  std::string out = fmt ? fmt : "";
  out += "%[";
  bool first = true;
  auto toggle = [&](int slot) {
    // The first button of the list, if it is a folder toggle, carries the layout numbers; later
    // ones are plain. Each toggle is recorded as it is written, to keep both orders equal.
    out += zel::Format(first ? "%%n%%0:1:0:10b%%l%s" : "%%n%%b%%l%s", gasFolders[slot].name);
    first = false;
    g_buttons.push_back({slot, ZelGroupOfFolder(slot)});
  };
  // Folders without a group come first. With A ungrouped and B and C in an open group G, the
  // buttons are A, G, B, C; with G closed only A and [G] remain.
  for (int s = 0; s < NUMICONFOLDERS; ++s)
    if (ZelGroupOfFolder(s) <= 0) toggle(s);
  for (int g = 1; g < ZelNumFolderGroups(); ++g) {
    // An empty group gets no button.
    if (ZelFolderGroupSize(g) <= 0) continue;
    const char* name = ZelFolderGroupName(g);
    if (ZelFolderGroupIsOpen(g)) {
      if (std::strcmp(name, "+") == 0) out += zel::Format("%%n%%b%%l%s", name);
      else out += zel::Format("%%n%%!<%s>%%b%%l%s:%%!<%s>", group_colour, name, folder_colour);
      g_buttons.push_back({-1, g});
      first = false;
      for (int s = 0; s < NUMICONFOLDERS; ++s)
        if (ZelGroupOfFolder(s) == g) toggle(s);
    } else {
      out += zel::Format("%%n%%!<%s>%%b%%l[%s]", group_colour, name);
      g_buttons.push_back({-1, g});
      first = false;
    }
  }
  out += "%]";
  if (counter) *counter = static_cast<int>(g_buttons.size());
  return VokStrDup(out.c_str());
}

int ZelNumFolderButtons() { return static_cast<int>(g_buttons.size()); }
const ZelFolderButton* ZelFolderButtonAt(int k) {
  return k >= 0 && k < static_cast<int>(g_buttons.size()) ? &g_buttons[static_cast<size_t>(k)] : nullptr;
}

void ZelSetButtonForFolder(int on, int folder, int ncommands, unitptr menu) {
  int k = button_of_folder(folder);
  if (k < 0) return;  // its group is closed
  if (float* v = entry(menu, ncommands + k)) {
    *v = on ? 1.0f : 0.0f;
    vok_set_widgets(menu, -1);
  }
}

unitptr ZelDoFolderButtonAction(int ncommands, const char* const* labels, unitptr menu) {
  if (!menu) return menu;
  for (size_t k = 0; k < g_buttons.size(); ++k) {
    // Taken by value, since ZelAppendMenuFmt clears the list when a menu format is built again.
    const ZelFolderButton b = g_buttons[k];
    float* v = entry(menu, ncommands + static_cast<int>(k));
    if (!v) break;
    // Only group buttons that are pressed count here; folder toggles wait for the second loop.
    if (b.folder >= 0 || *v < 1.0f) continue;
    // A group button pressed: the group opens or closes and the menu is made
    // again where it stood, with the command entries as they were.
    ZelSetFolderGroupOpen(b.group, !ZelFolderGroupIsOpen(b.group));
    unitptr fresh = ZelCreateMenuUnit(ZEL_MENU_COMMANDS, labels);
    if (!fresh) return menu;
    for (int c = 0; c < ncommands; ++c) {
      float* from = entry(menu, c);
      float* to = entry(fresh, c);
      if (from && to) *to = *from;
    }
    mark_current(ncommands, fresh);
    IconWindow& rec = gasIconWdw[ZEL_WDW_MENU];
    // The new menu is opened before the old one is removed, and only if the menu window was open;
    // guMenue and the window record are then moved to the new unit.
    if (rec.id != -1) ctrl_unit(W_OPEN, fresh);
    ZelRemoveMenuUnit(menu);
    guMenue = fresh;
    rec.shown = fresh;
    if (rec.id != -1) rec.id = ctrl_unit(W_GETWID, fresh);
    ZelReinitializeWindowPlacement();
    return fresh;
  }
  // The folder toggles are one radio group: pressing another folder's toggle
  // also releases the shown folder's, so the pressed one is looked for first.
  for (size_t k = 0; k < g_buttons.size(); ++k) {
    const ZelFolderButton b = g_buttons[k];
    float* v = entry(menu, ncommands + static_cast<int>(k));
    if (!v) break;
    if (b.folder >= 0 && *v > 0 && b.folder != giCurrentFolder) {
      ZelDisplayFolder(b.folder);
      break;
    }
  }
  // The shown folder's toggle stays on.
  int k = button_of_folder(giCurrentFolder);
  // When the folder's group is closed it has no button, and nothing is to be restored.
  if (float* v = k >= 0 ? entry(menu, ncommands + k) : nullptr)
    if (*v <= 0) mark_current(ncommands, menu);
  return menu;
}

void ZelDisplayFolder(int folder) {
  if (folder < 0 || folder >= NUMICONFOLDERS) return;
  IconWindow& w = gasIconWdw[ZEL_WDW_MODULES];
  unitptr box = ZelIconBoxOfFolder(folder);
  // Compares the box too: the same folder with a new box must be shown again.
  if (folder == giCurrentFolder && w.shown == box) return;
  giCurrentFolder = folder;
  const FolderInfo* fi = gasFolders[folder].info;
  // A folder without info gets version 0.0, as in "Name 0.0 [compiled]".
  g_modules_title = zel::Format("%s %d.%d", gasFolders[folder].name, fi ? fi->major : 0, fi ? fi->minor : 0);
  if (isLoadableFolder(folder))
    g_modules_title += giPrefSaveLoadableIconsWithData ? " [loadable+D]" : " [loadable-D]";
  else
    g_modules_title += " [compiled]";
  // Set again after every change of the string, whose buffer may have moved.
  w.title = g_modules_title.c_str();
  w.shown = box;
  if (w.visible && w.id >= 0) ZelRedrawIconWdw(&w);
  if (ZelNewGui()) {
    // The open bottom menu shows the new box at once.
    if (ZelBottomMenuActive()) {
      ZelRedrawBottomMenu();
    } else {
      ZelEnableBottomMenu();
      ZelSetDelayTime(0.8f);
    }
  }
}
