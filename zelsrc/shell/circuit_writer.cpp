// The circuit section of circuit files: the walk over the icon tree, the
// root header and the unit blocks of icons, and what dummy units write back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/text_buffer.h"
#include "model/popup_cmds.h"
#include "model/rewrite_vars.h"
#include "model/variables.h"
#include "model/wires.h"
#include "shell/circuit_dummy.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/main_loop.h"
#include "vok_dialog.h"

namespace {

// The counter arrays have one entry more than this, so indices 0 to 100 are valid. SaveIcon0 warns
// beyond this depth but keeps writing, with the deeper levels sharing the last entry.
constexpr int kMaxLevel = 100;

// Nesting level of the save under way and, per level, the icons and the
// container icons written so far.
int g_level = 0;
// Position the next icon at each level gets. It starts at 0 whenever SaveIcon0 enters a new group
// of children, and dummy icons use up a position too.
int g_icons[kMaxLevel + 1];
// Goes up in write_unit_block once a container's own subunit list is out. These counts form the
// prefix of the positions two and more levels further down.
int g_containers[kMaxLevel + 1];

// Every index into the counter arrays must go through here, since g_level itself is allowed to
// grow past kMaxLevel.
int clamp_level(int level) { return level > kMaxLevel ? kMaxLevel : level; }

// Builds the suffix that makes the link in a subunit list match the anchor after BEGIN. Level 1
// gives the bare counter; level 3 with container counts 0 and 2 and counter 4 gives "0:2:4".
std::string position_string(int level, int counter) {
  std::string s;
  // The prefix stops at level - 2. So the count that a container adds at its own level after
  // writing its list does not alter the prefix of its children, and links and anchors agree.
  if (level >= 2)
    for (int k = 0; k <= level - 2; ++k) s += std::to_string(g_containers[clamp_level(k)]) + ":";
  return s + std::to_string(counter);
}

// Null and the empty string count as blank, which lets write_unit_block pass a label without
// testing it first.
bool is_blank(const char* t) {
  for (; t && *t; ++t)
    if (*t != ' ' && *t != '\t' && *t != '\n') return false;
  return true;
}

// The name an icon shows in the subunit list and after BEGIN; none when it
// has none to show.
std::string shown_name(unitptr icon, bool* byref) {
  *byref = false;
  if (isDummyIcon(icon)) return ZelDummyTypeName(icon);
  IconRecord* r = ZelIconRecord(icon);
  if (!r) return std::string();
  // The flag counts only together with an origin. SaveIcon0 clears the flag for a moment to get
  // the definition's name here instead of the referenced one.
  if ((r->flags & ZEL_ICON_BY_REFERENCE) && r->origin) {
    *byref = true;
    std::string o = r->origin;
    // Without a blank in the origin, find gives npos and the whole text is the name.
    return o.substr(0, o.find(' '));
  }
  if (!r->def) return std::string();
  unitptr w = r->wrapped;
  if (w && vok_is_thread_box(w)) return "thread_box";
  const char* n = getIconNameByDef(r->def);
  return n ? n : "";
}

bool is_container_icon(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  return w && ZelIsContainerOrThreadBox(w);
}

// Writes one link per named child icon. It runs while the parent's block is being written, so
// g_level is still the parent's and the children are numbered for g_level + 1.
void write_subunit_list(FILE* fp, unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  if (!w || !ZelIsContainerOrThreadBox(w)) return;
  bool any = false;
  int k = 0;
  for (unitptr s = icon->first; s; s = s->next) {
    // Units that are not icons take no number here, just as SaveIcon0 leaves g_icons alone for
    // them.
    if (!isIconUnit(s)) continue;
    bool byref;
    std::string name = shown_name(s, &byref);
    if (name.empty()) continue;
    // The heading waits for the first name, so a container without named icons leaves no empty
    // section.
    if (!any) std::fputs("#\n# SUBUNITS:\n#\n", fp);
    any = true;
    std::string pos = position_string(g_level + 1, k++);
    std::fprintf(fp, "<A HREF=#%s%s>%s%s</A>\n", name.c_str(), pos.c_str(), byref ? "*" : "", name.c_str());
  }
  if (any) std::fputs("#\n", fp);
}

// Joins the names with commas. A null entry leaves its place empty, so "a", null, "c" becomes
// "a,,c" and later names keep their positions.
void write_var_names(FILE* fp, IconRecord* r) {
  if (r->nvars < 1 || !r->var_names) return;
  std::string names;
  for (int k = 0; k < r->nvars; ++k) {
    if (k) names += ",";
    names += r->var_names[k] ? r->var_names[k] : "";
  }
  std::fputs("VARNAME_DEFS:  ", fp);
  aux_write_text_lines(fp, 13, names.c_str());
}

bool has_user_dialog_def(IconRecord* r) { return r->user_dialog_fmt && *r->user_dialog_fmt; }

// The user dialog's names, format and entries, and the end of the header
// keywords. The root's comment lines carry two blanks and it has no "------"
// before the entries; the entries are read only behind the format.
void write_user_dialog(FILE* fp, IconRecord* r, bool root) {
  // The format decides whether names and format are written; the entries also need an existing
  // dialog. If either is lacking, the plain "------" line closes the keywords, for the root as
  // well.
  bool with_dialog = has_user_dialog_def(r);
  if (with_dialog) {
    write_var_names(fp, r);
    std::fputs(root ? "#\n#  USE DIALOG:\n#\n" : "#\n# USE DIALOG:\n#\n", fp);
    aux_write_text_lines(fp, 0, r->user_dialog_fmt);
  }
  if (with_dialog && r->user_dialog) {
    std::fputs(root ? "#\n#  USE VARIABLES:\n#\n" : "#\n# USE VARIABLES:\n#\n------\n", fp);
    vok_fprintf_input_window(fp, 0, r->user_dialog);
  } else {
    std::fputs("------\n", fp);
  }
}

void write_root_header(FILE* fp, unitptr icon, IconRecord* r) {
  std::fputs("{header}\n", fp);
  ZelWriteReferencedFolders(fp, icon);
  int major = 0, minor = 0;
  // Both numbers stay 0 if the version text does not start with a number. The same pair then
  // serves as both versions in the status line.
  std::sscanf(ZEL_VERSION_TEXT, "%d.%d", &major, &minor);
  const IconWindow& cw = gasIconWdw[ZEL_WDW_CIRCUIT];
  std::fprintf(fp, "{status ZEL_V%d.%d VOK_V%d.%d area=%dx%d %s%s steps=%d }\n", major, minor, major, minor, cw.w,
               cw.h, giPrefAdapt ? "adapt" : "noadapt", giDoHide ? " hide" : "", giPrefSteps);
  if (r->user_name) std::fprintf(fp, "NAME: \"%s\"\n", r->user_name);
  if (r->unique_id) std::fprintf(fp, "UNIQUE_ID:   %d\n", r->unique_id);
  write_subunit_list(fp, icon);
  if (r->appl_window && *r->appl_window) {
    std::fputs("APPLWINDOW:  ", fp);
    aux_write_text_lines(fp, 13, r->appl_window);
  }
  write_user_dialog(fp, r, true);
}

// Writes everything from BEGIN to the dialogs but not the closing ENDOF, which SaveIcon0 adds
// after the children. It needs a record with a definition, as checked by save_icon_unit.
void write_unit_block(FILE* fp, unitptr icon, IconRecord* r) {
  bool byref;
  std::string name = shown_name(icon, &byref);
  float fx, fy;
  ZelIconPos(icon, &fx, &fy);
  const int x = ZelTruncToInt(fx), y = ZelTruncToInt(fy);
  const int level = clamp_level(g_level);
  // The position is taken before the increment, so the first icon of a group is 0, like the
  // counter k in write_subunit_list.
  std::string pos = position_string(g_level, g_icons[level]++);
  // An icon Foo at 12,34 with position 0:1 gives "BEGIN Foo { %12,34 #<A NAME=Foo0:1></A>". A
  // reference has a star before the name after BEGIN, but none in the anchor, which must equal the
  // link target.
  std::fprintf(fp, "\nBEGIN %s%s { %%%d,%d ", byref ? "*" : "", name.c_str(), x, y);
  std::fprintf(fp, "#<A NAME=%s%s></A>\n", name.c_str(), pos.c_str());
  if (byref) {
    // The first word of the origin already stands after BEGIN, so only what follows the first
    // blank goes here. shown_name sets byref only with a non-null origin.
    const char* rest = std::strchr(r->origin, ' ');
    std::fprintf(fp, "ORIGIN:      %s\n", rest ? rest + 1 : "");
  }
  unitptr w = r->wrapped;
  std::fputs("INTERFACE:   {", fp);
  // Inputs come in the first braces and outputs in the second, with colons between the fields.
  // Without a wrapped unit the line is still written, as "{}{}".
  for (int k = 0; w && k < w->ninp; ++k) std::fprintf(fp, "%s%s", k ? ":" : "", fmt_of_f(w->inp[k]));
  std::fputs("}{", fp);
  for (int k = 0; w && k < w->nout; ++k) std::fprintf(fp, "%s%s", k ? ":" : "", fmt_of_f(w->out[k]));
  std::fputs("}\n", fp);
  if (!is_blank(r->label)) {
    std::string l = r->label;
    // White space becomes a tilde so that the label stays one word on one line: "my unit" is
    // written as "my~unit".
    for (char& c : l)
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') c = '~';
    std::fprintf(fp, "LABEL:       %s\n", l.c_str());
  }
  if (r->user_name) std::fprintf(fp, "NAME:        \"%s\"\n", r->user_name);
  if (r->unique_id) std::fprintf(fp, "UNIQUE_ID:   %d\n", r->unique_id);
  if (w && (w->flags & VOK_F_DISABLED)) std::fputs("DISABLED  \n", fp);
  if (w) {
    bool second_kind = vok_is_use_method(w) || vok_is_use_named_unit(w) || vok_is_prog_unit(w);
    // An offset of 0 is left out: 3 operands give "3", and 2 operands with offset 4 give "2 4". No
    // operands with offset 4 give "0 4", but only for the three kinds of unit tested above.
    if (w->nopnd != 0 && w->opnd_offset == 0) std::fprintf(fp, "OPERANDS:    %d\n", w->nopnd);
    else if (w->nopnd != 0 || (w->opnd_offset != 0 && second_kind))
      std::fprintf(fp, "OPERANDS:    %d %d\n", w->nopnd, w->opnd_offset);
  }
  write_subunit_list(fp, icon);
  // Must come after the subunit list and before SaveIcon0 goes on to the children, because list
  // and children have to see the same counts.
  if (is_container_icon(icon)) g_containers[level]++;
  if (r->appl_window && *r->appl_window) {
    std::fputs("APPLWINDOW:  ", fp);
    aux_write_text_lines(fp, 13, r->appl_window);
  }
  // Default commands are left out, so the keyword appears only for an icon whose commands differ
  // from them.
  if (r->popup_commands && !ZelTestDefaultCommands(r->popup_commands)) {
    std::fputs("POPUP_CMDS:  ", fp);
    aux_write_text_lines(fp, 13, r->popup_commands);
  }
  if (w && (w->flags & VOK_F_TRACE_MASK))
    std::fprintf(fp, "FLAGS:       %lu\n", static_cast<unsigned long>(w->flags & VOK_F_TRACE_MASK));
  write_user_dialog(fp, r, false);
  // A reference ends here without its creation and parameter dialogs. When SaveIcon0 expands an
  // instance, the flag is off during this call and the dialogs are written.
  if (!byref) {
    if (r->def && !ZelIsContainerDef(r->def) && r->creation_dialog) {
      std::fputs("#\n# CREATE WITH:\n#\n", fp);
      vok_fprintf_input_window(fp, 0, r->creation_dialog.cold());  // a cold dialog stays cold
    }
    if (r->param_dialog) {
      std::fputs("\n#\n# CONFIGURE WITH:\n#\n", fp);
      vok_fprintf_input_window(fp, 0, r->param_dialog.cold());
    }
  }
}

// The unit's end name: the type name after BEGIN; none without one.
std::string end_name(unitptr icon) {
  // Unlike shown_name this ignores the reference flag and goes by the definition. SaveIcon0 writes
  // the end line of a plain reference from the origin instead.
  IconRecord* r = ZelIconRecord(icon);
  if (!r || !r->def || isDummyIcon(icon)) return std::string();
  unitptr w = r->wrapped;
  if (w && vok_is_thread_box(w)) return "thread_box";
  const char* n = getIconNameByDef(r->def);
  return n ? n : "";
}

// The counters outlive a save, so each entry point has to call this before SaveIcon0; otherwise
// positions would continue from the previous file.
void reset_counters() {
  g_level = 0;
  std::memset(g_icons, 0, sizeof g_icons);
  std::memset(g_containers, 0, sizeof g_containers);
}

}  // namespace

// The answer of the by-reference question in folder saves.
int giDoExpand = 0;
// Set once the user ticks the silent choice; from then on giDoExpand holds the answer to reuse.
// ZelSaveCircuitForLoadableFolder clears it, so the choice lasts for one folder save.
int giDontQuery = 0;

namespace {

std::string first_word(const char* t) {
  std::string s = t ? t : "";
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  // For "  ab cd" the word starts at 2 and the next blank is at 4, so two characters are taken.
  // Without a further blank the length is larger than the rest and substr stops at the end.
  return s.substr(a, s.find(' ', a) - a);
}

// A by-reference instance inside an icon stored in a folder: expanded when
// it refers to the definition being stored (a circle otherwise), else as
// the user says (unless told not to ask again).
bool expand_in_folder_save(unitptr icon, IconRecord* r, const char* defname) {
  if (giDontQuery && giDoExpand) return true;
  // Null folder and major -1 let any folder and version of that type name count as a circle. The
  // search covers the instance itself and all that is nested in it.
  if (defname && ReferencesName(defname, nullptr, -1, icon)) {
    std::string o = r->origin;
    std::string folder = o.substr(o.find(' ') == std::string::npos ? o.size() : o.find(' ') + 1);
    vok_message(0, "Saved by-reference subunit \n\"%s\" (folder %s) nested inside \"%s\"\nas fully expanded circuit to "
                "avoid circular references! \n",
                first_word(r->origin).c_str(), first_word(folder.c_str()).c_str(), defname);
    return true;
  }
  // A remembered "no" is used only after the circle test, so it cannot keep a circular reference
  // in the file.
  if (giDontQuery) return giDoExpand != 0;
  std::string text = zel::Format(
      " Encountered nested by-reference definition: %%n Subunit \"%s\" (inside unit \"%s\") %%n Save subunit as fully "
      "expanded circuit? (OK recommended) %%n %%0:1:0:31b%%lrepeat~this~message~next~time|silently~apply~present~choice",
      zel::EscapeForFormat(first_word(r->origin).c_str()).c_str(), zel::EscapeForFormat(defname ? defname : "").c_str());
  if (text.size() > 399) text.resize(399);
  std::fputc('\a', stderr);
  unitptr box = ChooseBox(text.c_str());
  // Without a box the answer is no, and the instance is saved as a reference.
  if (!box) return false;
  const bool ok = QueryLoop(box) != 0;
  // The pin belongs to the box, so it has to be read before remove_unit.
  float* silent = ZelValuePin(box, 0, 0);
  if (silent && *silent > 0) {
    giDontQuery = 1;
    giDoExpand = ok ? 1 : 0;
  }
  remove_unit(box);
  return ok;
}

}  // namespace

// Searches depth first, starting with the unit itself, and returns the first matching instance or
// null. A null folder and a negative major each match everything.
unitptr ReferencesName(const char* name, const char* folder, int major, unitptr unit) {
  if (!unit || !name || is_not_unit(unit)) return nullptr;
  if (isIconUnit(unit)) {
    IconRecord* r = ZelIconRecord(unit);
    if (r && (r->flags & ZEL_ICON_BY_REFERENCE) && r->origin) {
      char type[256] = "", fold[256] = "", fver[64] = "", iver[64] = "";
      // The origin holds four words: type, folder and two versions, of which the last is compared.
      // The widths keep each word within its buffer, and missing words stay empty.
      std::sscanf(r->origin, "%255s %255s %63s %63s", type, fold, fver, iver);
      int ma = 0, mi = 0;
      // A missing or unreadable version counts as major 0; "3.1" gives 3.
      if (std::sscanf(iver, "%d.%d", &ma, &mi) < 1) ma = 0;
      if (std::strcmp(type, name) == 0 && (!folder || std::strcmp(fold, folder) == 0) && (major < 0 || ma == major))
        return unit;
    }
  }
  // The search also goes into the children of instances and of units that are not icons.
  for (unitptr s = unit->first; s; s = s->next)
    if (unitptr hit = ReferencesName(name, folder, major, s)) return hit;
  return nullptr;
}

// Writes an icon's opening part only; children and end line are SaveIcon0's work. The root gets
// the header instead of a BEGIN block and needs no definition.
int save_icon_unit(FILE* fp, unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  if (!fp || !r) return 0;
  if (icon == guRootIcon) {
    write_root_header(fp, icon, r);
    return 0;
  }
  if (!r->def) return 0;
  write_unit_block(fp, icon, r);
  return 0;
}

// Mode 0 keeps instances as references, -1 decides for each instance through
// expand_in_folder_save, and 1 expands them. defname, the definition being stored, matters only
// for -1.
void SaveIcon0(FILE* fp, int mode, const char* defname, unitptr unit) {
  if (!unit || is_not_unit(unit)) return;
  if (!isIconUnit(unit)) {
    if (unit->save) unit->save(fp, unit);
    std::fflush(fp);
    return;
  }
  std::string end = end_name(unit);
  if (isDummyIcon(unit)) {
    save_dummy_icon(fp, unit);
    const int level = clamp_level(g_level);
    // The dummy must take a position, since write_subunit_list numbers it among its siblings when
    // it has a name.
    g_icons[level]++;
    std::fflush(fp);
    return;
  }
  // A by-reference instance: as a reference in ordinary saves, expanded
  // (with the type's full block and its children) inside an expanded one.
  IconRecord* r = ZelIconRecord(unit);
  const bool byref = r && (r->flags & ZEL_ICON_BY_REFERENCE) && r->origin;
  if (byref && mode == -1 && expand_in_folder_save(unit, r, defname)) mode = 1;
  // The flag is still set during this save, so the block opens with a star, and the end line
  // repeats it. The children are not written.
  if (byref && mode != 1) {
    if (unit->save) unit->save(fp, unit);
    std::string o = r->origin;
    std::fprintf(fp, "ENDOF *%s }\n", o.substr(0, o.find(' ')).c_str());
    std::fflush(fp);
    return;
  }
  // With the flag off, the save sees an ordinary icon: no star, no ORIGIN line, and its dialogs
  // included. It is set again straight after, so the instance in the circuit remains a reference.
  if (byref) r->flags &= ~ZEL_ICON_BY_REFERENCE;
  if (unit->save) unit->save(fp, unit);
  if (byref) r->flags |= ZEL_ICON_BY_REFERENCE;
  if (g_level >= kMaxLevel) vok_warning("max nr of nesting levels (%d) exceeded!\n", kMaxLevel);
  ++g_level;
  const int level = clamp_level(g_level);
  // Numbering starts afresh for each parent's children.
  g_icons[level] = g_containers[level] = 0;
  // Below an expanded instance mode 1 is handed on through all levels, so no reference remains
  // inside it and no further question is asked.
  for (unitptr s = unit->first; s; s = s->next) SaveIcon0(fp, byref ? 1 : mode, defname, s);
  --g_level;
  if (!end.empty()) std::fprintf(fp, "ENDOF %s }\n", end.c_str());
  std::fflush(fp);
}

void ZelSaveIcon(FILE* fp, unitptr icon) {
  if (!fp) return;
  reset_counters();
  SaveIcon0(fp, 0, nullptr, icon);
}

namespace {

// Every value and text of src (an exact copy of dst's format) back into dst.
void restore_entries(unitptr dst, unitptr src) {
  for (int f = 0; f < dst->nout && f < src->nout; ++f) {
    vok_field* a = dst->out[f];
    vok_field* b = src->out[f];
    if (!a || !b) continue;
    for (int p = 0; p < a->npins && p < b->npins; ++p) {
      vok_pin* x = a->pins[p];
      vok_pin* y = b->pins[p];
      // Pins whose types differ between the two windows are skipped; only text and float values
      // are carried back.
      if (!x || !y || !x->val || !y->val || t_of_p(x) != t_of_p(y)) continue;
      if (t_of_p(x) == 't') VokOutStrCpy(dst, f, p, static_cast<const char*>(y->val));
      else if (t_of_p(x) == 's') *static_cast<float*>(x->val) = *static_cast<float*>(y->val);
    }
  }
  // Sent once, after all values are in place.
  ctrl_unit(T_GETPINS, dst);
}

// The order creation, parameter, user dialog is shared by BufferVarsOf and UnbufferVarsOf, which
// pair windows and copies by index alone.
unitptr* buffered_windows(IconRecord* r, unitptr* w) {
  w[0] = r ? unitptr(r->creation_dialog) : nullptr;
  w[1] = r ? unitptr(r->param_dialog) : nullptr;
  w[2] = r ? r->user_dialog : nullptr;
  return w;
}

}  // namespace

// Each call needs a matching UnbufferVarsOf, which removes the copies. Dialogs that do not exist,
// or a unit that is not an icon, leave null entries.
void BufferVarsOf(unitptr icon, unitptr scratch[3]) {
  unitptr w[3];
  buffered_windows(isIconUnit(icon) ? ZelIconRecord(icon) : nullptr, w);
  for (int k = 0; k < 3; ++k) scratch[k] = w[k] ? copy_of_input_window(w[k], 0, 0, ROOT) : nullptr;
}

void UnbufferVarsOf(unitptr icon, unitptr scratch[3]) {
  unitptr w[3];
  buffered_windows(isIconUnit(icon) ? ZelIconRecord(icon) : nullptr, w);
  for (int k = 0; k < 3; ++k) {
    if (!scratch[k]) continue;
    // If the dialog has gone in the meantime there is nothing to restore, but the copy is still
    // removed below.
    if (w[k]) restore_entries(w[k], scratch[k]);
    remove_unit(scratch[k]);
    scratch[k] = nullptr;
  }
}

void ZelSaveCircuit(FILE* fp, unitptr icon) {
  if (!fp) return;
  ZelQueuePlaces places;
  std::fputs("#<HTML><BODY><PRE>\n", fp);
  reset_counters();
  // An icon saved on its own takes the values of the variables it refers to;
  // its dialogs get their texts back afterwards. (The root icons of the
  // buffers keep their references.)
  unitptr scratch[3] = {nullptr, nullptr, nullptr};
  bool with_values = icon != guRootIcon && isIconUnit(icon) && isIconUnit(icon->host);
  if (with_values) {
    // Resolving and replacing may move these two globals, so they are put back before anything is
    // written.
    unitptr var_icon = guCurrentVarIcon, def_wdw = guCurrentDefWdw;
    // The copies must be taken before the replacement, as they hold the only record of the
    // original variable references. They go back after SaveIcon0 has written the values.
    BufferVarsOf(icon, scratch);
    ZelResolveVarsWithSlotsOf(icon->host);
    ReplaceVarsByValuesForIcon(0, "@$", icon);
    guCurrentVarIcon = var_icon;
    guCurrentDefWdw = def_wdw;
  }
  if (icon != guRootIcon) PrependManpage(fp, icon);
  SaveIcon0(fp, 0, nullptr, icon);
  if (with_values) UnbufferVarsOf(icon, scratch);
  std::fputs("\n##_____END_OF_CIRCUIT_____\n#</PRE></BODY></HTML>\n", fp);
  std::fflush(fp);
}

void ZelSaveCircuitForLoadableFolder(FILE* fp, unitptr icon) {
  if (!fp || !icon) return;
  std::fputs("#<HTML><BODY><PRE>\n", fp);
  std::fprintf(fp, "\n%s %d %d\n", "BOUNDING_AREA:", gasIconWdw[ZEL_WDW_CIRCUIT].w, gasIconWdw[ZEL_WDW_CIRCUIT].h);
  giDontQuery = 0;
  reset_counters();
  IconRecord* r = ZelIconRecord(icon);
  // The label serves as the name of the stored definition: nested instances of that type are
  // expanded to avoid a circle.
  std::string label = r && r->label ? r->label : "";
  PrependManpage(fp, icon);
  SaveIcon0(fp, -1, label.c_str(), icon);
  std::fputs("\n##_____END_OF_CIRCUIT_____\n#</PRE></BODY></HTML>\n", fp);
  std::fflush(fp);
}

namespace {

// Looks only below u, not at u itself, and unlike collect_references also descends into units that
// are not icons.
bool holds_by_reference(unitptr u) {
  for (unitptr s = u ? u->first : nullptr; s; s = s->next) {
    if (isIconUnit(s) && ZelIconIsByReference(s)) return true;
    if (holds_by_reference(s)) return true;
  }
  return false;
}

// The instances that refer to the name below u, not looking into instances.
void collect_references(unitptr u, const char* name, const char* folder, int major, std::vector<unitptr>* out) {
  for (unitptr s = u ? u->first : nullptr; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    if (ZelIconIsByReference(s)) {
      // Also true when the match lies deeper inside the instance. The outer instance is then the
      // one collected.
      if (ReferencesName(name, folder, major, s)) out->push_back(s);
    } else {
      collect_references(s, name, folder, major, out);
    }
  }
}

// The instance becomes a full copy of its definition: it is written with
// its children from now on.
void expand_instance(unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  if (!r) return;
  // Flag and origin go together: the tests in this code for a reference rely on both. The origin
  // text is gone after this, so callers must not keep pointers to it.
  r->flags &= ~ZEL_ICON_BY_REFERENCE;
  std::free(r->origin);
  r->origin = nullptr;
}

}  // namespace

// Returns 1 if the definition may be saved and 0 if the user declines or no box can be made.
// Agreeing turns every instance found into a full copy, in all five circuits and in the icon
// itself.
int ZelCanSaveCircuitForLoadableFolder(int major, int minor, unitptr icon) {
  if (!isIconUnit(icon) || !holds_by_reference(icon)) return 1;
  IconRecord* r = ZelIconRecord(icon);
  const std::string name = r && r->label ? r->label : "";
  const char* folder = giCurrentFolder >= 0 && giCurrentFolder < NUMICONFOLDERS ? gasFolders[giCurrentFolder].name : "";
  std::vector<unitptr> hits;
  std::string list;
  const int current = ZelGetCurrentCircuit();
  for (int k = 0; k < 5; ++k) {
    // Puts the current circuit first and the others in ascending order. With current 2, k from 0
    // to 4 visits 2, 0, 1, 3, 4.
    int b = k == 0 ? current : (k <= current ? k - 1 : k);
    std::vector<unitptr> found;
    collect_references(ZelGetRootIconOfCircuit(b), name.c_str(), folder, major, &found);
    if (found.empty()) continue;
    list += zel::Format(b == current ? "%%2l Circuit #%d (=current): %%0l%%n" : "%%2l Circuit #%d : %%0l%%n", b);
    for (unitptr h : found) {
      IconRecord* hr = ZelIconRecord(h);
      // Only the first 20 are listed to keep the box readable, but all are kept for the expansion;
      // 23 hits give "3 further units".
      if (hits.size() < 20)
        list += zel::Format("    %s-%d : Version %s from folder %s %%n",
                            zel::EscapeForFormat(hr->label ? hr->label : "").c_str(), hr->serial,
                            zel::EscapeForFormat(hr->origin ? hr->origin : "").c_str(), zel::EscapeForFormat(folder).c_str());
      hits.push_back(h);
    }
  }
  std::vector<unitptr> own;
  collect_references(icon, name.c_str(), folder, major, &own);
  if (hits.empty() && own.empty()) return 1;
  if (hits.size() > 20) list += zel::Format(" ... [%d further units] ... %%n", static_cast<int>(hits.size()) - 20);
  std::string text =
      zel::Format(" The to-be-replaced old definition for unit \"%s\" %%n is already in use by the following %d reference units",
                  zel::EscapeForFormat(name.c_str()).c_str(), static_cast<int>(hits.size() + own.size()));
  // This piece does not pass through zel::Format, so its line break code has a single percent
  // sign, where the formatted texts need two.
  if (!own.empty()) text += ",%n including occurrences in the to-be-saved new unit itself";
  text += ": %n" + list;
  text += zel::Format("%%0l%%n To avoid the creation of circular references Zel must first %%n turn them all into fully "
                      "expanded (functionally equivalent) %%n circuits before it can save the new definition as %%n "
                      "\"%s\" version %d.%d folder %s! Proceed?   ",
                      zel::EscapeForFormat(name.c_str()).c_str(), major, minor, zel::EscapeForFormat(folder).c_str());
  std::fputc('\a', stderr);
  unitptr box = ChooseBox(text.c_str());
  if (!box) return 0;
  const bool ok = QueryLoop(box) != 0;
  remove_unit(box);
  // Up to this point no instance has been changed, so declining leaves the circuits as they were.
  if (!ok) return 0;
  for (unitptr h : hits) expand_instance(h);
  // An instance found in both lists comes through twice; the second time its origin is already
  // null and free does nothing.
  for (unitptr h : own) expand_instance(h);
  return 1;
}

// ---- dialog formats ------------------------------------------------------------

char* condensed_fmt(const char* fmt) {
  // Reduces a dialog format to its field letters in order, with repeat counts, so that texts and
  // layout do not matter in a comparison. The caller must free the result; null gives null.
  if (!fmt) return nullptr;
  std::string f;
  for (const char* p = fmt; *p; ++p)
    if (*p != '\n') f += *p;
  std::string out;
  int repeat = 0;
  const char* letters = "%pnlbdfgijst{}[]^RXH=<'k?";
  const char* p = f.c_str();
  for (;;) {
    int count = 0;
    float v1 = 0;
    const char* d = vok_options(p, letters, &count, &v1, nullptr, nullptr, nullptr);
    if (!d || !*d) break;
    char c = *d;
    if (std::strchr("BDFGIJSTbdfgijst", c)) {
      if (repeat > 0) out += std::to_string(repeat);
      repeat = 0;
      out += c;
    } else if (c == '\'') {
      // The count is kept for the next field letter: a value of 3 or -3 followed by f yields "3f".
      // The options in the next branch cancel it.
      if (count > 0) repeat = static_cast<int>(v1 < 0 ? -v1 : v1);
    } else if (c == '?' || c == 'R' || c == 'X') {
      repeat = 0;
    } else if (c == '{') {
      const char* close = std::strstr(d + 1, "%}");
      if (!close) std::fputs("error in fmt string: missing delimiter!\n", stderr);
      else d = close + 1;
    }
    p = d + 1;
  }
  return VokStrDup(out.c_str());
}

// Returns 0 for equal field lists, -1 if b has all of a's fields and more behind them, 1 for the
// reverse, and 999 if they do not fit or a format is missing. "fd" against "fdt" gives -1.
int ZelCmpDialogs(unitptr a, unitptr b) {
  const char* fa = a ? input_wdw_fmt(a) : nullptr;
  const char* fb = b ? input_wdw_fmt(b) : nullptr;
  if (!fa || !fb) return 999;
  char* ca = condensed_fmt(fa);
  char* cb = condensed_fmt(fb);
  std::string sa = ca, sb = cb;
  std::free(ca);
  std::free(cb);
  // One "dd" at the end is ignored on either side, so "ffdd" and "ff" compare as equal.
  auto trim = [](std::string& s) {
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "dd") == 0) s.resize(s.size() - 2);
  };
  trim(sa);
  trim(sb);
  if (sa == sb) return 0;
  if (sb.size() > sa.size() && sb.compare(0, sa.size(), sa) == 0) return -1;
  if (sa.size() > sb.size() && sa.compare(0, sb.size(), sb) == 0) return 1;
  return 999;
}
