// The circuit of the execution benchmarks: one container holding n trivial
// units, a scalar add each, chained through joins (the last one's output
// reaches n).
#pragma once

#include "vok.h"

namespace bench_chain {

inline int exec_add(def_unittype *u) {
  *static_cast<float *>(u->out[0]->pins[0]->val) =
      *static_cast<float *>(u->inp[0]->pins[0]->val) + *static_cast<float *>(u->inp[0]->pins[1]->val);
  return 0;
}

inline def_unittype *make_chain(int n) {
  vok_init();
  vok_set_batchmode(1);
  def_unittype *box = void_unit(0, 0, ROOT);
  def_unittype *prev = nullptr;
  for (int i = 0; i < n; ++i) {
    def_unittype *u = primitive_unit(VOK_INP, VOK_SCALAR, 2, VOK_OUT, VOK_SCALAR, 1, VOK_HOST, box);
    u->exec = exec_add;
    *static_cast<float *>(u->inp[0]->pins[1]->val) = 1.0f;
    if (prev) join(prev, u, out_[0], in_[0], 0, 0);
    prev = u;
  }
  return box;
}

}  // namespace bench_chain
