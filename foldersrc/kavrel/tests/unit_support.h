// Helpers of the unit tests: the runtime in batch mode with a container to
// build in, captured runtime messages, and pins of method sub-units by path.
#ifndef KAVREL_UNIT_SUPPORT_H
#define KAVREL_UNIT_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vok_kavrel.h"

namespace kavreltest {

inline std::string& messages() {
  static std::string m;
  return m;
}
inline void collect(const char* txt) { messages() += txt ? txt : ""; }

// Each test builds in a container of its own under ROOT.
class UnitTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vok_init();
    vok_set_batchmode(1);
  }
  void SetUp() override {
    messages().clear();
    set_vok_errorhandler(collect, nullptr);
    box_ = void_unit(0, 0, ROOT);
    ASSERT_NE(box_, nullptr);
  }
  void TearDown() override {
    if (box_ && !is_not_unit(box_)) remove_unit(box_);
    set_vok_errorhandler(nullptr, nullptr);
  }
  def_unittype* box_ = nullptr;
};

// The method sub-unit of a path ("dynamics", "get:Acts") below a unit.
inline def_unittype* methodOf(def_unittype* u, const char* path) { return find_unit_by_name(path, u, 0); }

inline float* inVal(def_unittype* m, int k) { return static_cast<float*>(m->inp[k]->pins[0]->val); }
inline float* outVal(def_unittype* m, int k) { return static_cast<float*>(m->out[k]->pins[0]->val); }
inline int inDim(def_unittype* m, int k) { return m->inp[k]->pins[0]->dim; }
inline int outDim(def_unittype* m, int k) { return m->out[k]->pins[0]->dim; }

inline void setIn(def_unittype* m, int k, const std::vector<float>& v) {
  float* p = inVal(m, k);
  for (size_t i = 0; i < v.size() && static_cast<int>(i) < inDim(m, k); ++i) p[i] = v[i];
}
inline std::vector<float> out(def_unittype* m, int k) {
  const float* p = outVal(m, k);
  return std::vector<float>(p, p + outDim(m, k));
}

// Runs a method with the given input values, one vector per input field.
inline int call(def_unittype* u, const char* path, const std::vector<std::vector<float>>& inputs = {}) {
  def_unittype* m = methodOf(u, path);
  EXPECT_NE(m, nullptr) << path;
  if (!m) return -1;
  EXPECT_EQ(static_cast<int>(inputs.size()), m->ninp) << path;
  for (size_t k = 0; k < inputs.size() && static_cast<int>(k) < m->ninp; ++k) setIn(m, static_cast<int>(k), inputs[k]);
  return exec_unit(m);
}

// The iterator of an operator sub-unit.
inline vok_iterator_fn iteratorOf(def_unittype* m) {
  return reinterpret_cast<vok_iterator_fn>(reinterpret_cast<void (*)(void)>(m->exec));
}

}  // namespace kavreltest

#endif
