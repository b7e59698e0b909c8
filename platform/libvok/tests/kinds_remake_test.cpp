// Remake units of the runtime: the "%k=v" item text, the record, the
// operand, and the rebuild of generated programs through an argument pack.
#include "core_test_util.h"

#include <cstring>
#include <string>

using vt::CoreTest;
using vt::in_val;

namespace {

using KindsRemake = CoreTest;

// Each text is parsed by building a unit from it, and the record and inputs of that unit are
// compared with the table. A text that cannot be read must give no unit at all.
TEST_F(KindsRemake, TheItemTextGivesTheRecord) {
  struct Case {
    const char* spec;
    bool ok;
    // One letter per item, 's' for a number and 't' for a quoted text. "%exclude", "%NAME" and
    // "%OPERAND" are kept apart and do not count as items.
    const char* kinds;
    // A plain number k is stored as 2k and "%Pk" as 2k + 1: "%3" gives 6, "%P2" gives 5 and "%1"
    // gives 2.
    std::vector<int> slots;
    std::vector<std::string> texts;  // per item its input text ("" for scalars)
    std::vector<std::string> exclude;
    const char* name;
    const char* operand;
  } cases[] = {
      {"", true, "", {}, {}, {}, nullptr, nullptr},
      {"%0=7 %3 = -2.5e1", true, "ss", {0, 6}, {"", ""}, {}, nullptr, nullptr},
      {"%P2=1 %1='it''s\n2'", true, "st", {5, 2}, {"", "it's\n2"}, {}, nullptr, nullptr},
      {"%exclude='*, a b' %NAME=new %OPERAND='op'", true, "", {}, {}, {"*", "a", "b"}, "new", "op"},
      {"text without items", true, "", {}, {}, {}, nullptr, nullptr},
      {"%0=", false},
      {"%0=1x", false},
      {"%0='open", false},
      {"%0 7", false},
      {"%=3", false},
      {"%WHAT=3", false},
      {"%99999999=1", false},
      {"%0=1e39", false},
      {"%0=nan", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    def_unittype* u = remake_unit_internal(c.spec, 0, 0, nullptr, top);
    ASSERT_EQ(u != nullptr, c.ok);
    // Needed before the checks below: the failing cases leave kinds null, and strlen must not see
    // that.
    if (!u) continue;
    vok_remake_record* r = vok_remake_record_of(u);
    ASSERT_NE(r, nullptr);
    int n = static_cast<int>(std::strlen(c.kinds));
    ASSERT_EQ(r->count, n);
    // One input per item plus the control input, which starts at 1 so that the unit is active.
    EXPECT_EQ(u->ninp, n + 1);
    EXPECT_EQ(CTL_in(u, 0), 1.0f);
    EXPECT_EQ(std::string(r->kinds), c.kinds);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(r->slots[i], c.slots[i]);
      if (c.kinds[i] == 't') EXPECT_STREQ(static_cast<char*>(u->inp[i]->pins[0]->val), c.texts[i].c_str());
    }
    ASSERT_EQ(r->nexclude, static_cast<int>(c.exclude.size()));
    for (int k = 0; k < r->nexclude; ++k) EXPECT_STREQ(r->exclude[k], c.exclude[k].c_str());
    // EXPECT_STREQ accepts null on both sides, so this also checks that an absent name stays null
    // and is not an empty text.
    EXPECT_STREQ(r->new_name, c.name);
    EXPECT_STREQ(r->operand_spec, c.operand);
  }
  // The caller's eight bytes follow the record.
  unsigned char mine[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  def_unittype* u = remake_unit_internal("%0=1", 0, 0, mine, top);
  ASSERT_NE(u, nullptr);
  // The order matters: the first vp_get after the reset steps over the record, and the second
  // returns the caller's bytes.
  vp_reset(u);
  vp_get(u);
  EXPECT_EQ(std::memcmp(vp_get(u), mine, 8), 0);
  // 250 items at most.
  std::string many;
  // One item more than the limit, so the whole text is refused rather than cut short.
  for (int k = 0; k < 251; ++k) many += "%0=1 ";
  EXPECT_EQ(remake_unit_internal(many.c_str(), 0, 0, nullptr, top), nullptr);
}

TEST_F(KindsRemake, TheOperandIsTheNextUnitOrTheNamedOne) {
  def_unittype* r1 = remake_unit_internal("%0=1", 0, 0, nullptr, top);
  def_unittype* a = counter(0, top);
  def_unittype* b = counter(0, top);
  ASSERT_EQ(vok_name_unit("b", b), 1);
  // A null and an empty name both mean the unit queued right after the remake unit; r1 was made
  // first, so that is a. The last unit in the queue has no successor and gets null.
  EXPECT_EQ(vok_find_remake_operand(nullptr, r1), a);
  EXPECT_EQ(vok_find_remake_operand("", r1), a);
  EXPECT_EQ(vok_find_remake_operand("b", r1), b);
  EXPECT_EQ(vok_find_remake_operand("nothing", r1), nullptr);
  def_unittype* last = remake_unit_internal("", 0, 0, nullptr, top);
  EXPECT_EQ(vok_find_remake_operand(nullptr, last), nullptr);
}

int g_builds = 0;

// The wrapper a generated program has for a counter operand: its limit and
// its increment from the pack.
def_unittype* build_counter(def_unittype* u) {
  // Counts the rebuilds, so the test can tell an executed remake unit from one that really built
  // something.
  ++g_builds;
  vok_var_list v = vok_remake_args_of(u);
  // The values must be read in the order and with the types they were packed in: int, double,
  // text. The float of the pack is read as a double.
  int limit = vok_var_arg(v, int);
  double inc = vok_var_arg(v, double);
  char* name = vok_var_arg(v, string);
  def_unittype* c = counter(limit, vok_host_of(u));
  if (c) CTL_in(c, 0) = static_cast<float>(inc);
  // An empty name leaves the unit unnamed here, which is the case once "%1=''" has replaced the
  // packed "first".
  if (c && *name) vok_name_unit(name, c);
  return c;
}

TEST_F(KindsRemake, AGeneratedRemakeRebuildsItsOperandInPlace) {
  // Item 0 replaces the packed limit 10 by 3 and item 1 the packed name by an empty text. The 2.0
  // has no item number in "i0ft1" and keeps its packed value.
  def_unittype* r = remake_unit(
      "%0=3 %1='' %NAME=renamed", build_counter, vok_wrap_args_of("i0ft1", 10, 2.0, "first"), top);
  ASSERT_NE(r, nullptr);
  def_unittype* op = counter(10, top);
  def_unittype* after = counter(0, top);
  // Set by hand because this counter is made directly; the replacement must carry the mark over.
  op->flags |= VOK_F_REMADE;
  ASSERT_GE(join(op, after, out_[0], in_[0], 0, 0), 0);
  *vok_out_cell(op, 0, 0) = 4;  // the count goes over
  g_builds = 0;
  // With the control input at 0 the unit executes without error but builds nothing.
  CTL_in(r, 0) = 0;
  EXPECT_EQ(exec_unit(r), 0);
  EXPECT_EQ(g_builds, 0);
  CTL_in(r, 0) = 1;
  EXPECT_EQ(exec_unit(r), 0);
  ASSERT_EQ(g_builds, 1);
  // The replacement takes the old operand's place in the queue, so it is fetched from there; op is
  // not used after the rebuild.
  def_unittype* n = r->next;
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->next, after);
  EXPECT_STREQ(n->name, "renamed");
  EXPECT_TRUE(n->flags & VOK_F_REMADE);
  EXPECT_EQ(*vok_out_cell(n, 0, 0), 4.0f);
  // Limit 3 from the item, increment 2 as packed: 4 + 2 wraps to 0.
  EXPECT_EQ(exec_unit(n), 0);
  EXPECT_EQ(*vok_out_cell(n, 0, 0), 0.0f);
  EXPECT_EQ(in_val(after, 0, 0), 0.0f);
  // The same inputs again: nothing is rebuilt.
  EXPECT_EQ(exec_unit(r), 0);
  EXPECT_EQ(g_builds, 1);
  // Changes item 0 from 3 to 5. A changed input is what triggers the next rebuild, and the new
  // unit must again stand between r and after.
  X(r, 0, 0) = 5;
  EXPECT_EQ(exec_unit(r), 0);
  EXPECT_EQ(g_builds, 2);
  EXPECT_EQ(r->next->next, after);
}

// Stands for a builder that fails, so the remake unit gets no replacement.
def_unittype* build_nothing(def_unittype*) { return nullptr; }

TEST_F(KindsRemake, AFailedGeneratedRebuildKeepsTheOperand) {
  def_unittype* r = remake_unit("%0=3", build_nothing, vok_wrap_args_of("i0", 1), top);
  def_unittype* op = counter(0, top);
  ASSERT_NE(r, nullptr);
  // The failure is not passed on as a status: execution returns 0, the old operand stays in the
  // queue, and only the error count shows it.
  EXPECT_EQ(exec_unit(r), 0);
  EXPECT_EQ(r->next, op);
  EXPECT_GT(ERRORS_FOUND, 0);
  // A text that cannot be read makes no unit and frees the pack.
  EXPECT_EQ(remake_unit("%0=", build_nothing, vok_wrap_args_of("t", "x"), top), nullptr);
}

}  // namespace
