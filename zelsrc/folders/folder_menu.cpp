// Prototypes of the folder boxes, manual pages and examples of icon types.
#include "folders/folder_menu.h"

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "folders/folder_dirs.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "model/text_buffer.h"

namespace {

// Finds the prototype icons that folders keep in their boxes and flags the icon types that have a
// manual page or example on disk. Both registrations share one scan: it follows a folder's package
// path, turns the directory entries into stems and flags the type whose manpage equals a stem. The
// folder table must be filled beforehand, since slots without rows or a package path are passed
// over. A row can also be given a new definition, and the manual text can be read from the start
// of a saved circuit.
bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

bool starts_with(const char* s, const char* pre) { return std::strncmp(s, pre, std::strlen(pre)) == 0; }

bool blank(const char* line) {
  for (const char* p = line; *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
  return true;
}

std::string expand(const std::string& p) {
  char* e = vok_expand_file_name(nullptr, p.c_str());
  std::string s = e ? e : "";
  std::free(e);
  return s;
}

// The "sub" directory of a package directory, relative ones below home.
std::string package_subdir(const std::string& dir, const char* sub, const std::string& home, size_t limit) {
  // The limit cuts the joined name before expansion, so the expanded path may be longer than the
  // limit.
  std::string p = (dir + "/" + sub).substr(0, limit);
  std::string e = expand(p);
  if (e.empty()) return e;
  if (e[0] != '/') {
    // Dropping the first character turns a leading ".." into ".", so the package directory "../"
    // leads to home itself and not to its parent.
    std::string rel = dir == "../" ? e.substr(1) : e;
    e = expand(home + "/" + rel);
  }
  return e;
}

// The stem of a directory entry that names a page, or "".
std::string manpage_stem(const char* name) {
  // The first ".3" must also end the name: "amp.3" gives "amp", while "amp.3.gz" and a bare ".3"
  // give "".
  const char* at = std::strstr(name, ".3");
  return at && at[2] == 0 && at != name ? std::string(name, static_cast<size_t>(at - name)) : "";
}

// "amp.VOK" and "amp.VOK.gz" both give "amp", and "amp.VOK.bak" gives "". An empty result tells
// the scan to skip the entry.
std::string example_stem(const char* name) {
  const char* at = std::strstr(name, ".VOK");
  if (!at || at == name || (at[4] != 0 && std::strcmp(at + 4, ".gz") != 0)) return "";
  return std::string(name, static_cast<size_t>(at - name));
}

// The result 1 means that the scan ran, not that something was found; 0 means that home was null
// or empty.
int register_for(int first, int count, const char* home, const char* sub, size_t limit,
                 std::string (*stem_of)(const char*), uint32_t flag) {
  if (!home || !*home) return 0;
  for (int k = first; k < first + count && k < ZEL_MAX_FOLDERS; ++k) {
    if (k < 0) continue;
    const char* pp = ZelPackagePathOfFolder(k);
    if (!pp || !gasFolders[k].rows) continue;
    std::string list = pp;
    size_t a = 0;
    for (;;) {
      size_t b = list.find(':', a);
      std::string dir = list.substr(a, b == std::string::npos ? std::string::npos : b - a);
      std::string path = dir.empty() ? "" : package_subdir(dir, sub, home, limit);
      if (DIR* d = path.empty() ? nullptr : ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d)) {
          std::string stem = stem_of(e->d_name);
          if (stem.empty()) continue;
          for (ZelIconRow* r = gasFolders[k].rows; r && r->def; r = r->next) {
            IconDefRuntime* rt = ZelTypeRecordOf(r->def);
            // A row that has the flag is passed over, so a further entry with the same stem goes
            // on to the next row that shares the page.
            if (same(r->def->manpage, stem.c_str()) && !(rt->flags & flag)) {
              rt->flags |= flag;
              break;
            }
          }
        }
        ::closedir(d);
      }
      // The piece after the last colon is handled before the loop ends: "/a:/b" opens below "/a"
      // and then "/b". An empty piece opens nothing.
      if (b == std::string::npos) break;
      a = b + 1;
    }
  }
  return 1;
}

const std::string kEnd = "\n" + std::string(67, ' ') + "\n";

}  // namespace

// An icon with a user_dialog_fmt is matched by label against prototypes whose definition has no
// fun1; other icons are matched by their definition pointer. The lowest slot wins, and *slot stays
// untouched when nothing matches.
unitptr FindPrototypeOfIcon(unitptr icon, int* slot) {
  IconRecord* ir = icon ? ZelIconRecord(icon) : nullptr;
  if (!ir) return nullptr;
  for (int k = 0; k < NUMICONFOLDERS; ++k) {
    unitptr box = ZelIconBoxOfFolder(k);
    for (unitptr p = box ? box->first : nullptr; p; p = p->next) {
      IconRecord* pr = ZelIconRecord(p);
      if (!pr || !pr->def) continue;
      bool match = ir->user_dialog_fmt ? !pr->def->fun1 && same(pr->label, ir->label) : pr->def == ir->def;
      if (match) {
        if (slot) *slot = k;
        return p;
      }
    }
  }
  return nullptr;
}

// The first prototype with the label decides, even if a later one is marked differently. A null
// folder searches the boxes of all slots in order.
int ZelInstantiateAsReference(const char* label, const char* folder) {
  if (!label) return 0;
  for (int k = 0; k < NUMICONFOLDERS; ++k) {
    if (folder && !same(gasFolders[k].name, folder)) continue;
    unitptr box = ZelIconBoxOfFolder(k);
    for (unitptr p = box ? box->first : nullptr; p; p = p->next) {
      IconRecord* pr = ZelIconRecord(p);
      if (pr && pr->def && !pr->def->fun1 && same(pr->label, label)) return (pr->flags & ZEL_ICON_BY_REFERENCE) ? 1 : 0;
    }
  }
  return 0;
}

// The row is found by its definition, so old_row need not be the row in the table itself. One row
// changes; the prototype in the box keeps the definition it was made with.
void RedefineIcon(ZelIconRow* old_row, ZelIconRow* new_row) {
  if (!old_row || !new_row || !old_row->def || !new_row->def) {
    error_msg(1, "RedefineIcon", 0, "attempting to redefine nonexistent icon!");
    return;
  }
  for (int k = 0; k < NUMICONFOLDERS; ++k)
    for (ZelIconRow* r = gasFolders[k].rows; r && r->def; r = r->next)
      if (r->def == old_row->def && r->icon) {
        r->def = new_row->def;
        return;
      }
  std::string t = zel::Format("attempting to redefine icon in unknown folder: \"%s\"!",
                              old_row->folder ? old_row->folder : "");
  error_msg(1, "AddIcon", 0, t.c_str());
}

int ZelRegisterManpagesForFolders(int first, int count, const char* home) {
  return register_for(first, count, home, "man/cat3", 299, manpage_stem, ZEL_TYPE_HAS_MANPAGE);
}

int ZelRegisterExamplesForFolders(int first, int count, const char* home) {
  return register_for(first, count, home, "man/examples", 499, example_stem, ZEL_TYPE_HAS_EXAMPLE);
}

int ZelRegisterManpages(const char* home) { return ZelRegisterManpagesForFolders(0, ZEL_MAX_FOLDERS, home); }

int ZelRegisterExamples(const char* home) { return ZelRegisterExamplesForFolders(0, NUMICONFOLDERS, home); }

// Accepts two layouts: a block of lines from "#@MANPAGE" to "#@END", or the first comment inside a
// "BEGIN prog_unit {" section. The stream stays open, at the place where reading stopped.
char* ZelRetrieveManpage(FILE* fp) {
  if (!fp) return nullptr;
  char line[500];
  auto get = [&]() { return std::fgets(line, 499, fp) != nullptr; };
  if (!get()) return nullptr;
  while (starts_with(line, "#<HTML>") || blank(line) || starts_with(line, "BOUNDING_AREA:"))
    if (!get()) return nullptr;
  std::string text;
  if (starts_with(line, "#@MANPAGE")) {
    do {
      if (starts_with(line, "#@END")) break;
      size_t n = std::strlen(line);
      // Removes the two leading marker characters, so "#@ABC" adds "ABC". A line of two characters
      // or fewer adds nothing.
      text.append(n > 2 ? line + 2 : "", n > 2 ? n - 2 : 0);
    } while (get());
    text += kEnd;
    return VokStrDup(text.c_str());
  }
  while (blank(line) || starts_with(line, "BOUNDING_AREA:"))
    if (!get()) return nullptr;
  if (!starts_with(line, "BEGIN prog_unit {")) return nullptr;
  if (!HasProgManPage0(fp, line)) return nullptr;
  // The comment from the line that holds it to its end.
  const char* open = std::strstr(line, "/*");
  text = open ? open : line;
  int c;
  // Zero bytes are dropped because the result is duplicated as a C string and would end at the
  // first of them.
  while ((c = std::fgetc(fp)) != EOF)
    if (c != 0) text += static_cast<char>(c);
  size_t end = text.find("*/");
  if (end != std::string::npos) text.resize(end);
  text += kEnd;
  return VokStrDup(text.c_str());
}
