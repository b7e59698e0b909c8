// The Save and Clear commands.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/rewrite_vars.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/install.h"
#include "shell/move_icons.h"
#include "shell/circuit_file.h"
#include "shell/circuit_load.h"
#include "shell/circuits.h"
#include "shell/commands.h"
#include "shell/dialogs.h"
#include "shell/file_access.h"
#include "shell/load.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

namespace {

enum { kEntire = 0, kDisplayed = 1, kGzip = 2, kData = 3, kCancel = 4, kOk = 5, kQuickSave = 6 };

// Falls back to the root icon when the circuit window shows nothing.
unitptr displayed() { return gasIconWdw[ZEL_WDW_CIRCUIT].shown ? gasIconWdw[ZEL_WDW_CIRCUIT].shown : guRootIcon; }

float value(unitptr w, int entry) {
  float* v = ZelValuePin(w, 0, entry);
  return v ? *v : 0;
}

void set_value(unitptr w, int entry, float x) {
  if (float* v = ZelValuePin(w, 0, entry)) *v = x;
}

const char kEndOfFile[] = "\n##_____END_OF_VOKFILE_____\n";

// Runs the dialog until Cancel, Ok or Save is pressed; the entry pressed.
int run_save_dialog(unitptr w) {
  // Buttons are cleared first, so a press from the last save cannot end the loop at once.
  for (int e : {kCancel, kOk, kQuickSave}) set_value(w, e, 0);
  ctrl_unit(T_GETPINS, w);
  ctrl_unit(W_OPEN, w);
  // Cancel is the result unless Ok or Save is seen, so a loop that ends in another way saves
  // nothing.
  int pressed = kCancel;
  for (int guard = 0; guard < 100000; ++guard) {
    exec_unit(w);
    if (value(w, kCancel) > 0) break;
    if (value(w, kOk) > 0) {
      pressed = kOk;
      break;
    }
    if (value(w, kQuickSave) > 0) {
      pressed = kQuickSave;
      break;
    }
    // In batch mode with no script input left, no button can be pressed any more, so the loop
    // stops here instead of using up all its passes.
    if (vok_batchmode() && !vok_script_pending()) break;
  }
  ctrl_unit(W_CLOSE, w);
  return pressed;
}

}  // namespace

int ZelCmdSave(unitptr, unitptr dialog) {
  if (!dialog) return 0;
  ZelSetBusyCursor();
  char cwd[4096];
  std::string title;
  if (::getcwd(cwd, sizeof cwd)) {
    std::string d = cwd;
    // Keeps the title short: only the first 84 characters of the path are shown.
    if (d.size() > 84) d.resize(84);
    title = "In directory " + d + ":";
  } else {
    title = "In local directory:";
  }
  vok_set_input_wdw_title(dialog, title.c_str());
  const char* quick = ZelGetCircuitName();
  vok_input_wdw_strcpy(dialog, 2, *quick ? quick : "circuit");
  int pressed = run_save_dialog(dialog);
  ZelSetNormalCursor();
  if (pressed == kCancel) return 0;

  std::string name;
  std::string mode;
  if (pressed == kQuickSave) {
    const char* t = ZelTextOfField(dialog, 2);
    name = t ? t : "";
    // No question only over a file this run wrote itself; any other file
    // of that name is the user's and is not replaced unasked.
    std::string target = name.substr(0, name.find(' '));
    if (target.size() > 3 && target.compare(target.size() - 3, 3, ".gz") == 0) target.resize(target.size() - 3);
    std::string circuit;
    ZelMakeCircuitAndDataNames(target.c_str(), &circuit, nullptr, nullptr);
    if (value(dialog, kGzip) > 0) circuit += ".gz";
    mode = ZelFileWrittenThisSession(circuit.c_str()) ? "W" : "w";
  } else {
    const char* t = ZelTextOfField(dialog, 1);
    name = t ? t : "";
    mode = "w";
  }
  unitptr unit = value(dialog, kDisplayed) > 0 ? displayed() : guRootIcon;
  // Gives "wgz" or "Wgz", keeping the case that tells whether to ask before replacing a file.
  if (value(dialog, kGzip) > 0) mode += "gz";
  int data_choice = static_cast<int>(value(dialog, kData));
  return ZelSaveCircuitTo(unit, name.c_str(), mode.c_str(), data_choice);
}

// data_choice 0 puts the data in the circuit file behind the circuit, and 1 puts it in a separate
// data file. Any other value writes only the position section instead. Returns 1 when everything
// was written and closed without error, and 0 otherwise.
int ZelSaveCircuitTo(unitptr unit, const char* file_name, const char* mode, int data_choice) {
  std::string name = file_name ? file_name : "";
  size_t blank = name.find(' ');
  if (blank != std::string::npos) name.resize(blank);
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) name.resize(name.size() - 3);
  if (name.empty() || !unit) return 0;
  std::string circuit, data;
  ZelMakeCircuitAndDataNames(name.c_str(), &circuit, &data, nullptr);

  char* found = nullptr;
  FILE* fp = ZelOpenFile(circuit.c_str(), &found, mode);
  if (!fp) return 0;
  std::string saved = found ? found : circuit;
  // ZelOpenFile hands over the found name, which is copied and then freed here.
  std::free(found);
  // The file is already open at this point, so a refusal has to discard it before returning.
  if (!ZelLoadPathOkForSave(unit, circuit.c_str())) {
    ZelDiscardFile(fp);
    return 0;
  }
  ZelSaveCircuit(fp, unit);
  bool ok = true;
  if (data_choice == 0) {
    SaveData(fp, unit);
    std::fputs(kEndOfFile, fp);
    ok = ZelCloseFile(fp, mode) == 0;
  } else if (data_choice == 1) {
    std::fputs(kEndOfFile, fp);
    ok = ZelCloseFile(fp, mode) == 0;
    // The data file is opened only after the circuit file has closed without error. Equal names
    // are excluded, as opening the file again would overwrite the circuit just written.
    if (ok && data != circuit) {
      FILE* dp = ZelOpenFile(data.c_str(), nullptr, mode);
      if (!dp) return 0;
      SaveData(dp, unit);
      std::fputs(kEndOfFile, dp);
      ok = ZelCloseFile(dp, mode) == 0;
    }
  } else {
    ZelWritePosInfoSection(fp, unit);
    ok = ZelCloseFile(fp, mode) == 0;
  }
  if (!ok) return 0;
  // Only a save of the current circuit's root marks its buffer as unchanged; saving a container
  // inside it leaves other edits unsaved. Failed saves have returned above, so they change neither
  // this mark nor the title.
  if (unit == gasCircuit[ZelGetCurrentCircuit()].root_icon) ZelNoteCircuitBufferUnchanged(ZelGetCurrentCircuit());
  ZelUpdateCircuitWindowTitle(circuit.c_str());
  return 1;
}

void ZelCmdClear(int silent) {
  unitptr shown = displayed();
  if (!shown || ZelIconExportsMethods(shown)) return;
  if (!ZelCircuitIsModifyable(shown)) {
    if (!silent)
      AlertBox(" Unable to clear any objects! %n [are part of circuit that is by-reference] %n            ");
    return;
  }
  // These defaults are what a silent call uses: clear everything, definitions included, without
  // asking.
  bool all = true, clear_defs = true, go = true;
  if (!silent) {
    unitptr box = ChooseBox(
        " Delete %b%lse`lected|a`ll units and subunits %n      ( %b%lk`eep|cl`ear definitions) %n      in the "
        "Circuits - window?   %n       ");
    go = box && QueryLoop(box) != 0;
    if (go) {
      // The choices must be read before the box is removed below.
      all = value(box, 0) > 0;
      clear_defs = value(box, 1) > 0;
    }
    if (box) remove_unit(box);
  }
  if (go) {
    if (clear_defs) ZelUndefineUnit(shown);
    ZelClearIconBox(shown, all ? 1 : 0);
    if (all) {
      ZelEnableAutoStart();
      ZelUpdateCircuitWindowTitle("-");
    }
  }
  if (gasIconWdw[ZEL_WDW_CIRCUIT].visible) ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
  // Looks at what is really left, since clearing only the selection may keep some icons. It also
  // runs after a declined question, so a container that was already empty gets its load path set
  // to "." too.
  bool icons_left = false;
  for (unitptr s = shown->first; s && !icons_left; s = s->next)
    if (isIconUnit(s)) icons_left = true;
  if (!icons_left) ZelRedefineLoadPath(".");
}
