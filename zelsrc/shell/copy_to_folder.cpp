/*
 * Saves an icon's circuit as a loadable icon type in the "circuits" directory below the current
 * folder. The work runs in a fixed order: a loop of warning dialogs settles the name, then come
 * the checks that can still refuse, then the variables are replaced and the file is written. Two
 * guard objects hold the icon's label and its dialogs and put them back when they go out of scope,
 * so the early returns need no cleanup for them. Saving the data file and refreshing the folder
 * display come last, after the circuit is in place.
 */
#include "shell/copy_to_folder.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/windows.h"
#include "folders/folder_dirs.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/rewrite_vars.h"
#include "model/text_buffer.h"
#include "replace_file.h"
#include "shell/circuit_file.h"
#include "shell/circuit_load.h"
#include "shell/dialogs.h"
#include "shell/folder_menu.h"

namespace {

// The characters an icon type name does without.
const char kDropped[] = "|><,;$'`?*!/&%";

// Works byte by byte: "My Icon;2" becomes "MyIcon2". Dots stay, because a version such as ".2.1"
// is part of the name; slashes go, so the result is a single path component. The result can be
// empty, which the caller treats as Cancel.
std::string type_name(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!std::strchr(kDropped, c) && c != '\n' && c != ' ') out += c;
  if (out.size() > 99) out.resize(99);
  return out;
}

// Runs a dialog whose value entries are all buttons until one is pressed;
// its index, or -1 (batch mode without an answer).
int run_buttons(unitptr w) {
  // Callers read -1 as Cancel or as not Yes, so a window that could not be made counts as a
  // refusal.
  if (!w) return -1;
  const int n = ZelNumValues(w);
  ctrl_unit(W_OPEN, w);
  int pressed = -1;
  // Runs the window again until a value is above 0; the lowest index wins if several are set.
  // Batch mode gives up after one pass without an answer, and the guard ends an interactive wait
  // after a little more than 100000 passes.
  for (int guard = 0; pressed < 0; ++guard) {
    exec_unit(w);
    for (int k = 0; k < n && pressed < 0; ++k)
      if (float* v = ZelValuePin(w, 0, k))
        if (*v > 0) pressed = k;
    if (pressed < 0 && (vok_batchmode() || guard > 100000)) break;
  }
  ctrl_unit(W_CLOSE, w);
  return pressed;
}

// The icon's own dialogs as they were, put back after the save.
struct BufferedDialogs {
  std::vector<std::pair<unitptr, unitptr>> kept;  // dialog, copy
  explicit BufferedDialogs(unitptr icon) {
    IconRecord* r = ZelIconRecord(icon);
    if (!r) return;
    // Dialogs that are missing or no longer units are passed over, so the destructor only meets
    // pairs that existed at the start.
    for (unitptr d : {unitptr(r->creation_dialog), unitptr(r->param_dialog), r->user_dialog})
      if (d && !is_not_unit(d)) kept.emplace_back(d, copy_of_input_window(d, 0, 0, ROOT));
  }
  ~BufferedDialogs() {
    for (auto& [d, copy] : kept)
      if (copy) {
        copy_input_window_items(0, 251, d, copy);
        remove_unit(copy);
      }
  }
};

// Looks only below the given unit: the var_use of the unit itself is not tested. Children that are
// not icons are skipped together with whatever they contain.
bool uses_global_variables(unitptr u) {
  for (unitptr s = u ? u->first : nullptr; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    if (IconRecord* r = ZelIconRecord(s))
      if (r->var_use & 2) return true;
    if (uses_global_variables(s)) return true;
  }
  return false;
}

// Walks the same icons as uses_global_variables, so that the test answers false afterwards.
void no_global_variables(unitptr u) {
  for (unitptr s = u ? u->first : nullptr; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    if (IconRecord* r = ZelIconRecord(s)) r->var_use &= ~2u;
    no_global_variables(s);
  }
}

bool is_directory(const char* path) {
  struct stat st;
  return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes the file through a temporary beside it, which replaces it only
// when it is complete.
template <typename Write>
bool write_replacing(const std::string& path, Write write) {
  zelfile::ReplacingFile out(path);
  if (!out.ok()) {
    vok_error("zel: cannot write \"%s\"\n", path.c_str());
    return false;
  }
  FILE* fp = std::fopen(out.path(), "w");
  if (!fp) return false;
  write(fp);
  // ferror must be asked before fclose ends the stream, and fclose can still fail while flushing.
  // It stands first in the && so that the file is closed even after a failed write.
  bool written = !std::ferror(fp);
  written = std::fclose(fp) == 0 && written;
  if (!out.commit(written)) {
    vok_error("zel: cannot write \"%s\"\n", path.c_str());
    return false;
  }
  return true;
}

// Owns a duplicate of the label, or null if there was none, and gives it back to the record at the
// end. The record must outlive the keeper.
struct LabelKeeper {
  IconRecord* r;
  char* kept;
  explicit LabelKeeper(IconRecord* rec) : r(rec), kept(rec->label ? VokStrDup(rec->label) : nullptr) {}
  void set(const std::string& label) {
    std::free(r->label);
    r->label = VokStrDup(label.c_str());
  }
  ~LabelKeeper() {
    std::free(r->label);
    r->label = kept;
  }
};

}  // namespace

void ZelCopyIconIntoLoadableFolder(unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  const int slot = giCurrentFolder;
  const char* folder_path = ZelPathOfFolder(slot);
  if (!r || slot < 0 || slot >= NUMICONFOLDERS || !is_directory(folder_path)) return;
  const char* folder_name = gasFolders[slot].name ? gasFolders[slot].name : "";
  const std::string first = type_name(ZelMakeName2String("", "", icon));
  std::string name = first;
  const std::string dir = zel::Format("%s/%s", folder_path, "circuits");
  std::string circuit, data, path;
  bool checking = true;
  // Each pass checks one name and asks about a clash; the edited text is the name of the next
  // pass. The loop ends when no folder has the name, or one pass after the user chose to ignore
  // the clash.
  for (int pass = 0;; ++pass) {
    char version[64] = "";
    char* found = vok_find_file_version(dir.c_str(), name.c_str(), ".VOK:.VOK.gz", version);
    // Only the icon's own name gets the newest version added, as a starting point for editing:
    // "Amp" with version 2.1 is offered as "Amp.2.1". Names the user typed are taken as they are.
    if (pass == 0 && found) name += std::string(".") + version;
    mkFileNames(name.c_str(), &circuit, &data, nullptr);
    path = dir + "/" + circuit;
    // The dialog may have changed the name along with Overwrite or Ignore, so this extra pass
    // rebuilds the path before leaving. Here found was not handed on and has to be freed.
    if (!checking) {
      std::free(found);
      break;
    }
    std::string fmt;
    bool changed_dialog = false;
    // The name ends up inside a dialog format, where a bare '%' would be read as a directive.
    const std::string ename = zel::EscapeForFormat(name.c_str());
    if (found) {
      unitptr old_dialog = ZelGetUserWdw(dir.c_str(), found);
      found = nullptr;  // taken by ZelGetUserWdw
      // With both dialogs present their comparison decides; with just one of them the dialog
      // counts as changed. A changed dialog asks for a new major version, 3.0 after 2.1, and
      // offers no Overwrite.
      changed_dialog = old_dialog && r->user_dialog ? ZelCmpDialogs(old_dialog, r->user_dialog) != 0
                                                    : (old_dialog != nullptr) != (r->user_dialog != nullptr);
      if (old_dialog) remove_unit(old_dialog);
      int major = 0, minor = 0;
      vok_sscanf_version(version, &major, &minor);
      const std::string ever = zel::EscapeForFormat(version);
      fmt = changed_dialog
                ? zel::Format("%%n Warning: current name%%n %%{%s%%} %%25t %%n already in use! %%n newest version is      "
                              "   %s %%n SPECIFY NEW MAJOR VERSION %d.0 or %%d%%lCancel %%n [otherwise circuits with older "
                              "versions of %%n  this unit may become unloadable, since the %%n  new version has a changed "
                              "dialog window] %%n %%d%%lSave ",
                              ename.c_str(), ever.c_str(), major + 1)
                : zel::Format("%%n Warning: current name%%n %%{%s%%} %%25t %%n already in use! %%n newest version is %s "
                              "%%n Retry or overwrite? %%n %%d%%lRetry %%d%%lCancel %%d%%lOverwrite %%n",
                              ename.c_str(), ever.c_str());
    } else {
      int other = -1;
      for (int k = 0; k < NUMICONFOLDERS && other < 0; ++k)
        if (k != slot && searchFolderForDef(name.c_str(), k)) other = k;
      // The name is free in every folder, and path already belongs to it.
      if (other < 0) break;
      fmt = zel::Format("%%n Warning: current name%%n %%{%s%%} %%25t %%n already in use in different folder \"%s\" %%n "
                        "Retry or ignore? %%n %%d%%lRetry %%d%%lCancel %%d%%lIgnore %%n",
                        ename.c_str(), zel::EscapeForFormat(gasFolders[other].name ? gasFolders[other].name : "").c_str());
    }
    unitptr w = makeQueryWdw("warning", fmt.c_str(), 0);
    const int pressed = run_buttons(w);
    const char* edited = w ? ZelTextOfField(w, 1) : nullptr;
    // The name is filtered again after every edit.
    if (edited) name = type_name(edited);
    if (w) remove_unit(w);
    // Buttons: changed dialog Cancel, Save; else Retry, Cancel, Overwrite or Ignore.
    const bool cancel = pressed < 0 || (changed_dialog ? pressed == 0 : pressed == 1);
    if (cancel || name.empty()) return;
    // Retry and Save leave checking on, so the edited name goes through the same tests again.
    if (!changed_dialog && pressed == 2) checking = false;
  }

  // Splits the version off: "Amp.3.0" gives base "Amp", major 3 and minor 0. During the save the
  // label is the base name, without the version.
  char base[200] = "";
  int major = 0, minor = 0;
  vok_suffix_and_version(name.c_str(), base, &major, &minor);
  LabelKeeper label(r);
  if (first != base) label.set(base);
  if (!ZelCanSaveCircuitForLoadableFolder(major, minor, icon)) return;
  // Asked before anything is replaced, so that a No leaves the variables alone.
  if (uses_global_variables(icon)) {
    unitptr box = ChooseBox(
        " The to-be-saved icon contains subicons %n that use global variables! Before I can %n save such icon into a "
        "loadable folder, %n I must replace any global variables by %n their current values. Is that ok? %n");
    const bool ok = box && QueryLoop(box) != 0;
    if (box) remove_unit(box);
    if (!ok) return;
  }
  // The load path first: nothing is opened when it is refused.
  if (!ZelLoadPathOkForSave(icon, path.c_str())) return;
  bool saved;
  {
    // The dialogs must be copied before the replacements and restored only after the file is
    // written. The inner block sets that span: its end runs the destructor, also when writing
    // failed.
    BufferedDialogs buffered(icon);
    ReplaceVarsByValuesForIcon(0, "@$", icon);
    ReplaceAllVarsInContainer(icon, "$");
    saved = write_replacing(path, [&](FILE* fp) {
      ZelSaveCircuitForLoadableFolder(fp, icon);
      ZelWritePosInfoSection(fp, icon);
    });
  }
  if (!saved) return;
  no_global_variables(icon);
  // No is button 0 and Yes is button 1. The circuit file stays whatever the answer is.
  unitptr ask = makeQueryWdw("Dialog", " Icon saved. Save also data to folder? %n       %H %[%b%lNo %b%lYes%]", 0);
  if (run_buttons(ask) == 1) write_replacing(dir + "/" + data, [&](FILE* fp) { SaveData(fp, icon); });
  if (ask) remove_unit(ask);
  ZelUpdateLoadableFolder(slot);
  // The dialogs ran since slot was read, so the folder is drawn only if it is still the current
  // one.
  if (slot == giCurrentFolder) ZelDisplayFolder(slot);
  if (gasIconWdw[ZEL_WDW_MODULES].visible) ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_MODULES]);
}
