#include "shell/circuits.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/variables.h"
#include "shell/dialogs.h"
#include "shell/startup.h"

CircuitBuffer gasCircuit[5];
unitptr guIconRoot = nullptr;
unitptr guRootIcon = nullptr;
unitptr guCircuitRoot = nullptr;

namespace {
int g_current = 0;
int g_saved = 0;
bool g_first_time = true;
unitptr g_shown_box[5] = {};
int g_disable_auto_start = 0;

void set_dir(char*& field, const char* value) {
  std::free(field);
  field = value ? VokStrDup(value) : nullptr;
}
}  // namespace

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

unitptr ZelGetRootIconOfCircuit(int n) { return n >= 0 && n < 5 ? gasCircuit[n].root_icon : nullptr; }

// Switching keeps what each buffer showed; the circuit window follows.
void ZelSetCurrentCircuit(int n) {
  if (n < 0 || n > 4) return;
  if (g_first_time) {
    for (int k = 0; k < 5; ++k) {
      g_shown_box[k] = gasCircuit[k].root_icon;
      set_dir(gasCircuit[k].load_dir, ".");
    }
    g_first_time = false;
  }
  unitptr shown = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  g_shown_box[g_saved] = shown ? shown : gasCircuit[g_saved].root_icon;
  gasCircuit[g_saved].root_icon = guRootIcon;
  gasCircuit[g_saved].not_modifiable = ZelCircuitIsModifyable(g_shown_box[g_saved]) ? 0 : 1;
  g_saved = n;
  guCircuitRoot = gasCircuit[n].root;
  ZelGlobalVarIcon(gasCircuit[n].root_icon);
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = g_shown_box[n];
  guRootIcon = gasCircuit[n].root_icon;
  if (gasCircuit[g_current].auto_start_disabled || g_disable_auto_start == 0)
    g_disable_auto_start = gasCircuit[n].auto_start_disabled;
  if (n == g_current) return;
  g_current = n;
  guSelectedIcon = nullptr;
  ZelMakeCircuitUnmodifyable(gasCircuit[n].not_modifiable);
  if (gasIconWdw[ZEL_WDW_CIRCUIT].visible) ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
  vok_define_filename_substitution("$EXAMPLE_DIR", gasCircuit[n].example_dir);
  vok_define_filename_substitution("$LOAD_DIR", gasCircuit[n].load_dir);
}

void ZelDefineDefaultExampleDir() {
  std::string dir = std::string(gacZelHome) + "/man/examples";
  if (dir.size() > 255) dir.resize(255);
  vok_define_filename_substitution("$EXAMPLE_DIR", dir.c_str());
}

int ZelAutoStartEnabled() { return g_disable_auto_start == 0 ? 1 : 0; }

void ZelEnableAutoStart() { g_disable_auto_start = gasCircuit[g_current].auto_start_disabled = 0; }
void ZelDisableAutoStart() { g_disable_auto_start = gasCircuit[g_current].auto_start_disabled = 1; }

void ZelClearAllCircuits() {
  for (CircuitBuffer& b : gasCircuit) {
    if (!b.root_icon || is_not_unit(b.root_icon)) continue;
    while (b.root_icon->last) {
      unitptr s = b.root_icon->last;
      RemoveUnit(s);
      if (!is_not_unit(s) && b.root_icon->last == s) break;
    }
  }
}

void ZelSetCircuitName(const char* path) {
  CircuitBuffer& b = gasCircuit[g_current];
  std::free(b.name);
  b.name = nullptr;
  if (!path) return;
  const char* slash = std::strrchr(path, '/');
  b.name = VokStrDup(slash ? slash + 1 : path);
}

const char* ZelGetCircuitName() {
  const char* n = gasCircuit[g_current].name;
  return n ? n : "";
}

const char* ZelGetCircuitPath() {
  static std::string home, result;
  const char* dir = gasCircuit[g_current].load_dir;
  if (!dir) return "";
  if (home.empty()) {
    char* h = vok_expand_file_name(nullptr, "~");
    home = h;
    std::free(h);
  }
  std::string d = dir;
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

int ZelMarkCircuitBufferAsFree(int mark, int n, int ask) {
  if (n < 0) return 0;
  n %= 5;
  CircuitBuffer& b = gasCircuit[n];
  if (mark == 1 && ask == 1 && b.root_icon && b.root_icon->first) {
    unitptr box = ChooseBox(" All available circuit buffers in use! %n Overwrite next buffer with new circuit? %n        ");
    float* ok = box ? ZelValuePin(box, 0, 1) : nullptr;
    bool yes = ok && *ok > 0;
    if (box) remove_unit(box);
    if (!yes) return 0;
  }
  b.free_mark = mark;
  return 1;
}

int ZelGetCircuitOf(unitptr icon) {
  unitptr top = icon;
  for (unitptr u = icon; u && isIconUnit(u); u = u->host) top = u;
  unitptr w = ZelWrappedUnit(top);
  for (int n = 0; n < 5; ++n)
    if (w && gasCircuit[n].root == w) return n;
  IconRecord* r = ZelIconRecord(icon);
  vok_warning("could not identify circuit of icon %s\n", r && r->label ? r->label : "");
  return -1;
}
