// Remake units: the "%k=v" item text, the remake record, the operand
// lookup, and the rebuild of generated programs (argument packs).
#include "kinds_internal.h"
#include "kinds_remake.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Arguments for the build function of a generated program. vok_wrap_args_of fills the list in
// parameter order, exec_remake overwrites the entries fed by an item, and the build function reads
// them back one by one through the cursor.
struct vok_arg_pack {
  struct Arg {
    char kind;  // 'i', 'f', 't'
    int item;   // value item feeding it, or -1
    int i = 0;
    double d = 0;
    std::string s;
  };
  std::vector<Arg> args;
  // Index of the next argument to read. It returns to 0 before each rebuild, or the build function
  // would find the list used up.
  size_t cursor = 0;
};

namespace vok::kinds {

namespace {

// Applies to the value items and, separately, to the excluded names.
constexpr int kMaxItems = 250;
constexpr long kMaxEntry = 1000000;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A value after '=': a text in apostrophes, or a token up to the next blank.
bool read_text(const char *&p, std::string *out, bool *quoted) {
  *quoted = *p == '\'';
  out->clear();
  if (*quoted) {
    for (++p;; ++p) {
      // The text ended before its closing apostrophe.
      if (!*p) return false;
      if (*p == '\'') {
        // A doubled apostrophe stands for one: 'it''s' reads as it's.
        if (p[1] != '\'') break;
        ++p;
      }
      *out += *p;
    }
    ++p;
    return true;
  }
  while (*p && !is_blank(*p)) *out += *p++;
  return true;
}

// Commas and blanks both separate, and runs of them make no empty names: "a,, b" gives a and b.
void split_names(const std::string &s, std::vector<std::string> *names) {
  std::string cur;
  for (char c : s) {
    if (c == ',' || is_blank(c)) {
      if (!cur.empty()) names->push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) names->push_back(cur);
}

// Ignores the case of the key only; the word has to be passed in capitals.
bool key_is(const std::string &key, const char *word) {
  if (key.size() != std::strlen(word)) return false;
  for (size_t k = 0; k < key.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(key[k])) != word[k]) return false;
  return true;
}

}  // namespace

// Reads the items from left to right and skips whatever stands between them up to the next '%'. On
// failure err quotes up to 20 characters from the start of the item, and out keeps the items read
// before it.
bool parse_remake_items(const char *spec, RemakeItems *out, std::string *err) {
  *out = RemakeItems();
  const char *p = spec ? spec : "";
  auto fail = [&](const char *at, const char *why) {
    *err = std::string(why) + " at \"" + std::string(at).substr(0, 20) + "\"";
    return false;
  };
  for (;;) {
    while (*p && *p != '%') ++p;
    if (!*p) return true;
    const char *item = p++;
    std::string key;
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') key += *p++;
    while (is_blank(*p)) ++p;
    if (*p != '=') return fail(item, "'=' expected");
    ++p;
    while (is_blank(*p)) ++p;
    if (key.empty()) return fail(item, "entry number expected");
    bool param = false;
    std::string digits = key;
    // A P counts as a prefix only when a digit follows, so other keys that begin with P are still
    // compared with the words below.
    if ((key[0] == 'P' || key[0] == 'p') && key.size() > 1 && std::isdigit(static_cast<unsigned char>(key[1]))) {
      param = true;
      digits = key.substr(1);
    }
    bool numeric = !digits.empty();
    for (char c : digits) numeric = numeric && std::isdigit(static_cast<unsigned char>(c));
    if (numeric) {
      // The length test comes first and keeps strtol well within its range.
      if (digits.size() > 7 || std::strtol(digits.c_str(), nullptr, 10) > kMaxEntry)
        return fail(item, "entry number too large");
      if (static_cast<int>(out->items.size()) >= kMaxItems) return fail(item, "more than 250 items");
      RemakeItems::Item it;
      long k = std::strtol(digits.c_str(), nullptr, 10);
      // Plain and P entries share one numbering: 5 becomes slot 10 and P5 becomes slot 11.
      it.slot = static_cast<int>(2 * k + (param ? 1 : 0));
      if (*p == '\'') {
        bool quoted;
        if (!read_text(p, &it.text, &quoted)) return fail(item, "closing apostrophe missing");
        it.kind = 't';
      } else {
        char *end = nullptr;
        double v = std::strtod(p, &end);
        // The number has to end at a blank or at the end of the text, so "3abc" is refused. The
        // range test keeps the conversion to float defined.
        if (end == p || (*end && !is_blank(*end)) || !std::isfinite(v) || std::fabs(v) > 3.4028235e+38)
          return fail(item, "number or text expected");
        it.kind = 's';
        it.value = static_cast<float>(v);
        p = end;
      }
      out->items.push_back(it);
      continue;
    }
    std::string text;
    bool quoted;
    if (!read_text(p, &text, &quoted)) return fail(item, "closing apostrophe missing");
    if (key_is(key, "EXCLUDE")) {
      // Several EXCLUDE items add up, whereas a later NAME or OPERAND replaces the earlier one.
      split_names(text, &out->exclude);
      if (out->exclude.size() > static_cast<size_t>(kMaxItems)) return fail(item, "more than 250 names");
    } else if (key_is(key, "NAME")) {
      out->new_name = text;
    } else if (key_is(key, "OPERAND")) {
      out->operand = text;
    } else {
      return fail(item, "unknown key");
    }
  }
}

namespace {

// Both stay null in a unit made by remake_unit_internal alone, and exec_remake then rebuilds
// nothing. The pack belongs to the unit.
struct RemakeData {
  def_unittype *(*build)(def_unittype *) = nullptr;
  vok_arg_pack *pack = nullptr;
};

// Declared ahead because is_remake identifies a remake unit by this function.
int remove_remake(def_unittype *u);

// A remake unit keeps its remove method when the editor gives it its exec.
bool is_remake(def_unittype *u) { return u && !is_not_unit(u) && u->remove == remove_remake; }

vok_remake_record *record_of(def_unittype *u) {
  if (!is_remake(u) || !u->vp_start) return nullptr;
  // The caller may be in the middle of reading the variable part, so its cursor is put back
  // afterwards. The record pointer is the first entry there.
  unsigned char *cur = u->vp_cursor;
  vp_reset(u);
  void *at = vp_get(u);
  u->vp_cursor = cur;
  return at ? *static_cast<vok_remake_record **>(at) : nullptr;
}

// The counts drive the loops and must match the array lengths. The memory comes from calloc and
// VokStrDup, hence free and not delete.
void free_record(vok_remake_record *r) {
  if (!r) return;
  for (int k = 0; k < r->nexclude; ++k) std::free(r->exclude[k]);
  for (int k = 0; k < r->count; ++k)
    if (r->last_texts) std::free(r->last_texts[k]);
  std::free(r->exclude);
  std::free(r->last_texts);
  std::free(r->operand_spec);
  std::free(r->new_name);
  std::free(r->kinds);
  std::free(r->last_scalars);
  std::free(r->stored);
  std::free(r->slots);
  std::free(r);
}

int remove_remake(def_unittype *u) {
  // Has to come first: record_of needs the variable part and the remove method, which have to be
  // intact.
  free_record(record_of(u));
  auto *d = static_cast<RemakeData *>(u->kind_data);
  if (d) delete d->pack;
  delete d;
  u->kind_data = nullptr;
  return vok_remove0(u);
}

// Returns an empty string when the pin holds no text, so the result can go straight to strcmp.
const char *item_text(def_unittype *u, int i) {
  vok_pin *p = u->inp[i]->pins[0];
  return p && p->type == 't' && p->val ? static_cast<const char *>(p->val) : "";
}

// The exec of generated programs: new values rebuild the operand through
// the wrapper function.
int exec_remake(def_unittype *u) {
  vok_remake_record *r = record_of(u);
  auto *d = static_cast<RemakeData *>(u->kind_data);
  // A control input of 0 switches the unit off.
  if (!r || !d || CTL_in(u, 0) == 0) return 0;
  def_unittype *op = vok_find_remake_operand(r->operand_spec, u);
  if (!op || !d->build || !d->pack) return 0;
  // last_operand starts as null, so the first run with an operand rebuilds it even if no value has
  // changed.
  bool changed = op != r->last_operand;
  for (int i = 0; i < r->count && !changed; ++i) {
    if (r->kinds[i] == 's')
      changed = X(u, i, 0) != r->last_scalars[i];
    else
      changed = !r->last_texts[i] || std::strcmp(r->last_texts[i], item_text(u, i)) != 0;
  }
  if (!changed) {
    // The requested name is restored even when no rebuild is needed.
    if (r->new_name && std::strcmp(r->new_name, op->name) != 0) vok_name_unit(r->new_name, op);
    return 0;
  }
  for (vok_arg_pack::Arg &a : d->pack->args) {
    // Arguments without an item keep the value given when the pack was made.
    if (a.item < 0 || a.item >= r->count) continue;
    bool text = r->kinds[a.item] != 's';
    // A value is taken over only when item and argument are both texts or both numbers; otherwise
    // the argument stays as it was.
    if (a.kind == 't') {
      if (text) a.s = item_text(u, a.item);
    } else if (!text) {
      float v = X(u, a.item, 0);
      // Truncates and saturates, since converting an out-of-range float to int is undefined: 3.9
      // gives 3 and 1e12 gives 2147483647.
      if (a.kind == 'i')
        a.i = std::fabs(v) < 2147483647.0f ? static_cast<int>(v) : (v < 0 ? -2147483647 - 1 : 2147483647);
      else
        a.d = v;
    }
  }
  d->pack->cursor = 0;
  def_unittype *n = d->build(u);
  // The remembered values stay untouched on failure, so the next execution tries again.
  if (!n || n == op) {
    vok_error("remake_unit %s: unable to rebuild operand \"%s\"\n", u->name, op->name);
    return 0;
  }
  // The inner call runs first, and its result tells the outer one where to put the new unit.
  queue_unit(n, queue_unit(op, -1));
  // Copied because the old unit gives up its name and is then removed.
  std::string name = op->name;
  bool named = op->rtflags & VOK_RT_NAMED;
  // The old unit releases the name before the new one takes it, so the two do not hold it
  // together.
  vok_unname_unit(0, op);
  if (named) vok_name_unit(name.c_str(), n);
  n->flags |= op->flags & VOK_F_REMADE;
  // Needs the pins of both units, so it has to precede the removal of the old one.
  vok_swap_subset_of_corresponding_pins(op, n);
  remove_unit(op);
  // Recorded only after a successful rebuild; these are the values the next run compares with.
  for (int i = 0; i < r->count; ++i) {
    if (r->kinds[i] == 's') {
      r->last_scalars[i] = X(u, i, 0);
    } else {
      std::free(r->last_texts[i]);
      r->last_texts[i] = VokStrDup(item_text(u, i));
    }
  }
  r->last_operand = n;
  // Comes last, so a requested name replaces the one carried over.
  if (r->new_name) vok_name_unit(r->new_name, n);
  return 0;
}

const bool registered = [] {
  register_kind("remake_unit", exec_remake, remove_remake, 0);
  return true;
}();

// Zeroed, and at least one element long, so a count of 0 also gets a real array and unset pointers
// can be freed.
template <class T>
T *alloc_array(int n) {
  return static_cast<T *>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(T)));
}

}  // namespace

}  // namespace vok::kinds

using namespace vok::kinds;

extern "C" {

VOK_API def_unittype *remake_unit_internal(const char *spec, int, int, void *eight_bytes, def_unittype *host) {
  RemakeItems s;
  std::string err;
  if (!parse_remake_items(spec, &s, &err)) {
    vok_error("remake_unit: cannot read the items: %s\n", err.c_str());
    return nullptr;
  }
  std::vector<std::string> in;
  // One input field per item, in item order, so index i serves the field, the record arrays and
  // the argument pack alike. Texts get room for 256 bytes, or for their length plus the
  // terminator: 300 characters give "t301".
  for (const RemakeItems::Item &it : s.items)
    in.push_back(it.kind == 's' ? std::string("s1") : "t" + std::to_string(it.text.size() < 256 ? 256 : it.text.size() + 1));
  // The extra last field is the control input.
  in.push_back("s1");
  def_unittype *u = make_unit("remake_unit", in, {}, host, exec_remake);
  if (!u) return nullptr;
  int n = static_cast<int>(s.items.size());
  auto *r = static_cast<vok_remake_record *>(std::calloc(1, sizeof(vok_remake_record)));
  r->count = n;
  r->nexclude = static_cast<int>(s.exclude.size());
  // Null stands for an absent entry: no operand text means the next unit, and no new name means no
  // renaming.
  r->operand_spec = s.operand.empty() ? nullptr : VokStrDup(s.operand.c_str());
  r->new_name = s.new_name.empty() ? nullptr : VokStrDup(s.new_name.c_str());
  r->exclude = alloc_array<char *>(r->nexclude);
  for (int k = 0; k < r->nexclude; ++k) r->exclude[k] = VokStrDup(s.exclude[k].c_str());
  // One spare zero byte ends the kinds like a C string.
  r->kinds = alloc_array<char>(n + 1);
  r->last_texts = alloc_array<char *>(n);
  r->last_scalars = alloc_array<float>(n);
  r->stored = alloc_array<float>(n);
  r->slots = alloc_array<int>(n);
  for (int i = 0; i < n; ++i) {
    const RemakeItems::Item &it = s.items[i];
    r->kinds[i] = it.kind;
    r->slots[i] = it.slot;
    vok_pin *p = u->inp[i]->pins[0];
    if (it.kind == 's')
      X(u, i, 0) = it.value;
    else if (p && p->val)
      std::snprintf(static_cast<char *>(p->val), static_cast<size_t>(p->dim), "%s", it.text.c_str());
  }
  // The pointer itself is stored, and it has to be the first entry because record_of reads that
  // one. The eight bytes follow, as zeros if none were given.
  v_put(u, 8, &r);
  unsigned char zeros[8] = {0};
  v_put(u, 8, eight_bytes ? eight_bytes : zeros);
  u->kind_data = new RemakeData;
  u->remove = remove_remake;
  u->inp[u->ninp - 1]->flag |= 2;
  // The unit starts switched on.
  CTL_in(u, 0) = 1.0f;
  return u;
}

VOK_API vok_remake_record *vok_remake_record_of(def_unittype *u) { return record_of(u); }

VOK_API def_unittype *vok_find_remake_operand(const char *operand_spec, def_unittype *u) {
  if (is_not_unit(u)) return nullptr;
  // Without a name the operand is the unit right after this one.
  if (!operand_spec || !*operand_spec) return u->next;
  def_unittype *o = u->host ? find_unit_by_name(operand_spec, u->host, 0) : nullptr;
  // A name that leads back to the remake unit itself gives no operand, so the unit cannot rebuild
  // itself.
  return o == u ? nullptr : o;
}

// Each letter takes one variadic argument, and digits after it name the item that feeds it,
// counted from 0. "i2f0t" is an int fed by item 2, a double fed by item 0 and a fixed text. The
// caller owns the pack until remake_unit takes it.
VOK_API vok_var_list vok_wrap_args_of(const char *desc, ...) {
  auto *pack = new vok_arg_pack;
  va_list ap;
  va_start(ap, desc);
  for (const char *p = desc ? desc : ""; *p;) {
    char kind = *p++;
    if (kind != 'i' && kind != 'f' && kind != 't') continue;
    vok_arg_pack::Arg a;
    a.kind = kind;
    a.item = -1;
    if (std::isdigit(static_cast<unsigned char>(*p))) {
      long j = 0;
      // All digits are consumed, but the number stops growing, so a long one cannot overflow.
      for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        if (j < 100000) j = j * 10 + (*p - '0');
      a.item = static_cast<int>(j);
    }
    if (kind == 'i') {
      a.i = va_arg(ap, int);
    } else if (kind == 'f') {
      a.d = va_arg(ap, double);
    } else {
      const char *s = va_arg(ap, const char *);
      // Copied, so the caller's string need not outlive the call.
      a.s = s ? s : "";
    }
    pack->args.push_back(a);
  }
  va_end(ap);
  return pack;
}

// For packs that were not handed to remake_unit, which takes over its own.
VOK_API void vok_free_args(vok_var_list v) { delete v; }

VOK_API vok_var_list vok_remake_args_of(def_unittype *u) {
  if (!is_remake(u)) return nullptr;
  auto *d = static_cast<RemakeData *>(u->kind_data);
  if (!d || !d->pack) return nullptr;
  // Each call starts reading at the first argument again. The pack still belongs to the unit.
  d->pack->cursor = 0;
  return d->pack;
}

// Moves on by one whatever the kind, so the build function has to read in the order of the
// descriptor. Past the end the readers get null and return 0 or an empty string.
static vok_arg_pack::Arg *next_arg(vok_var_list v) {
  if (!v || v->cursor >= v->args.size()) return nullptr;
  return &v->args[v->cursor++];
}

VOK_API int vok_var_arg_int(vok_var_list v) {
  vok_arg_pack::Arg *a = next_arg(v);
  // A double is truncated, so 2.9 reads as 2; a text reads as 0.
  return a ? (a->kind == 'f' ? static_cast<int>(a->d) : a->i) : 0;
}

VOK_API double vok_var_arg_double(vok_var_list v) {
  vok_arg_pack::Arg *a = next_arg(v);
  return a ? (a->kind == 'i' ? a->i : a->d) : 0.0;
}

VOK_API char *vok_var_arg_string(vok_var_list v) {
  vok_arg_pack::Arg *a = next_arg(v);
  // Points into the pack, so it holds only until that text is replaced or the pack is freed.
  return a ? &a->s[0] : const_cast<char *>("");
}

// Takes over args in either case: freed at once if no unit results, otherwise by remove_remake.
VOK_API def_unittype *remake_unit(const char *spec, def_unittype *(*build)(def_unittype *), vok_var_list args,
                                  def_unittype *host) {
  def_unittype *u = remake_unit_internal(spec, 0, 0, nullptr, host);
  if (!u) {
    delete args;
    return nullptr;
  }
  auto *d = static_cast<RemakeData *>(u->kind_data);
  d->build = build;
  d->pack = args;
  return u;
}

}  // extern "C"
