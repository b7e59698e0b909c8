// Container interfaces: the kind switch and which Modify_Unit button may
// act at the cursor row of a table of 25 rows per side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/dialog_entries.h"
#include "model/fields.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/interfaces.h"
#include "model/wires.h"
#include "shell/dialogs.h"
#include "zel_test_util.h"

namespace {

std::vector<std::string> g_alerts;
int record_alert(const char* text) {
  g_alerts.push_back(text ? text : "");
  return 0;
}

class Interfaces : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(zt::LoadTestFolder(), nullptr);
    saved_alert_ = gZelModelHooks.alert;
    gZelModelHooks.alert = record_alert;
    g_alerts.clear();
    std::string f = " Container %n";
    for (int r = 0; r < 25; ++r)
      for (const char* side : {"inp", "out"})
        f += std::string(" %0:1:0:4b%l") + side + "|- %0:5:0:8b%lfloat|float[]|int[]|char[]|string|special %j" +
             (side[0] == 'o' ? " %n" : "");
    f += " Type will be  %b%l~~~~~plain~container~~~~~|thread_box";
    f += " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
    w_ = makeQueryWdw("Modify_Unit", f.c_str(), 0);
    ASSERT_NE(w_, nullptr);
  }
  void TearDown() override {
    gZelModelHooks.alert = saved_alert_;
    if (w_) remove_unit(w_);
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  }
  // Row r of a side (0 inputs, 1 outputs): entry 2r + 1 + side.
  static int Entry(int side, int r) { return 2 * r + 1 + side; }
  void Row(int side, int r, bool cont, const char* dim) {
    int e = Entry(side, r);
    *ZelValuePin(w_, 0, 3 * (e - 1)) = cont ? 1.0f : 0.0f;
    VokOutStrCpy(w_, e, 0, dim);
  }
  // Continuation, type and dimension text of a row.
  std::string Shown(int side, int r) {
    int e = Entry(side, r);
    const char* t = ZelTextOfField(w_, e);
    return std::to_string(static_cast<int>(*ZelValuePin(w_, 0, 3 * (e - 1)))) + "," +
           std::to_string(static_cast<int>(*ZelValuePin(w_, 0, 3 * (e - 1) + 1))) + "," + (t ? t : "");
  }
  bool Said(const char* part) const {
    for (const std::string& a : g_alerts)
      if (a.find(part) != std::string::npos) return true;
    return false;
  }

  unitptr w_ = nullptr;
  int (*saved_alert_)(const char*) = nullptr;
};

TEST_F(Interfaces, ButtonRules) {
  // Inputs: field 0 of rows 0 and 1 (a composite field), field 1 of row 2,
  // field 2 of row 3; rows 4 on blank.
  Row(0, 0, false, "1");
  Row(0, 1, true, "10");
  Row(0, 2, false, "3");
  Row(0, 3, false, "2");
  const int n = 3;
  struct Case {
    int action, row, field, pending, want;
    const char* said;
  } cases[] = {
      {ZEL_ACT_INS_FLD, 0, 0, -1, 1, nullptr},
      {ZEL_ACT_INS_FLD, 1, 0, -1, 0, "within %n a composite field"},
      {ZEL_ACT_DUP_FLD, 4, 3, -1, 0, nullptr},  // a blank row
      {ZEL_ACT_DEL_FLD, 2, 1, -1, 1, nullptr},
      {ZEL_ACT_DEL_FLD, 4, 3, 3, -1, nullptr},  // the empty pending row
      {ZEL_ACT_DEL_FLD, 4, 3, -1, 0, nullptr},  // out of range
      {ZEL_ACT_FLD_UP, 0, 0, -1, 0, nullptr},
      {ZEL_ACT_FLD_UP, 2, 1, -1, 1, nullptr},
      {ZEL_ACT_FLD_DOWN, 3, 2, -1, 0, nullptr},
      {ZEL_ACT_FLD_DOWN, 2, 1, -1, 1, nullptr},
      {ZEL_ACT_PIN_UP, 1, 0, -1, 1, nullptr},  // inside a field
      {ZEL_ACT_PIN_UP, 2, 1, -1, 2, nullptr},  // first row of a later field
      {ZEL_ACT_PIN_UP, 0, 0, -1, 0, nullptr},  // the first field
      {ZEL_ACT_PIN_UP, 4, 3, -1, 0, nullptr},
      {ZEL_ACT_DUP_PIN, 2, 1, -1, 1, nullptr},
      {ZEL_ACT_DUP_PIN, 4, 3, -1, 0, nullptr},
      {ZEL_ACT_DEL_PIN, 1, 0, -1, 1, nullptr},
      {ZEL_ACT_DEL_PIN, 0, 0, -1, 1, nullptr},  // first row of a field with more rows
      {ZEL_ACT_DEL_PIN, 2, 1, -1, 0, "Use \"Del Fld\" button"},
      {ZEL_ACT_DEL_PIN, 4, 3, 3, -1, nullptr},
      {ZEL_ACT_PIN_DOWN, 0, 0, -1, 1, nullptr},  // the next row continues the field
      {ZEL_ACT_PIN_DOWN, 2, 1, -1, 2, nullptr},
      {ZEL_ACT_PIN_DOWN, 3, 2, -1, 0, nullptr},  // the last field
      {ZEL_ACT_PIN_DOWN, 4, 3, -1, 0, nullptr},
      {-2, 0, 0, -1, 0, "unknown action"},
  };
  for (const Case& c : cases) {
    g_alerts.clear();
    int pending = c.pending;
    EXPECT_EQ(AllowAction(w_, c.action, Entry(0, c.row), c.field, n, &pending), c.want)
        << "action " << c.action << " row " << c.row;
    if (c.said) EXPECT_TRUE(Said(c.said)) << c.said;
    else EXPECT_TRUE(g_alerts.empty()) << "action " << c.action << " row " << c.row << ": " << g_alerts[0];
  }
  // The 25th row of the inputs in use: no room to insert or duplicate on
  // that side; the outputs are not concerned.
  for (int r = 4; r < 25; ++r) Row(0, r, false, "1");
  int pending = -1;
  g_alerts.clear();
  EXPECT_EQ(AllowAction(w_, ZEL_ACT_INS_FLD, Entry(0, 0), 0, 24, &pending), 0);
  EXPECT_TRUE(Said("Not enough space"));
  g_alerts.clear();
  EXPECT_EQ(AllowAction(w_, ZEL_ACT_DUP_PIN, Entry(0, 2), 1, 24, &pending), 0);
  EXPECT_TRUE(Said("Not enough space"));
  Row(1, 0, false, "1");
  EXPECT_EQ(AllowAction(w_, ZEL_ACT_INS_FLD, Entry(1, 0), 0, 1, &pending), 1);
}

TEST_F(Interfaces, TableOfAnInterface) {
  unitptr c = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  ASSERT_NE(c, nullptr);
  ZelAddField(0, "s3", 0, c);
  ZelAddField(1, "f10", 0, c);
  ZelAddField(0, "s1f10", 1, c);
  unitptr u = ZelWrappedUnit(c);
  ASSERT_EQ(u->ninp, 2);
  ASSERT_EQ(u->nout, 1);
  Row(0, 5, true, "7");  // left from an earlier pass: cleared
  ZelMakeInterfaceDescInWdw1(u, w_, -1, 0, 0);
  EXPECT_EQ(Shown(0, 0), "0,0,3");   // three scalars in one row
  EXPECT_EQ(Shown(0, 1), "0,1,10");  // a float vector of 10
  EXPECT_EQ(Shown(0, 2), "0,0,");
  EXPECT_EQ(Shown(0, 5), "0,0,");
  EXPECT_EQ(Shown(1, 0), "0,0,1");   // a scalar and a vector: two rows
  EXPECT_EQ(Shown(1, 1), "1,1,10");
  EXPECT_EQ(Shown(1, 2), "0,0,");
  // The empty pending row before input field 1, of type int[].
  ZelMakeInterfaceDescInWdw1(u, w_, 1, 0, 2);
  EXPECT_EQ(Shown(0, 0), "0,0,3");
  EXPECT_EQ(Shown(0, 1), "0,2,");
  EXPECT_EQ(Shown(0, 2), "0,1,10");
  EXPECT_EQ(Shown(1, 0), "0,0,1");
  // The short form: format numbers (minus the length of a single vector).
  ZelMakeInterfaceDescInWdw0(u, w_);
  EXPECT_STREQ(ZelTextOfField(w_, 1), "3");
  EXPECT_STREQ(ZelTextOfField(w_, 3), "-10");
  EXPECT_STREQ(ZelTextOfField(w_, 2), "2");
  EXPECT_STREQ(ZelTextOfField(w_, 5), "  ");
}

// Scripted passes of the Modify_Unit dialog: entry 3(2r + side) + 0, 1, 2
// is the flag, type and dimension of row r.
std::string Dim(int side, int r, const char* text) {
  return std::to_string(3 * (2 * r + side) + 2) + "=\"" + text + "\"";
}

TEST_F(Interfaces, ModifyUnitPasses) {
  unitptr c = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  ZelAddField(0, "s3", 0, c);
  ZelAddField(0, "s1f10", 1, c);
  unitptr u = ZelWrappedUnit(c);
  // 3 scalars become 4.
  vok_script_answer("Modify_Unit*", (Dim(0, 0, "4") + " OK").c_str());
  ZelModifyContainer(c);
  ASSERT_EQ(u->ninp, 1);
  EXPECT_EQ(u->inp[0]->npins, 4);
  // The scalar before the vector becomes 4 scalars; 0 is refused.
  vok_script_answer("Modify_Unit*", (Dim(1, 0, "4") + " OK").c_str());
  ZelModifyContainer(c);
  ASSERT_EQ(u->out[0]->npins, 5);
  EXPECT_EQ(t_of_p(u->out[0]->pins[3]), 's');
  EXPECT_EQ(t_of_p(u->out[0]->pins[4]), 'f');
  g_alerts.clear();
  vok_script_answer("Modify_Unit*", (Dim(1, 0, "0") + " OK").c_str());
  ZelModifyContainer(c);
  EXPECT_TRUE(Said("Dimension of zero only allowed"));
  EXPECT_EQ(u->out[0]->npins, 5);
  // A gap before a new entry: refused.
  g_alerts.clear();
  vok_script_answer("Modify_Unit*", (Dim(0, 5, "2") + " OK").c_str());
  ZelModifyContainer(c);
  EXPECT_TRUE(Said("Do not leave gaps"));
  EXPECT_EQ(u->ninp, 1);
  // The first free row becomes a new last field.
  vok_script_answer("Modify_Unit*", (Dim(0, 1, "2") + " OK").c_str());
  ZelModifyContainer(c);
  ASSERT_EQ(u->ninp, 2);
  EXPECT_EQ(u->inp[1]->npins, 2);
}

TEST_F(Interfaces, ModifyUnitButtons) {
  unitptr c = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  ZelAddField(0, "s3", 0, c);
  ZelAddField(1, "f4", 0, c);
  unitptr u = ZelWrappedUnit(c);
  auto pass = [&](int button, int side, int r, const char* dim) {
    std::string a = std::to_string(151 + button) + "=1 " + Dim(side, r, dim) + " OK";
    vok_script_answer("Modify_Unit*", a.c_str());
    ZelModifyContainer(c);
  };
  // Del Pin on the only row of a field: the Del Fld hint, nothing changes.
  g_alerts.clear();
  pass(8, 0, 0, "3");
  EXPECT_TRUE(Said("Use \"Del Fld\" button"));
  EXPECT_EQ(u->inp[0]->npins, 3);
  // Dup Pin on a row of 3 scalars: a float vector of 3 behind them.
  pass(7, 0, 0, "3");
  ASSERT_EQ(u->inp[0]->npins, 4);
  EXPECT_EQ(t_of_p(u->inp[0]->pins[3]), 'f');
  EXPECT_EQ(dim_of_p(u->inp[0]->pins[3]), 3);
  // Fld Down on field 0 (rows 0 and 1): the vector field comes first.
  pass(9, 0, 0, "3");
  ASSERT_EQ(u->ninp, 2);
  EXPECT_EQ(u->inp[0]->npins, 1);
  EXPECT_EQ(u->inp[1]->npins, 4);
  // Dup Fld on it, then Del Fld on the copy.
  pass(1, 0, 0, "4");
  ASSERT_EQ(u->ninp, 3);
  EXPECT_EQ(u->inp[1]->npins, 1);
  pass(2, 0, 1, "4");
  ASSERT_EQ(u->ninp, 2);
  EXPECT_EQ(u->inp[1]->npins, 4);
  // The toggle makes a thread box when the dialog ends.
  vok_script_answer("Modify_Unit*", "150=1 OK");
  ZelModifyContainer(c);
  EXPECT_TRUE(vok_is_thread_box(u));
}

TEST_F(Interfaces, ModifyUnitPinsIntoTheNeighbouringField) {
  unitptr c = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  ZelAddField(0, "s2", 0, c);
  ZelAddField(1, "f4", 0, c);
  unitptr u = ZelWrappedUnit(c);
  auto pass = [&](int button, int r, const char* dim) {
    std::string a = std::to_string(151 + button) + "=1 " + Dim(0, r, dim) + " OK";
    vok_script_answer("Modify_Unit*", a.c_str());
    ZelModifyContainer(c);
  };
  // Pin Up on the first row of a field does nothing.
  pass(4, 1, "4");
  EXPECT_EQ(u->ninp, 2);
  // Pin UP moves the vector to the end of field 0; field 1 is gone.
  pass(5, 1, "4");
  ASSERT_EQ(u->ninp, 1);
  ASSERT_EQ(u->inp[0]->npins, 3);
  EXPECT_EQ(t_of_p(u->inp[0]->pins[2]), 'f');
  // Pin DOWN on a field's last row, with a field below: to its start.
  ZelAddField(1, "s2", 0, c);
  pass(11, 1, "4");
  ASSERT_EQ(u->ninp, 2);
  EXPECT_EQ(u->inp[0]->npins, 2);
  ASSERT_EQ(u->inp[1]->npins, 3);
  EXPECT_EQ(t_of_p(u->inp[1]->pins[0]), 'f');
  // Ins Fld on field 1, then Pin UP of field 1's first row into the empty row.
  vok_script_answer("Modify_Unit*", ("151=1 " + Dim(0, 1, "4")).c_str());
  pass(5, 2, "4");  // the same dialog: its second pass
  ASSERT_EQ(u->ninp, 3);
  EXPECT_EQ(u->inp[1]->npins, 1);
  EXPECT_EQ(t_of_p(u->inp[1]->pins[0]), 'f');
  EXPECT_EQ(u->inp[2]->npins, 2);
  // The empty row stays before the field it was inserted at while that
  // field moves down: Ins Fld on field 1 (row 1), Fld Down from row 2,
  // then a type and dimension typed into the empty row (now row 2).
  vok_script_answer("Modify_Unit*", ("151=1 " + Dim(0, 1, "1")).c_str());
  vok_script_answer("Modify_Unit*", ("160=1 " + Dim(0, 2, "4")).c_str());
  vok_script_answer("Modify_Unit*", (std::to_string(3 * (2 * 2) + 1) + "=2 " + Dim(0, 2, "7") + " OK").c_str());
  ZelModifyContainer(c);
  ASSERT_EQ(u->ninp, 4);
  EXPECT_EQ(u->inp[1]->npins, 2);  // the s2 field moved up
  ASSERT_EQ(u->inp[2]->npins, 1);  // the new field before the vector field
  EXPECT_EQ(t_of_p(u->inp[2]->pins[0]), 'i');
  EXPECT_EQ(dim_of_p(u->inp[2]->pins[0]), 7);
  EXPECT_EQ(t_of_p(u->inp[3]->pins[0]), 'f');
  EXPECT_EQ(dim_of_p(u->inp[3]->pins[0]), 4);
}

TEST_F(Interfaces, ModifyUnitWithWires) {
  vok_script_answer("Create_Unit*", "0=0 1=1 2=1 3=3 4=0 5=0 Ok");
  unitptr a = icon_unit(0, 100, "pins", nullptr, nullptr, nullptr, guRootIcon);
  ASSERT_NE(a, nullptr);
  unitptr c = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  ZelAddField(0, "s1", 0, c);
  ZelAddField(1, "s3", 0, c);
  unitptr u = ZelWrappedUnit(c);
  vok_field* src = ZelWrappedUnit(a)->out[0];
  unitptr w = wire_unit(a, c, src, u->inp[1], 0, 2, guRootIcon);
  ASSERT_NE(w, nullptr);
  vok_field* fed = u->inp[1];
  ASSERT_EQ(fed->pins[2]->writer, src->pins[2]);
  auto pass = [&](int button, int r, const char* dim) {
    std::string a = (button >= 0 ? std::to_string(151 + button) + "=1 " : std::string()) + Dim(0, r, dim) + " OK";
    vok_script_answer("Modify_Unit*", a.c_str());
    ZelModifyContainer(c);
  };
  // Fld Up on the wired field: the wire follows it to index 0.
  pass(3, 1, "3");
  ASSERT_EQ(u->inp[0], fed);
  EXPECT_EQ(ZelWireRecord(w)->dest_field, 0);
  EXPECT_EQ(fed->pins[2]->writer, src->pins[2]);
  vok_field* s = nullptr;
  vok_field* d = nullptr;
  getFieldsFromWireVarptr(&s, &d, ZelWireRecord(w));
  EXPECT_EQ(d, fed);
  // A connected field is not deleted, connected scalars are not removed.
  g_alerts.clear();
  pass(2, 0, "3");
  EXPECT_TRUE(Said("Cannot delete connected field"));
  EXPECT_EQ(u->ninp, 2);
  pass(-1, 0, "1");  // no button: a dimension change only
  EXPECT_EQ(fed->npins, 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(fed->pins[k]->writer, src->pins[k]);
}

TEST_F(Interfaces, ContainerKind) {
  EXPECT_EQ(ZelMaxContainerEntries(), 25);
  unitptr c = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  ASSERT_NE(c, nullptr);
  unitptr u = ZelWrappedUnit(c);
  vok_unname_unit(0, u);
  ZelSetContainerType(1, c);
  EXPECT_TRUE(vok_is_thread_box(u));
  EXPECT_STREQ(ZelIconRecord(c)->label, "thread|box");
  vok_unname_unit(0, u);
  ZelSetContainerType(0, c);
  EXPECT_TRUE(vok_is_container_unit(u));
  EXPECT_STREQ(ZelIconRecord(c)->label, "con|tainer");
  // A named unit: the recorded default unit name follows, the label stays.
  ASSERT_EQ(vok_name_unit("box35", u), 1);
  IconRecord* r = ZelIconRecord(c);
  std::free(r->unit_name);
  r->unit_name = strdup("CONTAINER");
  ZelSetContainerType(1, c);
  EXPECT_STREQ(r->unit_name, "thread_box");
  EXPECT_STREQ(r->label, "con|tainer");
  ZelSetContainerType(0, c);
  EXPECT_STREQ(r->unit_name, "CONTAINER");
}

}  // namespace
