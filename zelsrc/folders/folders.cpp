// The folder table, type records, plug-in folder libraries and the folder file.
#include "folders/folders.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "folders/folder_dirs.h"
#include "folders/folder_menu.h"
#include "folders/misc.h"
#include "folders/screen.h"
#include "folders/stdr.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/text_buffer.h"

// Keeps the table of icon folders, both those compiled in and those loaded from shared libraries,
// with their icon rows, prototype boxes, paths and library handles. Initialisation must come
// first, because it gives the slots their info records and boxes; the built-in folders follow, and
// libraries are added behind them from folder files or single requests. The used slots lie without
// gaps below NUMICONFOLDERS, so withdrawing a folder moves the later ones down and changes their
// index. Folder groups are counted alongside, and hooks let the model use the lookups.
FolderSlot gasFolders[ZEL_MAX_FOLDERS];
int NUMICONFOLDERS = 0;
// A slot index, so withdraw_folder has to adjust it when the folders behind the removed one move
// down.
int giCurrentFolder = 0;
unitptr guFolderRoot = nullptr;

namespace {

// The package path that new folders start with, and the base for relative package directories when
// manual pages and examples are looked up.
std::string g_home;
// Collects the name clashes found while icons are added, so that report_clashes can show them in
// one warning per folder.
std::string g_clashes;

// Folder groups: names, sizes and states; group 0 is "no group".
struct Group {
  std::string name;
  int size = 0;
  int open = 1;
};
// A group's id is its index here. Entries are added at the end and not taken out, so an id stays
// valid even when its group has become empty.
std::vector<Group> g_groups;
int g_current_group = 0;

// The box is created below guFolderRoot, which therefore has to exist before the first call.
unitptr new_icon_box() { return icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, guFolderRoot), guFolderRoot); }

// Labels may contain '|', which is left out for messages and comparisons: "Low|Pass" becomes
// "LowPass". A null definition or label gives an empty string.
std::string label_without_bars(VokIconDef_* d) {
  std::string s = d && d->label ? d->label : "";
  std::string o;
  for (char c : s)
    if (c != '|') o += c;
  return o;
}

// The prototype of an icon type in a folder's box.
void make_prototype(const char* icon_name, int slot, VokIconDef_* def) {
  unitptr box = gasFolders[slot].info->icon_box;
  unitptr proto = icon_unit(0, 0, icon_name, nullptr, nullptr, void_unit(0, 0, ROOT), box);
  if (proto)
    if (IconRecord* r = ZelIconRecord(proto)) r->manpage = def->manpage;
}

struct Version {
  int major = 0, minor = 0;
  std::string rest;
};

Version parse_version(const char* v) {
  Version r;
  int n = 0;
  // "4.12b" gives major 4, minor 12 and rest "b". The rest is filled only when both numbers were
  // read, because n is set after the second one; null text gives 0.0.
  if (v && std::sscanf(v, "%d.%d%n", &r.major, &r.minor, &n) >= 2) r.rest = v + n;
  return r;
}

// 0 load, 1 load with warning, 2 refuse (editor), 3 refuse (runtime), 4 both.
bool version_accepted(void* h, const std::string& name, const std::string& libpath) {
  std::string sym = "Zel_V_of_" + name;
  dlerror();
  auto* rec = static_cast<ZelVersionRecord*>(dlsym(h, sym.c_str()));
  // A library without a complete version record is still accepted, with a warning, since there is
  // nothing to compare.
  if (!rec || !rec->zel || !rec->vok) {
    vok_warning(" Folder \"%s\" in shared library \n \"%s\" :\n incomplete or missing VOK/ZEL version definition:\n "
                "trying to load without verifying version!\n",
                name.c_str(), libpath.c_str());
    return true;
  }
  Version e = parse_version(ZEL_VERSION_TEXT), z = parse_version(rec->zel), v = parse_version(rec->vok);
  // Both texts of the library are compared with the editor's one version e. If e is 4.2, a ZEL
  // version of 5.0 gives state 2, 4.1 gives 1 and 4.2 gives 0.
  int state = z.major != e.major ? 2 : z.minor != e.minor ? 1 : 0;
  std::string desc;
  if (state)
    desc = zel::Format("ZEL %d.%d%.200s vs. ZEL %d.%d%.200s", z.major, z.minor, z.rest.c_str(), e.major, e.minor,
                       e.rest.c_str());
  if (v.major != e.major || v.minor != e.minor) {
    // A different VOK major replaces a mere minor ZEL difference by 3, but joins a ZEL major
    // mismatch as 4. The minor case only raises 0 to 1, so it can't soften a refusal.
    if (v.major != e.major) state = state == 2 ? 4 : 3;
    else if (state < 1) state = 1;
    desc += zel::Format("%sVOK %d.%d%.200s vs. VOK %d.%d%.200s", desc.empty() ? "" : " and\n  ", v.major, v.minor,
                        v.rest.c_str(), e.major, e.minor, e.rest.c_str());
  }
  if (desc.size() > 500) desc.resize(500);
  if (state == 0) return true;
  if (state == 1) {
    vok_warning(" Folder \"%s\" in shared library \n \"%s\" :\n minor VOK or ZEL version number differs from "
                "current!\n (%s) \n",
                name.c_str(), libpath.c_str(), desc.c_str());
    return true;
  }
  const char* what = state == 3 ? "VOK version mismatch" : state == 4 ? "ZEL/VOK version mismatch" : "ZEL version mismatch";
  vok_error(" Unable to load folder \"%s\" in shared library \n \"%s\" :\n %s: \n %s, \n recompile this folder "
            "before use!\n",
            name.c_str(), libpath.c_str(), what, desc.c_str());
  return false;
}

bool file_exists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

// Clearing the text after the warning keeps the clashes of one folder out of the report for the
// next one.
void report_clashes(const std::string& name) {
  if (g_clashes.empty()) return;
  vok_warning("\nWhen adding folder \"%s\":\n%s\n", name.c_str(), g_clashes.c_str());
  g_clashes.clear();
}

// Icons of the type that exist outside the folder's own box of prototypes.
int live_outside_box(VokIconDef_* def, unitptr box) {
  // Begins with the type's total count and takes off the icons in the box: three live icons, one
  // of them the prototype, give 2. A result of 0 means that nothing outside the box uses the type.
  int live = ZelTypeRecordOf(def)->live;
  for (unitptr p = box ? box->first : nullptr; p; p = p->next) {
    IconRecord* r = ZelIconRecord(p);
    if (r && r->def == def) --live;
  }
  return live;
}

// The editor's record of a library's type, released before the library closes.
void free_type_record(VokIconDef_* def) {
  // A definition without a record is left alone, and the pointer is cleared at the end. The
  // function can therefore be called twice for one definition, as happens when rows and prototypes
  // are both gone through.
  IconDefRuntime* rt = static_cast<IconDefRuntime*>(def->rt);
  if (!rt) return;
  if (rt->kept_dialog) remove_unit(rt->kept_dialog);
  if (rt->kept_params) remove_unit(rt->kept_params);
  for (unsigned char* m : rt->idmap) std::free(m);
  for (ZelMethodForm* f = rt->forms; f;) {
    // The next form is read before its owner is freed, since the link lies in the freed memory.
    ZelMethodForm* n = f->next;
    std::free(f->method);
    std::free(f->fmt);
    std::free(f->param_fmt);
    std::free(f);
    f = n;
  }
  std::free(rt);
  def->rt = nullptr;
}

// The definitions whose prototypes the box holds: a superseded definition
// keeps its prototype but has no row any more.
std::vector<VokIconDef_*> prototype_defs(unitptr box) {
  std::vector<VokIconDef_*> defs;
  for (unitptr p = box ? box->first : nullptr; p; p = p->next)
    if (IconRecord* r = ZelIconRecord(p))
      if (r->def) defs.push_back(r->def);
  return defs;
}

// Returns 1 when the folder is gone and -1 after an alert when it isn't known, is still in use or
// was compiled in. Past those checks the order matters: prototypes, rows, the library's own
// cleanup, closing the library, and last the moving of later slots.
int withdraw_folder(const std::string& name) {
  FolderSlot* fs = ZelFindFolderByName(name.c_str());
  if (!fs) {
    gZelModelHooks.alert(zel::Format(" Unable to close folder: %%n Folder %s not in use! %%n",
                         zel::EscapeForFormat(name.c_str()).c_str()).c_str());
    return -1;
  }
  const int k = ZelFolderIndex(fs);
  FolderInfo* fi = fs->info;
  int live = ZelLiveIconsOfFolder(k);
  // Values on pins of the library's types and program objects of its classes
  // need its code as well.
  if (fi->handle) live += vok_library_in_use(fi->handle);
  if (live != 0) {
    gZelModelHooks.alert(zel::Format(" Cannot close folder \"%s\": %%n there are still references to %%n dynamic units of this "
                         "folder! %%n",
                         zel::EscapeForFormat(name.c_str()).c_str()).c_str());
    return -1;
  }
  // The folder being closed can't stay the current one, so slot 0 takes over, or slot 1 when slot
  // 0 itself is closed. The second adjustment further down then follows the shift: closing slot 0
  // moves 1 back to 0.
  if (giCurrentFolder == k) giCurrentFolder = k == 0 ? 1 : 0;
  // Compiled folders have no path. This check also keeps their rows, which are not single
  // allocations, away from ZelReleaseFolderRows.
  if (!fi->path) {
    gZelModelHooks.alert(zel::Format(" Illegal attempt close compiled folder \"%s\"! %%n", zel::EscapeForFormat(name.c_str()).c_str())
                 .c_str());
    return -1;
  }
  if (giCurrentFolder > k) --giCurrentFolder;
  if (TRACE_ON) std::fprintf(stderr, "unloading folder \"%s\" ...\n", name.c_str());
  // From here on NUMICONFOLDERS is the index of the slot that was last until now; the moving loop
  // reads from it and the code after the loop resets it.
  --NUMICONFOLDERS;
  ZelRemoveFromFolderGroup(k);
  // The prototypes go first: the library's code may still be needed to remove them.
  // Superseded definitions keep a prototype but no row.
  std::vector<VokIconDef_*> superseded;
  // These definitions have to be collected while the box still exists, because the prototypes are
  // the one remaining way to reach them.
  for (VokIconDef_* d : prototype_defs(fi->icon_box)) {
    bool listed = false;
    for (ZelIconRow* r = fs->rows; r && r->def && !listed; r = r->next) listed = r->def == d;
    if (!listed) superseded.push_back(d);
  }
  if (fi->icon_box) RemoveUnit(fi->icon_box);
  fi->icon_box = nullptr;
  // The rows point to definitions inside the library and to the slot's name, so they are released
  // before the library is closed and the name is freed.
  ZelReleaseFolderRows(k);
  for (VokIconDef_* d : superseded) free_type_record(d);
  if (fi->handle) {
    std::string fsym = "_ZelFini_" + name;
    // The cleanup function is optional. For a folder "abc" it is called "_ZelFini_abc", and it has
    // to run while the library is still open.
    auto fini = reinterpret_cast<void (*)()>(dlsym(fi->handle, fsym.c_str()));
    if (fini) {
      if (TRACE_ON) std::fprintf(stderr, " ..calling FINI() function\n");
      fini();
    }
    vok_forget_library(fi->handle);
    if (dlclose(fi->handle) != 0) {
      const char* err = dlerror();
      std::fprintf(stderr, "Error %s while unloading %s!\n", err ? err : "", fi->path);
    }
    fi->handle = nullptr;
  }
  if (TRACE_ON) std::fprintf(stderr, "unloading complete.\n");
  std::free(fi->path);
  std::free(fi->package_path);
  std::free(fs->name);
  // Later slots move down one place with all their data.
  for (int j = k; j < NUMICONFOLDERS; ++j) {
    *gasFolders[j].info = *gasFolders[j + 1].info;
    // Pointers are handed over and not duplicated, so slot j now owns what slot j + 1 held.
    gasFolders[j].name = gasFolders[j + 1].name;
    gasFolders[j].rows = gasFolders[j + 1].rows;
    // The type records store the slot number and must follow the move. If slot 3 of 0 to 5 is
    // closed, the folders from 4 and 5 become 3 and 4, and their types are told so.
    for (ZelIconRow* r = gasFolders[j].rows; r && r->def; r = r->next)
      if (r->def->rt) static_cast<IconDefRuntime*>(r->def->rt)->folder = j;
  }
  // The slot's old pointers now belong to the slot below, or were freed above if it was the one
  // closed. They are therefore cleared without being freed, and a new box makes the slot ready for
  // the next folder.
  FolderSlot& last = gasFolders[NUMICONFOLDERS];
  *last.info = FolderInfo{};
  last.info->icon_box = new_icon_box();
  last.name = nullptr;
  last.rows = nullptr;
  return 1;
}

}  // namespace

void ZelSetFolderHome(const char* home) { g_home = home ? home : ""; }
// The pointer leads into g_home and is good only until the home is set again.
const char* ZelFolderHome() { return g_home.c_str(); }

unitptr ZelNewIconBox() { return new_icon_box(); }

void ZelReportFolderClashes(const char* name) { report_clashes(name ? name : ""); }

// Either output pointer may be null. A slot outside the table or without an info record reports 0
// for both numbers.
void ZelGetFolderVersions(int slot, int* major, int* minor) {
  const bool ok = slot >= 0 && slot < ZEL_MAX_FOLDERS && gasFolders[slot].info;
  if (major) *major = ok ? gasFolders[slot].info->major : 0;
  if (minor) *minor = ok ? gasFolders[slot].info->minor : 0;
}

// Adds up the icons outside the prototype box for the types in the folder's rows. withdraw_folder
// goes ahead only if this sum, plus the library's own uses, is 0.
int ZelLiveIconsOfFolder(int slot) {
  if (slot < 0 || slot >= ZEL_MAX_FOLDERS) return 0;
  int live = 0;
  for (ZelIconRow* r = gasFolders[slot].rows; r && r->def; r = r->next)
    live += live_outside_box(r->def, gasFolders[slot].info->icon_box);
  return live;
}

// Each row is freed by itself, which suits the rows that ZelAddDynamicIcon allocates. The rows of
// a compiled folder are elements of one array and must not be passed through here.
void ZelReleaseFolderRows(int slot) {
  if (slot < 0 || slot >= ZEL_MAX_FOLDERS) return;
  for (ZelIconRow* r = gasFolders[slot].rows; r && r->def;) {
    ZelIconRow* next = r->next;
    // The definitions of a directory's icons are the editor's own.
    const bool own = r->def->rt && (static_cast<IconDefRuntime*>(r->def->rt)->flags & ZEL_TYPE_FROM_DIRECTORY);
    // The flag had to be read before this call, because the record that holds it is released here.
    free_type_record(r->def);
    if (own) {
      std::free(const_cast<char*>(r->def->label));
      std::free(const_cast<char*>(r->def->manpage));
      std::free(r->def);
    }
    std::free(const_cast<char*>(r->icon));
    std::free(r);
    r = next;
  }
  gasFolders[slot].rows = nullptr;
}

void ZelInitializeCompiledFolders() {
  // The root comes first, since the boxes made in the loop are placed below it.
  guFolderRoot = void_unit(0, 0, ROOT);
  for (FolderSlot& s : gasFolders) {
    s.rows = nullptr;
    s.name = nullptr;
    s.info = static_cast<FolderInfo*>(std::calloc(1, sizeof(FolderInfo)));
    s.info->icon_box = new_icon_box();
  }
  NUMICONFOLDERS = 0;
  ZelInitializeFolderGroups();
  ZelSetContainerConstructor(ICONDEF_container.fun1);
  ZelFillCompiledFolders();
}

void ZelFillCompiledFolders() {
  // The built-in folders in their slots: stdr, screen, then misc.
  ZelAddCompiledFolder(&gsFolder_stdr);
  // Hiding a type sets a flag that ZelRemoveHiddenIcons later uses to take the prototype out of
  // its box. The row remains, so the type can still be found by name.
  ZelTypeRecordOf(&ICONDEF_void_unit)->flags |= ZEL_TYPE_HIDDEN;
  ZelAddCompiledFolder(&gsFolder_screen);
  ZelTypeRecordOf(&ICONDEF_xyplot)->flags |= ZEL_TYPE_HIDDEN;
  ZelAddCompiledFolder(&gsFolder_misc);
  ZelTypeRecordOf(&ICONDEF_for_loop)->flags |= ZEL_TYPE_HIDDEN;
  ZelTypeRecordOf(&ICONDEF_zelrpc)->flags |= ZEL_TYPE_HIDDEN;
}

// If a folder of that name is in use, its slot keeps its own rows, and only the prototypes and
// type records of the given record are handled. The record's rows are linked in place, so it has
// to be writable and outlive the slot.
int ZelAddCompiledFolder(const ZelFolderRecord* record) {
  if (!record || !record->name) return 0;
  // Every row up to the end row points to the row after it.
  for (ZelIconRow* r = record->rows; r && r->def; ++r) r->next = r + 1;
  int slot;
  if (FolderSlot* existing = ZelFindFolderByName(record->name)) {
    slot = ZelFolderIndex(existing);
    ZelAddToCurrentFolderGroup(slot);
  } else {
    if (NUMICONFOLDERS >= ZEL_MAX_FOLDERS) {
      error_msg(1, "zel", 99, "max nr (%d) of folders exceeded!\n");
      return 0;
    }
    slot = NUMICONFOLDERS;
    FolderSlot& s = gasFolders[slot];
    s.name = VokStrDup(record->name);
    vok_prog_def_builtin_lib(record->name);
    // This list ends with a row that has no definition, while a list built from a library ends
    // with a null next. Walks over rows therefore test both r and r->def.
    s.rows = record->rows;
    s.info->package_path = VokStrDup(g_home.c_str());
    ZelAddToCurrentFolderGroup(slot);
    // The count has to rise before the rows are handled, because ZelFindFolderByName looks only at
    // slots below it and the rows name their folder.
    ++NUMICONFOLDERS;
  }
  for (ZelIconRow* r = record->rows; r && r->def; r = r->next) {
    IconDefRuntime* rt = ZelTypeRecordOf(r->def);
    // The row's own folder name decides where the prototype goes, which need not be the folder
    // being added.
    FolderSlot* home = ZelFindFolderByName(r->folder);
    if (!home) {
      std::fprintf(stderr, "Error: unknown folder: %s\n", r->folder ? r->folder : "");
      continue;
    }
    rt->folder = ZelFolderIndex(home);
    make_prototype(r->icon, rt->folder, r->def);
  }
  report_clashes(record->name);
  return 0;
}

VokIconDef_* searchFolderForDef(const char* icon_name, int slot) {
  if (!icon_name || slot < 0 || slot >= NUMICONFOLDERS) return nullptr;
  for (ZelIconRow* r = gasFolders[slot].rows; r && r->def; r = r->next)
    if (r->icon && std::strcmp(r->icon, icon_name) == 0) return r->def;
  return nullptr;
}

// A definition listed in several folders gets the name from the lowest slot. The text belongs to
// the row and goes away with it.
const char* getIconNameByDef(VokIconDef_* def) {
  if (!def) return nullptr;
  for (int k = 0; k < NUMICONFOLDERS; ++k)
    for (ZelIconRow* r = gasFolders[k].rows; r && r->def; r = r->next)
      if (r->def == def && r->icon) return r->icon;
  return nullptr;
}

FolderSlot* ZelFindFolderByName(const char* name) {
  if (!name) return nullptr;
  for (int k = 0; k < NUMICONFOLDERS; ++k)
    if (gasFolders[k].name && std::strcmp(gasFolders[k].name, name) == 0) return &gasFolders[k];
  return nullptr;
}

// Computed by pointer difference, so the argument has to point into gasFolders; null gives -1.
int ZelFolderIndex(const FolderSlot* slot) { return slot ? static_cast<int>(slot - gasFolders) : -1; }

const char* ZelPathOfFolder(int slot) {
  return slot >= 0 && slot < ZEL_MAX_FOLDERS ? gasFolders[slot].info->path : nullptr;
}

const char* ZelPackagePathOfFolder(int slot) {
  return slot >= 0 && slot < ZEL_MAX_FOLDERS ? gasFolders[slot].info->package_path : nullptr;
}

// Also checks the info record, so asking before initialisation gives null.
unitptr ZelIconBoxOfFolder(int slot) {
  return slot >= 0 && slot < ZEL_MAX_FOLDERS && gasFolders[slot].info ? gasFolders[slot].info->icon_box : nullptr;
}

// Only folders from outside the program have a path, so the path tells them from compiled ones.
int isLoadableFolder(int slot) { return slot >= 0 && slot < NUMICONFOLDERS && gasFolders[slot].info->path ? 1 : 0; }

void ZelPrependPath(int slot, const char* dir) {
  if (!dir || slot < 0 || slot >= ZEL_MAX_FOLDERS) return;
  FolderInfo* fi = gasFolders[slot].info;
  // The new directory goes to the front and is searched first: "/p" before "/h" gives "/p:/h". The
  // joined text is built before the old one is freed, because it is made from it.
  std::string p = fi->package_path && *fi->package_path ? std::string(dir) + ":" + fi->package_path : dir;
  std::free(fi->package_path);
  fi->package_path = VokStrDup(p.c_str());
}

// Changes the text in place and removes one character at most, so "a//" with '/' becomes "a/".
char* ZelRemoveTrailingChar(char* text, char c) {
  if (text) {
    size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == c) text[n - 1] = 0;
  }
  return text;
}


// Makes group 0, the nameless "no group". Later calls do nothing, so other functions may call it
// as a precaution.
void ZelInitializeFolderGroups() {
  if (!g_groups.empty()) return;
  g_groups.push_back(Group{});
  g_current_group = 0;
}

int ZelGetFolderGroupId() { return g_current_group; }

void ZelSetFolderGroupId(int id) {
  if (id >= 0 && static_cast<size_t>(id) < g_groups.size()) g_current_group = id;
}

void ZelAddToCurrentFolderGroup(int slot) {
  ZelInitializeFolderGroups();
  if (slot < 0 || slot >= ZEL_MAX_FOLDERS) return;
  gasFolders[slot].info->group = g_current_group;
  // Counts the folder in its group; ZelRemoveFromFolderGroup takes it off again when the folder is
  // withdrawn.
  g_groups[static_cast<size_t>(g_current_group)].size++;
}

void ZelRemoveFromFolderGroup(int slot) {
  if (slot < 0 || slot >= ZEL_MAX_FOLDERS) return;
  int g = gasFolders[slot].info->group;
  if (g >= 0 && static_cast<size_t>(g) < g_groups.size()) g_groups[static_cast<size_t>(g)].size--;
}

// Makes the named group current and creates it on first use. Brackets mean that it starts closed:
// "[Filters]" is the group "Filters" with open 0. Naming a known group again also updates its open
// state.
void ZelSetFolderGroup(const char* text) {
  ZelInitializeFolderGroups();
  std::string n = text ? text : "";
  int open = 1;
  if (!n.empty() && n[0] == '[') {
    open = 0;
    n.erase(0, 1);
    if (!n.empty() && n.back() == ']') n.pop_back();
  }
  // Names are cut before they are compared, so "Oscillators" becomes "Oscillat" and shares its
  // group with other names that begin with the same eight characters.
  if (n.size() > 8) n.resize(8);
  if (n == "NONE") {
    g_current_group = 0;
    return;
  }
  for (size_t k = 1; k < g_groups.size(); ++k)
    if (g_groups[k].name == n) {
      g_groups[k].open = open;
      g_current_group = static_cast<int>(k);
      return;
    }
  // At the limit no group is added and the current one stays selected, so the following folders
  // are put there.
  if (g_groups.size() >= 100) return;
  g_groups.push_back(Group{n, 0, open});
  g_current_group = static_cast<int>(g_groups.size()) - 1;
}

// Returns 0 only if the library lacks the symbol. The folder must have its slot already, because
// the row is attached to the slot found by name.
int ZelAddDynamicIcon(void* handle, const char* folder, const char* icon) {
  std::string sym = std::string("ICONDEF_") + std::string(icon).substr(0, 255);
  // Drops any older error, so that the dlerror check after dlsym speaks of this lookup alone; a
  // null address by itself is no proof of failure.
  dlerror();
  void* p = dlsym(handle, sym.c_str());
  if (const char* err = dlerror()) {
    vok_warning("Error when trying to load symbol \"%s\": \n%s \n", sym.c_str(), err);
    return 0;
  }
  auto* def = static_cast<VokIconDef_*>(p);
  if (!def) {
    error_msg(1, "AddIcon", 0, "attempting to add icon that has no definition!");
    return 1;
  }
  std::free(def->rt);
  def->rt = nullptr;
  IconDefRuntime* rt = ZelTypeRecordOf(def);
  rt->flags |= ZEL_TYPE_FROM_LIBRARY;
  rt->live = 0;

  // An older folder with an icon of that name shadows the new one.
  for (int k = 0; k < NUMICONFOLDERS; ++k) {
    // The icon's own folder is left out, because a name repeated there replaces the old definition
    // further down and is no case of shadowing.
    if (!gasFolders[k].name || std::strcmp(gasFolders[k].name, folder) == 0) continue;
    bool clash = false;
    for (ZelIconRow* r = gasFolders[k].rows; r && r->def; r = r->next)
      if (r->def->fun1 && r->icon && std::strcmp(r->icon, icon) == 0) {
        std::string nl = label_without_bars(def), ol = label_without_bars(r->def);
        // If the visible labels differ, the message also gives the internal names, because it is
        // those that clash.
        std::string detail = nl != ol ? zel::Format(" [internal names are \"%s\" and \"%s\"] \n", icon, r->icon) : "";
        g_clashes += zel::Format(" newly loaded icon  \"%s\" in folder \"%s\" will be shadowed \n   by existing icon "
                                 "\"%s\" in folder \"%s\"! \n%s",
                                 nl.c_str(), folder, ol.c_str(), r->folder ? r->folder : gasFolders[k].name,
                                 detail.c_str());
        clash = true;
        break;
      }
    if (clash) break;
  }
  FolderSlot* slot = ZelFindFolderByName(folder);
  if (!slot) {
    std::fprintf(stderr, "Error: unknown folder: %s\n", folder);
    std::string t = zel::Format("attempting to add icon to unknown folder: \"%s\"!", folder);
    error_msg(1, "AddIcon", 0, t.c_str());
    return 1;
  }
  auto* row = static_cast<ZelIconRow*>(std::calloc(1, sizeof(ZelIconRow)));
  // The row borrows the slot's name and does not copy it, while the icon name in the next line is
  // its own copy.
  row->folder = slot->name;
  row->icon = VokStrDup(icon);
  row->def = def;
  if (!slot->rows) {
    slot->rows = row;
  } else {
    ZelIconRow* last = nullptr;
    for (ZelIconRow* r = slot->rows; r && r->def; r = r->next) {
      // A repeated name keeps its row and place and only gets the new definition. The function
      // leaves before make_prototype, so the old definition's prototype stays in the box, which is
      // why closing the folder has to look for definitions without a row.
      if (r->icon && std::strcmp(r->icon, icon) == 0) {
        std::string nl = label_without_bars(def), ol = label_without_bars(r->def);
        std::string detail = nl != ol ? zel::Format(" [internal names are \"%s\" and \"%s\"] \n", icon, r->icon) : "";
        g_clashes += zel::Format(" newly loaded icon \"%s\" in folder \"%s\" will supersede \n   existing icon "
                                 "\"%s\"! \n%s",
                                 nl.c_str(), folder, ol.c_str(), detail.c_str());
        r->def = def;
        std::free(const_cast<char*>(row->icon));
        std::free(row);
        return 1;
      }
      last = r;
    }
    // Carries over whatever followed the last row. In a compiled folder that is the end row of its
    // array, in a library folder it is null.
    row->next = last->next;
    last->next = row;
  }
  make_prototype(icon, ZelFolderIndex(slot), def);
  return 1;
}

// Returns 1 when the library was added, 0 when it could not be, and -1 when the name begins with
// '+' and the folder is already there. Without '+', an existing folder takes in the library's
// icons.
int ZelAddDynamicFolder(const char* path_in, const char* folder_spec) {
  std::string spec = folder_spec ? folder_spec : "";
  bool plus = !spec.empty() && spec[0] == '+';
  if (plus) spec.erase(0, 1);
  // The suffix is dropped because the name becomes part of the library's symbol names: "+abc.so"
  // gives the folder "abc".
  if (spec.size() > 3 && spec.compare(spec.size() - 3, 3, ".so") == 0) spec.resize(spec.size() - 3);
  const std::string name = spec;
  char* e = vok_expand_file_name(nullptr, path_in ? path_in : "");
  std::string path = std::string(e).substr(0, 299);
  std::free(e);
  bool appended = false;
  if (path.size() < 3 || path.compare(path.size() - 3, 3, ".so") != 0) {
    path += ".so";
    appended = true;
  }
  FolderSlot* existing = ZelFindFolderByName(name.c_str());
  if (existing && plus) return -1;
  int explicit_path = !path.empty() && (path[0] == '.' || path[0] == '/');
  // A name without the suffix may mean a folder directory, so a missing file ends the attempt
  // without a warning. A name given with ".so" goes on to the loader, which may find it elsewhere.
  if (appended && !file_exists(path)) return 0;
  // dlopen looks for a name without a slash in the library search path; the "./" makes it take the
  // file in the current directory.
  if (file_exists(path) && path[0] != '.' && path[0] != '/') path = "./" + path;

  std::string note;
  void* h = vok_dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  if (!h) {
    const char* err = vok_dlerror();
    vok_warning("Error when trying to open shared library \n\"%s\"\n[%s]\n", path.c_str(), err ? err : "no info");
    note = zel::Format("   [substituted for unavailable specified lib \"%s\"]\n", path.c_str());
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The second try uses the bare file name, and the given path no longer holds. Clearing
    // explicit_path makes write_folder_line save the name without a directory.
    explicit_path = 0;
    h = vok_dlopen(base.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (!h) {
      const char* err2 = vok_dlerror();
      vok_warning("Error when trying to open shared library \n\"%s\"\n[%s]\n", base.c_str(), err2 ? err2 : "no info");
      return 0;
    }
  }
  std::string libpath = vok_dlopen_path() ? vok_dlopen_path() : path;
  // The package directory: the directory above the library's directory.
  std::string pkg;
  // Two parts are cut off the end: "/opt/pk/lib/a.so" gives "/opt/pk". With too few directories a
  // relative one is used: "lib/a.so" gives "./" and "a.so" gives "../".
  size_t last = libpath.rfind('/');
  if (last == std::string::npos || last + 1 == libpath.size()) pkg = "../";
  else {
    size_t second = last == 0 ? std::string::npos : libpath.rfind('/', last - 1);
    if (second == std::string::npos || second == 0) pkg = "./";
    else pkg = libpath.substr(0, second);
  }
  // The versions are checked before the icon table is read or the library's init function runs,
  // because both depend on a matching layout.
  if (!version_accepted(h, name, libpath)) {
    dlclose(h);
    return 0;
  }
  std::string tsym = "gasIconsOfFolder_" + name;
  dlerror();
  auto* table = static_cast<ZelIconRow*>(dlsym(h, tsym.c_str()));
  if (const char* err = dlerror()) {
    vok_warning("Unable to find definition for folder \"%s\" \nin shared library \"%s\"!\n%s\n", name.c_str(),
                libpath.c_str(), err);
    dlclose(h);
    return 0;
  }
  std::string isym = "_ZelInit_" + name;
  auto init = reinterpret_cast<void (*)()>(dlsym(h, isym.c_str()));
  // The init function is optional, so the error that a failed lookup leaves behind is thrown away
  // here.
  dlerror();
  if (init) {
    if (TRACE_ON) std::fprintf(stderr, "calling INIT() function..");
    init();
    if (TRACE_ON) std::fprintf(stderr, " done.\n");
  }
  std::fprintf(stderr, "   adding folder \"%s\" from shared lib \"%s\"\n%s", name.c_str(), libpath.c_str(), note.c_str());

  int slot;
  if (!existing) {
    if (NUMICONFOLDERS >= ZEL_MAX_FOLDERS) {
      error_msg(1, "zel", 99, "max nr (%d) of folders exceeded!\n");
      dlclose(h);
      return 0;
    }
    // The slot is counted at once, because ZelAddDynamicIcon has to find the folder by its name.
    // Everything that can still refuse the library comes before this point.
    slot = NUMICONFOLDERS++;
    FolderSlot& s = gasFolders[slot];
    s.name = VokStrDup(name.c_str());
    s.info->path = VokStrDup(libpath.c_str());
    s.info->handle = h;
    s.info->explicit_path = explicit_path;
    s.info->package_path = VokStrDup(g_home.c_str());
    ZelAddToCurrentFolderGroup(slot);
  } else {
    slot = ZelFolderIndex(existing);
    if (!existing->info->handle) existing->info->handle = h;
  }
  // Puts the package directory ahead of home. If both are the same, it is left out so that the
  // directory isn't scanned twice.
  if (pkg != g_home) ZelPrependPath(slot, pkg.c_str());
  // The library's table is walked as an array, since its next pointers aren't linked here. It
  // supplies the icon names, and ZelAddDynamicIcon looks up each definition by its symbol and
  // makes a row of its own.
  for (ZelIconRow* r = table; r && r->def; ++r)
    if (r->icon) ZelAddDynamicIcon(h, name.c_str(), r->icon);
  report_clashes(name);
  return 1;
}

// Accepts "+name=file", "name=file", "+file" and "-name", after optional blanks. Returns 1 on
// success, 0 when the text doesn't fit or loading fails, and -1 when the request is refused with
// an alert.
int ZelAppendOrWithdrawFolder(const char* spec_in) {
  if (!spec_in) return 0;
  const char* p = spec_in;
  while (*p == ' ' || *p == '\t') ++p;
  int mode = 0;
  if (*p == '+' || *p == '-') mode = *p++ == '+' ? 1 : -1;
  std::string item = p, name, file;
  size_t eq = item.find('=');
  if (eq == std::string::npos && mode == 0) return 0;
  auto keep = [](const std::string& s, const char* bad) {
    std::string o;
    for (char c : s)
      if (std::isprint(static_cast<unsigned char>(c)) && !std::strchr(bad, c)) o += c;
    return o;
  };
  if (eq != std::string::npos) {
    name = keep(item.substr(0, eq), "% ");
    file = keep(item.substr(eq + 1), " *?$!><|(){}[]&%,;");
  } else {
    file = keep(item, " *?$!><|(){}[]&%,;");
  }
  if (name.size() > 31) name.resize(31);
  // Without a name, the file supplies one, cut to ten characters before the suffix is removed.
  // "libs/filters.so" gives "filters", while "oscillators.so" is first cut to "oscillator" and has
  // no dot left.
  if (name.empty()) {
    size_t slash = file.rfind('/');
    name = slash == std::string::npos ? file : file.substr(slash + 1);
    if (name.size() > 10) name.resize(10);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    if (name.empty()) name = "<Unnamed>";
  }
  if (mode < 0) return withdraw_folder(name);
  if (NUMICONFOLDERS >= 98) {
    std::string t = zel::Format("   Unable to add folder: %%n already max nr (=%d) of folders in use! %%n", 99);
    gZelModelHooks.alert(t.c_str());
    return -1;
  }
  if (ZelFindFolderByName(name.c_str())) {
    std::string t = zel::Format(" Unable to add folder: %%n Folder %s already in use! %%n",
                                zel::EscapeForFormat(name.c_str()).c_str());
    gZelModelHooks.alert(t.c_str());
    return -1;
  }
  // Adding a folder creates prototype units, so the selected icon is noted first and put back
  // whether or not the folder loads.
  unitptr selected = guSelectedIcon;
  if (ZelAddLoadableOrDynamicFolder(file.c_str(), name.c_str()) <= 0) {
    guSelectedIcon = selected;
    return 0;
  }
  guSelectedIcon = selected;
  if (FolderSlot* added = ZelFindFolderByName(name.c_str())) {
    const int k = ZelFolderIndex(added);
    gZelModelHooks.arrange_icons(added->info->icon_box);
    // Scans the new slot only; the other folders keep the flags they have.
    ZelRegisterManpagesForFolders(k, 1, g_home.c_str());
    ZelRegisterExamplesForFolders(k, 1, g_home.c_str());
  }
  return 1;
}

// If set, it is asked before each folder of a folder file is loaded, with the folder's name
// without '+' and its file; 0 skips the entry. While it is set, folders already in use are skipped
// as well.
int (*gZelFolderLoadGate)(const char* folder, const char* file) = nullptr;

// Reads pairs of folder name and file and returns how many folders were added. A stream from the
// caller is read from its current position and left open; otherwise the named file is searched
// along the path and closed at the end.
int ZelAddFoldersFromFile(FILE* stream, const char* search_path, const char* name, int quiet) {
  if (!name || !*name) return 0;
  FILE* fp = stream;
  std::string file_name = stream ? "<unknown>" : name;
  if (!fp) {
    std::string tried;
    if (name[0] == '/') {
      tried = name;
      fp = std::fopen(name, "r");
    } else {
      std::string sp = search_path ? search_path : ".";
      size_t a = 0;
      // Tries the directories from left to right and stops at the first file that opens. The
      // warning on failure therefore names the last place tried.
      while (!fp) {
        size_t b = sp.find(':', a);
        std::string dir = sp.substr(a, b == std::string::npos ? std::string::npos : b - a);
        char* e = vok_expand_file_name(nullptr, dir.c_str());
        std::string d = e;
        std::free(e);
        if (!d.empty() && d.back() == '/') d.pop_back();
        tried = d + "/" + name;
        fp = std::fopen(tried.c_str(), "r");
        if (b == std::string::npos) break;
        a = b + 1;
      }
    }
    if (!fp) {
      if (!quiet) vok_warning(" unable to access folder file \n \"%s\"! \n", tried.c_str());
      return 0;
    }
    std::fprintf(stderr, "Folder file \"%s\":\n", tried.c_str());
    file_name = tried;
  }
  // Reads one word up to white space. Characters beyond 255 are read but not stored, so the rest
  // of a long word isn't mistaken for the next one.
  auto token = [&](std::string* t) {
    t->clear();
    int c;
    while ((c = std::fgetc(fp)) != EOF && std::isspace(c)) {
    }
    while (c != EOF && !std::isspace(c)) {
      if (t->size() < 255) *t += static_cast<char>(c);
      c = std::fgetc(fp);
    }
    return !t->empty();
  };
  int loaded = 0;
  std::string folder, file;
  while (NUMICONFOLDERS < 100) {
    skip_comments(fp, '#');
    // "{end}" closes the list, as written by ZelWriteReferencedFolders, so a circuit can follow in
    // the same stream.
    if (!token(&folder) || folder == "{end}") break;
    if (!token(&file)) break;
    if (file[0] == '#') {
      vok_warning("Folder \"%s\" in folder file \"%s\":\nillegal file specification: \"%s\"\n(file must not begin "
                  "with a '#')\nRemaining entries skipped.\n",
                  folder.c_str(), file_name.c_str(), file.c_str());
      // A '#' in this place suggests that the file half of the pair is missing. The later words
      // could then be paired wrongly, so reading stops.
      break;
    }
    // This word stands where a folder name would and makes the next word a group, which the
    // following folders join until another group is named.
    if (folder == "FOLDERGROUP") {
      ZelSetFolderGroup(file.c_str());
      continue;
    }
    if (NUMICONFOLDERS >= ZEL_MAX_FOLDERS) {
      vok_warning(" Folder file \"%s\": too many folders \n to load them all! (skipping rest) \n", file_name.c_str());
      break;
    }
    if (gZelFolderLoadGate) {
      std::string bare = folder[0] == '+' ? folder.substr(1) : folder;
      if (ZelFindFolderByName(bare.c_str()) || !gZelFolderLoadGate(bare.c_str(), file.c_str())) continue;
    }
    int r;
    if (file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0) {
      r = ZelAddDynamicFolder(file.c_str(), folder.c_str());
      // A result of -1, for a '+' folder that is already there, gives no warning and isn't
      // counted.
      if (r == 0)
        vok_warning(" unable to get compiled folder \"%s\", \n shared library \"%s\" specified in \n folder file "
                    "\"%s\" \n",
                    folder.c_str(), file.c_str(), file_name.c_str());
    } else {
      // A folder directory, or a library named without its suffix.
      r = ZelAddLoadableOrDynamicFolder(file.c_str(), folder.c_str());
      if (r == 0)
        vok_warning(" unable to get loadable folder %s, \n directory \"%s\" specified in \n folder file \"%s\" \n",
                    folder.c_str(), file.c_str(), file_name.c_str());
    }
    if (r == 1) ++loaded;
  }
  if (!stream) std::fclose(fp);
  return loaded;
}

void ZelRemoveHiddenIcons() {
  for (int k = 0; k < NUMICONFOLDERS; ++k) {
    unitptr box = gasFolders[k].info->icon_box;
    for (unitptr s = box ? box->first : nullptr; s;) {
      // The link is read first, because removing the unit makes it unusable.
      unitptr next = s->next;
      IconRecord* r = ZelIconRecord(s);
      if (r && r->def && (ZelTypeRecordOf(r->def)->flags & ZEL_TYPE_HIDDEN)) RemoveUnit(s);
      s = next;
    }
  }
}

// Closes the libraries without tidying the table: rows and boxes stay and may point to definitions
// that are gone. It therefore belongs after the last use of the folders.
void ZelUnloadAllLibraries() {
  for (FolderSlot& s : gasFolders) {
    if (!s.info || !s.info->handle) continue;
    // A library whose units still exist stays open: their methods are its code.
    int live = 0;
    for (ZelIconRow* r = s.rows; r && r->def; r = r->next) live += live_outside_box(r->def, s.info->icon_box);
    if (live > 0 || vok_library_in_use(s.info->handle) > 0) continue;
    // The records hang on definitions inside the library, so they must be freed before it is
    // closed. The pass over the prototypes that follows adds the definitions that have lost their
    // row.
    for (ZelIconRow* r = s.rows; r && r->def; r = r->next) free_type_record(r->def);
    for (VokIconDef_* d : prototype_defs(s.info->icon_box)) free_type_record(d);
    vok_forget_library(s.info->handle);
    if (dlclose(s.info->handle) != 0) {
      const char* err = dlerror();
      std::fprintf(stderr, "Error %s while unloading %s!\n", err ? err : "", s.info->path ? s.info->path : "");
    }
    s.info->handle = nullptr;
  }
}

namespace {

// Tells whether a saved circuit needs the folder for this icon. An icon by reference is judged by
// the type and folder named in its origin, other icons by their definition, and then only for
// folders with an open library.
bool icon_refers_to(unitptr icon, int slot) {
  IconRecord* r = ZelIconRecord(icon);
  if (!r) return false;
  if (ZelIconIsByReference(icon) && r->origin) {
    char type[256] = "", folder[256] = "";
    // The width 255 leaves room for the closing zero in the arrays of 256. An origin with fewer
    // than two words refers to no folder.
    if (std::sscanf(r->origin, "%255s %255s", type, folder) < 2) return false;
    return gasFolders[slot].name && std::strcmp(folder, gasFolders[slot].name) == 0 &&
           searchFolderForDef(type, slot) != nullptr;
  }
  if (!gasFolders[slot].info->handle || !r->def) return false;
  for (ZelIconRow* row = gasFolders[slot].rows; row && row->def; row = row->next)
    if (row->def == r->def && row->icon) return true;
  return false;
}

// The '+' before the name lets a reader that already has the folder skip the line without a
// warning.
void write_folder_line(FILE* fp, int slot) {
  const FolderSlot& s = gasFolders[slot];
  const char* path = s.info->path;
  if (!path) {
    std::fprintf(fp, "# WARNING! Guessed path for this folder: \n  +%s  zel_%s.so\n", s.name, s.name);
    return;
  }
  // A library found through the search path is saved by its file name alone, so that it can be
  // found again where the directories differ.
  if (!s.info->explicit_path) {
    const char* slash = std::strrchr(path, '/');
    std::fprintf(fp, "  +%s  %s\n", s.name, slash ? slash + 1 : path);
    return;
  }
  std::string p = path;
  const char* arch = vok_exists_filename_substitution("$ARCH");
  const char* home = vok_exists_filename_substitution("$ZELHOME");
  if (arch || home) {
    auto subst = [&p](const std::string& from, const std::string& to) {
      if (from.empty()) return;
      // The search goes on behind the inserted text, so a replacement that contains the searched
      // text isn't replaced again and the loop ends.
      for (size_t at = p.find(from); at != std::string::npos; at = p.find(from, at + to.size()))
        p.replace(at, from.size(), to);
    };
    // Puts variables in place of parts that depend on the machine: with the architecture "x",
    // "/p/o.x/a.so" becomes "/p/o.$ARCH/a.so".
    if (arch) subst(std::string("/o.") + arch, "/o.$ARCH");
    if (home) subst(home, "$ZELHOME");
  }
  std::fprintf(fp, "  +%s  %s\n", s.name, p.c_str());
}

// Goes through the icon and then the icons inside it. The marks keep a folder from being written
// twice, and the heading waits for the first folder, so a circuit that needs none leaves the
// output empty.
void walk_referenced(FILE* fp, unitptr icon, std::vector<char>& marks, bool& written) {
  for (int k = 0; k < NUMICONFOLDERS; ++k) {
    if (marks[static_cast<size_t>(k)] || !icon_refers_to(icon, k)) continue;
    marks[static_cast<size_t>(k)] = 1;
    if (!written) std::fputs("{folders}\n", fp);
    written = true;
    write_folder_line(fp, k);
  }
  for (unitptr s = icon->first; s; s = s->next)
    if (isIconUnit(s)) walk_referenced(fp, s, marks, written);
}

}  // namespace

// The root icon is tested too. The closing "{end}" is written only if the heading was, which keeps
// the block complete or absent.
void ZelWriteReferencedFolders(FILE* fp, unitptr root) {
  if (!fp || !root || !isIconUnit(root)) return;
  std::vector<char> marks(static_cast<size_t>(ZEL_MAX_FOLDERS), 0);
  bool written = false;
  walk_referenced(fp, root, marks, written);
  if (written) std::fputs("{end}\n", fp);
}

int ZelGroupOfFolder(int slot) { return slot >= 0 && slot < NUMICONFOLDERS ? gasFolders[slot].info->group : -1; }

void ZelSetGroupOfFolder(int slot, int group) {
  if (slot >= 0 && slot < ZEL_MAX_FOLDERS) gasFolders[slot].info->group = group;
}

// The pointer leads into g_groups and may become invalid when a group is added, so it should not
// be kept.
const char* ZelFolderGroupName(int group) {
  return group >= 0 && static_cast<size_t>(group) < g_groups.size() ? g_groups[static_cast<size_t>(group)].name.c_str()
                                                                      : nullptr;
}

int ZelFolderGroupSize(int group) {
  return group >= 0 && static_cast<size_t>(group) < g_groups.size() ? g_groups[static_cast<size_t>(group)].size : -1;
}

int ZelNumFolderGroups() {
  ZelInitializeFolderGroups();
  return static_cast<int>(g_groups.size());
}

int ZelFolderGroupIsOpen(int group) {
  return group >= 0 && static_cast<size_t>(group) < g_groups.size() ? g_groups[static_cast<size_t>(group)].open : 0;
}

void ZelSetFolderGroupOpen(int group, int open) {
  if (group >= 0 && static_cast<size_t>(group) < g_groups.size()) g_groups[static_cast<size_t>(group)].open = open ? 1 : 0;
}

// ---- the model's hook ----------------------------------------------------------

namespace {

// The lowest slot with the name wins, which is the shadowing that ZelAddDynamicIcon warns about.
// *slot is written only on success.
VokIconDef_* find_icon_type(const char* name, int* slot) {
  for (int k = 0; k < NUMICONFOLDERS; ++k)
    if (VokIconDef_* def = searchFolderForDef(name, k)) {
      *slot = k;
      return def;
    }
  return nullptr;
}

int folder_count() { return NUMICONFOLDERS; }
const char* folder_name(int slot) { return slot >= 0 && slot < NUMICONFOLDERS ? gasFolders[slot].name : nullptr; }

bool fill() {
  gZelModelHooks.find_icon_type = find_icon_type;
  gZelModelHooks.icon_type_name = getIconNameByDef;
  gZelModelHooks.folder_count = folder_count;
  gZelModelHooks.folder_name = folder_name;
  gZelModelHooks.folder_icon_def = searchFolderForDef;
  gZelModelHooks.folder_path = ZelPathOfFolder;
  gZelModelHooks.folder_versions = ZelGetFolderVersions;
  gZelModelHooks.instantiate_as_reference = ZelInstantiateAsReference;
  return true;
}

// Exists for its initialiser, which connects the hooks during static initialisation without a call
// from elsewhere. The functions behind them find nothing until folders have been added.
[[maybe_unused]] const bool g_filled = fill();

}  // namespace

// ---- the library folders of a circuit ---------------------------------------

namespace {

// Looks at the icons below the unit, not at the unit itself, and calls visit once per folder, in
// the order of first use. The done list needs ZEL_MAX_FOLDERS entries and is shared by the whole
// recursion.
void used_folders_walk(unitptr unit, std::vector<char>* done, const std::function<void(int)>& visit) {
  for (unitptr s = unit ? unit->first : nullptr; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    IconRecord* r = ZelIconRecord(s);
    if (r && r->def) {
      for (int k = 0; k < NUMICONFOLDERS && k < ZEL_MAX_FOLDERS; ++k) {
        FolderSlot& f = gasFolders[k];
        // Folders without an open library are passed over, so compiled folders don't appear in the
        // list.
        if ((*done)[k] || !f.info || !f.info->handle) continue;
        bool lists = false;
        for (ZelIconRow* row = f.rows; row && row->def && !lists; row = row->next) lists = row->def == r->def;
        if (!lists) continue;
        (*done)[k] = 1;
        visit(k);
      }
    }
    used_folders_walk(s, done, visit);
  }
}

}  // namespace

// The format is used once per folder with the name as its one argument, so it should hold a single
// %s. A library "/p/abc.so" is printed as "abc".
void ZelForUsedFoldersFprintf(FILE* stream, const char* format, unitptr root) {
  if (!stream || !format) return;
  std::vector<char> done(ZEL_MAX_FOLDERS, 0);
  used_folders_walk(root, &done, [&](int k) {
    FolderSlot& f = gasFolders[k];
    const char* path = f.info->path;
    std::string name;
    // Without a path there is no file name to shorten, so the folder's own name is printed.
    if (!path || !*path) {
      name = f.name ? f.name : "";
    } else {
      const char* slash = std::strrchr(path, '/');
      name = slash ? slash + 1 : path;
      size_t dot = name.rfind('.');
      if (dot == std::string::npos)
        vok_error("%s: illegal suffix for shared library: \"%s\" (ignored)\n", "ZelWriterFolderObjList", name.c_str());
      else
        name.resize(dot);
    }
    std::fprintf(stream, format, name.c_str());
  });
}
