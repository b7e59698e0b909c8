// Fields and pins changed under wires, and copies of wires: after every
// operation the runtime's joins and every connection table agree.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "model/fields.h"
#include "model/icons.h"
#include "model/wire_copies.h"
#include "model/wires.h"
#include "shell/move_icons.h"
#include "zel_test_util.h"
#include "zel_wire_check.h"

namespace {

using zt::ExpectConsistent;

// The tests build small circuits from "pins" icons and wires, change fields or pins with the
// model's functions, and then check field numbers and table entries by hand. ExpectConsistent
// follows the changes to compare the whole circuit under guRootIcon.
class Fields : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(zt::LoadTestFolder(), nullptr);
    zt::CaptureMessages();
    // Set anew for every test, because one of the copy tests sets it to 0 and the variable
    // outlives the fixture.
    giShiftOfCopy = 25;
  }
  // guRootIcon is shared by the tests of this process, so units left in it would be seen by the
  // next test's checks. RemoveUnit has to unlink the last unit, or the loop would not end.
  void TearDown() override {
    zt::ReleaseMessages();
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  }

  // The arguments become the scripted answer to the icon's creation dialog, which must be in place
  // before icon_unit runs. Pins(host, 0, 0, 1, 2, 3, 3) answers "0=1 1=2 2=3 3=3 4=0 5=0 Ok": one
  // input and two output fields of three pins each. A nonzero vec adds a vector field behind the
  // scalar ones on both sides, and text adds a text output behind that.
  static unitptr Pins(unitptr host, int x, int y, int nin, int nout, int inpins, int outpins, int vec = 0,
                      int text = 0) {
    std::string a = "0=" + std::to_string(nin) + " 1=" + std::to_string(nout) + " 2=" + std::to_string(inpins) +
                    " 3=" + std::to_string(outpins) + " 4=" + std::to_string(vec) + " 5=" + std::to_string(text) +
                    " Ok";
    vok_script_answer("Create_Unit*", a.c_str());
    unitptr icon = icon_unit(x, y, "pins", nullptr, nullptr, nullptr, host);
    EXPECT_NE(icon, nullptr);
    return icon;
  }
  // The field is looked up by its present number at each call. After input 1 has been removed,
  // In(b, 1) is the field that used to be number 2.
  static vok_field* In(unitptr icon, int k) { return ZelWrappedUnit(icon)->inp[k]; }
  static vok_field* Out(unitptr icon, int k) { return ZelWrappedUnit(icon)->out[k]; }
  static WireRecord* Rec(unitptr w) { return ZelWireRecord(w); }
  // Entry k of SrcOf is the source pin that feeds destination pin k, or -1 if the table holds no
  // connection for it. Wires into the same field share one table, and WireThatFeeds[k] tells them
  // apart.
  static WireConnectionTable* Table(unitptr w) { return ZelWireRecord(w)->psWireDef; }
  // Joins the two fields pin by pin, so two fields of three scalars give SrcOf 0, 1, 2. Without c
  // the wire is placed in guRootIcon; a wire inside a container needs that container as c.
  static unitptr Wire(unitptr a, unitptr b, vok_field* fa, vok_field* fb, unitptr c = nullptr) {
    unitptr w = wire_unit(a, b, fa, fb, 0, 2, c ? c : guRootIcon);
    EXPECT_NE(w, nullptr);
    return w;
  }
  // Creates the wire without connecting any pins. The tests then add single pairs with
  // AddConnectionFromTo, which leaves chosen pins free.
  static unitptr Wire0(unitptr a, unitptr b, vok_field* fa, vok_field* fb, unitptr c = nullptr) {
    return wire_unit(a, b, fa, fb, 0, -1, c ? c : guRootIcon);
  }
  // Looks at the direct children of c; wires inside nested containers are not counted.
  static int Wires(unitptr c) {
    int n = 0;
    for (unitptr s = c->first; s; s = s->next) n += isWireUnit(s);
    return n;
  }
  // Walks backwards from the end of the list, so right after an operation that appended a wire
  // this returns the new one.
  static unitptr LastWire(unitptr c) {
    for (unitptr s = c->last; s; s = s->prev)
      if (isWireUnit(s)) return s;
    return nullptr;
  }
  // A container icon with an input and an output field of three scalar pins
  // and a pins icon inside, wired to both.
  unitptr Container(unitptr* inner) {
    // The input field and the three output fields are added in rising order, so no empty filler
    // fields arise between them.
    unitptr c = zt::MakeContainerIcon(guRootIcon, nullptr, {});
    ZelAddField(0, "s3", 0, c);
    ZelAddField(0, "s3", 1, c);
    ZelAddField(1, "s3", 1, c);
    ZelAddField(2, "s3", 1, c);
    *inner = Pins(c, 100, 100, 1, 3, 3, 3);
    Wire(c, *inner, In(c, 0), In(*inner, 0), c);
    Wire(*inner, c, Out(*inner, 0), Out(c, 0), c);
    // Output 1 is left unwired on both sides, so swapping outputs 0 and 2 passes over a free
    // field, and each inside wire can be told by its source field.
    Wire(*inner, c, Out(*inner, 2), Out(c, 2), c);
    ExpectConsistent(guRootIcon);
    return c;
  }
};

TEST_F(Fields, AddFieldBeyondTheEndFillsTheGapWithEmptyFields) {
  unitptr a = Pins(guRootIcon, 0, 0, 1, 2, 3, 3);
  EXPECT_EQ(ZelAddField(5, "s2f4", 1, a), 0);
  unitptr u = ZelWrappedUnit(a);
  // The icon starts with outputs 0 and 1. Adding number 5 makes six: the two old ones, the empty
  // fields 2 to 4, and the new one.
  ASSERT_EQ(u->nout, 6);
  for (int k = 2; k < 5; ++k) EXPECT_EQ(u->out[k]->npins, 0) << k;
  EXPECT_STREQ(fmt_of_f(u->out[5]), "s2f4");
  EXPECT_EQ(id_of_f(u->out[5]), 5);
}

TEST_F(Fields, RemovingAFieldRenumbersTheWiresBehindIt) {
  unitptr a = Pins(guRootIcon, 0, 0, 1, 4, 3, 3);
  unitptr b = Pins(guRootIcon, 200, 0, 3, 1, 3, 3);
  Wire(a, b, Out(a, 0), In(b, 0));
  // Input 1 of b stays free between the two wired inputs, so it can be removed while a wire still
  // ends behind it.
  unitptr w2 = Wire(a, b, Out(a, 2), In(b, 2));
  // Connected fields stay.
  EXPECT_EQ(ZelRemoveField(2, 0, b), -1);
  // The results differ by cause: -1 for a connected field, 0 for a number that doesn't exist, 1
  // for a field that was removed.
  EXPECT_EQ(ZelRemoveField(7, 0, b), 0);
  EXPECT_EQ(ZelRemoveField(1, 0, b), 1);
  // Input 2 moved down to 1, and the wire's record has to follow. Otherwise it would name a field
  // that is no longer there.
  EXPECT_EQ(Rec(w2)->dest_field, 1);
  ExpectConsistent(guRootIcon);
  // The last field: no wire changes.
  EXPECT_EQ(ZelRemoveField(3, 1, a), 1);
  EXPECT_EQ(Rec(w2)->source_field, 2);
  ExpectConsistent(guRootIcon);
  // A new wire into the renumbered field shares its table.
  unitptr c = Pins(guRootIcon, 0, 200, 1, 1, 3, 3);
  Wire0(c, b, Out(c, 0), In(b, 1));
  ExpectConsistent(guRootIcon);
}

TEST_F(Fields, SwappingOutputFieldsOfAContainerSwapsOutsideAndInsideWires) {
  unitptr inner = nullptr;
  unitptr c = Container(&inner);
  unitptr d = Pins(guRootIcon, 300, 0, 3, 1, 3, 3);
  unitptr out0 = Wire(c, d, Out(c, 0), In(d, 0));
  unitptr out2 = Wire(c, d, Out(c, 2), In(d, 2));
  EXPECT_EQ(ZelSwapFields(c, 0, 2, 1), 1);
  EXPECT_EQ(Rec(out0)->source_field, 2);
  EXPECT_EQ(Rec(out2)->source_field, 0);
  // The inside wires are recognised by their source field at the inner icon, which the swap does
  // not touch. The wire from inner output 0 must now end at container output 2, and the one from
  // output 2 at 0.
  int inside0 = 0, inside2 = 0;
  for (unitptr s = c->first; s; s = s->next)
    if (isWireUnit(s) && Rec(s)->destination == c) {
      if (Rec(s)->source_field == 0) inside0 = Rec(s)->dest_field;
      if (Rec(s)->source_field == 2) inside2 = Rec(s)->dest_field;
    }
  EXPECT_EQ(inside0, 2);
  EXPECT_EQ(inside2, 0);
  ExpectConsistent(guRootIcon);
  // Swapping a field with itself counts as done. Number 9 lies beyond the three outputs and is
  // refused with 0.
  EXPECT_EQ(ZelSwapFields(c, 1, 1, 1), 1);
  EXPECT_EQ(ZelSwapFields(c, 1, 9, 1), 0);
}

TEST_F(Fields, AddedPinsMoveTheConnectionsBehindThem) {
  unitptr a = Pins(guRootIcon, 0, 0, 1, 1, 3, 3);
  unitptr b = Pins(guRootIcon, 200, 0, 1, 1, 3, 3);
  unitptr w = Wire(a, b, Out(a, 0), In(b, 0));
  unitptr inner = nullptr;
  unitptr c = Container(&inner);
  // Destination side: entries 1 and 2 go to 4 and 5.
  vok_pin* p = ZelAddPin(nullptr, 3, 1, In(b, 0), b);
  ASSERT_NE(p, nullptr);
  // The old three pins plus three new ones make six. The format number npins_of equals the pin
  // count here because the pins are scalars; a lone vector is counted differently.
  EXPECT_EQ(In(b, 0)->npins, 6);
  EXPECT_EQ(npins_of(In(b, 0)), 6);
  // After three pins are inserted at position 1, the table reads 0, -1, -1, -1, 1, 2. The same
  // pointer is used for the later checks, as the table is changed in place.
  WireConnectionTable* t = Table(w);
  EXPECT_EQ(t->SrcOf[0], 0);
  EXPECT_EQ(t->SrcOf[1], -1);
  EXPECT_EQ(t->SrcOf[4], 1);
  EXPECT_EQ(t->SrcOf[5], 2);
  ExpectConsistent(guRootIcon);
  // Source side: pin 0 of a's output stays, the others go up by 2.
  ZelAddPin(nullptr, 2, 1, Out(a, 0), a);
  // A change at the source moves the values and not the entries: sources 1 and 2 become 3 and 4,
  // while source 0 stays. The table now reads 0, -1, -1, -1, 3, 4.
  EXPECT_EQ(t->SrcOf[4], 3);
  EXPECT_EQ(t->SrcOf[5], 4);
  ExpectConsistent(guRootIcon);
  // The container's input field is a source inside, its output a destination.
  ZelAddPin(nullptr, 1, 0, In(c, 0), c);
  ZelAddPin(nullptr, 1, 0, Out(c, 0), c);
  ExpectConsistent(guRootIcon);
  // The removed pins take their entries along.
  EXPECT_EQ(ZelRemovePin(4, In(b, 0), b), 0);  // connected
  // Pin 2 is one of the free inserted pins. Removing it pulls every later entry down by one, so
  // source 3 moves from entry 4 to entry 3.
  EXPECT_EQ(ZelRemovePin(2, In(b, 0), b), 1);
  EXPECT_EQ(t->SrcOf[3], 3);
  // A pin number past the end gives 0, the same result as for a connected pin.
  EXPECT_EQ(ZelRemovePin(9, In(b, 0), b), 0);
  ExpectConsistent(guRootIcon);
}

TEST_F(Fields, FormatNumbersOfVectorFields) {
  unitptr a = Pins(guRootIcon, 0, 0, 1, 1, 0, 3);
  vok_field* f = In(a, 0);
  while (f->npins) ZelRemovePin(0, f, a);
  // A negative count asks for one vector pin of that width, so -16 adds a single pin and npins_of
  // reports -16 for the field.
  ASSERT_NE(ZelAddPin(nullptr, -16, 0, f, a), nullptr);
  EXPECT_EQ(npins_of(f), -16);
  // A count of zero without a template describes no pin, so nothing is added and the result is
  // null.
  EXPECT_EQ(ZelAddPin(nullptr, 0, 0, f, a), nullptr);
  vok_field* g = Out(a, 0);
  ZelRemovePin(0, g, a);
  ZelRemovePin(0, g, a);
  ZelAddPin(nullptr, -8, 1, g, a);
  // One scalar and one vector count as two pins. The negative width is reported just while a
  // vector is alone in its field, which is why removing the scalar changes the number from 2 to
  // -8.
  EXPECT_EQ(npins_of(g), 2);
  EXPECT_EQ(ZelRemovePin(0, g, a), 1);
  EXPECT_EQ(npins_of(g), -8);
  // A template of a dynamic array gives one.
  vok_field* tf = mk_f(0, 0, nullptr);
  expand_field(tf, 0, "<I>");
  vok_pin* dyn = ZelAddPin(tf->pins[0], 0, 0, f, a);
  ASSERT_NE(dyn, nullptr);
  EXPECT_TRUE(vok_is_dynarray_p(dyn, 'i'));
  // The field now holds the new dynamic array in front of the vector, so the format number is a
  // plain pin count again.
  EXPECT_EQ(npins_of(f), 2);
  // The template field remains the test's own and is freed here; the field f keeps its own pin.
  rm_f(tf);
}

TEST_F(Fields, ModifyPinReplacesAFreePinAndRefusesAConnectedOne) {
  unitptr a = Pins(guRootIcon, 0, 0, 1, 1, 3, 3);
  unitptr b = Pins(guRootIcon, 200, 0, 1, 1, 3, 3);
  unitptr w = Wire0(a, b, Out(a, 0), In(b, 0));
  // Pin 2 is the one connected pin of the field, which leaves pins 0 and 1 free to be replaced.
  AddConnectionFromTo(Rec(w), 2, 2, w);
  EXPECT_EQ(ZelModifyPin('t', 40, 2, 0, 0, b), -1);
  EXPECT_TRUE(zt::Said("connected"));
  ExpectConsistent(guRootIcon);
  EXPECT_EQ(ZelModifyPin('s', 3, 0, 0, 0, b), 0);
  // One pin gave way to three scalars: 3 - 1 + 3 = 5. The connected pin 2 moved to 4 and is still
  // fed by source 2.
  EXPECT_EQ(In(b, 0)->npins, 5);
  EXPECT_EQ(Table(w)->SrcOf[4], 2);
  ExpectConsistent(guRootIcon);
  // A size of 0 makes a dynamic array, as f0 does in a format.
  EXPECT_EQ(ZelModifyPin('f', 0, 1, 0, 0, b), 0);
  EXPECT_TRUE(vok_is_dynarray_p(In(b, 0)->pins[1], 'f'));
  EXPECT_EQ(ZelModifyPin('t', 12, 0, 0, 0, b), 0);
  EXPECT_EQ(In(b, 0)->pins[0]->type, 't');
  // A pin that doesn't exist gives -1, like a connected one.
  EXPECT_EQ(ZelModifyPin('t', 12, 9, 0, 0, b), -1);
  ExpectConsistent(guRootIcon);
}

TEST_F(Fields, SwappedPinRegionsKeepTheirConnections) {
  unitptr a = Pins(guRootIcon, 0, 0, 1, 1, 3, 5);
  unitptr b = Pins(guRootIcon, 200, 0, 1, 1, 5, 3);
  unitptr w = Wire0(a, b, Out(a, 0), In(b, 0));
  // Starts from the identity, so that after each swap an entry's value shows which pin has moved
  // there.
  for (int k = 0; k < 5; ++k) AddConnectionFromTo(Rec(w), k, k, w);
  vok_pin* p1 = In(b, 0)->pins[1];
  // Destination side: [1, 3) behind [3, 5).
  ZelSwapAdjacentPinRegionsOfField(b, 0, 0, 1, 2, 3, 2);
  // The pin object itself changes its place and is not rebuilt, so pointers to it stay good.
  EXPECT_EQ(In(b, 0)->pins[3], p1);
  const int want[] = {0, 3, 4, 1, 2};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(Table(w)->SrcOf[k], want[k]) << k;
  ExpectConsistent(guRootIcon);
  // Source side: [0, 1) behind [1, 4).
  ZelSwapAdjacentPinRegionsOfField(a, 0, 1, 0, 1, 1, 3);
  ExpectConsistent(guRootIcon);
  // Source pin 0 moved to 3, and pins 1 to 3 moved down to 0 to 2. Applied to the values 0, 3, 4,
  // 1, 2 this gives 3, 2, 4, 0, 1; the entries keep their places because only the source side
  // changed.
  EXPECT_EQ(Table(w)->SrcOf[0], 3);
}

TEST_F(Fields, MovedPinsTakeTheirWiresIntoANewField) {
  unitptr a = Pins(guRootIcon, 0, 0, 1, 1, 3, 3);
  unitptr b = Pins(guRootIcon, 200, 0, 2, 1, 2, 3);
  // The last two pins of b's output field 0 are the only ones wired.
  unitptr c = Pins(guRootIcon, 400, 0, 1, 1, 3, 3);
  unitptr w = Wire0(b, c, Out(b, 0), In(c, 0));
  AddConnectionFromTo(Rec(w), 1, 0, w);
  AddConnectionFromTo(Rec(w), 2, 1, w);
  // Destination side: pins 1 and 2 of b's input 1 (fed by a) into a new field 0.
  unitptr win = Wire0(a, b, Out(a, 0), In(b, 1));
  AddConnectionFromTo(Rec(win), 0, 1, win);
  ExpectConsistent(guRootIcon);
  // The arguments after the unit are the side, the field, the first pin, the number of pins, the
  // target field, the position in it, and whether that field is to be created. Here pins 1 and 2
  // of output 0 go to position 0 of a new output 1. The result 0 says that the old field still has
  // pins and stays.
  EXPECT_EQ(ZelMovePinRegions(b, 1, 0, 1, 2, 1, 0, 1), 0);
  // Source side: the old wire fed nothing else and went; a new wire leaves field 1.
  ASSERT_EQ(ZelWrappedUnit(b)->nout, 2);
  unitptr moved = LastWire(guRootIcon);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(Rec(moved)->source_field, 1);
  // Source pins 1 and 2 are pins 0 and 1 of their new field, while the destination pins at c are
  // unchanged.
  EXPECT_EQ(Table(moved)->SrcOf[0], 0);
  EXPECT_EQ(Table(moved)->SrcOf[1], 1);
  ExpectConsistent(guRootIcon);
  // The last two pins of input 1 into a new field: input 1 empties and goes.
  EXPECT_EQ(ZelMovePinRegions(b, 0, 1, 0, 2, 2, 0, 1), 1);
  // The new field was created as number 2, but the emptied field 1 is deleted and the new one
  // moves down to 1. That leaves two inputs, and the result 1 reports the deletion.
  EXPECT_EQ(ZelWrappedUnit(b)->ninp, 2);
  EXPECT_EQ(In(b, 1)->npins, 2);
  bool found = false;
  for (unitptr s = guRootIcon->first; s; s = s->next)
    if (isWireUnit(s) && Rec(s)->destination == b) {
      // The wire from a must name the final number 1 and not the requested 2. Its connection,
      // source 0 to pin 1, is the same as before the move.
      EXPECT_EQ(Rec(s)->dest_field, 1);
      EXPECT_EQ(Table(s)->SrcOf[1], 0);
      found = true;
    }
  EXPECT_TRUE(found);
  ExpectConsistent(guRootIcon);
  // Breaches are refused.
  EXPECT_EQ(ZelMovePinRegions(b, 0, 0, 0, 1, 0, 0, 0), -1);
  EXPECT_EQ(ZelMovePinRegions(b, 0, 0, 1, 5, 1, 0, 0), -1);
  EXPECT_EQ(ZelMovePinRegions(b, 0, 0, 0, 1, 1, 9, 0), -1);
  ExpectConsistent(guRootIcon);
}

TEST_F(Fields, MovedPinsOfAContainerTakeTheInsideWires) {
  unitptr inner = nullptr;
  unitptr c = Container(&inner);
  // The container's single input is split: pin 0 stays in field 0, and pins 1 and 2 form field 1.
  // The inside wire that started at this one field has to be split along with it.
  EXPECT_EQ(ZelMovePinRegions(c, 0, 0, 1, 2, 1, 0, 1), 0);
  EXPECT_EQ(ZelWrappedUnit(c)->ninp, 2);
  ExpectConsistent(guRootIcon);
  // Here the target is an existing field. All three pins of output 2 go behind the first pin of
  // output 0, so output 2 empties and is deleted, which gives 1.
  EXPECT_EQ(ZelMovePinRegions(c, 1, 2, 0, 3, 0, 1, 0), 1);
  ExpectConsistent(guRootIcon);
}

TEST_F(Fields, SwappedValues) {
  vok_field* f = mk_f(0, 0, nullptr);
  // This gives six pins: texts of 10 and 4 characters at 0 and 1, scalars at 2 and 3, and vectors
  // of three floats and three ints at 4 and 5.
  expand_field(f, 0, "t10t4s2f3i3");
  // Nine letters and the closing zero fill the first buffer exactly. They can't fit into the
  // second one's four characters, so the swap has to make room.
  std::strcpy(static_cast<char*>(f->pins[0]->val), "abcdefghi");
  std::strcpy(static_cast<char*>(f->pins[1]->val), "xyz");
  SwapValuesOfPinPair(f->pins[0], f->pins[1]);
  // No character is cut: the shorter buffer grows.
  EXPECT_STREQ(static_cast<char*>(f->pins[0]->val), "xyz");
  EXPECT_STREQ(static_cast<char*>(f->pins[1]->val), "abcdefghi");
  *static_cast<float*>(f->pins[2]->val) = 1;
  *static_cast<float*>(f->pins[3]->val) = 2;
  SwapValuesOfPinPair(f->pins[2], f->pins[3]);
  EXPECT_EQ(*static_cast<float*>(f->pins[2]->val), 2);
  static_cast<float*>(f->pins[4]->val)[2] = 7.5f;
  static_cast<int*>(f->pins[5]->val)[2] = 3;
  SwapValuesOfPinPair(f->pins[4], f->pins[5]);
  // Vectors of different element types trade their types together with their values, so pin 4 must
  // be read as ints afterwards.
  EXPECT_EQ(f->pins[4]->type, 'i');
  EXPECT_EQ(static_cast<int*>(f->pins[4]->val)[2], 3);
  EXPECT_EQ(static_cast<float*>(f->pins[5]->val)[2], 7.5f);
  // A text and a scalar can't trade values; the call reports this in a message.
  SwapValuesOfPinPair(f->pins[0], f->pins[2]);
  EXPECT_TRUE(zt::Said("pins"));
  rm_f(f);
}

}  // namespace

namespace {

class WireCopies : public Fields {
 protected:
  static WireShape Shape(unitptr w) { return *ZelWireRecord(w)->shape; }
  // Writes straight into the wire's record. The tests set a shape before they copy, so that the
  // copy's shift can be computed from known numbers.
  static void SetShape(unitptr w, float x, float y, float off) { *ZelWireRecord(w)->shape = WireShape{x, y, off}; }
  // Lists the pairs of source pin and destination pin that this wire itself carries. The table may
  // also hold entries of other wires into the same field, hence the test of WireThatFeeds. A wire
  // joining source 2 to destination 1 gives {{2, 1}}.
  static std::vector<std::pair<int, int>> Carried(unitptr w) {
    std::vector<std::pair<int, int>> v;
    WireConnectionTable* t = Table(w);
    for (int k = 0; k < ZelWireTableSize(t); ++k)
      if (t->SrcOf[k] >= 0 && t->WireThatFeeds[k] == w) v.emplace_back(t->SrcOf[k], k);
    return v;
  }
};

TEST_F(WireCopies, BothEndsCopiedKeepThePinPairsAndShiftTheShape) {
  unitptr a = Pins(guRootIcon, 0, 0, 1, 1, 3, 3, 4);
  unitptr b = Pins(guRootIcon, 200, 0, 1, 1, 3, 3, 4);
  unitptr a2 = Pins(guRootIcon, 0, 300, 1, 1, 3, 3, 4);
  unitptr b2 = Pins(guRootIcon, 200, 300, 1, 1, 3, 3, 4);
  unitptr full = Wire(a, b, Out(a, 0), In(b, 0));
  EXPECT_TRUE(isFullConnection(full));
  SetShape(full, 100, 50, -7);
  unitptr c = InstallCopyOfWire(full, a2, b2, guRootIcon);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Carried(c), Carried(full));
  // With both ends copied the shape moves by the full giShiftOfCopy: x rises from 100 to 125 and y
  // falls from 50 to 25. The offset is not shifted.
  EXPECT_EQ(Shape(c).x, 125);
  EXPECT_EQ(Shape(c).y, 25);
  EXPECT_EQ(Shape(c).offset, -7);
  // A partial connection: the same entries.
  unitptr b3 = Pins(guRootIcon, 400, 300, 1, 1, 3, 3, 4);
  unitptr part = Wire0(a, b3, Out(a, 0), In(b3, 0));
  AddConnectionFromTo(Rec(part), 2, 1, part);
  EXPECT_FALSE(isFullConnection(part));
  unitptr b4 = Pins(guRootIcon, 400, 500, 1, 1, 3, 3, 4);
  unitptr c2 = InstallCopyOfWire(part, a2, b4, guRootIcon);
  ASSERT_NE(c2, nullptr);
  EXPECT_EQ(Carried(c2), (std::vector<std::pair<int, int>>{{2, 1}}));
  // A packed pair is joined as a whole and is no void copy.
  unitptr packed = Wire(a, b, Out(a, 1), In(b, 1));
  ASSERT_NE(packed, nullptr);
  unitptr c3 = InstallCopyOfWire(packed, a2, b2, guRootIcon);
  ASSERT_NE(c3, nullptr);
  EXPECT_FALSE(ZelWireIsVoid(c3));
  // The runtime's join is checked as well as the wire: the copied input vector must read from the
  // copied source, not from the original one.
  EXPECT_EQ(In(b2, 1)->pins[0]->writer, Out(a2, 1)->pins[0]);
  ExpectConsistent(guRootIcon);
  // A copy needs at least one new end; with neither given there is nothing to attach it to.
  EXPECT_EQ(InstallCopyOfWire(full, nullptr, nullptr, guRootIcon), nullptr);
}

TEST_F(WireCopies, OneEndCopied) {
  unitptr a = Pins(guRootIcon, 0, 0, 1, 1, 3, 3);
  unitptr b = Pins(guRootIcon, 200, 0, 1, 1, 3, 3);
  unitptr w = Wire(a, b, Out(a, 0), In(b, 0));
  SetShape(w, 100, 50, 3);
  unitptr b2 = Pins(guRootIcon, 200, 300, 1, 1, 3, 3);
  // A null source means that this end was not copied, so the new wire starts at the original a.
  unitptr c = InstallCopyOfWire(w, nullptr, b2, guRootIcon);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Rec(c)->source, a);
  EXPECT_EQ(Carried(c), Carried(w));
  // One moved end shifts the shape by half of giShiftOfCopy, 12.5: x becomes 100 + 12.5 and y 50 -
  // 12.5.
  EXPECT_EQ(Shape(c).x, 112.5f);
  EXPECT_EQ(Shape(c).y, 37.5f);
  ExpectConsistent(guRootIcon);
  // While deriving (offset 0) the shape stays.
  giShiftOfCopy = 0;
  unitptr b3 = Pins(guRootIcon, 400, 300, 1, 1, 3, 3);
  unitptr c2 = InstallCopyOfWire(w, nullptr, b3, guRootIcon);
  ASSERT_NE(c2, nullptr);
  EXPECT_EQ(Shape(c2).x, 100);
  EXPECT_EQ(Shape(c2).y, 50);
  ExpectConsistent(guRootIcon);
}

TEST_F(WireCopies, SourceCopiedGoesToTheNextPinOrTheNextField) {
  // d: two input fields of 4 pins; x feeds pin 2 of field 0.
  unitptr d = Pins(guRootIcon, 400, 0, 2, 1, 4, 3);
  unitptr x = Pins(guRootIcon, 0, 0, 1, 1, 3, 1);
  unitptr y = Pins(guRootIcon, 0, 200, 1, 1, 3, 3);
  unitptr wx = Wire0(x, d, Out(x, 0), In(d, 0));
  AddConnectionFromTo(Rec(wx), 0, 2, wx);
  SetShape(wx, 100, 50, 0);
  // y shares input field 0 of d with x, so the entries it fills decide where a copy of x's wire
  // may go.
  unitptr wy = Wire0(y, d, Out(y, 0), In(d, 0));
  AddConnectionFromTo(Rec(wy), 0, 0, wy);
  // Pin 1 free: the next field, pin 2.
  unitptr x2 = Pins(guRootIcon, 0, 400, 1, 1, 3, 1);
  // The destination is still d, and its pin 2 already has a writer, so the copy must find another
  // pin. Which one depends on whether the pins before it are all fed.
  unitptr c = InstallCopyOfWire(wx, x2, nullptr, guRootIcon);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Rec(c)->dest_field, 1);
  EXPECT_EQ(Carried(c), (std::vector<std::pair<int, int>>{{0, 2}}));
  // Copying the source end shifts the other way from copying the destination end: x is 100 - 12.5
  // and y is 50 + 12.5.
  EXPECT_EQ(Shape(c).x, 87.5f);
  EXPECT_EQ(Shape(c).y, 62.5f);
  ExpectConsistent(guRootIcon);
  // Pins 0 and 1 fed: the next pin of the same field.
  AddConnectionFromTo(Rec(wy), 1, 1, wy);
  unitptr x3 = Pins(guRootIcon, 0, 600, 1, 1, 3, 1);
  unitptr c2 = InstallCopyOfWire(wx, x3, nullptr, guRootIcon);
  ASSERT_NE(c2, nullptr);
  EXPECT_EQ(Rec(c2)->dest_field, 0);
  EXPECT_EQ(Carried(c2), (std::vector<std::pair<int, int>>{{0, 3}}));
  ExpectConsistent(guRootIcon);
  // Pin 3 now in use: the next field, whose pin 2 has a writer: nothing.
  unitptr x4 = Pins(guRootIcon, 0, 800, 1, 1, 3, 1);
  int before = Wires(guRootIcon);
  EXPECT_EQ(InstallCopyOfWire(wx, x4, nullptr, guRootIcon), nullptr);
  // A refused copy must leave no half-made wire behind in the circuit.
  EXPECT_EQ(Wires(guRootIcon), before);
  // The last field of its side: nothing.
  unitptr e = Pins(guRootIcon, 600, 0, 1, 1, 4, 3);
  unitptr we = Wire0(x, e, Out(x, 0), In(e, 0));
  // Pins 0 and 1 of e are free, so the next field would be tried, but e has just one input field.
  AddConnectionFromTo(Rec(we), 0, 2, we);
  EXPECT_EQ(InstallCopyOfWire(we, x4, nullptr, guRootIcon), nullptr);
  ExpectConsistent(guRootIcon);
}

TEST_F(WireCopies, CopiedAcrossChangedFieldsOnlyWhenEveryConnectionFits) {
  unitptr a = Pins(guRootIcon, 0, 0, 1, 1, 3, 3);
  unitptr b = Pins(guRootIcon, 200, 0, 1, 1, 3, 3);
  unitptr w = Wire0(a, b, Out(a, 0), In(b, 0));
  AddConnectionFromTo(Rec(w), 2, 1, w);
  unitptr a2 = Pins(guRootIcon, 0, 300, 1, 1, 3, 2);
  unitptr b2 = Pins(guRootIcon, 200, 300, 1, 1, 3, 3);
  int before = Wires(guRootIcon);
  // The wire uses source pin 2, while the output of a2 has pins 0 and 1 only. A single pair that
  // doesn't fit refuses the whole copy.
  EXPECT_EQ(ZelWireCanBeCopied(a2, b2, Out(a2, 0), In(b2, 0), w, guRootIcon), nullptr);
  EXPECT_EQ(Wires(guRootIcon), before);
  unitptr a3 = Pins(guRootIcon, 0, 500, 1, 1, 3, 3);
  SetShape(w, 10, 20, 30);
  unitptr c = ZelWireCanBeCopied(a3, b2, Out(a3, 0), In(b2, 0), w, guRootIcon);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Carried(c), (std::vector<std::pair<int, int>>{{2, 1}}));
  // The shape is taken over unchanged although giShiftOfCopy is 25 here; this function does not
  // shift.
  EXPECT_EQ(Shape(c).x, 10);
  EXPECT_EQ(Shape(c).offset, 30);
  ExpectConsistent(guRootIcon);
}

TEST_F(WireCopies, InterfaceFieldFittedToAWire) {
  unitptr inner = nullptr;
  unitptr c = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  ZelAddField(0, "f8s1", 1, c);
  ZelAddField(1, "t20", 1, c);
  inner = Pins(c, 100, 100, 1, 1, 3, 3, 8, 1);
  // Outputs 0 to 2 of the inner icon are its scalars, its vector and its text, so the mixed field
  // becomes number 3.
  ZelAddField(3, "f8s1", 1, inner);
  unitptr wf = Wire(inner, c, Out(inner, 3), Out(c, 0), c);
  ASSERT_TRUE(isFullConnection(wf));
  unitptr wt = Wire(inner, c, Out(inner, 2), Out(c, 1), c);
  ExpectConsistent(guRootIcon);
  // primitive_unit3 takes plain char pointers, so the formats are kept in writable arrays and not
  // passed as string literals.
  char s1[] = "s2", s2[] = "s1";
  char* outs[] = {s1, s2};
  unitptr u = primitive_unit3(0, nullptr, 2, outs, guRootIcon);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(ModifyFieldForWire(wf, 0, 1, u), 1);
  // The field started as two scalars and is rebuilt from the wire's field f8s1. The vector of
  // fixed size becomes a dynamic float array, while the scalar stays a scalar.
  EXPECT_TRUE(vok_is_dynarray_p(u->out[0]->pins[0], 'f'));
  EXPECT_EQ(u->out[0]->pins[1]->type, 's');
  EXPECT_EQ(ModifyFieldForWire(wt, 1, 1, u), 1);
  EXPECT_EQ(u->out[1]->pins[0]->type, 't');
  // A text pin keeps its length of 20, unlike the vector above, which loses its fixed size.
  EXPECT_EQ(u->out[1]->pins[0]->dim, 20);
  // The unit has outputs 0 and 1, so number 5 is refused with 0.
  EXPECT_EQ(ModifyFieldForWire(wt, 5, 1, u), 0);
  remove_unit(u);
}

TEST_F(WireCopies, ModifyOrAddFieldRewritesTheFormat) {
  unitptr a = Pins(guRootIcon, 0, 0, 1, 1, 3, 3);
  unitptr u = ZelWrappedUnit(a);
  ZelModifyOrAddField(4, "s2", 0, a);
  EXPECT_EQ(u->ninp, 5);
  EXPECT_STREQ(fmt_of_f(u->inp[4]), "s2");
  // Asking for the format that a field already has must leave its pins alone, so the very same pin
  // object is expected afterwards.
  vok_pin* kept = u->inp[4]->pins[0];
  ZelModifyOrAddField(4, "s2", 0, a);
  EXPECT_EQ(u->inp[4]->pins[0], kept);
  // Each row: the field's format before, the new format, the format after.
  struct Row {
    const char *before, *format, *after;
  } rows[] = {
      {"s1", "<image>", "v0"},      {"s2", "<F>", "<F>"},       {"f16s1", "<F>s1", "f16s1"},
      {"s1", "s2q", "s2"},          {"<F>", "<I>", "<I>"},      {"s3", "<zel.T>", "v0"},      {"s3", "<zel.T>s1", "<zel.T>s1"},
  };
  // Messages are cleared for each row, so a complaint about 'q' counts for the row that caused it.
  // That row still takes over the readable part "s2". The rows also show that f16s1 keeps its
  // fixed vector when "<F>s1" is asked for.
  for (const Row& r : rows) {
    zt::ClearMessages();
    expand_field(u->inp[0], 0, r.before);
    ZelModifyOrAddField(0, r.format, 0, a);
    EXPECT_STREQ(fmt_of_f(u->inp[0]), r.after) << r.format;
    EXPECT_EQ(zt::Said("illegal format char: 'q'"), std::string(r.format) == "s2q") << r.format;
  }
  // Output side: a "*" dynamic array at pin 3 stays.
  expand_field(u->out[0], 0, "s3f0");
  vok_pin* star = u->out[0]->pins[3];
  vok_reassign_dynarray_p(star, 0, nullptr);
  // The rewritten format puts "-" in the place of the pin that is to be kept, which is how the
  // next call spares it.
  EXPECT_EQ(ZelRewriteOutputFormat("s3f0", u->out[0]), "s3-");
  ZelModifyOrAddField(0, "s3f0i2", 1, a);
  EXPECT_EQ(u->out[0]->pins[3], star);
  // Three scalars, the kept dynamic array and one vector of two ints make five pins.
  EXPECT_EQ(u->out[0]->npins, 5);
}

TEST_F(WireCopies, DefinitionsOfAFormat) {
  struct Row {
    // len is the number of characters that the first definition takes up, and pins is what it adds
    // to the count. "s12f" takes three characters and gives twelve scalars, while "f16" takes
    // three and gives one vector. A character that can't be read is stepped over alone and adds no
    // pin.
    const char* text;
    int len, pins;
  } rows[] = {{"s", 1, 1},   {"s0", 2, 1},      {"s12f", 3, 12}, {"f16", 3, 1}, {"t", 1, 1},
              {"<F>s", 3, 1}, {"<abc", 1, 0},    {"q1", 1, 0},    {"x", 1, 1},   {"v0s", 2, 1}};
  for (const Row& r : rows) {
    // The function adds to n and does not set it, so each row needs its own zero.
    int n = 0;
    const char* next = next_pindef_in_fmt(r.text, &n);
    ASSERT_NE(next, nullptr) << r.text;
    EXPECT_EQ(next - r.text, r.len) << r.text;
    EXPECT_EQ(n, r.pins) << r.text;
  }
  int n = 0;
  // Null marks the end of the text, which is what stops a loop over a whole format.
  EXPECT_EQ(next_pindef_in_fmt("", &n), nullptr);
  for (const char* p = "s3f0<F>t20"; p && *p;) p = next_pindef_in_fmt(p, &n);
  // The sum over the format is 3 scalars + 1 dynamic array + 1 for <F> + 1 text = 6.
  EXPECT_EQ(n, 6);
}

}  // namespace
