// Exchange of two units' contents, the move of corresponding pins to a
// replacement, deferred redraws of removed units and method paths.
#include "core_test_util.h"

#include <cstring>

#include "dialog_state.h"
#include "model.h"
#include "vok_window.h"

namespace {

using vt::in_val;
using vt::out_val;
using vt::scalar_unit;

// Builds small circuits under the fixture's top, exchanges or moves their contents through the
// runtime, then checks each join from both ends, by pointer and by value. The small exec, ctrl and
// remove functions give each unit a recognisable behaviour, so a test can tell which content a
// unit holds afterwards. The counters live at file scope and the fixture does not reset them, so a
// test that counts sets them to zero just before the step it measures.
int gRemovedA = 0, gRemovedB = 0;
int ctrl_a(int code, def_unittype *) { return code == 1 ? 111 : 0; }
int ctrl_b(int code, def_unittype *) { return code == 1 ? 222 : 0; }
// Doubling and negating cannot be mistaken for each other: an input of 4 gives 8 here and -4 from
// exec_negate.
int exec_double(def_unittype *u) {
  out_val(u, 0, 0) = 2 * in_val(u, 0, 0);
  return 0;
}
int exec_negate(def_unittype *u) {
  out_val(u, 0, 0) = -in_val(u, 0, 0);
  return 0;
}
// Counts the call, then leaves the real removal to vok_remove0 and passes its result on. Without
// that call the unit would not be taken down.
int remove_a(def_unittype *u) {
  ++gRemovedA;
  return vok_remove0(u);
}
int remove_b(def_unittype *u) {
  ++gRemovedB;
  return vok_remove0(u);
}

class Swap : public vt::CoreTest {};

// Gives a and b different shapes, methods, names and values, exchanges them once and checks that
// the addresses stay in place while everything else crosses over. Later steps build on the
// exchanged state, so their order matters.
TEST_F(Swap, JoinsValuesAndMethodsFollowTheContent) {
  // src -> a -> sink_a, src -> b -> sink_b, and a's output also feeds b2, an input of b.
  def_unittype *src = scalar_unit(top, 0, 1);
  // a has one input pin and one output field, b has two input pins and two output fields. The pin
  // and field counts alone therefore show whose content a unit holds.
  def_unittype *a = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 1, VOK_HOST, top);
  def_unittype *b = primitive_unit(VOK_INP, VOK_SCALAR, 2, VOK_OUT, VOK_SCALAR, 1, VOK_OUT, VOK_STRING, 16,
                                   VOK_HOST, top);
  def_unittype *sink_a = scalar_unit(top, 1, 0);
  def_unittype *sink_b = scalar_unit(top, 1, 0);
  ASSERT_TRUE(src && a && b && sink_a && sink_b);
  ASSERT_EQ(join(src, a, out_[0], in_[0], 0, 0), 0);
  ASSERT_EQ(join(src, b, out_[0], in_[0], 0, 0), 0);
  ASSERT_EQ(join(a, sink_a, out_[0], in_[0], 0, 0), 0);
  ASSERT_EQ(join(b, sink_b, out_[0], in_[0], 0, 0), 0);
  ASSERT_EQ(join(a, b, out_[0], in_[0], 0, 1), 0);  // a feeds b's second input
  a->exec = exec_double;
  a->ctrl = ctrl_a;
  a->remove = remove_a;
  b->exec = exec_negate;
  b->ctrl = ctrl_b;
  b->remove = remove_b;
  ASSERT_EQ(vok_name_unit("alpha", a), 1);
  ASSERT_EQ(vok_name_unit("beta", b), 1);
  a->object = &gRemovedA;
  b->opnd_offset = 3;
  VokOutStrCpy(b, 1, 0, "beta text");
  out_val(a, 0, 0) = 5;
  out_val(b, 0, 0) = 7;
  // The pin objects are remembered before the exchange, because the test later asks for their
  // owner: the pins themselves must change units, not just their values.
  vok_pin *a_in = a->inp[0]->pins[0], *b_in1 = b->inp[0]->pins[1];
  int qa = queue_unit(a, -1), qb = queue_unit(b, -1);

  vok_swap_units1(a, b, 0);

  // Places in the queue stay; the contents changed hosts' records.
  EXPECT_EQ(queue_unit(a, -1), qa);
  EXPECT_EQ(queue_unit(b, -1), qb);
  EXPECT_EQ(a->host, top);
  EXPECT_EQ(b->host, top);
  EXPECT_STREQ(a->name, "beta");
  EXPECT_STREQ(b->name, "alpha");
  // The lookup by name has to give b, since the name went with the content that was in a.
  EXPECT_EQ(find_unit_by_name("alpha", top, 0), b);
  EXPECT_EQ(a->exec, exec_negate);
  EXPECT_EQ(b->exec, exec_double);
  EXPECT_EQ(ctrl_unit(1, a), 222);
  EXPECT_EQ(ctrl_unit(1, b), 111);
  EXPECT_EQ(b->object, &gRemovedA);
  // b never had an object set, so a ends up with a null one.
  EXPECT_EQ(a->object, nullptr);
  EXPECT_EQ(a->opnd_offset, 3);
  EXPECT_EQ(b->opnd_offset, 0);
  ASSERT_EQ(a->ninp, 1);
  ASSERT_EQ(a->inp[0]->npins, 2);
  ASSERT_EQ(a->nout, 2);
  ASSERT_EQ(b->inp[0]->npins, 1);
  EXPECT_EQ(u_of_f(a->inp[0]), a);
  EXPECT_EQ(u_of_f(b->out[0]), b);
  EXPECT_EQ(f_of_pin(b_in1)->owner, a);
  EXPECT_EQ(f_of_pin(a_in)->owner, b);
  EXPECT_STREQ(static_cast<const char *>(a->out[1]->pins[0]->val), "beta text");
  EXPECT_EQ(out_val(a, 0, 0), 7);
  EXPECT_EQ(out_val(b, 0, 0), 5);

  // Every join reaches the unit that now holds its pin.
  EXPECT_EQ(w_of(a->inp[0]->pins[0]), src->out[0]->pins[0]);
  EXPECT_EQ(w_of(b->inp[0]->pins[0]), src->out[0]->pins[0]);
  EXPECT_EQ(a->inp[0]->pins[1]->writer, b->out[0]->pins[0]);  // b now writes into a
  EXPECT_EQ(sink_a->inp[0]->pins[0]->writer, b->out[0]->pins[0]);
  EXPECT_EQ(sink_b->inp[0]->pins[0]->writer, a->out[0]->pins[0]);
  // No unit has been executed since the exchange. sink_a still reads 5, because the content that
  // held 5 is still its writer, now inside b.
  EXPECT_EQ(in_val(sink_a, 0, 0), 5);
  EXPECT_EQ(in_val(sink_b, 0, 0), 7);
  EXPECT_EQ(in_val(a, 0, 1), 5);

  // Running the circuit: the content formerly of a doubles into sink_a.
  out_val(src, 0, 0) = 4;
  // b runs first as the writer of a's second input. It doubles 4 to 8 for sink_a; a then negates
  // its first input and gives -4, as exec_negate does not look at the second.
  exec_unit(b);
  exec_unit(a);
  EXPECT_EQ(in_val(sink_a, 0, 0), 8);
  EXPECT_EQ(in_val(sink_b, 0, 0), -4);

  // The removal runs the content's own method and unjoins the far sides.
  gRemovedA = gRemovedB = 0;
  // b now holds the content that came with remove_a, so only the first counter may rise. Both
  // readers of b's output lose their writer, while a's own join to src must survive.
  remove_unit(b);
  EXPECT_EQ(gRemovedA, 1);
  EXPECT_EQ(gRemovedB, 0);
  EXPECT_EQ(sink_a->inp[0]->pins[0]->writer, nullptr);
  EXPECT_EQ(a->inp[0]->pins[1]->writer, nullptr);
  EXPECT_EQ(w_of(a->inp[0]->pins[0]), src->out[0]->pins[0]);

  // Swapping back and forth is the identity; a unit with itself is nothing.
  def_unittype *c = scalar_unit(top, 1, 1);
  vok_swap_units1(a, c, 0);
  vok_swap_units1(a, c, 0);
  vok_swap_units1(a, a, 0);
  EXPECT_EQ(a->exec, exec_negate);
  EXPECT_EQ(w_of(a->inp[0]->pins[0]), src->out[0]->pins[0]);
  EXPECT_EQ(u_of_f(a->inp[0]), a);
}

// An int output feeds a float input of the same size, so the values have to be converted for the
// reader. The flag that asks for this must travel with the input pins, or the unit that now holds
// them would read stale values.
TEST_F(Swap, ConvertingJoinsKeepConvertingAfterTheExchange) {
  def_unittype *src = primitive_unit(VOK_OUT, VOK_INT, 3, VOK_HOST, top);
  def_unittype *a = primitive_unit(VOK_INP, VOK_FLOAT, 3, VOK_HOST, top);
  def_unittype *b = scalar_unit(top, 1, 0);
  ASSERT_EQ(join(src, a, out_[0], in_[0], 0, 0), 0);
  EXPECT_TRUE(a->rtflags & VOK_RT_COPY_INPUTS);
  vok_swap_units1(a, b, 0);
  EXPECT_TRUE(b->rtflags & VOK_RT_COPY_INPUTS);
  EXPECT_FALSE(a->rtflags & VOK_RT_COPY_INPUTS);
  // Writes the last of the three elements at the source; the float copy in b shows 9 only after b
  // is executed.
  static_cast<int32_t *>(src->out[0]->pins[0]->val)[2] = 9;
  exec_unit(b);  // the conversion runs for the unit that now reads
  EXPECT_EQ(static_cast<float *>(b->inp[0]->pins[0]->val)[2], 9.0f);
}

TEST_F(Swap, MissingUnitsAreReportedAndNothingChanges) {
  def_unittype *a = scalar_unit(top, 1, 1);
  int dead = 0;
  // The address of a plain int takes the place of a unit that does not exist.
  vok_swap_units1(a, reinterpret_cast<def_unittype *>(&dead), 0);
  vok_swap_subset_of_corresponding_pins(nullptr, a);
  // An error, a warning or a recorded message is enough. The test does not fix which one is used,
  // nor that both calls report.
  EXPECT_EQ(ERRORS_FOUND + WARNINGS_FOUND > 0 || msgs().count() > 0, true);
  EXPECT_EQ(a->ninp, 1);
  EXPECT_EQ(u_of_f(a->inp[0]), a);
}

// Pins are paired by field and position, and a pair moves only when type and size agree. The
// layouts mix matching pairs, a type mismatch, a size mismatch and pins with no partner, so one
// call covers each outcome.
TEST_F(Swap, CorrespondingPinsMoveToTheReplacement) {
  // old: in {s, s} {t16};  out {s, f4}
  // new: in {s, i1} {t16, s}; out {s, f8} {s}
  def_unittype *src = primitive_unit(VOK_OUT, VOK_SCALAR, 2, VOK_HOST, top);
  def_unittype *txt = primitive_unit(VOK_OUT, VOK_STRING, 16, VOK_HOST, top);
  def_unittype *old_u = primitive_unit(VOK_INP, VOK_SCALAR, 2, VOK_INP, VOK_STRING, 16, VOK_OUT, VOK_SCALAR, 1,
                                       VOK_FLOAT, 4, VOK_HOST, top);
  def_unittype *new_u = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_INT, 1, VOK_INP, VOK_STRING, 16, VOK_SCALAR, 1,
                                       VOK_OUT, VOK_SCALAR, 1, VOK_FLOAT, 8, VOK_OUT, VOK_SCALAR, 1, VOK_HOST, top);
  def_unittype *sink = scalar_unit(top, 1, 0);
  ASSERT_TRUE(src && txt && old_u && new_u && sink);
  // Joins both scalar pins at once. Only the first can move later, so this one field join ends up
  // split between the old and the new unit.
  ASSERT_EQ(joinfields(src, old_u, out_[0], in_[0]), 0);
  ASSERT_EQ(join(txt, old_u, out_[0], in_[1], 0, 0), 0);
  ASSERT_EQ(join(old_u, sink, out_[0], in_[0], 0, 0), 0);
  out_val(src, 0, 0) = 1.5f;
  out_val(src, 0, 1) = 2.5f;
  VokOutStrCpy(txt, 0, 0, "hello");
  out_val(old_u, 0, 0) = 6;
  static_cast<float *>(old_u->out[0]->pins[1]->val)[0] = 3;
  // Comparing these addresses after the call tells a moved pin from a copied value.
  vok_pin *kept_in0 = old_u->inp[0]->pins[0], *kept_out0 = old_u->out[0]->pins[0];
  vok_pin *fresh_in1 = new_u->inp[0]->pins[1];

  vok_swap_subset_of_corresponding_pins(old_u, new_u);

  // Moved: in 0.0 (scalar, joined), in 1.0 (text of the same size), out 0.0.
  EXPECT_EQ(new_u->inp[0]->pins[0], kept_in0);
  EXPECT_EQ(f_of_pin(kept_in0), new_u->inp[0]);
  EXPECT_EQ(in_val(new_u, 0, 0), 1.5f);
  EXPECT_EQ(new_u->inp[1]->pins[0]->writer, txt->out[0]->pins[0]);
  EXPECT_STREQ(static_cast<const char *>(new_u->inp[1]->pins[0]->val), "hello");
  EXPECT_EQ(new_u->out[0]->pins[0], kept_out0);
  EXPECT_EQ(sink->inp[0]->pins[0]->writer, new_u->out[0]->pins[0]);
  EXPECT_EQ(in_val(sink, 0, 0), 6);
  // Kept in place: in 0.1 (int against scalar), out 0.1 (f8 against f4),
  // new pins beyond the old unit's.
  EXPECT_EQ(new_u->inp[0]->pins[1], fresh_in1);
  // The pin that could not move keeps its join on the old unit; the join is neither dropped nor
  // handed to the int pin.
  EXPECT_EQ(old_u->inp[0]->pins[1]->writer, src->out[0]->pins[1]);
  EXPECT_EQ(new_u->out[0]->pins[1]->dim, 8);
  EXPECT_EQ(static_cast<float *>(old_u->out[0]->pins[1]->val)[0], 3);
  EXPECT_EQ(new_u->inp[1]->npins, 2);
  // The old unit's removal leaves the moved joins alone.
  remove_unit(old_u);
  EXPECT_EQ(new_u->inp[0]->pins[0]->writer, src->out[0]->pins[0]);
  EXPECT_EQ(sink->inp[0]->pins[0]->writer, new_u->out[0]->pins[0]);
  // A new value at the source is seen through the moved pin without executing anything, even
  // though the unit that first owned the pin is gone.
  out_val(src, 0, 0) = 8;
  EXPECT_EQ(in_val(new_u, 0, 0), 8);
}

int gExposes = 0;
int gWindow = 0;
void count_expose(int) { ++gExposes; }
// Asks for a redraw in the middle of the removal, so each unit with this method makes one request.
int remove_redrawing(def_unittype *u) {
  vok_redraw_window(gWindow);
  return vok_remove0(u);
}

// Three units make three requests while redraws are deferred, and the window is exposed once for
// all of them. After that the deferral is over: a single removal raises the count from 1 to 2 at
// once.
TEST_F(Swap, RedrawsOfRemovedUnitsAreDoneOnce) {
  gWindow = vok_open_window(10, 10, 40, 30, "circuit");
  vok_set_expose_method(gWindow, count_expose);
  gExposes = 0;
  def_unittype *c = void_unit(0, 0, top);
  for (int k = 0; k < 3; ++k) scalar_unit(c, 1, 1)->remove = remove_redrawing;
  vok_defer_redraws();
  remove_unit(c);
  EXPECT_EQ(gExposes, 0);
  vok_do_deferred_redraws();
  EXPECT_EQ(gExposes, 1);
  vok_do_deferred_redraws();  // nothing left
  EXPECT_EQ(gExposes, 1);
  scalar_unit(top, 1, 1)->remove = remove_redrawing;
  // The unit added in the line before is the last in top's queue, which is how it is reached here.
  remove_unit(top->last);  // not deferred: at once
  EXPECT_EQ(gExposes, 2);
  vok_winclose_id(gWindow);
}

// Each part of a path is looked up only among the direct members of the unit reached so far.
// "Get:area" goes through Get to area, but "area" alone fails because it is not directly in cls,
// and "Get:draw" fails because draw is not in Get. The search does not climb to the host either,
// so "outside" is not found.
TEST_F(Swap, MethodPathsResolveBelowTheClass) {
  def_unittype *cls = void_unit(0, 0, top);
  vok_indicate_export_of_methods(cls);
  def_unittype *get = void_unit(0, 0, cls);
  def_unittype *area = scalar_unit(get, 0, 1);
  def_unittype *draw = scalar_unit(cls, 1, 0);
  ASSERT_EQ(vok_name_unit("Get", get), 1);
  ASSERT_EQ(vok_name_unit("area", area), 1);
  ASSERT_EQ(vok_name_unit("draw", draw), 1);
  def_unittype *outside = scalar_unit(top, 1, 0);
  ASSERT_EQ(vok_name_unit("outside", outside), 1);
  struct Case {
    const char *path;
    def_unittype *want;
  } cases[] = {{"draw", draw},      {"Get", get},    {"Get:area", area}, {"area", nullptr},
               {"Get:draw", nullptr}, {"outside", nullptr}, {"Get:", nullptr}, {":area", nullptr},
               {"", nullptr},       {"Get:area:x", nullptr}};
  for (const Case &c : cases) EXPECT_EQ(vok_find_referenced_unit(c.path, cls), c.want) << c.path;
  EXPECT_EQ(vok_find_referenced_unit(nullptr, cls), nullptr);
  EXPECT_EQ(vok_find_referenced_unit("draw", nullptr), nullptr);
}

// Ordinary units of four kinds, and a null pointer, must all be answered with a plain no.
TEST_F(Swap, NoKindOfTheRuntimeIsAMethodUseOrReference) {
  def_unittype *units[] = {scalar_unit(top, 1, 1), void_unit(0, 0, top), no_op(1, top), return_unit(top)};
  for (def_unittype *u : units) {
    EXPECT_EQ(vok_is_use_method(u), 0);
    EXPECT_EQ(vok_is_virtual_prog_op(u), 0);
    EXPECT_EQ(vok_ref_of_method(u), nullptr);
  }
  EXPECT_EQ(vok_is_use_method(nullptr), 0);
}

TEST_F(Swap, DialogStateAndWindowFollowTheContent) {
  // Both dialogs share one format, so only their titles and answers tell them apart after the
  // exchange.
  const char *fmt = " Gain %0:10:2.5f %n Name %20t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
  def_unittype *a = E_input_window(__LINE__, __FILE__, 0, "First 0 0 0 0", fmt, ROOT);
  def_unittype *b = E_input_window(__LINE__, __FILE__, 0, "Second 0 0 0 0", fmt, ROOT);
  ASSERT_TRUE(a && b);
  vok_script_clear();
  vok_script_answer("First", "0=1 1=\"one\" Ok");
  exec_unit(a);
  vok_script_answer("Second", "0=2 1=\"two\" Ok");
  exec_unit(b);
  void *da = a->kind_data, *db = b->kind_data;
  vok_swap_units1(a, b, 0);
  EXPECT_EQ(a->kind_data, db);
  EXPECT_EQ(b->kind_data, da);
  // The dialog state points back at its unit. That pointer has to be turned round along with
  // kind_data, or the state would act on the wrong unit.
  EXPECT_EQ(vokdlg::dialog_of(a)->unit, a);
  EXPECT_EQ(vokdlg::dialog_of(b)->unit, b);
  EXPECT_EQ(out_val(a, 0, 0), 2);
  EXPECT_STREQ(static_cast<const char *>(a->out[2]->pins[0]->val), "two");
  // The widgets of the dialog now reached through a are b's former ones.
  ctrl_unit(T_SETPINS, a);
  EXPECT_EQ(out_val(a, 0, 0), 2);
  vok_script_answer("Second", "0=5 Ok");  // its title went along
  exec_unit(a);
  EXPECT_EQ(out_val(a, 0, 0), 5);
  // The answer meant for "Second" went to a, so b keeps the 1 from its first run and no answer is
  // left over.
  EXPECT_EQ(out_val(b, 0, 0), 1);
  EXPECT_EQ(vok_script_pending(), 0);
  // These two hang under ROOT, not under top, so the fixture's clean-up would not reach them.
  remove_unit(a);
  remove_unit(b);
}

}  // namespace
