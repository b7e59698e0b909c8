// Parameters bound by name: binding in either order, renaming, unnaming,
// removal of either side, rebinding by a new name, and the method-call exec
// passing a parameter's inputs to the bound unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vok.h"

namespace {

struct Note {
  def_unittype* param;
  def_unittype* bound;
  std::string bound_name;
};
std::vector<Note> g_notes;
int g_refused_name_calls = 0;

int notify(def_unittype* p, def_unittype* b) {
  // The bound unit still exists when the binding ends.
  g_notes.push_back({p, b, b ? b->name : ""});
  return 0;
}
int accept_only_t(def_unittype* u) {
  if (std::string(u->name) == "refused") ++g_refused_name_calls;
  return std::string(u->name) != "refused";
}

float g_seen = -1;
int g_runs = 0;
int exec_target(def_unittype* u) {
  g_seen = *vok_inp_cell(u, 0, 0);
  ++g_runs;
  return 7;
}

class VirtualMethod : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vok_set_batchmode(1);
    vok_init();
  }
  void SetUp() override {
    g_notes.clear();
    circuit_ = void_unit(0, 0, ROOT);
    ASSERT_TRUE(circuit_);
    owner_ = primitive_unit(VOK_HOST, circuit_);
    ASSERT_TRUE(owner_);
  }
  void TearDown() override {
    if (!is_not_unit(circuit_)) remove_unit(circuit_);
  }
  def_unittype* param(const char* name, vok_accept_fn accept = nullptr) {
    def_unittype* p = primitive_unit(VOK_HOST, owner_);
    return virtual_method(name, p, accept, notify, 0, owner_);
  }
  def_unittype* target(const char* name) {
    def_unittype* t = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_HOST, circuit_);
    t->exec = exec_target;
    if (name) EXPECT_EQ(vok_name_unit(name, t), 1);
    return t;
  }
  def_unittype* circuit_ = nullptr;
  def_unittype* owner_ = nullptr;
};

TEST_F(VirtualMethod, BindsInEitherOrderAndEndsBeforeTheUnitGoes) {
  // Unit named first.
  def_unittype* r = target("R");
  def_unittype* p = param("R");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->flags & VOK_F_VIRTUAL_PARAM);
  EXPECT_FALSE(p->flags & VOK_F_DISABLED);
  ASSERT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(g_notes[0].bound, r);
  EXPECT_EQ(vok_bound_unit_of_virtual_method(p), r);
  EXPECT_EQ(vok_is_virtual_method(p), 1);
  EXPECT_EQ(vok_method_is_bound(p), 1);
  EXPECT_EQ(vok_is_virtual_method(r), 0);
  EXPECT_EQ(vok_method_is_bound(r), 0);
  // Removal: null first, while the unit still has its name.
  remove_unit(r);
  ASSERT_EQ(g_notes.size(), 2u);
  EXPECT_EQ(g_notes[1].bound, nullptr);
  EXPECT_EQ(vok_bound_unit_of_virtual_method(p), nullptr);
  EXPECT_EQ(vok_method_is_bound(p), 0);

  // Parameter first, unit named later.
  def_unittype* q = param("S");
  EXPECT_EQ(g_notes.size(), 2u);
  def_unittype* s = target("S");
  ASSERT_EQ(g_notes.size(), 3u);
  EXPECT_EQ(g_notes[2].param, q);
  EXPECT_EQ(g_notes[2].bound, s);
  // Renamed: the binding ends; named back: bound again.
  vok_name_unit("S2", s);
  ASSERT_EQ(g_notes.size(), 4u);
  EXPECT_EQ(g_notes[3].bound, nullptr);
  vok_name_unit("S", s);
  ASSERT_EQ(g_notes.size(), 5u);
  EXPECT_EQ(g_notes[4].bound, s);
  // Unnamed: ends.
  vok_unname_unit(0, s);
  ASSERT_EQ(g_notes.size(), 6u);
  EXPECT_EQ(g_notes[5].bound, nullptr);
}

TEST_F(VirtualMethod, RebindsByANewNameAndEndsWithItsOwnerAndRefusesWhatAcceptRefuses) {
  def_unittype* a = target("A");
  def_unittype* b = target("B");
  def_unittype* p = param("A");
  ASSERT_EQ(vok_bound_unit_of_virtual_method(p), a);
  vok_set_name_of_virtual_method(p, "B");
  EXPECT_STREQ(vok_get_name_of_virtual_method(p), "B");
  ASSERT_EQ(g_notes.size(), 3u);
  EXPECT_EQ(g_notes[1].bound, nullptr);
  EXPECT_EQ(g_notes[2].bound, b);
  // The owner goes: the binding ends before.
  remove_unit(owner_);
  ASSERT_EQ(g_notes.size(), 4u);
  EXPECT_EQ(g_notes[3].bound, nullptr);
  EXPECT_EQ(g_notes[3].bound_name, "");

  owner_ = primitive_unit(VOK_HOST, circuit_);
  g_notes.clear();
  target("refused");
  def_unittype* q = param("refused", accept_only_t);
  EXPECT_EQ(g_refused_name_calls, 1);
  EXPECT_TRUE(g_notes.empty());
  EXPECT_EQ(vok_bound_unit_of_virtual_method(q), nullptr);
  // Its own subunits are never bound, even by their name.
  def_unittype* own = primitive_unit(VOK_HOST, owner_);
  vok_name_unit("mine", own);
  def_unittype* r = param("mine");
  EXPECT_EQ(vok_bound_unit_of_virtual_method(r), nullptr);
}

TEST_F(VirtualMethod, MethodCallExecPassesTheInputsToTheBoundUnit) {
  char s1[] = "s1";
  char* d[] = {s1};
  def_unittype* p = primitive_unit3(1, d, 0, nullptr, owner_);
  p->exec = exec_use_method;
  ASSERT_TRUE(virtual_method("", p, nullptr, notify, 0, owner_));
  g_runs = 0;
  *vok_inp_cell(p, 0, 0) = 42;
  EXPECT_EQ(exec_unit(p), 0);  // nothing bound: nothing runs
  EXPECT_EQ(g_runs, 0);
  target("K");
  vok_set_name_of_virtual_method(p, "K");
  EXPECT_EQ(exec_unit(p), 7);
  EXPECT_EQ(g_runs, 1);
  EXPECT_EQ(g_seen, 42);
}

}  // namespace
