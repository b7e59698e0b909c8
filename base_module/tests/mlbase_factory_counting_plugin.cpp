// A test factory plug-in "MlCountingFactory.so": counts its loads and its
// creations and makes float dense vectors only (it has no create_double).
#include "CDenseVector.h"

namespace {
int loads = 0;
int creates = 0;
__attribute__((constructor)) void counted() { ++loads; }
}  // namespace

extern "C" {

__attribute__((visibility("default"))) int ml_counting_loads() { return loads; }
__attribute__((visibility("default"))) int ml_counting_creates() { return creates; }

__attribute__((visibility("default"))) CObject<float>* create_float() {
  ++creates;
  return new CDenseVector<float>(2, 7.0f);
}
}
