/* vok_all.h: the runtime's interface for programs the editor generates.
 * Everything of vok.h, plus the forms the recorded code lines call:
 *   primitive_unit2(nin, "desc", ..., nout, "desc", ..., host) makes a
 *   container unit from field descriptors ("s3f10s2": three scalar pins, a
 *   float vector of ten, two scalars; a size 0 takes the size from the join;
 *   "s0" is a field of scalar pins that the joins to it give their count);
 *   join and joinfields grow such fields to the pins they join;
 *   the constructors whose code lines order their arguments otherwise than
 *   the runtime's functions (while_idle, sleep_unit, merge_multi,
 *   split_multi, the dialog windows and the graphics units) under their
 *   code-line forms. */
#ifndef VOK_ALL_H
#define VOK_ALL_H

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "vok.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Field flag of a field of scalar pins that joins grow ("s0"). */
#define VOK_FIELD_GROWS 0x80

static inline vok_field *vok__field_of(def_unittype *u, vok_selector s) {
  if (!u || s.field < 0) return NULL;
  if (s.is_out) return s.field < u->nout ? u->out[s.field] : NULL;
  return s.field < u->ninp ? u->inp[s.field] : NULL;
}

/* Grows a "s0" field to n scalar pins. */
static inline void vok__grow_field(vok_field *f, int n) {
  if (!f || !(f->flag & VOK_FIELD_GROWS)) return;
  while (f->npins < n) {
    vok_pin **pins = (vok_pin **)realloc(f->pins, sizeof(vok_pin *) * (size_t)(f->npins + 1));
    if (!pins) return;
    f->pins = pins;
    f->pins[f->npins] = mk_typed_p(f, 's', 1);
    f->npins++;
  }
  f->fmtnum = f->npins;
}

/* The scalar count a field stands for when joined as a whole. */
static inline int vok__scalars_of(const vok_field *f) {
  if (!f) return 0;
  if (f->npins == 1 && f->pins[0] && f->pins[0]->type == 'f') return f->pins[0]->dim;
  return f->npins;
}

static inline def_unittype *vok__unit_from_descs(int nin, int nout, char **in, char **out,
                                                 def_unittype *host) {
  char **descs[2] = {in, out};
  int counts[2] = {nin, nout};
  char **plain[2];
  int side, k;
  def_unittype *u;
  for (side = 0; side < 2; ++side) {
    plain[side] = (char **)calloc((size_t)(counts[side] + 1), sizeof(char *));
    for (k = 0; k < counts[side]; ++k)
      plain[side][k] = (char *)(strcmp(descs[side][k], "s0") == 0 ? "" : descs[side][k]);
  }
  u = void_unit3(nin, plain[0], nout, plain[1], host);
  for (side = 0; u && side < 2; ++side)
    for (k = 0; k < counts[side]; ++k)
      if (strcmp(descs[side][k], "s0") == 0) {
        vok_field *f = side ? u->out[k] : u->inp[k];
        f->flag |= VOK_FIELD_GROWS;
      }
  free(plain[0]);
  free(plain[1]);
  return u;
}

static inline def_unittype *primitive_unit2(int nin, ...) {
  va_list ap;
  int k, nout;
  char **in, **out;
  def_unittype *host, *u;
  va_start(ap, nin);
  in = (char **)calloc((size_t)(nin > 0 ? nin : 1), sizeof(char *));
  for (k = 0; k < nin; ++k) in[k] = va_arg(ap, char *);
  nout = va_arg(ap, int);
  out = (char **)calloc((size_t)(nout > 0 ? nout : 1), sizeof(char *));
  for (k = 0; k < nout; ++k) out[k] = va_arg(ap, char *);
  host = va_arg(ap, def_unittype *);
  va_end(ap);
  u = vok__unit_from_descs(nin, nout, in, out, host);
  free(in);
  free(out);
  return u;
}

static inline int vok__gen_join(def_unittype *ua, def_unittype *ub, vok_selector sa, vok_selector sb,
                                int pa, int pb) {
  vok__grow_field(vok__field_of(ua, sa), pa + 1);
  vok__grow_field(vok__field_of(ub, sb), pb + 1);
  return (join)(ua, ub, sa, sb, pa, pb);
}

static inline int vok__gen_joinfields(def_unittype *ua, def_unittype *ub, vok_selector sa,
                                      vok_selector sb) {
  vok_field *fa = vok__field_of(ua, sa), *fb = vok__field_of(ub, sb);
  if (fa && (fa->flag & VOK_FIELD_GROWS) && fa->npins == 0) vok__grow_field(fa, vok__scalars_of(fb));
  if (fb && (fb->flag & VOK_FIELD_GROWS) && fb->npins == 0) vok__grow_field(fb, vok__scalars_of(fa));
  return (joinfields)(ua, ub, sa, sb);
}

#define join(ua, ub, sa, sb, pa, pb) vok__gen_join((ua), (ub), (sa), (sb), (pa), (pb))
#define joinfields(ua, ub, sa, sb) vok__gen_joinfields((ua), (ub), (sa), (sb))

/* Code-line forms of constructors. */
#define while_idle(n, interval, concurrent, unused, host) \
  (while_idle)((n), (concurrent), (unused), (host), (float)(interval))
#define sleep_unit(seconds, host) (sleep_unit)((host), (float)(seconds))
#define merge_multi(count, records, dims) (merge_multi)((count), (records), (dims), ROOT)
#define split_multi(count, records, dims) (split_multi)((count), (records), (dims), ROOT)
#define input_window(flags, spec, fmt, host) E_input_window(__LINE__, __FILE__, (flags), (spec), (fmt), (host))
#define output_window(flags, spec, fmt, host) E_output_window(__LINE__, __FILE__, (flags), (spec), (fmt), (host))
#define xyplot(n, spec, opts, xmin, xmax, ymin, ymax, host) \
  (xyplot)((n), (spec), (opts), (host), (float)(xmin), (float)(xmax), (float)(ymin), (float)(ymax))
#define plot_vec(dim, spec, opts, ymin, ymax, host) \
  (plot_vec)((dim), (spec), (opts), (host), (float)(ymin), (float)(ymax))
#define plot_series(n, spec, opts, window, step, ymin, ymax, host) \
  (plot_series)((n), (spec), (opts), (host), (int)(window), (float)(step), (float)(ymin), (float)(ymax))
#define window_to_eps(window, file, width_cm, height_cm, opts, host) \
  (window_to_eps)((window), (file), (opts), (host), (float)(width_cm), (float)(height_cm))
/* array_of of a generated program: the element units are made into the
 * array a (element 0 stays the operand) and taken over by
 * ctrl_unit(VOK_ARRAY_UPDATE, unit). */
#define array_of(ndims, dims, elements, host) vok_array_of_elements((ndims), (dims), (elements), (host))
#define exception_handler(host) vok_exception_handler(host)
#define use_front_buffer(window, mode, host) use_frontbuffer((window), (mode), (host))
#define use_back_buffer(window, mode, host) use_backbuffer((window), (mode), (host))

/* The remake wrapper block of a generated program declares its argument pack
 * "va_list vu<N> = vok_wrap_args_of(...)": a va_list cannot be returned, so
 * in generated programs the name stands for the runtime's pack handle (the
 * C library's headers, included before, use their own name for it). */
#include <stdio.h>
#ifndef VOK_KEEP_VA_LIST
#define va_list vok_var_list
#endif

#ifdef __cplusplus
}
#endif
#endif /* VOK_ALL_H */
