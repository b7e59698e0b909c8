// Fixture of the program-unit tests: the runtime with the vtest library on its
// search path, the messages of the error printer, and a circuit per test.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "vok.h"

namespace progtest {

inline std::string& messages() {
  static std::string m;
  return m;
}
inline void capture(const char* txt) { messages() += txt ? txt : ""; }

class CircuitTest : public ::testing::Test {
 protected:
  // batch: no display; otherwise the tests open one themselves.
  static void startRuntime(bool batch) {
    ::setenv("VOK_LD_LIBRARY_PATH", VTEST_DIR, 1);
    if (batch) vok_set_batchmode(1);
    vok_init();
    set_vok_errorhandler(capture, nullptr);
  }
  void SetUp() override {
    messages().clear();
    vok_clear_exception();
    circuit_ = void_unit(0, 0, ROOT);
    ASSERT_TRUE(circuit_);
    circuit_->exec = vok_exec_void_unit;
  }
  void TearDown() override {
    vok_usrbreak = nullptr;
    if (!is_not_unit(circuit_)) remove_unit(circuit_);
    vok_clear_exception();
  }
  // A program unit in the circuit with the rows X, Y, Z, T internal.
  def_unittype* prog(const char* program) {
    def_unittype* u = prog_unit(1, 1, 1, 1, "....", program, circuit_);
    EXPECT_TRUE(u) << messages();
    return u;
  }
  static float out(def_unittype* u, int f) { return *static_cast<float*>(u->out[f]->pins[0]->val); }

  def_unittype* circuit_ = nullptr;
};

}  // namespace progtest
