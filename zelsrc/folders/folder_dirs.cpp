// Folder directories of saved circuits: versions among sibling directories,
// icon files, libraries of compiled icons, the synopsis, reloading.
#include "folders/folder_dirs.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "folders/folder_menu.h"
#include "folders/folders.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/text_buffer.h"

namespace {

// The limit is tested before each matching directory entry, so with 99 already counted the next
// one cancels the load. Icons from libraries of the old layout count too, those from "o.$ARCH" do
// not.
constexpr int kMaxIcons = 99;

bool is_dir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ends_with(const std::string& s, const char* suf) {
  size_t n = std::strlen(suf);
  return s.size() >= n && s.compare(s.size() - n, n, suf) == 0;
}

bool starts_with(const char* s, const char* pre) { return std::strncmp(s, pre, std::strlen(pre)) == 0; }

// The directory with its missing parents.
bool make_dirs(const std::string& path) {
  if (path.empty()) return false;
  // Starting at 1 skips a leading '/', and each later '/' ends a prefix to create: "/a/b" makes
  // "/a", then "/a/b". A prefix that exists already is accepted, and the closing is_dir catches
  // the case where it is a plain file.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return is_dir(path);
}

std::string expand(const char* p) {
  // The expanded name is a heap string owned by this function, so it is copied and freed here; a
  // null result becomes an empty string.
  char* e = vok_expand_file_name(nullptr, p ? p : "");
  std::string s = e ? e : "";
  std::free(e);
  return s;
}

// Lines of at most 498 characters; false at the end.
bool get_line(FILE* fp, char* line) {
  // fgets keeps one byte for the terminator, hence 498 characters; the buffers passed in must hold
  // at least 499 bytes.
  if (!std::fgets(line, 499, fp)) return false;
  // The rest of a longer line is passed over.
  size_t n = std::strlen(line);
  // A missing newline means either a line that was cut or a last line without one. Draining to the
  // newline makes the next call start at a true line start, which the prefix tests of the callers
  // depend on.
  if (n > 0 && line[n - 1] != '\n') {
    int c;
    while ((c = std::fgetc(fp)) != EOF && c != '\n') {
    }
  }
  return true;
}

bool blank(const char* line) {
  for (const char* p = line; *p; ++p)
    if (!std::isspace(static_cast<unsigned char>(*p))) return false;
  return true;
}

// With rest given, the caller gets a pointer into its own text just behind the word, so calls can
// be chained: "BEGIN container" yields "BEGIN", and a second call on rest yields "container". A
// blank text yields an empty word.
std::string first_word(const char* text, const char** rest = nullptr) {
  const char* p = text;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* b = p;
  while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (rest) *rest = p;
  return std::string(b, static_cast<size_t>(p - b));
}

bool all_dashes(const std::string& w) { return !w.empty() && w.find_first_not_of('-') == std::string::npos; }

// The stream moved past the text; false at the end.
bool skip_past(FILE* fp, const char* text) {
  size_t n = std::strlen(text), matched = 0;
  int c;
  while ((c = std::fgetc(fp)) != EOF) {
    if (c == text[matched]) {
      if (++matched == n) return true;
    } else {
      // After a mismatch only the present character is tried as a new start. That is enough for "#
      // CREATE WITH:", the text searched for here, because its '#' occurs nowhere but in front; a
      // text that repeats its own beginning would need a real fallback table.
      matched = c == text[0] ? 1 : 0;
    }
  }
  return false;
}

// The prototype of a directory folder's row, holding that row's definition
// even when an older folder has an icon of the same name.
void make_row_prototype(int slot, ZelIconRow* row) {
  unitptr box = ZelIconBoxOfFolder(slot);
  unitptr proto = icon_unit(0, 0, row->icon, nullptr, nullptr, void_unit(0, 0, ROOT), box);
  IconRecord* r = proto ? ZelIconRecord(proto) : nullptr;
  if (!r) return;
  // icon_unit is given only the icon's name, so its record may carry a definition of another
  // folder. The record is then switched to this row's definition, and the live counts of both
  // definitions move with it so that they still match the icons that use them.
  if (r->def != row->def) {
    if (r->def) ZelTypeRecordOf(r->def)->live--;
    r->def = row->def;
    ZelTypeRecordOf(row->def)->live++;
    std::free(r->label);
    // The zeroed 20 bytes and the copy of at most 19 keep the label terminated.
    r->label = static_cast<char*>(std::calloc(20, 1));
    std::strncpy(r->label, row->def->label ? row->def->label : "", 19);
  }
  r->manpage = row->def->manpage;
}

struct IconFile {
  std::string name, label;
  uint32_t flags;
};

// The library rows of the slot are dropped (a cancelled load).
void drop_rows(int slot) {
  FolderSlot& s = gasFolders[slot];
  // The box is cleared before the rows are released because its prototypes point at the
  // definitions held by those rows. ZelUpdateLoadableFolder keeps the same order.
  gZelModelHooks.clear_icon_box(s.info->icon_box, 1);
  ZelReleaseFolderRows(slot);
}

// Without a hook the mode is 0, which prefers the highest minor version; with other values the
// minor nearest to the requested one is taken.
int version_mode() { return gZelModelHooks.version_mode ? gZelModelHooks.version_mode() : 0; }

}  // namespace

// Reads on from the stream's present position and leaves it behind the last line read, so a caller
// that needs the file again must rewind or reopen it. The line buffer belongs to the caller and is
// overwritten.
int HasProgManPage0(FILE* fp, char* line) {
  if (!fp || !line) return 0;
  if (!skip_past(fp, "# CREATE WITH:")) return 0;
  // The program is the first text entry: an "@0" line, or the first "t" line
  // of the entries as this editor writes them.
  const char* rest = nullptr;
  for (;;) {
    if (!get_line(fp, line)) return 0;
    if (const char* at = std::strstr(line, "@0")) {
      rest = at + 2;
      break;
    }
    if (line[0] == 't' && line[1] == ' ') {
      rest = line + 2;
      break;
    }
    // A word that begins with six dashes closes the entries, so a unit without a text entry is
    // answered with 0 instead of finding a text of a later unit.
    if (first_word(line).compare(0, 6, "------") == 0) return 0;
  }
  auto has = [](const char* t) { return std::strstr(t, "/*") && std::strstr(t, "MANPAGE"); };
  if (!blank(rest)) return has(rest) ? 1 : 0;
  if (!get_line(fp, line)) return 0;
  return has(line) ? 1 : 0;
}

// Works through the file once, front to back: leading comment lines, an optional bounding area,
// then either a unit block or a whole circuit, of which the first block is used. The flags and
// label are reset first, so on a return of 0 they may be partly filled and should not be used.
int ZelReadIconFileHeader(FILE* fp, uint32_t* flags, std::string* label) {
  char line[500];
  *flags = 0;
  label->clear();
  if (!get_line(fp, line)) return 0;
  if (line[0] == '#') {
    // The "#@MANPAGE" mark counts only as the first line left after HTML, bounding area and blank
    // lines; further down it is skipped as an ordinary comment.
    while (starts_with(line, "#<HTML>") || starts_with(line, "BOUNDING_AREA:") || blank(line))
      if (!get_line(fp, line)) return 0;
    if (starts_with(line, "#@MANPAGE")) *flags |= ZEL_TYPE_HAS_MANPAGE;
  }
  while (line[0] == '#' || blank(line))
    if (!get_line(fp, line)) return 0;
  std::string w = first_word(line);
  if (w == "BOUNDING_AREA:") {
    do {
      if (!get_line(fp, line)) return 0;
    } while (line[0] == '#' || blank(line));
    w = first_word(line);
  }
  if (w == "{header}" || w == "<header>") {
    // A whole circuit: its first unit block names the type.
    do {
      if (!get_line(fp, line)) return 0;
    } while (!starts_with(line, "BEGIN "));
    w = "BEGIN";
  }
  const char* rest = nullptr;
  if (w == "BEGIN") {
    first_word(line, &rest);
    std::string type = first_word(rest);
    bool container = type == "container";
    // For a container the manual page flag can come only from the "#@MANPAGE" line above; its
    // entries are not searched for a program as those of other types are.
    if (container) *flags |= ZEL_TYPE_DIR_CONTAINER;
    // Header parameters up to the line of dashes.
    bool ended = false;
    // The loop stops at the label or at the line of dashes, whichever comes first. The variable
    // ended records which, since after a label the remaining header lines still have to be passed
    // over before the entries are searched.
    while (get_line(fp, line)) {
      const char* r = nullptr;
      std::string k = first_word(line, &r);
      if (all_dashes(k)) {
        ended = true;
        break;
      }
      if (k == "LABEL:") {
        *label = first_word(r);
        break;
      }
    }
    if (!container) {
      // The block's own lines end before its entries.
      if (!ended)
        while (get_line(fp, line)) {
          const char* p = line;
          while (*p == ' ' || *p == '\t') ++p;
          if (!*p || *p == '\n' || *p == '"' || *p == '-') break;
        }
      if (HasProgManPage0(fp, line)) *flags |= ZEL_TYPE_HAS_MANPAGE;
    }
  } else {
    // Circuits of the older layout are not read by this editor.
    return 0;
  }
  // The label is read as one word, so blanks in it are written as '~': "Low~pass" becomes "Low
  // pass". The cut to 19 characters fits the 20 byte label of an icon record.
  for (char& c : *label)
    if (c == '~') c = ' ';
  if (label->size() > 19) label->resize(19);
  return 1;
}

int ZelReadSynopsis(FILE* fp, ZelSynopsis* out) {
  *out = ZelSynopsis{};
  bool line_start = true;
  // The next word; comment lines are passed over.
  auto word = [&](std::string* w) {
    w->clear();
    int c;
    for (;;) {
      c = std::fgetc(fp);
      if (c == EOF) return false;
      // A '#' opens a comment only as the first character of a line. After a leading blank
      // line_start is false, and the '#' becomes part of a word.
      if (line_start && c == '#') {
        while ((c = std::fgetc(fp)) != EOF && c != '\n') {
        }
        if (c == EOF) return false;
        continue;
      }
      if (c == '\n') {
        line_start = true;
        continue;
      }
      if (std::isspace(c)) {
        line_start = false;
        continue;
      }
      break;
    }
    line_start = false;
    while (c != EOF && !std::isspace(c)) {
      // Characters beyond 255 are read but not stored, so an overlong word is cut and not split in
      // two.
      if (w->size() < 255) *w += static_cast<char>(c);
      c = std::fgetc(fp);
    }
    // The character that ended the word goes back to the stream. A newline must be seen again,
    // both to set line_start for the next word and to stop the search for '^' at the end of the
    // package line.
    if (c != EOF) std::ungetc(c, fp);
    return true;
  };
  std::string w;
  bool all_listed = false;
  while (word(&w)) {
    if (w == "DESCRIPTION" || w == "DESCRIPTION:") break;
    if (w == "EXPORTS" || w == "EXPORTS:") continue;
    if (w == "PACKAGE" || w == "PACKAGE:") {
      if (!word(&out->package)) break;
      // A '^' on the same line marks the whole package.
      int c;
      while ((c = std::fgetc(fp)) == ' ' || c == '\t') {
      }
      if (c == '^') {
        out->package_marked = true;
      } else if (c != EOF) {
        std::ungetc(c, fp);
      }
      continue;
    }
    // Names past the hundredth are dropped, but reading goes on, so a later PACKAGE line still
    // takes effect.
    if (out->names.size() >= 100) continue;
    // A '^' standing alone before the first name marks all names. A lone '^' after a name is
    // reduced to an empty word below and ignored. In "^amp" the mark belongs to that name, which
    // is stored as "amp".
    if (w == "^" && out->names.empty()) {
      all_listed = true;
      continue;
    }
    bool mark = w[0] == '^';
    w.erase(0, w.find_first_not_of('^') == std::string::npos ? w.size() : w.find_first_not_of('^'));
    if (w.empty()) continue;
    out->names.push_back(w);
    out->marked.push_back(mark);
  }
  // Done after the loop because each name was pushed with its own mark, which is false for names
  // without a '^'.
  if (all_listed) std::fill(out->marked.begin(), out->marked.end(), true);
  return static_cast<int>(out->names.size());
}

void process_synopsis_file(const char* dir, const char* file, int slot) {
  if (slot < 0 || slot >= NUMICONFOLDERS) return;
  std::string path = std::string(dir ? dir : ".") + "/" + (file ? file : "synopsis");
  FILE* fp = std::fopen(path.c_str(), "r");
  if (!fp) return;
  ZelSynopsis syn;
  int n = ZelReadSynopsis(fp, &syn);
  std::fclose(fp);
  // A synopsis without names is ignored as a whole, even if its package is marked.
  if (n == 0) {
    vok_warning("Unable to parse synopsis file \"%s\"! (ignored)\n", path.c_str());
    return;
  }
  unitptr box = ZelIconBoxOfFolder(slot);
  std::vector<std::pair<int, unitptr>> order;
  int k = 0;
  ZelIconRow* row = gasFolders[slot].rows;
  // Units of the box and rows of the slot are walked in step, the unit at index k taking its name
  // from the row at index k. This holds only while prototypes are in the box in row order, so it
  // has to run before anything rearranges the box.
  for (unitptr p = box ? box->first : nullptr; p; p = p->next, ++k) {
    IconRecord* r = ZelIconRecord(p);
    const char* name = row && row->def ? row->icon : nullptr;
    if (row && row->def) row = row->next;
    // Icons that the synopsis does not list sort behind all listed ones and keep their order: with
    // 3 names, listed icons get 0 to 2, and an unlisted icon at index 4 gets 3 + 4 = 7.
    int pos = n + k;
    if (r && syn.package_marked) r->flags |= ZEL_ICON_BY_REFERENCE;
    for (int j = 0; name && j < n; ++j)
      if (syn.names[static_cast<size_t>(j)] == name) {
        pos = j;
        if (r && syn.marked[static_cast<size_t>(j)]) r->flags |= ZEL_ICON_BY_REFERENCE;
        break;
      }
    order.emplace_back(pos, p);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const std::pair<int, unitptr>& a, const std::pair<int, unitptr>& b) { return a.first < b.first; });
  // Units are requeued only after the walk along next has ended, in ascending position.
  for (size_t j = 0; j < order.size(); ++j) queue_unit(order[j].second, static_cast<int>(j));
}

// An existing directory is opened whatever the mode; the mode matters only when opening fails.
// With null or an unknown mode nothing is created. The caller closes the returned directory.
DIR* OpenDir(const char* path_in, const char* mode) {
  if (!path_in) return nullptr;
  std::string path = path_in;
  if (DIR* d = ::opendir(path.c_str())) return d;
  const char* m = mode ? mode : "";
  bool create = false;
  if (std::strcmp(m, "C") == 0) {
    create = true;
  } else if (std::strcmp(m, "c") == 0) {
    std::string q = zel::Format("  Create new directory \"%s\" ? %%n       ", zel::EscapeForFormat(path.c_str()).c_str());
    create = gZelModelHooks.ask_yes_no(q.c_str()) != 0;
  }
  if (!create) return nullptr;
  if (!make_dirs(path)) {
    vok_error("cannot create directory \"%s\": %s\n", path.c_str(), std::strerror(errno));
    return nullptr;
  }
  return ::opendir(path.c_str());
}

int ZelAddContentsOfDynamicFolder(const char* libpath, const char* folder) {
  if (!libpath || !folder) return 0;
  std::string path = libpath;
  size_t slash = path.rfind('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string x;
  size_t at = std::string::npos;
  // The order of the prefixes matters: "lib_" is tried before "lib", so "lib_amp.so" gives "amp"
  // and not "_amp". The search is not tied to the start of the name, so "libzel_amp.so" gives
  // "amp" as well.
  for (const char* pre : {"zel_", "vok_", "lib_", "lib"}) {
    at = file.find(pre);
    if (at != std::string::npos) {
      x = file.substr(at + std::strlen(pre));
      break;
    }
  }
  if (at == std::string::npos) x = file;
  // The name is cut at the first ".so", so "amp.so.1" also gives "amp". That stem then forms the
  // symbol names "gasIconsOfFolder_amp" and "INIT_amp".
  size_t so = x.find(".so");
  if (so == std::string::npos) return 0;
  x.resize(so);
  // RTLD_GLOBAL makes the library's symbols available to libraries loaded after it, so the order
  // of loading can matter.
  void* h = vok_dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  if (!h) {
    const char* err = vok_dlerror();
    vok_warning("Error when trying to open shared library \n\"%s\": \n%s \n", path.c_str(), err ? err : "[no info]");
    return 0;
  }
  std::string tsym = "gasIconsOfFolder_" + x;
  // Clears an older error, so that the test after dlsym reports on this lookup alone.
  dlerror();
  auto* table = static_cast<ZelIconRow*>(dlsym(h, tsym.c_str()));
  if (dlerror() || !table) {
    vok_warning("Unable to access contents \"%s\" \nin shared library \"%s\"!\n", x.c_str(), path.c_str());
    dlclose(h);
    return 0;
  }
  std::fprintf(stderr, "   adding contents of folder \"%s\" from shared lib \"%s\"\n", x.c_str(), path.c_str());
  std::string isym = "INIT_" + x;
  auto init = reinterpret_cast<void (*)()>(dlsym(h, isym.c_str()));
  // The init function is optional; this call discards the error that a failed lookup leaves
  // behind. When present, it runs before any icon of the table is added.
  dlerror();
  if (init) {
    if (TRACE_ON) std::fprintf(stderr, "calling _init function..");
    init();
    if (TRACE_ON) std::fprintf(stderr, " done.\n");
  }
  // The library stays open for the folder's life; the first one is its handle.
  if (FolderSlot* s = ZelFindFolderByName(folder))
    if (!s->info->handle) s->info->handle = h;
  int added = 0;
  // The table is an array ended by a row without a definition, and it is stepped through by
  // address, not by next. The first icon that is refused ends the loop, and the count returned
  // covers those before it.
  for (ZelIconRow* r = table; r->def; ++r) {
    if (!r->icon || ZelAddDynamicIcon(h, folder, r->icon) == 0) break;
    ++added;
  }
  return added;
}

int ZelAddLoadableFolder(const char* path_in, const char* spec_in) {
  std::string spec = spec_in ? spec_in : "";
  // A '+' asks for the folder only if none of that name is loaded yet. It is removed before the
  // name is used.
  if (!spec.empty() && spec[0] == '+') {
    spec.erase(0, 1);
    if (ZelFindFolderByName(spec.c_str())) return -1;
  }
  std::string path = expand(path_in);
  // A trailing '/' (and blanks after it) is dropped.
  bool trailing = false;
  while (!path.empty() && path.back() == ' ') path.pop_back();
  // The root "/" keeps its slash. That a slash was there is remembered, because "amp/" is accepted
  // below as a directory while a bare "amp" is refused.
  if (path.size() > 1 && path.back() == '/') {
    path.pop_back();
    trailing = true;
  }
  size_t slash = path.rfind('/');
  const std::string shown = spec == "<Unnamed>" ? path : spec;
  if (slash == std::string::npos && !trailing) {
    vok_warning(" No directory for folder \"%s\"! \n (cannot access folder - proceeding without) \n", shown.c_str());
    return 0;
  }
  // A name with no directory before it, or right below the root, is opened
  // as it stands; others are looked for among their versioned siblings.
  const bool searched = slash != std::string::npos && slash != 0;
  // Without a slash, npos + 1 wraps to 0 and dirname is the whole path.
  std::string parent = searched ? path.substr(0, slash) : "", dirname = path.substr(slash + 1);
  // A negative major means no version: in want_major none was requested, in major none was found.
  int want_major = -1, want_minor = 0, major = -1, minor = 0;
  std::string chosen = path;
  DIR* d = nullptr;
  if (searched) {
    std::string name = dirname.substr(0, 99);
    std::vector<char> stem(name.size() + 1);
    vok_suffix_and_version(name.c_str(), stem.data(), &want_major, &want_minor);
    const std::string st = stem.data();
    const int mode = version_mode();
    bool found = false;
    if (DIR* pd = ::opendir(parent.c_str())) {
      while (dirent* e = ::readdir(pd)) {
        std::string n = e->d_name;
        if (n.compare(0, st.size(), st) != 0 || n.size() > 255) continue;
        std::vector<char> s2(n.size() + 1);
        int a, b;
        vok_suffix_and_version(n.c_str(), s2.data(), &a, &b);
        // Comparing stem lengths as well as the prefix keeps out a directory whose longer name
        // merely begins with the wanted one.
        if (std::strlen(s2.data()) != st.size()) continue;
        if (!is_dir(parent + "/" + n)) continue;
        bool better;
        // Without a requested version the highest major wins, then the highest minor. With one,
        // the major must match exactly and only the minor is open to choice.
        if (want_major < 0) {
          better = !found || a > major || (a == major && b > minor);
        } else {
          if (a != want_major) continue;
          if (mode == 0) {
            better = !found || b > minor;
          } else {
            // The nearest minor wins, and a tie goes to the higher: for a wanted 2.4, both 2.3 and
            // 2.5 are 1 away and 2.5 is taken, whichever readdir returns first.
            int dn = std::abs(b - want_minor), dm = std::abs(minor - want_minor);
            better = !found || dn < dm || (dn == dm && b > minor);
          }
        }
        if (better) {
          found = true;
          major = a;
          minor = b;
          chosen = parent + "/" + n;
        }
      }
      ::closedir(pd);
    }
    if (!found) {
      std::string q = zel::Format(" Unable to access folder directory %%n \"%s\" %%n Create a new folder directory of that "
                                  "name? %%n",
                                  zel::EscapeForFormat(path.c_str()).c_str());
      // Creating "circuits" along with the directory makes the new folder count as new layout
      // further down.
      if (gZelModelHooks.ask_yes_no(q.c_str()) && make_dirs(path) && make_dirs(path + "/circuits")) {
        chosen = path;
        major = want_major;
        minor = want_minor;
      } else {
        chosen.clear();
      }
    }
  } else {
    major = -1;
    minor = 0;
  }
  // Opened only to prove that the directory can be read, before a slot is taken.
  if (!chosen.empty()) d = ::opendir(chosen.c_str());
  if (!d) {
    vok_warning(" No directory for folder \"%s\"! \n (cannot access folder - proceeding without) \n", shown.c_str());
    return 0;
  }
  ::closedir(d);
  size_t cs = chosen.rfind('/');
  std::string base = cs == std::string::npos ? chosen : chosen.substr(cs + 1);
  // Folder names are cut to 10 characters. An "<Unnamed>" folder is called after the directory
  // chosen, which may differ from the one in the given path.
  std::string name = (spec == "<Unnamed>" ? base : spec).substr(0, 10);
  if (searched && want_major >= 0) {
    const int mode = version_mode();
    // In mode 0 a higher minor satisfies the request, so 2.5 found for 2.3 gives no warning; in
    // other modes any difference does.
    bool warn = mode != 0 ? minor != want_minor : minor < want_minor;
    if (warn)
      vok_warning(" folder \"%s\": version mismatch!\n requested version: %d.%d  best available: %d.%d \n [will try "
                  "best version %d.%d] \n",
                  name.c_str(), want_major, want_minor, major, minor, major, minor);
  }
  if (NUMICONFOLDERS >= ZEL_MAX_FOLDERS) {
    error_msg(1, "zel", 99, "max nr (%d) of folders exceeded!\n");
    return 0;
  }
  // The next free slot is taken. ZelUpdateLoadableFolder relies on this: it lowers NUMICONFOLDERS
  // to the slot to be reloaded, so the old strings are freed here and an existing icon box is used
  // again.
  const int slot = NUMICONFOLDERS;
  FolderSlot& s = gasFolders[slot];
  s.rows = nullptr;
  std::free(s.name);
  // The name must be in place before libraries are read, since ZelAddContentsOfDynamicFolder looks
  // the folder up by it.
  s.name = VokStrDup(name.c_str());
  std::free(s.info->path);
  s.info->path = VokStrDup(chosen.c_str());
  std::free(s.info->package_path);
  s.info->package_path = nullptr;
  // A directory without a version counts as 0.0.
  s.info->major = major < 0 ? 0 : major;
  s.info->minor = major < 0 ? 0 : minor;
  s.info->explicit_path = 0;
  if (!s.info->icon_box) s.info->icon_box = ZelNewIconBox();
  ZelAddToCurrentFolderGroup(slot);
  ++NUMICONFOLDERS;

  const std::string circuits = chosen + "/circuits";
  const bool new_layout = is_dir(circuits);
  const std::string icondir = new_layout ? circuits : chosen;
  std::vector<IconFile> icons;
  int count = 0;
  if (DIR* id = ::opendir(icondir.c_str())) {
    std::vector<std::string> entries;
    while (dirent* e = ::readdir(id)) entries.emplace_back(e->d_name);
    ::closedir(id);
    for (const std::string& n : entries) {
      const bool icon = ends_with(n, ".VOK") || ends_with(n, ".VOK.gz");
      const bool lib = !new_layout && ends_with(n, ".so");
      if (!icon && !lib) continue;
      if (count >= kMaxIcons) {
        vok_warning(" Trying to load too many (%d) icons from \n directory \"%s\" \n into folder \"%s\"\n (operation "
                    "cancelled) \n",
                    count + 1, icondir.c_str(), name.c_str());
        drop_rows(slot);
        return 0;
      }
      const std::string file = icondir + "/" + n;
      if (lib) {
        count += ZelAddContentsOfDynamicFolder(file.c_str(), name.c_str());
        continue;
      }
      std::vector<char> stem(n.size() + 1);
      int a, b;
      vok_suffix_and_version(n.c_str(), stem.data(), &a, &b);
      std::string iname = std::string(stem.data()).substr(0, 23);
      // The version is stripped from the file name, so several versions of one circuit share a
      // name; the first that the directory returns and that reads as a circuit is kept.
      if (iname.empty() || std::any_of(icons.begin(), icons.end(), [&](const IconFile& f) { return f.name == iname; }))
        continue;
      FILE* fp = gZelModelHooks.open_file(file.c_str(), "rgz");
      if (!fp) {
        vok_error("cannot open file %s\n", file.c_str());
        continue;
      }
      IconFile f{iname, "", 0};
      int ok = ZelReadIconFileHeader(fp, &f.flags, &f.label);
      gZelModelHooks.close_file(fp, "rgz");
      if (!ok) continue;
      // A circuit without a label shows its own name, cut to the same 19 characters.
      if (f.label.empty()) f.label = iname.substr(0, 19);
      icons.push_back(f);
      ++count;
    }
  }
  if (new_layout) {
    std::string arch = expand((chosen + "/o.$ARCH").c_str());
    if (DIR* ad = ::opendir(arch.c_str())) {
      std::vector<std::string> libs;
      while (dirent* e = ::readdir(ad))
        if (ends_with(e->d_name, ".so")) libs.emplace_back(e->d_name);
      ::closedir(ad);
      // readdir promises no order. Sorting fixes which library is loaded first and so which one
      // becomes the folder's handle.
      std::sort(libs.begin(), libs.end());
      for (const std::string& l : libs) ZelAddContentsOfDynamicFolder((arch + "/" + l).c_str(), name.c_str());
    }
  } else {
    vok_warning(" Folder directory %s/ has old-style layout. \n Please rearrange to new style: \n                       "
                "         %s/ : \n   synopsis :    circuits/ :      man/ :     o.$ARCH/ :   ... \n [=former ZEL]     "
                "*.VOK        examples/     *.so \n                   *.vok         cat3/             \n          "
                "                       html3/            \n",
                name.c_str(), name.c_str());
  }
  // The package path first: the registration reaches the library icons only.
  if (chosen.find('/') != std::string::npos) {
    ZelPrependPath(slot, "$ZELHOME");
    ZelPrependPath(slot, chosen.c_str());
  }
  ZelRegisterManpagesForFolders(slot, 1, ZelFolderHome());
  ZelRegisterExamplesForFolders(slot, 1, ZelFolderHome());
  // Finds the last row added by libraries, so that the circuits of the directory are appended
  // behind them.
  ZelIconRow* last = nullptr;
  for (ZelIconRow* r = s.rows; r && r->def; r = r->next) last = r;
  for (const IconFile& f : icons) {
    auto* def = static_cast<VokIconDef_*>(std::calloc(1, sizeof(VokIconDef_)));
    def->label = VokStrDup(f.label.c_str());
    IconDefRuntime* rt = ZelTypeRecordOf(def);
    rt->flags = f.flags | ZEL_TYPE_FROM_DIRECTORY;
    rt->folder = slot;
    if (f.flags & ZEL_TYPE_HAS_MANPAGE) def->manpage = VokStrDup(f.name.c_str());
    auto* row = static_cast<ZelIconRow*>(std::calloc(1, sizeof(ZelIconRow)));
    // The rows share the slot's name string and do not own it, so they must be released before
    // that string is freed or replaced.
    row->folder = s.name;
    row->icon = VokStrDup(f.name.c_str());
    row->def = def;
    if (last) last->next = row;
    else s.rows = row;
    last = row;
    make_row_prototype(slot, row);
  }
  // Comes last because it matches names against the finished rows and prototypes. In the old
  // layout the synopsis is the file "ZEL".
  process_synopsis_file(chosen.c_str(), new_layout ? "synopsis" : "ZEL", slot);
  return 1;
}

int ZelAddLoadableOrDynamicFolder(const char* path_in, const char* spec) {
  std::string path = expand(path_in);
  if (!is_dir(path)) {
    // A path that is no directory is tried as a library first. If that gives 0 and the name does
    // not end in ".so", it goes on to the directory loader, which may still find a versioned
    // sibling.
    int r = ZelAddDynamicFolder(path.c_str(), spec);
    if (r != 0) return r;
    if (ends_with(path, ".so")) return 0;
  }
  int r = ZelAddLoadableFolder(path.c_str(), spec);
  if (r == 1) {
    const int slot = NUMICONFOLDERS - 1;
    ZelReportFolderClashes(gasFolders[slot].name);
    std::fprintf(stderr, "   adding folder \"%s\" (directory \"%s\")\n", gasFolders[slot].name,
                 gasFolders[slot].info->path);
  }
  return r;
}

int ZelUpdateLoadableFolder(int i) {
  if (i < 0 || i >= NUMICONFOLDERS || !isLoadableFolder(i)) return 0;
  FolderSlot& s = gasFolders[i];
  // Checked before anything is released, so a directory that has vanished leaves the loaded folder
  // as it is.
  if (!is_dir(s.info->path)) return 0;
  // Live icons of the folder's types keep their definitions.
  if (ZelLiveIconsOfFolder(i) > 0) {
    vok_warning(" Cannot reload folder \"%s\": \n there are still units of this folder! \n", s.name);
    return 0;
  }
  unitptr selected = guSelectedIcon;
  // Clearing the box destroys the prototypes, so by-reference marks are remembered by label and
  // set again on the new ones. Marks from the synopsis are kept, as flags are only added.
  std::vector<std::string> marked;
  for (unitptr p = s.info->icon_box ? s.info->icon_box->first : nullptr; p; p = p->next)
    if (IconRecord* r = ZelIconRecord(p))
      if ((r->flags & ZEL_ICON_BY_REFERENCE) && r->label) marked.emplace_back(r->label);
  const int count = NUMICONFOLDERS, group = ZelGetFolderGroupId();
  gZelModelHooks.clear_icon_box(s.info->icon_box, 1);
  // Makes ZelAddLoadableFolder reuse slot i. The true count is put back right after the call,
  // whether or not it succeeded.
  NUMICONFOLDERS = i;
  // Read before the slot leaves its group; it is then made the current group, so that the loader
  // adds the slot to the group it came from.
  const int own_group = s.info->group;
  ZelRemoveFromFolderGroup(i);
  ZelReleaseFolderRows(i);
  ZelSetFolderGroupId(own_group);
  // Copies are needed because the loader frees the slot's path and name. The version in the path
  // is treated as a request, so in mode 0 a sibling of the same major with a higher minor can
  // replace the one loaded before.
  std::string path = s.info->path, name = s.name;
  int r = ZelAddLoadableFolder(path.c_str(), name.c_str());
  NUMICONFOLDERS = count;
  guSelectedIcon = selected;
  ZelSetFolderGroupId(group);
  if (r != 1) return 0;
  ZelReportFolderClashes(s.name);
  gZelModelHooks.arrange_icons(s.info->icon_box);
  for (unitptr p = s.info->icon_box ? s.info->icon_box->first : nullptr; p; p = p->next)
    if (IconRecord* rec = ZelIconRecord(p))
      if (rec->label && std::find(marked.begin(), marked.end(), rec->label) != marked.end())
        rec->flags |= ZEL_ICON_BY_REFERENCE;
  return 1;
}
