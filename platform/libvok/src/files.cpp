// File names: substitutions, home path, search path, versioned files,
// temporary files and dynamic loading.
#include "core_internal.h"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace vok;

extern "C" {
// Directories separated by ':' that vok_fopen_search tries after those of VOKPATH. The pointer is
// used as it is, so the string must outlive the searches.
VOK_API const char *vok_additional_path = nullptr;
}

namespace {

// Guards the substitution table and also the two home path variables below.
std::mutex g_subst_mutex;
// A static inside a function is built at the first call, so the table can be used while other
// globals are still being set up. Callers hold g_subst_mutex.
std::map<std::string, std::string> &substitutions() {
  static std::map<std::string, std::string> m;
  return m;
}
std::string g_home;  // empty: the user's home
// This flag decides, not the text: an empty string given to vok_set_homepath really sets an empty
// home.
bool g_home_set = false;

thread_local std::string t_dlerror;
// True from a failed vok_dlopen until vok_dlerror has delivered the text or a later open succeeds.
thread_local bool t_dlerror_pending = false;
thread_local std::string t_dlpath;

// The libraries opened through vok_dlopen (folder and class libraries): the
// only ones whose functions vok_dlcall calls.
std::mutex g_dllibs_lock;
std::vector<std::string> g_dllibs;

bool is_identifier(const std::string &n) {
  if (n.empty() || !(std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_')) return false;
  for (char c : n)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

std::string default_home() {
  const char *h = std::getenv("HOME");
  return h ? h : "";
}

// Takes the mutex, which cannot be locked twice by one thread. vok_set_homepath holds it already
// and therefore repeats the choice instead of calling this.
std::string home_path() {
  std::lock_guard<std::mutex> lk(g_subst_mutex);
  return g_home_set ? g_home : default_home();
}

std::string expand(const std::string &in, int depth) {
  std::string out;
  std::map<std::string, std::string> subs;
  {
    // The table is copied and the lock released before the loop, because the recursion below locks
    // the mutex again.
    std::lock_guard<std::mutex> lk(g_subst_mutex);
    subs = substitutions();
  }
  for (size_t i = 0; i < in.size();) {
    if (in[i] == '$') {
      const std::string *best_val = nullptr;
      size_t best_len = 0;
      for (auto &kv : subs) {
        const std::string &k = kv.first;
        // The longest matching name wins, and names include their '$'. With "$LIB" and "$LIBDIR"
        // defined, "$LIBDIR/x" uses the second.
        if (k.size() > best_len && in.compare(i, k.size(), k) == 0) {
          best_len = k.size();
          best_val = &kv.second;
        }
      }
      if (best_val) {
        // Values may contain names themselves. At depth 8 a value is inserted unexpanded, which
        // ends a substitution that refers to itself.
        out += depth < 8 ? expand(*best_val, depth + 1) : *best_val;
        i += best_len;
        continue;
      }
    }
    // A '$' that starts no known name is copied like any other character.
    out += in[i++];
  }
  return out;
}

struct Version {
  int major, minor;
};

// "name.M.m" + suffix, or "name" + suffix (version 0.0).
bool parse_versioned(const std::string &file, const std::string &name, const std::string &suffix,
                     Version &v) {
  // The length test keeps name and suffix from overlapping and the length computed for the middle
  // part from wrapping below zero.
  if (file.size() < name.size() + suffix.size()) return false;
  if (file.compare(0, name.size(), name) != 0) return false;
  if (file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  std::string mid = file.substr(name.size(), file.size() - name.size() - suffix.size());
  if (mid.empty()) {
    v = {0, 0};
    return true;
  }
  int a, b, n = 0;
  // %n gives the number of characters read, which must be the entire middle part. For ".1.2x" it
  // is 4 of 5, so the file is refused.
  if (std::sscanf(mid.c_str(), ".%d.%d%n", &a, &b, &n) == 2 && n == static_cast<int>(mid.size()) && a >= 0 && b >= 0) {
    v = {a, b};
    return true;
  }
  return false;
}

// Empty pieces are kept: "a::b" gives "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string> split(const std::string &s, char sep) {
  std::vector<std::string> out;
  size_t a = 0;
  for (;;) {
    size_t b = s.find(sep, a);
    out.push_back(s.substr(a, b == std::string::npos ? std::string::npos : b - a));
    if (b == std::string::npos) break;
    a = b + 1;
  }
  return out;
}

}  // namespace

extern "C" {

// A null value removes the name; otherwise a new value replaces the old one.
VOK_API void vok_define_filename_substitution(const char *name, const char *value) {
  if (!name || !*name) return;
  std::lock_guard<std::mutex> lk(g_subst_mutex);
  if (!value)
    substitutions().erase(name);
  else
    substitutions()[name] = value;
}

VOK_API const char *vok_exists_filename_substitution(const char *name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lk(g_subst_mutex);
  auto it = substitutions().find(name);
  // The pointer leads into the table and is good until the name is redefined or removed.
  return it == substitutions().end() ? nullptr : it->second.c_str();
}

VOK_API char *vok_expand_file_name(char *out, const char *in) {
  std::string s = in ? in : "";
  // Just "~" alone or before '/' means the home path; "~other/x" stays as it is. This happens
  // before expand, so names within the home path are replaced too.
  if (!s.empty() && s[0] == '~' && (s.size() == 1 || s[1] == '/')) s = home_path() + s.substr(1);
  s = expand(s, 0);
  // With a null out the result is a new string; otherwise out must have room for PATH_MAX bytes
  // and longer names are cut.
  if (!out) return xstrdup(s.c_str());
  std::strncpy(out, s.c_str(), PATH_MAX - 1);
  out[PATH_MAX - 1] = 0;
  return out;
}

// Returns the previous home path as a new string that can be passed back later. Null returns to
// the HOME variable.
VOK_API char *vok_set_homepath(const char *path) {
  std::lock_guard<std::mutex> lk(g_subst_mutex);
  char *prev = xstrdup((g_home_set ? g_home : default_home()).c_str());
  if (path) {
    g_home = path;
    g_home_set = true;
  } else {
    g_home.clear();
    g_home_set = false;
  }
  return prev;
}

VOK_API int vok_paths_are_equal(const char *a, const char *b) {
  if (!a || !b) return 0;
  struct stat sa {}, sb {};
  // Equal device and inode mean the same file even when the names differ, as with links. If one of
  // the paths does not exist, the texts are compared without trailing slashes, and a lone "/" is
  // kept.
  if (::stat(a, &sa) == 0 && ::stat(b, &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::string x = a, y = b;
  while (x.size() > 1 && x.back() == '/') x.pop_back();
  while (y.size() > 1 && y.back() == '/') y.pop_back();
  return x == y;
}

VOK_API FILE *vok_fopen_search(const char *name, const char *mode, char *found) {
  if (!name || !*name) return nullptr;
  const char *m = mode ? mode : "r";
  // The name as given comes first, then the search path in its order. An absolute name has no
  // other candidates.
  std::vector<std::string> cands{name};
  if (name[0] != '/') {
    std::string path;
    if (const char *vp = std::getenv("VOKPATH")) path = vp;
    if (vok_additional_path && *vok_additional_path) path += (path.empty() ? "" : ":") + std::string(vok_additional_path);
    if (!path.empty())
      for (auto &d : split(path, ':')) cands.push_back(expand(d, 0) + "/" + name);
  }
  for (auto &c : cands) {
    // The first candidate that opens is taken, so with a writing mode it is the first place where
    // the file can be created.
    FILE *fp = std::fopen(c.c_str(), m);
    if (fp) {
      if (found) {
        std::strncpy(found, c.c_str(), PATH_MAX - 1);
        found[PATH_MAX - 1] = 0;
      }
      return fp;
    }
  }
  return nullptr;
}

// Versioned files "<name>.<major>.<minor><suffix>" (an unversioned
// "<name><suffix>" counts as 0.0). The request: "" or null the newest; "M"
// the newest of major M; "M.m" exactly that; "M.m+" that one or else the
// closest minor of major M. version receives "M.m" of the file found.
VOK_API char *vok_find_file_version(const char *dir, const char *name, const char *suffixes, char *version) {
  if (!dir || !name || !*name) return nullptr;
  std::vector<std::string> sufs = split(suffixes && *suffixes ? suffixes : ".VOK:.VOK.gz", ':');
  // -1 stands for a part that was not requested. "3" sets just the major version, "3.2" both.
  int want_major = -1, want_minor = -1;
  bool closest = false;
  if (version && *version) {
    int a = -1, b = -1;
    int n = std::sscanf(version, "%d.%d", &a, &b);
    if (n >= 1) want_major = a;
    if (n == 2) want_minor = b;
    closest = std::strchr(version, '+') != nullptr;
  }
  DIR *d = ::opendir(dir);
  if (!d) return nullptr;
  std::string best;
  Version bv{-1, -1};
  long best_score = -1;
  while (dirent *e = ::readdir(d)) {
    std::string f = e->d_name;
    for (auto &suf : sufs) {
      Version v;
      // An empty suffix, as from a doubled ':' in the list, is passed over.
      if (suf.empty() || !parse_versioned(f, name, suf, v)) continue;
      if (want_major >= 0 && v.major != want_major) continue;
      long score;
      // An exact minor scores highest. Otherwise nearness decides, and the higher minor wins a
      // tie: for 4 requested, minor 5 loses 2 and gains 1, minor 3 loses 2, and minor 6 loses 4
      // and gains 1.
      if (want_minor >= 0) {
        if (v.minor == want_minor)
          score = 1L << 40;
        else if (closest)
          score = (1L << 30) - 2L * std::labs(static_cast<long>(v.minor - want_minor)) + (v.minor > want_minor ? 1 : 0);
        else
          continue;
      } else {
        // Version 2.5 scores 200005 and beats 1.99 with 100099. The order holds for minor numbers
        // below 100000.
        score = static_cast<long>(v.major) * 100000L + v.minor;
      }
      // The plain suffix wins over a compressed one of the same version.
      if (score > best_score || (score == best_score && f.size() < best.size())) {
        best_score = score;
        best = f;
        bv = v;
      }
    }
  }
  ::closedir(d);
  if (best.empty()) return nullptr;
  // version is both request and answer, so its buffer needs room for 50 bytes even when the
  // request is short.
  if (version) std::snprintf(version, 50, "%d.%d", bv.major, bv.minor);
  // The result is the file name without the directory.
  return xstrdup(best.c_str());
}

// Takes a file name apart from the end: "pump.2.10.VOK.gz" loses ".gz" and ".VOK" and gives the
// stem "pump", major 2 and minor 10. Without a version the stem keeps its dots, major is -1 and
// minor 0.
VOK_API void vok_suffix_and_version(const char *name, char *stem, int *major, int *minor) {
  std::string s = name ? name : "";
  for (const char *suf : {".gz", ".Z"})
    if (s.size() > std::strlen(suf) && s.compare(s.size() - std::strlen(suf), std::strlen(suf), suf) == 0)
      s.resize(s.size() - std::strlen(suf));
  for (const char *suf : {".VOK", ".vok"})
    if (s.size() > 4 && s.compare(s.size() - 4, 4, suf) == 0) s.resize(s.size() - 4);
  int a = -1, b = 0;
  size_t p2 = s.rfind('.');
  // A dot at position 0 is excluded because p2 - 1 would wrap around in the search below.
  if (p2 != std::string::npos && p2 > 0) {
    size_t p1 = s.rfind('.', p2 - 1);
    if (p1 != std::string::npos) {
      std::string ma = s.substr(p1 + 1, p2 - p1 - 1), mi = s.substr(p2 + 1);
      if (!ma.empty() && !mi.empty() && ma.find_first_not_of("0123456789") == std::string::npos &&
          mi.find_first_not_of("0123456789") == std::string::npos) {
        a = std::atoi(ma.c_str());
        b = std::atoi(mi.c_str());
        s.resize(p1);
      }
    }
  }
  // The stem is at most as long as the name, so a buffer of the name's length plus one is enough.
  if (stem) std::strcpy(stem, s.c_str());
  if (major) *major = a;
  if (minor) *minor = a < 0 ? 0 : b;
}

VOK_API int vok_sscanf_version(const char *txt, int *major, int *minor) {
  if (!txt) return 0;
  std::vector<char> stem(std::strlen(txt) + 1);
  int a, b;
  vok_suffix_and_version(txt, stem.data(), &a, &b);
  // Without a version the caller's numbers are left untouched.
  if (a < 0) return 0;
  if (major) *major = a;
  if (minor) *minor = b;
  return 1;
}

VOK_API FILE *vok_tmpfile(const char *dir, const char *prefix, char *path) {
  std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/" + (prefix ? prefix : "vok") + "XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  // mkstemp replaces the X characters in place, so it needs a writable, zero-terminated buffer.
  buf.push_back(0);
  int fd = ::mkstemp(buf.data());
  if (fd < 0) {
    vok_warning("cannot make a temporary file in \"%s\"\n", dir && *dir ? dir : "/tmp");
    return nullptr;
  }
  FILE *fp = ::fdopen(fd, "w+");
  if (!fp) {
    ::close(fd);
    ::unlink(buf.data());
    return nullptr;
  }
  // The file stays on disk after it is closed, so a caller who wants to remove it needs this path.
  if (path) {
    std::strncpy(path, buf.data(), PATH_MAX - 1);
    path[PATH_MAX - 1] = 0;
  }
  return fp;
}

VOK_API void *vok_dlopen(const char *path, int mode) {
  if (!path) return nullptr;
  ::dlerror();
  void *h = ::dlopen(path, mode);
  if (!h) {
    ::dlerror();
    const char *slash = std::strrchr(path, '/');
    if (slash && slash[1]) {
      // The second attempt uses the bare file name, which the loader looks up in its own search
      // path.
      h = ::dlopen(slash + 1, mode);
    }
    if (!h) {
      const char *e = ::dlerror();
      t_dlerror = e ? e : "cannot open library";
      t_dlerror_pending = true;
      return nullptr;
    }
  }
  t_dlpath = path;
  struct link_map *lm = nullptr;
  if (::dlinfo(h, RTLD_DI_LINKMAP, &lm) == 0 && lm && lm->l_name && *lm->l_name) t_dlpath = lm->l_name;
  // The loader's own name is remembered, not the path given, because vok_dlcall compares it with
  // the name that dladdr reports. Opening a library again adds no second entry.
  if (lm && lm->l_name && *lm->l_name) {
    std::lock_guard<std::mutex> g(g_dllibs_lock);
    if (std::find(g_dllibs.begin(), g_dllibs.end(), lm->l_name) == g_dllibs.end()) g_dllibs.push_back(lm->l_name);
  }
  t_dlerror_pending = false;
  return h;
}

// An error is delivered once; the next call gives null until another vok_dlopen fails on this
// thread.
VOK_API const char *vok_dlerror(void) {
  if (!t_dlerror_pending) return nullptr;
  t_dlerror_pending = false;
  return t_dlerror.c_str();
}

VOK_API const char *vok_dlopen_path(void) { return t_dlpath.c_str(); }

// Calls a function without arguments by name and answers 1 if it was found, else 0. Text from the
// first '(' on is ignored, so " redraw(1)" calls redraw.
VOK_API int vok_dlcall(const char *txt) {
  if (!txt) return 0;
  std::string n = txt;
  size_t p = n.find('(');
  if (p != std::string::npos) n.resize(p);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  while (!n.empty() && n.front() == ' ') n.erase(0, 1);
  if (!is_identifier(n)) return 0;
  std::vector<std::string> libs;
  {
    // Working on a copy leaves the lock free while the function runs, so that it may itself call
    // vok_dlopen.
    std::lock_guard<std::mutex> g(g_dllibs_lock);
    libs = g_dllibs;
  }
  // A function defined by one of the libraries still loaded, never one that
  // a library only reaches through its dependencies.
  for (const std::string &lib : libs) {
    // RTLD_NOLOAD gives a handle only if the library is already loaded. It also counts as one more
    // reference, which dlclose gives back below.
    void *h = ::dlopen(lib.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!h) continue;
    void *sym = ::dlsym(h, n.c_str());
    Dl_info info{};
    // dlsym also searches the dependencies of the library, so dladdr is asked which file the
    // function really lies in.
    bool own = sym && ::dladdr(sym, &info) && info.dli_fname && lib == info.dli_fname;
    ::dlclose(h);
    if (!own) continue;
    reinterpret_cast<void (*)(void)>(sym)();
    return 1;
  }
  return 0;
}

}  // extern "C"
