// Data units and unit references of the built-in kinds.
#include "core_test_util.h"

#include <cstring>
#include <string>
#include <vector>

using vt::CoreTest;
using vt::in_val;
using vt::out_val;

namespace {

using KindsData = CoreTest;

// The arrays give a count and then that many field sizes. A negative count packs the joined side
// into a single pin, here of dimension 3 + 1 = 4, while a positive one makes a scalar pin for each
// element.
TEST_F(KindsData, MergerAndSplitterPackedAndUnpacked) {
  int packed[] = {-2, 3, 1};
  def_unittype *m = merger1(packed, top);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->ninp, 2);
  ASSERT_EQ(m->nout, 1);
  EXPECT_EQ(m->out[0]->npins, 1);
  EXPECT_EQ(m->out[0]->pins[0]->dim, 4);
  // Field 0 gets 1, 2, 3 and field 1 gets 9, so the merged output must read 1, 2, 3, 9 in field
  // order.
  for (int k = 0; k < 3; ++k) *vok_inp_cell(m, 0, k) = static_cast<float>(k + 1);
  *vok_inp_cell(m, 1, 0) = 9;
  EXPECT_EQ(exec_unit(m), 0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(*vok_out_cell(m, 0, k), k < 3 ? k + 1 : 9);

  int unpacked[] = {2, 3, 1};
  def_unittype *s = splitter1(unpacked, top);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->inp[0]->npins, 4);  // four scalar pins
  // Joins the one packed pin of four elements to four scalar pins, so the values have to cross
  // between the two layouts. Running top then executes both units, and the splitter must give back
  // the fields the merger was fed.
  ASSERT_GE(joinfields(m, s, out_[0], in_[0]), 0);
  EXPECT_EQ(exec_unit(top), 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(*vok_out_cell(s, 0, k), k + 1);
  EXPECT_EQ(*vok_out_cell(s, 1, 0), 9);

  // A count of zero, a field size of zero and a null array are each refused with a null result.
  int empty[] = {0};
  int bad[] = {2, 3, 0};
  EXPECT_EQ(merger1(empty, top), nullptr);
  EXPECT_EQ(splitter1(bad, top), nullptr);
  EXPECT_EQ(merger1(nullptr, top), nullptr);
}

TEST_F(KindsData, ChannelSwitches) {
  def_unittype *si = switch_input(2, 3, top);
  ASSERT_NE(si, nullptr);
  // Three channels of two elements, then the EPS field that selects the channel and the CTL field
  // that enables the unit.
  ASSERT_EQ(si->ninp, 5);
  // Each value names its place: channel 2 holds 20 and 21, so a wrong channel or element shows at
  // once.
  for (int c = 0; c < 3; ++c)
    for (int e = 0; e < 2; ++e) *vok_inp_cell(si, c, e) = static_cast<float>(10 * c + e);
  EPS_in(si, 0) = 2;
  EXPECT_EQ(exec_unit(si), 0);
  EXPECT_EQ(*vok_out_cell(si, 0, 0), 20);
  EXPECT_EQ(*vok_out_cell(si, 0, 1), 21);
  CTL_in(si, 0) = 0;  // disabled: output kept
  // Channel 0 holds 0, so an output still at 20 proves that the disabled unit did not copy.
  EPS_in(si, 0) = 0;
  EXPECT_EQ(exec_unit(si), 0);
  EXPECT_EQ(*vok_out_cell(si, 0, 0), 20);
  CTL_in(si, 0) = 1;
  // Channels count from 0, so 3 is one past the last and must raise an exception rather than read
  // another field.
  EPS_in(si, 0) = 3;
  EXPECT_EQ(exec_unit(si), VOK_EXEC_EXCEPTION);
  EXPECT_STREQ(vok_errtype(), "badarg");
  // The exception stays pending until it is cleared, and the checks that follow need to start
  // without one.
  vok_clear_exception();

  def_unittype *so = switch_output(1, 2, top);
  ASSERT_NE(so, nullptr);
  ASSERT_EQ(so->nout, 2);
  in_val(so, 0, 0) = 5;
  // Only output 1 receives the 5; the output not selected keeps its initial 0.
  EPS_in(so, 0) = 1;
  EXPECT_EQ(exec_unit(so), 0);
  EXPECT_EQ(out_val(so, 0, 0), 0);
  EXPECT_EQ(out_val(so, 1, 0), 5);
  EXPECT_EQ(switch_input(0, 2, top), nullptr);
}

TEST_F(KindsData, RecordMergeCounterPathAndSleep) {
  // Two records, each with two elements from the first field and one from the second.
  int dims[] = {2, 1};
  def_unittype *mm = merge_multi(2, 2, dims, top);
  ASSERT_NE(mm, nullptr);
  float a[] = {1, 2, 3, 4}, b[] = {8, 9};
  for (int k = 0; k < 4; ++k) *vok_inp_cell(mm, 0, k) = a[k];
  for (int k = 0; k < 2; ++k) *vok_inp_cell(mm, 1, k) = b[k];
  exec_unit(mm);
  // The records lie one after the other: a[0], a[1], b[0], then a[2], a[3], b[1].
  float want[] = {1, 2, 8, 3, 4, 9};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(*vok_out_cell(mm, 0, k), want[k]);
  // The inverse operation: feeding the merged row back must restore a in output 0.
  def_unittype *sm = split_multi(2, 2, dims, top);
  for (int k = 0; k < 6; ++k) *vok_inp_cell(sm, 0, k) = want[k];
  exec_unit(sm);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(*vok_out_cell(sm, 0, k), a[k]);
  EXPECT_EQ(merge_multi(2, 0, dims, top), nullptr);

  def_unittype *c = counter(3, top);
  ASSERT_NE(c, nullptr);
  // The count wraps on reaching 3, so the third run gives 0 and the fourth gives 1 again.
  for (float want_c : {1.0f, 2.0f, 0.0f, 1.0f}) {
    exec_unit(c);
    EXPECT_EQ(out_val(c, 0, 0), want_c);
  }
  // CTL is the step added in each run: from 1 the next value is 1 + 0.5 = 1.5.
  CTL_in(c, 0) = 0.5f;
  exec_unit(c);
  EXPECT_EQ(out_val(c, 0, 0), 1.5f);
  // The reset writes the output itself; no run is needed before the 0 can be read.
  ctrl_unit(RESET, c);
  EXPECT_EQ(out_val(c, 0, 0), 0);

  def_unittype *g1 = void_unit(0, 0, top);
  vok_name_unit("G1", g1);
  def_unittype *g2 = void_unit(0, 0, g1);
  vok_name_unit("G2", g2);
  vok_name_unit("T", top);
  // Mode 0 joins the names from the outermost unit down to the host and appends the given text
  // without its blanks. Mode 1 with an empty text gives the host's name alone.
  def_unittype *p = my_path(0, " leaf ", g2);
  def_unittype *q = my_path(1, "", g2);
  exec_unit(p);
  exec_unit(q);
  EXPECT_STREQ(static_cast<char *>(p->out[0]->pins[0]->val), "T:G1:G2:leaf");
  EXPECT_STREQ(static_cast<char *>(q->out[0]->pins[0]->val), "G2");

  // The negative argument is stored unchanged in the control input, and the run still reports
  // success.
  def_unittype *z = sleep_unit(top, -0.001f);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(CTL_in(z, 0), -0.001f);
  EXPECT_EQ(exec_unit(z), 0);
}

// The referenced unit: out0 = in0 + in1 (field 1), out1 = in2 (field 2).
int sum_exec(def_unittype *u) {
  *vok_out_cell(u, 0, 0) = *vok_inp_cell(u, 1, 0) + *vok_inp_cell(u, 1, 1);
  *vok_out_cell(u, 1, 0) = *vok_inp_cell(u, 2, 0) * 10;
  return 0;
}

// Its three inputs have 1, 2 and 1 pins. sum_exec never reads field 0, so correct results show
// that a reference reached fields 1 and 2.
def_unittype *summer(def_unittype *host) {
  def_unittype *t = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_INP, VOK_SCALAR, 2, VOK_INP, VOK_SCALAR, 1,
                                   VOK_OUT, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
  t->exec = sum_exec;
  return t;
}

TEST_F(KindsData, UseNamedUnitReferencesFieldsOfANamedUnit) {
  def_unittype *t = summer(top);
  vok_name_unit("adder", t);
  int in_desc[] = {(int)VOK_INP, (int)VOK_SCALAR, 1, (int)VOK_SCALAR, 1, (int)VOK_INP, (int)VOK_SCALAR, 1,
                   (int)VOK_HOST};
  // After the leading 0 there is one entry for each field of the reference, giving the target's
  // field: its first input stands for field 1, and -1 lands on the last, field 2. The output list
  // works the same way and swaps the two outputs.
  int in_refs[] = {0, 1, -1};
  int out_desc[] = {(int)VOK_OUT, (int)VOK_SCALAR, 1, (int)VOK_OUT, (int)VOK_SCALAR, 1, (int)VOK_HOST};
  int out_refs[] = {0, 1, 0};
  def_unittype *inner = void_unit(0, 0, top);
  def_unittype *r = use_named_unit("adder", in_desc, in_refs, out_desc, out_refs, inner);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(vok_is_use_named_unit(r));
  ASSERT_EQ(r->ninp, 2);
  EXPECT_EQ(r->inp[0]->npins, 2);
  EXPECT_EQ(r->inp[1]->npins, 1);
  // Traced through sum_exec: 2 + 3 = 5 in the target's output 0 and 4 * 10 = 40 in its output 1,
  // which the swapped references show in reverse.
  in_val(r, 0, 0) = 2;
  in_val(r, 0, 1) = 3;
  in_val(r, 1, 0) = 4;
  EXPECT_EQ(exec_unit(r), 0);
  EXPECT_EQ(out_val(r, 0, 0), 40);  // target output 1
  EXPECT_EQ(out_val(r, 1, 0), 5);   // target output 0

  // A joined input of the target keeps its writer's value.
  def_unittype *w = vt::scalar_unit(top);
  out_val(w, 0, 0) = 100;
  ASSERT_GE(join(w, t, out_[0], in_[2], 0, 0), 0);
  EXPECT_EQ(exec_unit(r), 0);
  // 100 * 10 = 1000. The 4 still in the reference's second input would have given 40, so the
  // joined value won.
  EXPECT_EQ(out_val(r, 0, 0), 1000);

  // The name is looked up at each run, so renaming the target breaks a reference that has already
  // worked.
  vok_name_unit("other", t);
  EXPECT_EQ(exec_unit(r), VOK_EXEC_EXCEPTION);
  vok_clear_exception();
  // The descriptor lacks the leading VOK_INP and is refused when the unit is made, as is a blank
  // name below.
  int bad_desc[] = {(int)VOK_SCALAR, 1, (int)VOK_HOST};
  EXPECT_EQ(use_named_unit("x", bad_desc, in_refs, nullptr, nullptr, top), nullptr);
  EXPECT_EQ(use_named_unit(" ", nullptr, nullptr, nullptr, nullptr, top), nullptr);
}

// The operand is found by position relative to the virtual unit's host: position 1 is the unit
// after c, which is t, so t must be created right after c.
TEST_F(KindsData, VirtualUnitRunsTheOperandOfItsHost) {
  def_unittype *c = void_unit(0, 0, top);
  int in_desc[] = {(int)VOK_INP, (int)VOK_SCALAR, 2, (int)VOK_HOST};
  int in_refs[] = {0, 1};
  int out_desc[] = {(int)VOK_OUT, (int)VOK_SCALAR, 1, (int)VOK_HOST};
  int out_refs[] = {0, 0};
  def_unittype *v = virtual_unit(1, in_desc, in_refs, out_desc, out_refs, c);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(vok_is_virtual_unit(v));
  def_unittype *t = summer(top);
  // Static, because a lambda without captures is what converts to a plain function pointer. It is
  // set separately so that a repeated test starts from 0 again.
  static int runs;
  runs = 0;
  t->adapt = [](def_unittype *) { return ++runs; };
  EXPECT_EQ(getOperandPositionOfVirtualUnit(v), 1);
  EXPECT_EQ(getOperandOf(v), t);
  in_val(v, 0, 0) = 1.5f;
  in_val(v, 0, 1) = 2;
  EXPECT_EQ(exec_unit(top), 0);
  // Input 0 stands for the operand's field 1, so its sum 1.5 + 2 = 3.5 comes back through output
  // 0.
  EXPECT_EQ(out_val(v, 0, 0), 3.5f);
  // The operand ran once, inside the reference: the walk passed it over.
  EXPECT_FALSE(t->flags & VOK_F_SKIP_ONCE);
  EXPECT_EQ(getOperandOf(primitive_unit(VOK_HOST, top)), nullptr);
  // A reference to a unit enclosing it is refused.
  def_unittype *loop = virtual_unit(0, nullptr, nullptr, nullptr, nullptr, c);
  // Position 0 is the host c itself, which contains this unit, so running it would never end.
  EXPECT_EQ(exec_unit(loop), VOK_EXEC_EXCEPTION);
  vok_clear_exception();
}

}  // namespace

namespace {

// Shared by all the recorders, so each check clears it before the run it looks at.
std::vector<float> g_seen;
int record_input(def_unittype *u) {
  g_seen.push_back(*vok_inp_cell(u, 0, 0));
  return 0;
}

// A unit after `after` whose executions record pin 0 of its input.
def_unittype *recorder(def_unittype *host) {
  // A writable array, since the parameter is a char* and a string literal does not convert to one.
  char s1[] = "s1";
  char *in[] = {s1};
  def_unittype *u = primitive_unit3(1, in, 0, nullptr, host);
  if (u) u->exec = record_input;
  return u;
}

// Writes the centres as one flat row: x, y for each centre, or x, y, weight under "%W".
void set_centres(def_unittype *v, const std::vector<float> &c) {
  for (size_t k = 0; k < c.size(); ++k) *vok_inp_cell(v, 0, static_cast<int>(k)) = c[k];
}

using KindsGeometry = CoreTest;

// The unit runs its operand, the unit that follows it, once for each neighbour with that
// neighbour's index in output 2. A recorder joined to this output therefore logs the neighbours in
// the order they are visited.
TEST_F(KindsGeometry, VoronoiCellsAndTheirNeighbours) {
  // Four centres on a square: the cell of a point near (0, 0) is 0; its
  // neighbours are 1 (right) and 2 (above), counter-clockwise; 3 meets it
  // in a corner only.
  def_unittype *v = voronoi_unit(1, 4, "", top);
  ASSERT_NE(v, nullptr);
  def_unittype *r = recorder(top);
  ASSERT_NE(r, nullptr);
  ASSERT_GE(join(v, r, out_[2], in_[0], 0, 0), 0);
  set_centres(v, {0, 0, 2, 0, 0, 2, 2, 2});
  X(v, 1, 0) = 0.4f;
  X(v, 1, 1) = 0.3f;
  g_seen.clear();
  EXPECT_EQ(exec_unit(top), 0);
  EXPECT_EQ(*vok_out_cell(v, 0, 0), 0);
  EXPECT_EQ(g_seen, (std::vector<float>{1, 2}));  // the operand ran as operand only
  // Output 2 ends at -1, so a further run of the recorder by the walk over top would have added -1
  // to g_seen.
  EXPECT_EQ(*vok_out_cell(v, 2, 0), -1);
  // Point in cell 3: neighbours 2 and 1 (counter-clockwise from the left
  // border), and with "%D" the first again.
  def_unittype *d = voronoi_unit(1, 4, "%D", top);
  ASSERT_NE(d, nullptr);
  // The operand has to follow its unit, and the old recorder stands before d. A new one is created
  // so that it comes after it.
  remove_unit(r);
  r = recorder(top);
  ASSERT_GE(join(d, r, out_[2], in_[0], 0, 0), 0);
  set_centres(d, {0, 0, 2, 0, 0, 2, 2, 2});
  X(d, 1, 0) = 1.9f;
  X(d, 1, 1) = 1.8f;
  CTL_in(v, 0) = 0;  // disabled: its operand (the second unit) is not run by it
  g_seen.clear();
  EXPECT_EQ(exec_unit(d), 0);
  EXPECT_EQ(*vok_out_cell(d, 0, 0), 3);
  // Output 1 gives the position of the cell's own centre, (2, 2) for centre 3.
  EXPECT_EQ(*vok_out_cell(d, 1, 0), 2);
  EXPECT_EQ(*vok_out_cell(d, 1, 1), 2);
  EXPECT_EQ(g_seen, (std::vector<float>{2, 1, 2}));
  // A weight moves the border: the point nearer centre 0 falls to centre 1.
  def_unittype *w = voronoi_unit(0, 2, "%W", top);
  ASSERT_NE(w, nullptr);
  // Centre 0 at (0, 0) and centre 1 at (2, 0), both of weight 0. The point at x = 0.8 is nearer
  // centre 0 until element 5, the weight of centre 1, becomes 3.
  set_centres(w, {0, 0, 0, 2, 0, 0});
  X(w, 1, 0) = 0.8f;
  EXPECT_EQ(exec_unit(w), 0);
  EXPECT_EQ(*vok_out_cell(w, 0, 0), 0);
  *vok_inp_cell(w, 0, 5) = 3;
  EXPECT_EQ(exec_unit(w), 0);
  EXPECT_EQ(*vok_out_cell(w, 0, 0), 1);
  // A single centre has no neighbours; no centres or negative operands make none.
  def_unittype *one = voronoi_unit(1, 1, "", top);
  ASSERT_NE(one, nullptr);
  def_unittype *r1 = recorder(top);
  ASSERT_GE(join(one, r1, out_[2], in_[0], 0, 0), 0);
  g_seen.clear();
  EXPECT_EQ(exec_unit(one), 0);
  // The list was cleared just before, so staying empty proves that the operand did not run at all.
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(voronoi_unit(1, 0, "", top), nullptr);
  EXPECT_EQ(voronoi_unit(-1, 3, "", top), nullptr);
}

int g_freed = 0;
int compatible_any(void *, void *) { return 1; }
// Returns the source pointer itself, so joined pins share one object and the tests can compare
// addresses.
void *copy_ptr(void *, void *src) { return src; }
// Counts the call without releasing anything, because the object shown is a member of CastChain
// and not heap memory.
void count_free(void *) { ++g_freed; }

// A source of castlib.A objects, a cast to castlib.B and a reader, joined;
// the source shows object.
struct CastChain {
  def_unittype *src = nullptr, *cast = nullptr, *dst = nullptr;
  vok_pin *p = nullptr;
  // The value the source's pin had when it was made; it must be put back before the source is
  // removed.
  void *own = nullptr;
  // Only its address is used: it is what the pins down the chain are compared with.
  int object = 7;
};

// Returns false if a unit or a join could not be made. On success the source's pin points into *c,
// so c has to stay in place until the test restores the pin.
bool MakeCastChain(def_unittype *top, const char *from, CastChain *c) {
  vok_typedef("castlib.A", compatible_any, copy_ptr, count_free);
  vok_typedef("castlib.B", compatible_any, copy_ptr, count_free);
  char a[] = "<castlib.A>", b[] = "<castlib.B>";
  char *outs[] = {a}, *ins[] = {b};
  c->src = primitive_unit3(0, nullptr, 1, outs, top);
  c->cast = cast_unit(from, "castlib.B", top);
  c->dst = primitive_unit3(1, ins, 0, nullptr, top);
  if (!c->src || !c->cast || !c->dst) return false;
  c->p = c->src->out[0]->pins[0];
  c->own = c->p->val;
  c->p->val = &c->object;
  return join(c->src, c->cast, out_[0], in_[0], 0, 0) >= 0 && join(c->cast, c->dst, out_[0], in_[0], 0, 0) >= 0;
}

// Both tests call this last, after the units with pins of these types have been removed.
void EndCastTypes() {
  vok_typedef("castlib.A", nullptr, nullptr, nullptr);
  vok_typedef("castlib.B", nullptr, nullptr, nullptr);
}

TEST_F(KindsGeometry, CastShowsTheArrivingObjectUnderTheOtherType) {
  CastChain c;
  // The blanks around the name are deliberate: the pin's type must come out as "castlib.A" without
  // them.
  ASSERT_TRUE(MakeCastChain(top, " castlib.A ", &c));
  EXPECT_STREQ(vok_typename_of(c.cast->inp[0]->pins[0]), "castlib.A");
  EXPECT_STREQ(vok_typename_of(c.cast->out[0]->pins[0]), "castlib.B");
  // Running the cast alone is enough, since the source's pin already holds the object's address.
  EXPECT_EQ(exec_unit(c.cast), 0);
  EXPECT_EQ(c.cast->out[0]->pins[0]->val, &c.object);
  EXPECT_EQ(c.dst->inp[0]->pins[0]->val, &c.object);
  // The cast never frees what it shows.
  int before = g_freed;
  remove_unit(c.dst);
  remove_unit(c.cast);
  EXPECT_EQ(g_freed, before);
  // Puts the original value back, so the source is not removed while its pin points at a local of
  // this test.
  c.p->val = c.own;
  remove_unit(c.src);
  // An empty or blank type name is refused on either side.
  EXPECT_EQ(cast_unit("", "castlib.B", top), nullptr);
  EXPECT_EQ(cast_unit("castlib.A", " ", top), nullptr);
  EndCastTypes();
}

TEST_F(KindsGeometry, ACastShowsNothingOnceItsSourceIsGone) {
  CastChain c;
  ASSERT_TRUE(MakeCastChain(top, "castlib.A", &c));
  EXPECT_EQ(exec_unit(c.cast), 0);
  ASSERT_EQ(c.dst->inp[0]->pins[0]->val, &c.object);
  // The source goes before the cast runs again: neither the cast nor its
  // reader may still show the source's object.
  c.p->val = c.own;
  remove_unit(c.src);
  // Checked before the cast runs again, so it is the removal of the source that clears the
  // pointer, through the cast and on to its reader.
  EXPECT_EQ(c.cast->out[0]->pins[0]->val, nullptr);
  EXPECT_EQ(c.dst->inp[0]->pins[0]->val, nullptr);
  // Without a source the cast still runs and reports success instead of raising an exception.
  EXPECT_EQ(exec_unit(c.cast), 0);
  remove_unit(c.dst);
  remove_unit(c.cast);
  EndCastTypes();
}

}  // namespace
