// String, number and option helpers; a small linear solver.
#include "core_internal.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace vok;

extern "C" {

VOK_API char *VokStrDup(const char *s) { return s ? xstrdup(s) : nullptr; }

VOK_API char *VokStrCat(char *a, const char *b) {
  if (!b) b = "";
  if (!a) return xstrdup(b);
  size_t la = std::strlen(a), lb = std::strlen(b);
  a = static_cast<char *>(xrealloc(a, la + lb + 1));
  std::memcpy(a + la, b, lb + 1);
  return a;
}

// Joins b (its first |n| characters, all when n is 0) to a; negative n puts
// b in front.
VOK_API char *VokStrCat1(char *a, const char *b, int n) {
  if (!b) b = "";
  size_t lb = std::strlen(b);
  size_t take = n == 0 ? lb : std::min(lb, static_cast<size_t>(n < 0 ? -static_cast<long>(n) : n));
  std::string bb(b, take);
  std::string aa = a ? a : "";
  std::string r = n < 0 ? bb + aa : aa + bb;
  std::free(a);
  return xstrdup(r.c_str());
}

VOK_API char *vok_str_from_args(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat_str(fmt, ap, false);
  va_end(ap);
  return xstrdup(s.c_str());
}

VOK_API char *vok_str_subst(int mode, int len, const char *txt, const char *pattern, const char *repl) {
  if (!txt) return nullptr;
  std::string t = txt;
  size_t lim = len < 0 || static_cast<size_t>(len) > t.size() ? t.size() : static_cast<size_t>(len);
  if (!pattern || !*pattern) return xstrdup(txt);
  std::string head = t.substr(0, lim), tail = t.substr(lim), out, r = repl ? repl : "";
  size_t pl = std::strlen(pattern), a = 0;
  for (;;) {
    size_t b = head.find(pattern, a);
    if (b == std::string::npos) break;
    out += head.substr(a, b - a) + r;
    a = b + pl;
    if (mode != 0) break;  // only the first
  }
  out += head.substr(a) + tail;
  return xstrdup(out.c_str());
}

VOK_API int vok_strcmp(const char *a, const char *b, int n) {
  if (!a || !b) return a == b ? 0 : 1;
  return std::strncmp(a, b, n > 0 ? static_cast<size_t>(n) : 0) == 0 ? 0 : 1;
}

// Wildcard match at pos: '*', '?', "[..]", "[^..]"; the matched length, 0 for none.
static int match_here(const char *s, const char *p, const char *start) {
  if (!*p) return static_cast<int>(s - start);
  if (*p == '*') {
    for (const char *t = s + std::strlen(s);; --t) {
      int m = match_here(t, p + 1, start);
      if (m > 0 || (m == 0 && !p[1] && t == start)) return m;
      if (t == s) break;
    }
    return 0;
  }
  if (!*s) return 0;
  if (*p == '?') return match_here(s + 1, p + 1, start);
  if (*p == '[') {
    const char *q = p + 1;
    bool neg = *q == '^';
    if (neg) ++q;
    bool hit = false;
    for (; *q && *q != ']'; ++q) {
      if (q[1] == '-' && q[2] && q[2] != ']') {
        if (*s >= q[0] && *s <= q[2]) hit = true;
        q += 2;
      } else if (*q == *s) {
        hit = true;
      }
    }
    if (*q != ']' || hit == neg) return 0;
    return match_here(s + 1, q + 1, start);
  }
  return *p == *s ? match_here(s + 1, p + 1, start) : 0;
}

VOK_API int vok_strmatch1(const char *pos, const char *pattern) {
  if (!pos || !pattern) return 0;
  return match_here(pos, pattern, pos);
}

VOK_API void vok_replace_spaces(char *txt, char c) {
  for (char *s = txt; s && *s; ++s)
    if (*s == ' ') *s = c;
}

VOK_API char *vok_escape_charset(const char *txt, const char *chars) {
  std::string out;
  for (const char *s = txt ? txt : ""; *s; ++s) {
    if (chars && std::strchr(chars, *s)) out += '\\';
    out += *s;
  }
  return xstrdup(out.c_str());
}

VOK_API char **vok_tokenize_str(const char *txt, const char *seps) {
  std::vector<std::string> toks;
  std::string cur;
  const char *sp = seps ? seps : " \t\n";
  for (const char *s = txt ? txt : ""; *s; ++s) {
    if (std::strchr(sp, *s)) {
      if (!cur.empty()) toks.push_back(cur);
      cur.clear();
    } else {
      cur += *s;
    }
  }
  if (!cur.empty()) toks.push_back(cur);
  char **a = static_cast<char **>(xcalloc(toks.size() + 1, sizeof(char *)));
  for (size_t i = 0; i < toks.size(); ++i) a[i] = xstrdup(toks[i].c_str());
  return a;
}

VOK_API void remove_trailing_chars(char *txt, const char *set) {
  if (!txt || !set) return;
  size_t n = std::strlen(txt);
  while (n > 0 && std::strchr(set, txt[n - 1])) txt[--n] = 0;
}

VOK_API void vok_process_quoted_chars_of(char *txt) {
  if (!txt) return;
  char *w = txt;
  for (const char *r = txt; *r; ++r) {
    if (*r != '\\' || !r[1]) {
      *w++ = *r;
      continue;
    }
    ++r;
    switch (*r) {
      case 'n':
        *w++ = '\n';
        break;
      case 't':
        *w++ = '\t';
        break;
      case 'r':
        *w++ = '\r';
        break;
      case '0':
        *w++ = '\0';
        break;
      default:
        *w++ = *r;
    }
  }
  *w = 0;
}

VOK_API int isBlankField(const char *txt) {
  for (const char *s = txt ? txt : ""; *s; ++s)
    if (!std::isspace(static_cast<unsigned char>(*s))) return 0;
  return 1;
}

VOK_API int isIntNum(const char *txt) {
  if (!txt) return 0;
  while (std::isspace(static_cast<unsigned char>(*txt))) ++txt;
  char *end;
  std::strtol(txt, &end, 10);
  if (end == txt) return 0;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  return *end == 0;
}

VOK_API int isFloatNum(const char *txt) {
  if (!txt) return 0;
  while (std::isspace(static_cast<unsigned char>(*txt))) ++txt;
  char *end;
  std::strtod(txt, &end);
  if (end == txt) return 0;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  return *end == 0;
}

// Option scanner. The format is the option word followed by a conversion:
// "-i%s" (holder char**: the next word), "-x%d" (int*), "-CircuitScaleX%f"
// (float*), "-a" (a flag: int* set to 1); an option ending in '@' or '=' has
// its value glued to it ("-@%s", "@3=%s"). Words used by calls since the
// last reset ascanf(0, 0, 0, 0) are remembered; ascanf(argc, argv, 0, 0)
// reports the others and answers their number.
namespace {
std::mutex g_ascanf_mutex;
std::set<std::pair<char **, int>> g_ascanf_used;
}  // namespace

VOK_API int ascanf(int argc, char **argv, const char *fmt, void *holder) {
  std::lock_guard<std::mutex> lk(g_ascanf_mutex);
  if (argc == 0 && !argv && !fmt) {
    g_ascanf_used.clear();
    return 0;
  }
  if (!argv) return 0;
  if (!fmt) {
    int unused = 0;
    for (int i = 1; i < argc; ++i)
      if (argv[i] && !g_ascanf_used.count({argv, i})) {
        vok_warning("unknown option or value \"%s\" ignored\n", argv[i]);
        ++unused;
      }
    return unused;
  }
  std::string f = fmt, name = f, conv;
  size_t pc = f.find('%');
  if (pc != std::string::npos) {
    name = f.substr(0, pc);
    conv = f.substr(pc + 1);
  }
  bool glued = !name.empty() && (name.back() == '@' || name.back() == '=');
  int found = 0;
  for (int i = 1; i < argc; ++i) {
    const char *w = argv[i];
    if (!w) continue;
    const char *value = nullptr;
    int used_next = 0;
    if (glued) {
      if (std::strncmp(w, name.c_str(), name.size()) != 0) continue;
      value = w + name.size();
    } else {
      if (name != w) continue;
      if (!conv.empty()) {
        if (i + 1 >= argc || !argv[i + 1]) {
          vok_warning("option %s needs a value\n", w);
          continue;
        }
        value = argv[i + 1];
        used_next = 1;
      }
    }
    bool ok = true;
    if (conv.empty()) {
      if (holder) *static_cast<int *>(holder) = 1;
    } else if (conv[0] == 's') {
      if (holder) *static_cast<const char **>(holder) = value;
    } else if (conv[0] == 'd') {
      char *end;
      long v = std::strtol(value, &end, 10);
      ok = end != value && *end == 0;
      if (ok && holder) *static_cast<int *>(holder) = static_cast<int>(v);
    } else if (conv[0] == 'f') {
      char *end;
      double v = std::strtod(value, &end);
      ok = end != value && *end == 0;
      if (ok && holder) *static_cast<float *>(holder) = static_cast<float>(v);
    }
    if (!ok) {
      vok_warning("option %s: bad value \"%s\"\n", name.c_str(), value);
      continue;
    }
    g_ascanf_used.insert({argv, i});
    if (used_next) g_ascanf_used.insert({argv, i + 1});
    found = 1;
    i += used_next;
  }
  return found;
}

VOK_API int vok_lineqs_1(int n, float *A, float *b, float *x, float *aux, int *work, int a7, int a8) {
  (void)a7;
  (void)a8;
  if (n <= 0 || !A || !b || !x) return 1;
  std::vector<double> m(static_cast<size_t>(n) * n), r(b, b + n);
  for (int i = 0; i < n * n; ++i) m[i] = A[i];
  std::vector<int> perm(n);
  for (int i = 0; i < n; ++i) perm[i] = i;
  double det = 1.0;
  for (int c = 0; c < n; ++c) {
    int piv = c;
    for (int i = c + 1; i < n; ++i)
      if (std::fabs(m[i * n + c]) > std::fabs(m[piv * n + c])) piv = i;
    if (std::fabs(m[piv * n + c]) < 1e-30) {
      if (aux) *aux = 0.0f;
      return 1;
    }
    if (piv != c) {
      for (int k = 0; k < n; ++k) std::swap(m[c * n + k], m[piv * n + k]);
      std::swap(r[c], r[piv]);
      std::swap(perm[c], perm[piv]);
      det = -det;
    }
    det *= m[c * n + c];
    for (int i = c + 1; i < n; ++i) {
      double f = m[i * n + c] / m[c * n + c];
      if (f == 0.0) continue;
      for (int k = c; k < n; ++k) m[i * n + k] -= f * m[c * n + k];
      r[i] -= f * r[c];
    }
  }
  for (int i = n - 1; i >= 0; --i) {
    double s = r[i];
    for (int k = i + 1; k < n; ++k) s -= m[i * n + k] * r[k];
    r[i] = s / m[i * n + i];
  }
  for (int i = 0; i < n; ++i) x[i] = static_cast<float>(r[i]);
  if (work)
    for (int i = 0; i < n; ++i) work[i] = perm[i];
  if (work) work[n] = 0;
  if (aux) *aux = static_cast<float>(det);
  return 0;
}

}  // extern "C"
