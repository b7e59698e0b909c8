// Copies of units from their icons and the array_of unit: elements built from
// the operand's icon with the index token substituted, the operand's data in
// each, control codes forwarded past the own index, rebuilds, and container
// operands copied with the joins of their inner wires.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/array_of.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/variables.h"
#include "model/wires.h"
#include "zel_test_util.h"

namespace {

std::vector<unitptr> g_ctrl_seen;
int record_ctrl(int code, unitptr u) {
  if (code == -77) g_ctrl_seen.push_back(u);
  return 0;
}

class ArrayOfIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    ASSERT_NE(zt::LoadTestFolder(), nullptr);
    vok_script_clear();
    ZelResolveVarsWithSlotsOf(guRootIcon);
    Log()[0] = 0;
  }
  void TearDown() override {
    EXPECT_EQ(vok_script_pending(), 0);
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  }
  static char* Log() { return zt::Sym<char>("ztest_log"); }
  static unitptr Make(const char* type, const char* answer, int x, unitptr host = nullptr) {
    vok_script_answer("Create_Unit*", answer);
    unitptr icon = icon_unit(x, 100, type, nullptr, nullptr, nullptr, host ? host : guRootIcon);
    EXPECT_NE(icon, nullptr) << type;
    return icon;
  }
  // An array icon over dims followed by an "arrel" icon named by text.
  unitptr Array(std::vector<int> dims, const char* text) {
    unitptr a = zel_array_of(static_cast<int>(dims.size()), dims.data(), nullptr, ZelWrappedUnit(guRootIcon));
    EXPECT_NE(a, nullptr);
    array_icon_ = icon_unit(100, 100, nullptr, nullptr, nullptr, a, guRootIcon);
    operand_icon_ = Make("arrel", (std::string("0=\"") + text + "\" Ok").c_str(), 200);
    return a;
  }
  static vok_array_record* Rec(unitptr a) { return vok_array_record_of(a); }
  static int ChainLength(vok_array_record* r) {
    int n = 0;
    for (unitptr e = r->first; e; e = e->next) ++n;
    return n;
  }
  unitptr array_icon_ = nullptr;
  unitptr operand_icon_ = nullptr;
};

TEST_F(ArrayOfIcons, ElementsTakeTheIndexTheOperandsDataAndForwardedCodes) {
  unitptr a = Array({3}, "gain$#");
  unitptr op = ZelWrappedUnit(operand_icon_);
  EXPECT_STREQ(Log(), "gain$#;");  // no index current while the operand was made
  *vok_out_cell(op, 0, 0) = 7.5f;
  Log()[0] = 0;
  ctrl_unit(-3, a);
  vok_array_record* r = Rec(a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->operand, op);
  EXPECT_STREQ(Log(), "gain1;gain2;");
  ASSERT_EQ(ChainLength(r), 3);
  EXPECT_EQ(a->first, nullptr);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(r->elements[i], nullptr) << i;
    EXPECT_STREQ(r->elements[i]->name, op->name);
    if (i > 0) EXPECT_EQ(*vok_out_cell(r->elements[i], 0, 0), 7.5f) << i;
  }
  // The own index is current again: the operand's dialog reads "0".
  char* tok = ZelSubstituteArrayIndexToken(ZelIconRecord(operand_icon_)->creation_dialog);
  EXPECT_STREQ(tok, "0");
  std::free(tok);

  // A code goes to elements 1 and 2, not to the one of the own index.
  for (int i = 0; i < 3; ++i) r->elements[i]->ctrl = record_ctrl;
  g_ctrl_seen.clear();
  ctrl_unit(-77, a);
  EXPECT_EQ(g_ctrl_seen, (std::vector<unitptr>{r->elements[1], r->elements[2]}));

  // Another operand: every element is built again, exactly three remain.
  RemoveUnit(operand_icon_);
  operand_icon_ = Make("arrel", "0=\"b$#\" Ok", 200);
  *vok_out_cell(ZelWrappedUnit(operand_icon_), 0, 0) = 2;
  Log()[0] = 0;
  ctrl_unit(-3, a);
  EXPECT_STREQ(Log(), "b1;b2;");
  EXPECT_EQ(r->operand, ZelWrappedUnit(operand_icon_));
  EXPECT_EQ(ChainLength(r), 3);
  EXPECT_EQ(*vok_out_cell(r->elements[2], 0, 0), 2);
}

TEST_F(ArrayOfIcons, TwoDimensionsJoinTheComponentsAndNoArrayKeepsTheToken) {
  unitptr a = Array({3, 2}, "g$#");
  Log()[0] = 0;
  ctrl_unit(-3, a);
  EXPECT_STREQ(Log(), "g1,0;g2,0;g0,1;g1,1;g2,1;");
  vok_set_array_index(5, Rec(a));
  char* tok = ZelSubstituteArrayIndexToken(ZelIconRecord(operand_icon_)->creation_dialog);
  EXPECT_STREQ(tok, "2,1");
  std::free(tok);
  // An icon with no array before it.
  unitptr other = Make("arrel", "0=\"x$#\" Ok", 50);
  tok = ZelSubstituteArrayIndexToken(ZelIconRecord(other)->creation_dialog);
  EXPECT_STREQ(tok, "$#");
  std::free(tok);
  // An operand that is an operator is refused.
  zt::CaptureMessages();
  unitptr a2 = zel_array_of(1, std::vector<int>{2}.data(), nullptr, ZelWrappedUnit(guRootIcon));
  int one = 1;
  unitptr a3 = zel_array_of(1, &one, nullptr, ZelWrappedUnit(guRootIcon));
  ASSERT_EQ(a2->next, a3);
  ctrl_unit(-3, a2);
  EXPECT_TRUE(zt::Said("illegal: operand is operator!"));
  zt::ReleaseMessages();
  // A rebuilt array unit takes the own index of the unit it replaces.
  Rec(a2)->own_index = 1;
  ZelSwapParametersForArrayOf(a2, a3);
  EXPECT_EQ(Rec(a3)->own_index, 1);
  EXPECT_EQ(Rec(a2)->own_index, 0);
  remove_unit(a3);
  remove_unit(a2);
}

// The unit whose pin feeds pin k of the field.
unitptr Writer(vok_field* f, int k = 0) {
  vok_pin* w = f && k < f->npins ? f->pins[k]->writer : nullptr;
  return w && !(w->flags & VOK_PF_IN_VECTOR) ? static_cast<vok_field*>(w->owner)->owner : nullptr;
}

TEST_F(ArrayOfIcons, ContainerCopiedWithItsInnerJoins) {
  unitptr box_unit = void_unit(1, 1, ZelWrappedUnit(guRootIcon));
  unitptr box = icon_unit(300, 100, nullptr, nullptr, nullptr, box_unit, guRootIcon);
  unitptr i1 = Make("pins", "0=1 1=1 2=1 3=1 Ok", 100, box);
  unitptr i2 = Make("pins", "0=1 1=1 2=1 3=1 Ok", 200, box);
  unitptr u1 = ZelWrappedUnit(i1), u2 = ZelWrappedUnit(i2);
  ASSERT_NE(wire_unit(box, i1, box_unit->inp[0], u1->inp[0], 0, 2, box), nullptr);
  ASSERT_NE(wire_unit(i1, i2, u1->out[0], u2->inp[0], 0, 2, box), nullptr);
  unitptr w3 = wire_unit(i2, box, u2->out[0], box_unit->out[0], 0, 2, box);
  ASSERT_NE(w3, nullptr);
  // The joins of the original, as the copy must have them.
  ASSERT_EQ(Writer(u1->inp[0]), box_unit);
  ASSERT_EQ(Writer(u2->inp[0]), u1);
  ASSERT_EQ(Writer(box_unit->out[0]), u2);

  unitptr copy = CopyOrigFromIcon(box, 0, ZelWrappedUnit(guRootIcon));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->first, nullptr);
  unitptr c1 = copy->first, c2 = c1->next;
  ASSERT_NE(c2, nullptr);
  EXPECT_EQ(c2->next, nullptr);
  EXPECT_EQ(Writer(c1->inp[0]), copy);
  EXPECT_EQ(Writer(c2->inp[0]), c1);
  EXPECT_EQ(Writer(copy->out[0]), c2);

  // A copy without the inner units: the wire's end has no counterpart; it is
  // reported and nothing is joined.
  zt::CaptureMessages();
  unitptr empty = void_unit(1, 1, ZelWrappedUnit(guRootIcon));
  EXPECT_EQ(CopyConnectionsOfWire(w3, empty), 0);
  EXPECT_TRUE(zt::Said("no counterpart"));
  EXPECT_EQ(Writer(empty->out[0]), nullptr);
  zt::ReleaseMessages();
  remove_unit(empty);
  remove_unit(copy);
}

}  // namespace
