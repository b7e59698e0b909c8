// Loadable icons of folder directories and by-reference instances: which
// types have constructors, the folder and versions of a loadable type, the
// origin and "Version" entry of an instance, and the dialog of a loaded
// container.
#include "model/loadable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/hooks.h"
#include "model/icon_types.h"
#include "model/icons.h"
#include "model/modify.h"
#include "model/variables.h"
#include "model/wires.h"

// Finds icon types in folders, creates icons from their circuit files and records where
// by-reference instances come from. ZelMakeLoadableIcon picks the folder, loads the circuit into
// the host, takes the icon left in guSelectedIcon and runs its dialog if it has one. The origin is
// one text of four words, type, folder, folder version and icon version; ZelSetIconOrigin writes
// it and ZelAddVersionCmd reads the fourth, so the origin must be set first. Folder data and file
// access go through gZelModelHooks.
int giLoadableIconNotModified = 0;
// Reset when ZelMakeLoadableIcon starts and set by ZelDialogToCreateLoadableIcon, even when that
// dialog is cancelled.
int giLoadableIconIsByReference = 0;

namespace {

// The slot of the named folder, or -1.
int slot_of(const char* folder) {
  const int n = gZelModelHooks.folder_count();
  for (int k = 0; k < n; ++k) {
    const char* name = gZelModelHooks.folder_name(k);
    if (name && std::strcmp(name, folder) == 0) return k;
  }
  return -1;
}

std::string version_text(int major, int minor) { return std::to_string(major) + "." + std::to_string(minor); }

// The n-th word (from 0) of a text, or "".
std::string word_of(const char* text, int n) {
  // For "amp - 1.2 0.3", word 3 is "0.3". Too few words, or a null text, give an empty string.
  const char* p = text ? text : "";
  for (int k = 0;; ++k) {
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    const char* b = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n') ++p;
    if (b == p) return "";
    if (k == n) return std::string(b, static_cast<size_t>(p - b));
  }
}

// Major and minor number of a version text; one without '.' has minor 0.
bool split_version(const char* v, int* major, int* minor) {
  *major = *minor = 0;
  if (!v) return false;
  // "2.5" gives 2 and 5, "7" gives 7 and 0. Text that does not begin with a number returns false.
  int n = std::sscanf(v, "%d.%d", major, minor);
  if (n == 1) *minor = 0;
  return n >= 1;
}

}  // namespace

int is_compiled_unit(const char* type, const char* folder) {
  const int n = gZelModelHooks.folder_count();
  if (!type || n <= 0) return 0;
  int first = 0, last = n;
  // A named folder narrows the search to its slot, and an unknown name ends it. Without a name the
  // first folder with a constructor wins.
  if (folder) {
    first = slot_of(folder);
    if (first < 0) return 0;
    last = first + 1;
  }
  for (int k = first; k < last; ++k) {
    VokIconDef_* def = gZelModelHooks.folder_icon_def(type, k);
    if (def && def->fun1) {
      // The lookup has a side effect: the type record remembers the slot where the constructor was
      // found.
      ZelTypeRecordOf(def)->folder = k;
      return 1;
    }
  }
  return 0;
}

// Without a folder name, the first folder that has both a definition of the type and a path is
// taken. version_out, if given, must hold 50 characters.
const char* folder_path_and_version_for_loadable_icon(const char* type, const char* folder, char* version_out) {
  const int n = gZelModelHooks.folder_count();
  if (n <= 0) return nullptr;
  int slot = -1;
  if (folder) {
    slot = slot_of(folder);
  } else {
    for (int k = 0; k < n && slot < 0; ++k)
      if (type && gZelModelHooks.folder_icon_def(type, k) && gZelModelHooks.folder_path(k)) slot = k;
  }
  if (slot < 0) return nullptr;
  if (version_out) {
    int major = 0, minor = 0;
    gZelModelHooks.folder_versions(slot, &major, &minor);
    std::snprintf(version_out, 50, "%d.%d", major, minor);
  }
  return gZelModelHooks.folder_path(slot);
}

void ZelSetIconOrigin(const char* type, const char* folder, const char* folder_version, const char* icon_version,
                      unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r) return;
  // Missing parts get placeholders so that the word positions hold: type "amp" with folder version
  // 1.2 alone gives "amp - 1.2 0.0".
  std::string text = std::string(type ? type : "") + " " + (folder && *folder ? folder : "-") + " " +
                     (folder_version && *folder_version ? folder_version : "0.0") + " " +
                     (icon_version && *icon_version ? icon_version : "0.0");
  // The text is complete before the old one is freed, so the arguments may point into the old
  // origin.
  std::free(r->origin);
  r->origin = VokStrDup(text.c_str());
  r->flags |= ZEL_ICON_BY_REFERENCE;
}

// The text belongs to the icon's record and lasts until ZelSetIconOrigin replaces it.
const char* ZelGetIconOrigin(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  return r && (r->flags & ZEL_ICON_BY_REFERENCE) ? r->origin : nullptr;
}

int FolderVersionsOk(const char* icon, const char* folder, const char* requested, const char* available) {
  const char* a = requested ? requested : "";
  const char* b = available ? available : "";
  if (std::strcmp(a, b) == 0) return 1;
  int am, an, bm, bn;
  bool ra = split_version(a, &am, &an), rb = split_version(b, &bm, &bn);
  // In version mode 0 an equal major number is enough: 2.1 and 2.7 match. Otherwise a difference
  // brings the warning and 0.
  if (ra && rb && am == bm && gZelModelHooks.version_mode() == 0) return 1;
  vok_warning(
      "icon \"%s\" from folder \"%s\": \nfolder versions differ!\n[requested: %s available: %s]\n[will try "
      "available folder version]\n",
      icon ? icon : "", folder ? folder : "", a, b);
  return 0;
}

void CorrectVersionInPopupCmd(int major, int minor, unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r || !r->popup_commands) return;
  // The text before the first comma is taken as the version entry, where ZelAddVersionCmd puts it.
  // "Version 1.2,Edit" with 2 and 0 becomes "Version 2.0,Edit"; a list without a comma stays
  // unchanged.
  const char* comma = std::strchr(r->popup_commands, ',');
  if (!comma) return;
  std::string text = "Version " + version_text(major, minor) + comma;
  std::free(r->popup_commands);
  r->popup_commands = VokStrDup(text.c_str());
}

void ZelAddVersionCmd(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r || !(r->flags & ZEL_ICON_BY_REFERENCE)) return;
  const char* list = r->popup_commands ? r->popup_commands : "";
  // An existing entry ends the call, so calling this twice adds nothing.
  if (std::strstr(list, "Version")) return;
  int major = 0, minor = 0;
  std::string v = word_of(r->origin, 3);
  split_version(v.c_str(), &major, &minor);
  std::string text = "Version " + version_text(major, minor) + "," + list;
  std::free(r->popup_commands);
  r->popup_commands = VokStrDup(text.c_str());
}

// Returns 0 if the user cancelled, else 1, also for an icon without a dialog. An answer of -1 is
// accepted too and recorded as not modified.
int ZelDialogToCreateLoadableIcon(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r) return 0;
  if (!r->user_dialog) return 1;
  int x, y, w, h;
  gZelModelHooks.circuit_window(&x, &y, &w, &h);
  vok_move_input_window(r->user_dialog, x, y);
  gZelModelHooks.manpage_query(1);
  int answer = gZelModelHooks.run_user_dialog(r->user_dialog);
  gZelModelHooks.manpage_query(0);
  giLoadableIconIsByReference = gZelModelHooks.instantiate_as_reference(r->label, nullptr);
  if (answer == 0) {
    giLoadableIconNotModified = 0;
    return 0;
  }
  giLoadableIconNotModified = answer == -1 ? 1 : 0;
  ZelRetranslateVariables(icon);
  return 1;
}

// The name becomes part of a file path, so path separators, "..", blanks, control characters and
// the listed punctuation are refused, as is an empty name.
int ZelNameIsSafeForPath(const char* name) {
  if (!name || !*name || std::strstr(name, "..")) return 0;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c <= ' ' || c == 127 || std::strchr("/|><,;$'`?*!&%", c)) return 0;
  }
  return 1;
}

unitptr ZelMakeLoadableIcon(int x, int y, const char* type, const char* folder, const char* version, unitptr host) {
  // Kept because variables are resolved against the host for the dialog; both the cancelled and
  // the normal exit after that switch back to this icon.
  const unitptr var_icon = guCurrentVarIcon;
  giLoadableIconIsByReference = 0;
  char folder_version[50] = "";
  const char* path = folder_path_and_version_for_loadable_icon(type, folder, folder_version);
  if (!path || !host || is_not_unit(host)) return nullptr;
  if (!ZelNameIsSafeForPath(type)) {
    vok_warning(" Unavailable icon type: \n \"%s\"\n [not a name of a loadable icon] \n", type ? type : "");
    return nullptr;
  }
  const std::string dir = std::string(path) + "/circuits/";
  char icon_version[50] = "";
  if (version) std::snprintf(icon_version, sizeof icon_version, "%s", version);
  char* found = vok_find_file_version(dir.c_str(), type, ".VOK:.VOK.gz", icon_version);
  if (!found) return nullptr;
  const std::string file = dir + found;
  std::free(found);
  FILE* fp = gZelModelHooks.open_file(file.c_str(), "rgz");
  if (!fp) return nullptr;
  // Cleared first, so that the selection found after loading comes from this load and not from an
  // earlier one.
  guSelectedIcon = nullptr;
  if (gZelModelHooks.load_circuit(fp, host) < 0) {
    std::string text = "cannot read definition for icon " + std::string(type) + "!\n(loadable folder, file " +
                       file + ".VOK or *.gz)\n";
    error_msg(1, "zel", 0, text.c_str());
    gZelModelHooks.close_file(fp, "r");
    return nullptr;
  }
  unitptr icon = guSelectedIcon;
  guSelectedWire = nullptr;
  // The result must be an icon placed directly in the requested host.
  if (!icon || !isIconUnit(icon) || icon->host != host) {
    gZelModelHooks.close_file(fp, "r");
    return nullptr;
  }
  queue_unit(icon, 99999);
  if (unitptr w = ZelWrappedUnit(icon)) queue_unit(w, 99999);
  ZelSetIconPos(icon, static_cast<float>(x), static_cast<float>(y));
  gZelModelHooks.reposition_last_icon(host);
  if (giLoadableIconIsByReference) ZelSetIconOrigin(type, folder, folder_version, icon_version, icon);
  gZelModelHooks.update_load_path(icon, file.c_str());
  vok_immediate_join();
  // Needs the circuit file still open, hence the close comes after it.
  gZelModelHooks.data_follows(fp, icon);
  gZelModelHooks.close_file(fp, "r");

  const int by_reference = gZelModelHooks.instantiate_as_reference(type, folder);
  unitptr kept = icon;
  IconRecord* r = ZelIconRecord(icon);
  if (r && r->user_dialog) {
    ZelResolveVarsWithSlotsOf(host);
    int cancelled = 0;
    unitptr made = ZelModifyIcon0(icon, &cancelled);
    if (cancelled) {
      // Cancelling removes the loaded icon again and clears the selection that pointed to it.
      RemoveUnit(icon);
      guSelectedIcon = nullptr;
      ZelResolveVarsWithSlotsOf(var_icon);
      return nullptr;
    }
    // The dialog may hand back another unit in place of the loaded icon; the remaining steps then
    // apply to that one.
    if (made && !is_not_unit(made)) kept = made;
    if (by_reference) ZelSetIconOrigin(type, folder, folder_version, icon_version, kept);
    ZelAddVersionCmd(kept);
  } else if (by_reference) {
    ZelSetIconOrigin(type, folder, folder_version, icon_version, kept);
    ZelAddVersionCmd(kept);
  }
  // A replaced icon skips the initial data. A missing data file is no error, and a failed read is
  // reported but keeps the icon.
  if (kept == icon) {
    // The type's initial data beside its circuit.
    const std::string data = std::string(path) + "/circuits/" + type + ".vok";
    if (FILE* dp = gZelModelHooks.open_file(data.c_str(), "Rgz")) {
      if (load_unit(dp, ZelWrappedUnit(kept)) < 0) {
        std::string text = "cannot read init data for icon " + std::string(type) + "!\n(loadable folder, file " +
                           data + ")\n";
        error_msg(0, "zel", 0, text.c_str());
      }
      gZelModelHooks.close_file(dp, "r");
      ctrl_unit(-30, kept);
      ctrl_unit(-32, kept);
      ctrl_unit(W_REDRAW, kept);
    }
  }
  ZelResolveVarsWithSlotsOf(var_icon);
  ZelDeselectAllSubicons(kept);
  gZelModelHooks.snap_icon(kept);
  return kept;
}
