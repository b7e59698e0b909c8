// Variable sets: records over fixed and dynamic index spaces, accessors,
// extents, and the data blocks of var_def.
#include "core_test_util.h"

#include <cstdio>
#include <cstring>
#include <string>

using vt::CoreTest;
using vt::in_val;
using vt::out_val;

namespace {

// Fixture around a record of three fields: a float, two ints and a text. The definition sits in
// top and the accessors in a container below it, so each put and fetch also relies on the name
// being looked up outwards.
class KindsVars : public CoreTest {
 protected:
  char f0[8] = "s1", f1[8] = "i2", f2[8] = "t16";
  char *fmts[3] = {f0, f1, f2};
  // A limit of 0 marks the dynamic dimension: the first index stays below 2, the second grows as
  // records are stored.
  int dims[2] = {2, 0};
  def_unittype *def = nullptr, *set = nullptr, *get = nullptr, *info = nullptr;

  void make(const char *name) {
    def = var_def(name, 2, dims, 3, fmts, top);
    def_unittype *inner = void_unit(0, 0, top);
    set = var_set("store", 2, 3, fmts, inner);
    get = var_get("store", 2, 3, fmts, inner);
    info = var_info("store", 2, nullptr, inner);
    ASSERT_TRUE(def && set && get && info);
  }
  // Input 0 takes the index pair and inputs 1 to 3 the fields, so field k is input k+1 here but
  // output k of get. Only the second int is written. A failed ASSERT leaves just this helper; the
  // calling test goes on.
  void put(int i, int j, float v, int a, const char *t) {
    in_val(set, 0, 0) = static_cast<float>(i);
    in_val(set, 0, 1) = static_cast<float>(j);
    in_val(set, 1, 0) = v;
    static_cast<int32_t *>(set->inp[2]->pins[0]->val)[1] = a;
    VokInpStrCpy(set, 3, 0, t);
    ASSERT_EQ(exec_unit(set), 0) << vok_errtext();
  }
  // Returns the exec status instead of asserting, because some callers expect a refusal.
  int fetch(int i, int j) {
    in_val(get, 0, 0) = static_cast<float>(i);
    in_val(get, 0, 1) = static_cast<float>(j);
    return exec_unit(get);
  }
  float got_v() { return out_val(get, 0, 0); }
  int got_a() { return static_cast<int32_t *>(get->out[1]->pins[0]->val)[1]; }
  std::string got_t() { return static_cast<char *>(get->out[2]->pins[0]->val); }
};

TEST_F(KindsVars, SetGetAndDynamicGrowth) {
  make("store");
  EXPECT_TRUE(vok_is_var_def_unit(def));
  exec_unit(info);
  EXPECT_EQ(out_val(info, 0, 0), 2);
  EXPECT_EQ(out_val(info, 0, 1), 0);
  EXPECT_EQ(out_val(info, 1, 0), 0);
  EXPECT_EQ(out_val(info, 2, 0), 3);
  put(1, 0, 1.5f, 7, "first");
  put(0, 2, -2, 9, "a text longer than sixteen");
  exec_unit(info);
  // The highest second index stored is 2, so the extent is 3 and the record count 2 * 3 = 6,
  // counting records that were never set.
  EXPECT_EQ(out_val(info, 0, 1), 3);
  EXPECT_EQ(out_val(info, 1, 0), 6);
  // Growing the dynamic dimension kept the first record.
  ASSERT_EQ(fetch(1, 0), 0);
  EXPECT_EQ(got_v(), 1.5f);
  EXPECT_EQ(got_a(), 7);
  EXPECT_EQ(got_t(), "first");
  ASSERT_EQ(fetch(0, 2), 0);
  // The t16 field keeps 15 characters and the terminator.
  EXPECT_EQ(got_t(), "a text longer t");
  // (1, 2) was never stored but lies within the extents, so it reads as zero instead of failing.
  ASSERT_EQ(fetch(1, 2), 0);
  EXPECT_EQ(got_v(), 0);

  // A read at second index 3 fails because only set grows the dimension, and the last case is
  // refused even for set.
  struct {
    float i, j;
    bool setter;
  } bad[] = {{2, 0, true}, {-1, 0, false}, {0, 3, false}, {0.5f, 1e9f, true}};
  for (auto &b : bad) {
    def_unittype *u = b.setter ? set : get;
    in_val(u, 0, 0) = b.i;
    in_val(u, 0, 1) = b.j;
    EXPECT_EQ(exec_unit(u), VOK_EXEC_EXCEPTION) << b.i << "," << b.j;
    EXPECT_STREQ(vok_errtype(), "badarg");
    vok_clear_exception();
  }
}

// Mismatches show at exec, not at creation: g has one field instead of three, h names no
// definition, k has one index instead of two.
TEST_F(KindsVars, AccessorsMustMatchTheSet) {
  make("store");
  char other[] = "f2";
  char *ofmts[] = {other};
  def_unittype *g = var_get("store", 2, 1, ofmts, top);
  def_unittype *h = var_get("nowhere", 2, 3, fmts, top);
  def_unittype *k = var_set("store", 1, 3, fmts, top);
  for (def_unittype *u : {g, h, k}) {
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(exec_unit(u), VOK_EXEC_EXCEPTION);
    vok_clear_exception();
  }
  // A set inside a sibling container is out of reach.
  def_unittype *box = void_unit(0, 0, top);
  var_def("hidden", 2, dims, 3, fmts, box);
  def_unittype *far = var_get("hidden", 2, 3, fmts, top);
  EXPECT_EQ(exec_unit(far), VOK_EXEC_EXCEPTION);
  vok_clear_exception();
  // Unlike the mismatches above, these are refused at creation with a null result.
  char vfmt[] = "v1";
  char *vf[] = {vfmt};
  EXPECT_EQ(var_def("x", 1, dims, 1, vf, top), nullptr);
  EXPECT_EQ(var_def("x", 0, dims, 3, fmts, top), nullptr);
  EXPECT_EQ(var_def("%S", 1, dims, 3, fmts, top), nullptr);
  EXPECT_EQ(var_set("x", 1, 0, fmts, top), nullptr);
}

std::string saved(def_unittype *u) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  save_unit(fp, u);
  // The stream must be closed before buf and len are read, since only then are they up to date;
  // the buffer is the caller's to free.
  std::fclose(fp);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

int load_text(def_unittype *u, const std::string &text) {
  FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  int r = load_unit(fp, u);
  std::fclose(fp);
  return r;
}

TEST_F(KindsVars, DataBlocksAsTextAndBytes) {
  for (const char *name : {"store%S", "store%B"}) {
    SCOPED_TRACE(name);
    remove_unit(top);
    top = void_unit(0, 0, ROOT);
    make(name);
    put(1, 1, 0.1f, -5, "say \"hi\"\n");
    put(0, 0, 3e-12f, 2147483647, "");
    std::string block = saved(def);
    EXPECT_NE(block.find(name[6] == 'S' ? "\nR " : "\nX "), std::string::npos) << block;
    // Overwrite, then load the block back.
    put(1, 3, 4, 4, "later");
    ASSERT_EQ(load_text(def, block), 0);
    exec_unit(info);
    EXPECT_EQ(out_val(info, 0, 1), 2);
    ASSERT_EQ(fetch(1, 1), 0);
    EXPECT_EQ(got_v(), 0.1f);
    EXPECT_EQ(got_a(), -5);
    EXPECT_EQ(got_t(), "say \"hi\"\n");
    ASSERT_EQ(fetch(0, 0), 0);
    EXPECT_EQ(got_v(), 3e-12f);
    EXPECT_EQ(got_a(), 2147483647);
    EXPECT_EQ(fetch(1, 2), VOK_EXEC_EXCEPTION);
    vok_clear_exception();

    // A block of another fixed limit or a broken one leaves the data as it is.
    std::string other = block;
    size_t e = other.find("\nE 2 ");
    ASSERT_NE(e, std::string::npos);
    other.replace(e, 5, "\nE 3 ");
    EXPECT_LT(load_text(def, other), 0);
    // The end line is put back after the cut, so the loader has to notice the missing data itself.
    std::string cut = block.substr(0, block.size() - 12) + "\n=END\n";
    EXPECT_LT(load_text(def, cut), 0);
    ASSERT_EQ(fetch(1, 1), 0);
    EXPECT_EQ(got_a(), -5);
  }
  // Without an option nothing is saved, and an empty block loads.
  remove_unit(top);
  top = void_unit(0, 0, ROOT);
  make("store");
  put(0, 0, 1, 1, "x");
  std::string block = saved(def);
  EXPECT_EQ(block.find("VARSET"), std::string::npos);
  EXPECT_EQ(load_text(def, block), 0);
  ASSERT_EQ(fetch(0, 0), 0);
  EXPECT_EQ(got_t(), "x");
}

}  // namespace
