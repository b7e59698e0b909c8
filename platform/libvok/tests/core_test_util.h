// Shared fixture of the libvok core tests: a fresh container under ROOT and
// a message printer that records what the runtime reports.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "vok.h"

namespace vt {

struct Messages {
  std::mutex m;
  std::vector<std::pair<int, std::string>> items;  // (kind, text)
  static Messages &get() {
    static Messages s;
    return s;
  }
  static void printer(const char *txt) {
    if (!txt) return;
    Messages &s = get();
    std::lock_guard<std::mutex> lk(s.m);
    s.items.emplace_back(vok_diagnostics_type(), txt);
  }
  size_t count() {
    std::lock_guard<std::mutex> lk(m);
    return items.size();
  }
  std::string all() {
    std::lock_guard<std::mutex> lk(m);
    std::string r;
    for (auto &i : items) r += i.second + "\n";
    return r;
  }
  void clear() {
    std::lock_guard<std::mutex> lk(m);
    items.clear();
  }
};

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vok_init();
    vok_set_batchmode(1);
    set_vok_errorhandler(Messages::printer, nullptr);
    Messages::get().clear();
    ERRORS_FOUND = WARNINGS_FOUND = 0;
    vok_clear_exception();
    top = void_unit(0, 0, ROOT);
    ASSERT_NE(top, nullptr);
  }
  void TearDown() override {
    if (!is_not_unit(top)) remove_unit(top);
    vok_clear_exception();
    set_vok_errorhandler(nullptr, nullptr);
  }
  static std::vector<def_unittype *> queue_of(def_unittype *h) {
    std::vector<def_unittype *> v;
    for (def_unittype *s = h->first; s; s = s->next) v.push_back(s);
    return v;
  }
  Messages &msgs() { return Messages::get(); }
  def_unittype *top = nullptr;
};

// A unit of n scalar inputs and m scalar outputs in one field each.
inline def_unittype *scalar_unit(def_unittype *host, int n = 1, int m = 1) {
  return primitive_unit(VOK_INP, VOK_SCALAR, n, VOK_OUT, VOK_SCALAR, m, VOK_HOST, host);
}

inline float &in_val(def_unittype *u, int f, int p) { return *static_cast<float *>(u->inp[f]->pins[p]->val); }
inline float &out_val(def_unittype *u, int f, int p) { return *static_cast<float *>(u->out[f]->pins[p]->val); }

}  // namespace vt
