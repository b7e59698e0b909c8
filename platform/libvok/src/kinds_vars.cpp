// Variable sets: var_def holds records over an index space, var_set and
// var_get write and read one record, var_info tells the extents. var_def
// saves its records as text ("%S" in the name) or hex-encoded bytes ("%B").
#include "kinds_internal.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace vok;
using namespace vok::kinds;

namespace {

const size_t kMaxBytes = size_t(256) << 20;
const int kMaxDims = 5;

// One pin of a record: its type letter, element count and bytes.
struct Slot {
  char type;
  int count;
  int bytes;
  bool operator==(const Slot &o) const { return type == o.type && count == o.count; }
};

// Slots of a field format; false for a letter a record cannot hold.
bool slots_of(const char *fmt, std::vector<Slot> *out) {
  const char *s = fmt ? fmt : "";
  bool any = false;
  while (*s) {
    char c = *s++;
    if (c == ' ' || c == ',') continue;
    if (!std::strchr("sfict", c)) return false;
    int n = 1;
    if (std::isdigit(static_cast<unsigned char>(*s))) n = static_cast<int>(std::strtol(s, const_cast<char **>(&s), 10));
    if (n <= 0 || n > (1 << 20)) return false;
    if (c == 's') {
      for (int k = 0; k < n; ++k) out->push_back({'s', 1, 4});
    } else {
      out->push_back({c, n, (c == 'c' || c == 't') ? n : 4 * n});
    }
    any = true;
  }
  return any;
}

struct Layout {
  std::vector<std::vector<Slot>> fields;
  size_t bytes = 0;
  bool read(int n, char **formats) {
    if (n <= 0 || !formats) return false;
    for (int k = 0; k < n; ++k) {
      fields.emplace_back();
      if (!slots_of(formats[k], &fields.back())) return false;
      for (const Slot &s : fields.back()) bytes += static_cast<size_t>(s.bytes);
    }
    return bytes > 0 && bytes <= kMaxBytes;
  }
};

struct VarSet {
  std::string name;
  char save_mode = 0;  // 'S', 'B' or 0
  std::vector<int> limits, extents;
  Layout layout;
  std::vector<unsigned char> data;

  size_t records() const {
    size_t n = 1;
    for (int e : extents) n *= static_cast<size_t>(e);
    return n;
  }
  size_t offset_of(const std::vector<int> &idx) const {
    size_t o = 0;
    for (size_t d = 0; d < extents.size(); ++d) o = o * static_cast<size_t>(extents[d]) + static_cast<size_t>(idx[d]);
    return o * layout.bytes;
  }
  // Grows dynamic extents to hold idx; false when the size would exceed the limit.
  bool grow_to(const std::vector<int> &idx) {
    std::vector<int> ne = extents;
    bool change = false;
    for (size_t d = 0; d < ne.size(); ++d)
      if (idx[d] >= ne[d]) {
        ne[d] = idx[d] + 1;
        change = true;
      }
    if (!change) return true;
    size_t n = layout.bytes;
    for (int e : ne) {
      n *= static_cast<size_t>(e);
      if (n > kMaxBytes) return false;
    }
    std::vector<unsigned char> nd(n, 0);
    std::vector<int> old = extents;
    size_t recs = records();
    std::vector<int> i(extents.size(), 0);
    extents = ne;
    for (size_t r = 0; r < recs; ++r) {
      // i runs over the old index space, last index fastest.
      size_t oo = 0;
      for (size_t d = 0; d < old.size(); ++d) oo = oo * static_cast<size_t>(old[d]) + static_cast<size_t>(i[d]);
      std::memcpy(&nd[offset_of(i)], &data[oo * layout.bytes], layout.bytes);
      for (size_t d = old.size(); d-- > 0;) {
        if (++i[d] < old[d]) break;
        i[d] = 0;
      }
    }
    data.swap(nd);
    return true;
  }
};

int remove_var_def(def_unittype *u) {
  delete static_cast<VarSet *>(u->kind_data);
  u->kind_data = nullptr;
  return vok_remove0(u);
}

struct Access {
  std::string name;
  int n_dims = 0;
  Layout layout;
};

int remove_access(def_unittype *u) {
  delete static_cast<Access *>(u->kind_data);
  u->kind_data = nullptr;
  return vok_remove0(u);
}

// Name without the save options; the option letter found.
std::string base_name(const char *name, char *mode) {
  std::string s = name ? name : "";
  *mode = 0;
  for (const char *opt : {"%S", "%B"}) {
    size_t p;
    while ((p = s.find(opt)) != std::string::npos) {
      *mode = opt[1];
      s.erase(p, 2);
    }
  }
  size_t a = s.find_first_not_of(" \t\n"), b = s.find_last_not_of(" \t\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

int exec_var_def(def_unittype *) { return 0; }

VarSet *find_set(def_unittype *u, const std::string &name) {
  for (def_unittype *h = u->host; h; h = h->host)
    for (def_unittype *s = h->first; s; s = s->next)
      if (vok_is_var_def_unit(s) && static_cast<VarSet *>(s->kind_data)->name == name)
        return static_cast<VarSet *>(s->kind_data);
  return nullptr;
}

// The set and record offset an accessor's index pins name; null with an
// exception raised.
unsigned char *record_of(def_unittype *u, bool grow, const char *who) {
  auto *a = static_cast<Access *>(u->kind_data);
  VarSet *vs = find_set(u, a->name);
  if (!vs) {
    vok_throw("badarg", "%s(%s): no variable set \"%s\"", who, u->name, a->name.c_str());
    return nullptr;
  }
  if (static_cast<size_t>(a->n_dims) != vs->extents.size() || a->layout.fields.size() != vs->layout.fields.size() ||
      a->layout.fields != vs->layout.fields) {
    vok_throw("badarg", "%s(%s): dimensions or formats differ from those of \"%s\"", who, u->name, a->name.c_str());
    return nullptr;
  }
  std::vector<int> idx(static_cast<size_t>(a->n_dims));
  for (int d = 0; d < a->n_dims; ++d) {
    float v = X(u, 0, d);
    bool fixed = vs->limits[d] > 0;
    int lim = fixed ? vs->limits[d] : (grow ? (1 << 24) : vs->extents[d]);
    if (!(v >= 0) || v >= static_cast<float>(lim)) {
      vok_throw("badarg", "%s(%s): index %d of \"%s\" is %g, outside 0..%d", who, u->name, d, a->name.c_str(),
                static_cast<double>(v), lim - 1);
      return nullptr;
    }
    idx[d] = static_cast<int>(v);
  }
  if (grow && !vs->grow_to(idx)) {
    vok_throw("badarg", "%s(%s): variable set \"%s\" too large", who, u->name, a->name.c_str());
    return nullptr;
  }
  return &vs->data[vs->offset_of(idx)];
}

// Moves a record's field values between the record and the unit's fields
// (the accessor's fields follow the record formats, after the index field
// on the input side).
void move_record(unsigned char *rec, def_unittype *u, const Layout &l, bool to_record) {
  for (size_t f = 0; f < l.fields.size(); ++f) {
    vok_field *fl = to_record ? u->inp[f + 1] : u->out[f];
    for (size_t k = 0; k < l.fields[f].size() && static_cast<int>(k) < fl->npins; ++k) {
      const Slot &s = l.fields[f][k];
      vok_pin *p = fl->pins[k];
      if (p->val) {
        if (to_record)
          std::memcpy(rec, p->val, static_cast<size_t>(s.bytes));
        else
          std::memcpy(p->val, rec, static_cast<size_t>(s.bytes));
        if (s.type == 't') (to_record ? rec : static_cast<unsigned char *>(p->val))[s.bytes - 1] = 0;
      }
      rec += s.bytes;
    }
  }
}

int exec_var_set(def_unittype *u) {
  unsigned char *rec = record_of(u, true, "var_set");
  if (!rec) return VOK_EXEC_EXCEPTION;
  move_record(rec, u, static_cast<Access *>(u->kind_data)->layout, true);
  return 0;
}

int exec_var_get(def_unittype *u) {
  unsigned char *rec = record_of(u, false, "var_get");
  if (!rec) return VOK_EXEC_EXCEPTION;
  move_record(rec, u, static_cast<Access *>(u->kind_data)->layout, false);
  return 0;
}

int exec_var_info(def_unittype *u) {
  auto *a = static_cast<Access *>(u->kind_data);
  VarSet *vs = find_set(u, a->name);
  if (!vs) return vok_throw("badarg", "var_info(%s): no variable set \"%s\"", u->name, a->name.c_str());
  for (int d = 0; d < a->n_dims; ++d)
    *vok_out_cell(u, 0, d) = d < static_cast<int>(vs->extents.size()) ? static_cast<float>(vs->extents[d]) : 0.0f;
  *vok_out_cell(u, 1, 0) = static_cast<float>(vs->records());
  *vok_out_cell(u, 2, 0) = static_cast<float>(vs->layout.fields.size());
  return 0;
}

// --- data -----------------------------------------------------------------------

int save_var_def(FILE *fp, def_unittype *u) {
  auto *vs = static_cast<VarSet *>(u->kind_data);
  if (!vs->save_mode) return 0;
  std::fprintf(fp, "VARSET %zu %zu %zu\nE", vs->extents.size(), vs->layout.fields.size(), vs->layout.bytes);
  for (int e : vs->extents) std::fprintf(fp, " %d", e);
  std::fputc('\n', fp);
  size_t n = vs->data.size();
  if (vs->save_mode == 'B') {
    std::fprintf(fp, "X %zu", n);
    for (size_t k = 0; k < n; ++k) std::fprintf(fp, "%s%02x", k % 64 ? "" : "\n", vs->data[k]);
    return 0;
  }
  const unsigned char *rec = vs->data.data();
  for (size_t r = 0; r < vs->records(); ++r) {
    std::fputc('R', fp);
    for (const auto &f : vs->layout.fields)
      for (const Slot &s : f) {
        for (int k = 0; k < s.count && s.type != 't'; ++k) {
          if (s.type == 'i') {
            int32_t v;
            std::memcpy(&v, rec + 4 * k, 4);
            std::fprintf(fp, " %" PRId32, v);
          } else if (s.type == 'c') {
            std::fprintf(fp, " %u", rec[k]);
          } else {
            float v;
            std::memcpy(&v, rec + 4 * k, 4);
            std::fprintf(fp, " " FFMT, static_cast<double>(v));
          }
        }
        if (s.type == 't') {
          std::string t(reinterpret_cast<const char *>(rec), strnlen(reinterpret_cast<const char *>(rec), s.bytes));
          std::fputc(' ', fp);
          vok_fprintf_str(fp, t.c_str());
        }
        rec += s.bytes;
      }
    std::fputc('\n', fp);
  }
  return 0;
}

bool read_word(FILE *fp, std::string *w) {
  char buf[64];
  if (std::fscanf(fp, " %63s", buf) != 1) return false;
  *w = buf;
  return true;
}

bool read_long(FILE *fp, long long lo, long long hi, long long *v) {
  std::string w;
  if (!read_word(fp, &w)) return false;
  char *end = nullptr;
  *v = std::strtoll(w.c_str(), &end, 10);
  return end && *end == 0 && *v >= lo && *v <= hi;
}

int load_var_def(FILE *fp, def_unittype *u) {
  auto *vs = static_cast<VarSet *>(u->kind_data);
  std::string w;
  long long nd, nf, nb;
  // An empty block: nothing was saved.
  long pos = std::ftell(fp);
  if (!read_word(fp, &w) || w != "VARSET") {
    std::fseek(fp, pos, SEEK_SET);
    return 0;
  }
  if (!read_long(fp, 0, kMaxDims, &nd) || !read_long(fp, 0, 1 << 20, &nf) || !read_long(fp, 0, kMaxBytes, &nb) ||
      static_cast<size_t>(nd) != vs->extents.size() || static_cast<size_t>(nf) != vs->layout.fields.size() ||
      static_cast<size_t>(nb) != vs->layout.bytes) {
    vok_error("var_def(%s): stored variable set does not fit \"%s\"\n", u->name, vs->name.c_str());
    return -1;
  }
  if (!read_word(fp, &w) || w != "E") return -1;
  std::vector<int> ext(static_cast<size_t>(nd));
  size_t total = vs->layout.bytes;
  for (long long d = 0; d < nd; ++d) {
    long long e;
    if (!read_long(fp, 0, 1 << 24, &e)) return -1;
    if (vs->limits[d] > 0 && e != vs->limits[d]) {
      vok_error("var_def(%s): stored index limit %lld of dimension %lld differs from %d\n", u->name, e, d,
                vs->limits[d]);
      return -1;
    }
    ext[d] = static_cast<int>(e);
    total *= static_cast<size_t>(e);
    if (total > kMaxBytes) return -1;
  }
  std::vector<unsigned char> data(total, 0);
  long pos2 = std::ftell(fp);
  if (!read_word(fp, &w)) return -1;
  if (w == "X") {
    long long n;
    if (!read_long(fp, 0, kMaxBytes, &n) || static_cast<size_t>(n) != total) return -1;
    for (size_t k = 0; k < total; ++k) {
      unsigned v;
      if (std::fscanf(fp, " %2x", &v) != 1) return -1;
      data[k] = static_cast<unsigned char>(v);
    }
  } else {
    std::fseek(fp, pos2, SEEK_SET);
    size_t recs = total / vs->layout.bytes;
    unsigned char *rec = data.data();
    for (size_t r = 0; r < recs; ++r) {
      if (!read_word(fp, &w) || w != "R") return -1;
      for (const auto &f : vs->layout.fields)
        for (const Slot &s : f) {
          if (s.type == 't') {
            char *t = vok_fscanf_str(fp, 0);
            if (!t) return -1;
            std::strncpy(reinterpret_cast<char *>(rec), t, static_cast<size_t>(s.bytes - 1));
            std::free(t);
          } else {
            for (int k = 0; k < s.count; ++k) {
              if (!read_word(fp, &w)) return -1;
              char *end = nullptr;
              if (s.type == 'f' || s.type == 's') {
                float v = std::strtof(w.c_str(), &end);
                std::memcpy(rec + 4 * k, &v, 4);
              } else if (s.type == 'i') {
                auto v = static_cast<int32_t>(std::strtol(w.c_str(), &end, 10));
                std::memcpy(rec + 4 * k, &v, 4);
              } else {
                rec[k] = static_cast<unsigned char>(std::strtoul(w.c_str(), &end, 10));
              }
              if (!end || *end) return -1;
            }
          }
          rec += s.bytes;
        }
    }
  }
  vs->extents = ext;
  vs->data.swap(data);
  return 0;
}

const bool registered = [] {
  register_kind("var_def", exec_var_def, remove_var_def, 0);
  register_kind("var_set", exec_var_set, remove_access, 0);
  register_kind("var_get", exec_var_get, remove_access, 0);
  register_kind("var_info", exec_var_info, remove_access, 0);
  return true;
}();

def_unittype *accessor(const char *who, const char *name, int n_dims, int n_fields, char **formats,
                       def_unittype *host, bool set) {
  auto *a = new Access;
  char mode;
  a->name = base_name(name, &mode);
  a->n_dims = n_dims;
  if (a->name.empty() || n_dims <= 0 || n_dims > kMaxDims || !a->layout.read(n_fields, formats)) {
    delete a;
    error_msg(30, who, 1, nullptr);
    return nullptr;
  }
  std::vector<std::string> idx{"s" + std::to_string(n_dims)}, rec, none;
  for (int k = 0; k < n_fields; ++k) rec.emplace_back(formats[k]);
  if (set) idx.insert(idx.end(), rec.begin(), rec.end());
  def_unittype *u = make_unit(who, idx, set ? none : rec, host, set ? exec_var_set : exec_var_get);
  return attach(u, a, remove_access);
}

}  // namespace

extern "C" {

VOK_API def_unittype *var_def(const char *name, int n_dims, int *dims, int n_fields, char **formats,
                              def_unittype *host) {
  auto *vs = new VarSet;
  vs->name = base_name(name, &vs->save_mode);
  bool ok = !vs->name.empty() && n_dims > 0 && n_dims <= kMaxDims && dims && vs->layout.read(n_fields, formats);
  size_t total = vs->layout.bytes;
  for (int d = 0; ok && d < n_dims; ++d) {
    int lim = std::abs(dims[d]);
    vs->limits.push_back(lim);
    vs->extents.push_back(lim);
    total *= static_cast<size_t>(lim);
    ok = lim <= (1 << 24) && total <= kMaxBytes;
  }
  if (!ok) {
    delete vs;
    error_msg(30, "var_def", 1, nullptr);
    return nullptr;
  }
  vs->data.assign(total, 0);
  def_unittype *u = make_unit("var_def", {}, {}, host, exec_var_def);
  if (!u) {
    delete vs;
    return nullptr;
  }
  u->kind_data = vs;
  static const vok_unit_methods methods = {nullptr, nullptr, nullptr, load_var_def, save_var_def, remove_var_def};
  vok_apply_methods(u, &methods);
  return u;
}

VOK_API def_unittype *var_set(const char *name, int n_dims, int n_fields, char **formats, def_unittype *host) {
  return accessor("var_set", name, n_dims, n_fields, formats, host, true);
}

VOK_API def_unittype *var_get(const char *name, int n_dims, int n_fields, char **formats, def_unittype *host) {
  return accessor("var_get", name, n_dims, n_fields, formats, host, false);
}

VOK_API def_unittype *var_info(const char *name, int n_dims, void *unused, def_unittype *host) {
  (void)unused;
  auto *a = new Access;
  char mode;
  a->name = base_name(name, &mode);
  a->n_dims = n_dims;
  if (a->name.empty() || n_dims <= 0 || n_dims > kMaxDims) {
    delete a;
    error_msg(30, "var_info", 1, nullptr);
    return nullptr;
  }
  def_unittype *u = make_unit("var_info", {}, {"s" + std::to_string(n_dims), "s1", "s1"}, host, exec_var_info);
  return attach(u, a, remove_access);
}

VOK_API int vok_is_var_def_unit(const def_unittype *u) {
  return u && u->exec == exec_var_def && !is_not_unit(u) ? 1 : 0;
}

}  // extern "C"
