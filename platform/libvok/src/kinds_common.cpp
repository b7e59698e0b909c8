// Helpers shared by the built-in unit kinds: unit making, operand passes,
// value copies between fields.
#include "kinds_internal.h"

#include <cstring>

namespace vok::kinds {

// The first match in this order wins, so a mode holding both %a and %p adapts after each operand.
// Case matters, and a null or unmarked mode only executes.
PassMode pass_mode_of(const char *mode) {
  if (!mode) return PASS_EXEC;
  if (std::strstr(mode, "%a")) return PASS_EXEC_ADAPT;
  if (std::strstr(mode, "%A")) return PASS_ADAPT;
  if (std::strstr(mode, "%p")) return PASS_EXEC_THEN_ADAPT;
  return PASS_EXEC;
}

def_unittype *make_unit(const char *who, const std::vector<std::string> &in,
                        const std::vector<std::string> &out, def_unittype *host, vok_exec_fn exec) {
  if (is_not_unit(host)) {
    error_msg(2, who, 1, nullptr);
    return nullptr;
  }
  std::vector<char *> pi, po;
  // The pointers refer to the caller's strings, which must stay alive during the call below.
  for (const std::string &s : in) pi.push_back(const_cast<char *>(s.c_str()));
  for (const std::string &s : out) po.push_back(const_cast<char *>(s.c_str()));
  def_unittype *u = primitive_unit3(static_cast<int>(in.size()), pi.data(), static_cast<int>(out.size()),
                                    po.data(), host);
  if (!u) return nullptr;
  u->exec = exec;
  label(u, who);
  return u;
}

// One channel is described as a scalar, s1, and three as the vector f3.
std::string channel_desc(int dim) { return dim == 1 ? std::string("s1") : "f" + std::to_string(dim); }

int run_pass(def_unittype *first, int n, PassMode mode, bool *brk) {
  *brk = false;
  def_unittype *s = first;
  // Marks left by mark_operands are cleared on all n operands before the first one runs. Here and
  // below a queue shorter than n just ends the loop.
  for (int i = 0; i < n && s; ++i, s = s->next) s->flags &= ~(VOK_F_SKIP_ONCE | VOK_F_RAN_AS_OPERAND);
  s = first;
  for (int i = 0; i < n && s; ++i, s = s->next) {
    if (mode != PASS_ADAPT) {
      int r = exec_unit(s);
      // A break is reported through brk with result 0, so callers must look at brk first. Leaving
      // here also skips the adapt loop at the end, so PASS_EXEC_THEN_ADAPT then adapts nothing.
      if (r == VOK_EXEC_BREAK) {
        *brk = true;
        return 0;
      }
      // VOK_EXEC_CONTINUE is let through even if negative, and the pass goes on with this
      // operand's adapt step or the next operand.
      if (r < 0 && r != VOK_EXEC_CONTINUE) return r;
    }
    if (mode == PASS_EXEC_ADAPT || mode == PASS_ADAPT) adapt_unit(s);
  }
  if (mode == PASS_EXEC_THEN_ADAPT) {
    s = first;
    for (int i = 0; i < n && s; ++i, s = s->next) adapt_unit(s);
  }
  return 0;
}

void mark_operands(def_unittype *first, int n) {
  def_unittype *s = first;
  for (int i = 0; i < n && s; ++i, s = s->next) s->flags |= VOK_F_SKIP_ONCE | VOK_F_RAN_AS_OPERAND;
}

void register_kind(const char *name, vok_exec_fn exec, vok_remove_fn remove, unsigned kflags) {
  vok_unit_kind k{name, exec, remove ? remove : vok_remove0, kflags};
  vok_register_unit_kind(&k);
}

void publish_outputs(def_unittype *u) {
  // Aliasing readers share the output storage, so the walk over all outputs is spared unless the
  // unit converts or once gained a copy reader.
  if ((u->flags & VOK_F_CONVERT) || (u->rtflags & VOK_RT_COPY_OUTPUTS)) vok_do_all_output_type_conversions(u);
}

void *pin_storage(vok_pin *p) { return p->val; }

namespace {

int elem_size(char t) { return t == 'c' || t == 't' ? 1 : 4; }
char elem_type(char t) { return t == 's' ? 'f' : t; }
int elem_count(const vok_pin *p) { return p->type == 's' ? 1 : p->dim; }

void copy_pin(vok_pin *d, vok_pin *s) {
  if ((d->flags & VOK_PF_ALIAS) || d->writer) return;  // its writer's value wins
  void *dv = d->val, *sv = s->val;
  if (!dv || !sv) return;
  if (d->type == 't' || s->type == 't') {
    if (d->type != 't' || s->type != 't' || d->dim <= 0) return;
    auto *dt = static_cast<char *>(dv);
    // Room for dim - 1 characters; the last byte is set to zero, as strncpy adds none when the
    // text fills it.
    std::strncpy(dt, static_cast<const char *>(sv), static_cast<size_t>(d->dim - 1));
    dt[d->dim - 1] = 0;
    return;
  }
  if (d->type == '<' || s->type == '<') {
    // Both sides must be dynamic arrays. Other named objects are left untouched, as nothing here
    // knows how to copy them.
    if (d->type != '<' || s->type != '<' || !is_dyn_type(d->tname) || !is_dyn_type(s->tname)) return;
    auto *dd = static_cast<vok_dynarray *>(dv);
    auto *sd = static_cast<vok_dynarray *>(sv);
    // A source without a buffer counts as empty, whatever its count says, and empties the target.
    int n = sd->buf ? sd->count : 0;
    if (dd->capacity < n || !dd->buf) {
      // Sized by the target's element type, which stays as it is; the values are converted to it
      // below.
      dd->buf = xrealloc(dd->buf, static_cast<size_t>(n > 0 ? n : 1) * elem_size(dd->elem));
      dd->capacity = n > 0 ? n : 1;
    }
    if (n) convert_values(dd->buf, dd->elem, sd->buf, sd->elem, n);
    dd->count = n;
    return;
  }
  if (!std::strchr("sfic", d->type) || !std::strchr("sfic", s->type)) return;
  int n = elem_count(d) < elem_count(s) ? elem_count(d) : elem_count(s);
  // The shorter pin sets the length: c3 into f4 converts three bytes to floats and leaves the
  // fourth float alone.
  if (n > 0) convert_values(dv, elem_type(d->type), sv, elem_type(s->type), n);
}

}  // namespace

void copy_pin_value(vok_pin *dst, vok_pin *src) {
  if (dst && src) copy_pin(dst, src);
}

void copy_field_values(vok_field *dst, vok_field *src) {
  if (!dst || !src) return;
  // A field of scalar pins and a field of one vector pin exchange elements.
  bool dvec = dst->npins == 1 && dst->pins[0] && dst->pins[0]->type == 'f';
  bool svec = src->npins == 1 && src->pins[0] && src->pins[0]->type == 'f';
  // With an f3 on one side and three scalar pins on the other, element k goes with pin k. Two
  // vector fields, or two without a single vector pin, are copied pin by pin below.
  if (dvec != svec && (dvec ? has_only_scalar_pins(src) : has_only_scalar_pins(dst))) {
    vok_field *vf = dvec ? dst : src, *sf = dvec ? src : dst;
    vok_pin *vp = vf->pins[0];
    // As in copy_pin, a joined target keeps its writer's value. On the scalar side this is tested
    // for each pin, so the unjoined ones still get their elements.
    if (dvec && ((vp->flags & VOK_PF_ALIAS) || vp->writer)) return;
    auto *vv = static_cast<float *>(vp->val);
    if (!vv) return;
    for (int k = 0; k < sf->npins && k < vp->dim; ++k) {
      vok_pin *p = sf->pins[k];
      if (!p || !p->val) continue;
      if (dvec)
        vv[k] = *static_cast<float *>(p->val);
      else if (!(p->flags & VOK_PF_ALIAS) && !p->writer)
        *static_cast<float *>(p->val) = vv[k];
    }
    return;
  }
  // Pins pair by position, and those beyond the shorter field keep their values.
  for (int k = 0; k < dst->npins && k < src->npins; ++k)
    if (dst->pins[k] && src->pins[k]) copy_pin(dst->pins[k], src->pins[k]);
}

}  // namespace vok::kinds
