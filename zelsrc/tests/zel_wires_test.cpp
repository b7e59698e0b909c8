// Wires between icons of the test folder: the runtime's joins and the
// connection tables agree after every change, and WIRE entries read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "canvas/draw.h"
#include "canvas/hot_zones.h"
#include "canvas/pointer_actions.h"
#include "canvas/windows.h"
#include "canvas/selection.h"
#include "canvas/wire_draw.h"
#include "canvas/wire_routing.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/circuits.h"
#include "zel_test_util.h"

namespace {

std::vector<std::string> g_msgs;
void printer(const char* txt) { g_msgs.push_back(txt ? txt : ""); }

bool Said(const std::string& part) {
  for (const std::string& m : g_msgs)
    if (m.find(part) != std::string::npos) return true;
  return false;
}

class Wires : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(zt::LoadTestFolder(), nullptr);
    g_msgs.clear();
    set_vok_errorhandler(printer, nullptr);
  }
  void TearDown() override {
    set_vok_errorhandler(nullptr, nullptr);
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  }

  // An icon of type "pins": inputs and outputs of n scalar pins, optionally
  // a vector field of dimension vec on each side and a text output.
  unitptr Pins(int x, int y, int nin, int nout, int inpins, int outpins, int vec = 0, int text = 0) {
    std::string a = "0=" + std::to_string(nin) + " 1=" + std::to_string(nout) + " 2=" + std::to_string(inpins) +
                    " 3=" + std::to_string(outpins) + " 4=" + std::to_string(vec) + " 5=" + std::to_string(text) +
                    " Ok";
    vok_script_answer("Create_Unit*", a.c_str());
    unitptr icon = icon_unit(x, y, "pins", nullptr, nullptr, nullptr, guRootIcon);
    EXPECT_NE(icon, nullptr);
    return icon;
  }
  static vok_field* In(unitptr icon, int k) { return ZelWrappedUnit(icon)->inp[k]; }
  static vok_field* Out(unitptr icon, int k) { return ZelWrappedUnit(icon)->out[k]; }
  static WireConnectionTable* Table(unitptr wire) { return ZelWireRecord(wire)->psWireDef; }

  // Every entry in use is a join in the runtime; every other pin of the
  // destination field is free, or fed by a whole-field entry.
  static void ExpectAgreement(vok_field* dst) {
    unitptr any = nullptr;
    for (unitptr s = guRootIcon->first; s; s = s->next) {
      if (!isWireUnit(s)) continue;
      vok_field* d = nullptr;
      getFieldsFromWireVarptr(nullptr, &d, ZelWireRecord(s));
      if (d == dst) any = s;
    }
    if (!any) {
      for (int k = 0; k < dst->npins; ++k) EXPECT_EQ(dst->pins[k]->writer, nullptr) << "pin " << k;
      return;
    }
    WireConnectionTable* t = Table(any);
    std::vector<int> fed(dst->npins, 0);
    for (int k = 0; k < ZelWireTableSize(t); ++k) {
      if (t->SrcOf[k] < 0) continue;
      unitptr c = t->WireThatFeeds[k];
      ASSERT_TRUE(isWireUnit(c));
      vok_field* src = nullptr;
      getFieldsFromWireVarptr(&src, nullptr, ZelWireRecord(c));
      vok_pin* sp = src->pins[src->npins == 1 ? 0 : t->SrcOf[k]];
      if (src->npins == 1 && is_legal_sv(dst, sp)) {
        for (int m = 0; m < dst->npins; ++m) {
          EXPECT_EQ(dst->pins[m]->writer, sp) << "whole field, pin " << m;
          fed[m] = 1;
        }
      } else {
        EXPECT_EQ(dst->pins[k]->writer, sp) << "pin " << k;
        fed[k] = 1;
      }
    }
    for (int k = 0; k < dst->npins; ++k)
      if (!fed[k]) EXPECT_EQ(dst->pins[k]->writer, nullptr) << "free pin " << k;
  }

  static std::string Saved(unitptr wire) {
    return zt::Written([&](FILE* f) { save_wire_unit(f, wire); });
  }

  static int Load(const std::string& text, int times = 1) {
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    int r = 0;
    for (int k = 0; k < times; ++k) r = load_wire_unit(f, guRootIcon);
    std::fclose(f);
    return r;
  }

  static int NumWires() {
    int n = 0;
    for (unitptr s = guRootIcon->first; s; s = s->next) n += isWireUnit(s);
    return n;
  }
  static unitptr LastWire() {
    for (unitptr s = guRootIcon->last; s; s = s->prev)
      if (isWireUnit(s)) return s;
    return nullptr;
  }
};

TEST_F(Wires, PinByPinConnectReconnectDisconnectAndRemoval) {
  unitptr a = Pins(0, 100, 0, 1, 1, 3);
  unitptr b = Pins(300, 100, 1, 0, 3, 1);
  unitptr c = Pins(0, 300, 0, 1, 1, 3);
  // The ends may come in either order.
  unitptr w1 = wire_unit(b, a, In(b, 0), Out(a, 0), 0, 2, guRootIcon);
  ASSERT_TRUE(isWireUnit(w1));
  WireRecord* r1 = ZelWireRecord(w1);
  EXPECT_EQ(r1->source, a);
  EXPECT_EQ(r1->destination, b);
  EXPECT_EQ(r1->shape->offset, 0);  // the destination lies right of the source
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Table(w1)->SrcOf[k], k);
  ExpectAgreement(In(b, 0));
  EXPECT_EQ(isConnected(a, w1), 1);
  EXPECT_EQ(WireBetween(In(b, 0), Out(a, 0), guRootIcon), w1);

  // A second wire into the field shares the table; its pin takes over.
  unitptr w2 = wire_unit(c, b, Out(c, 0), In(b, 0), 0, 0, guRootIcon);
  ASSERT_TRUE(isWireUnit(w2));
  EXPECT_EQ(Table(w2), Table(w1));
  EXPECT_EQ(Table(w1)->share_count, 1);
  ASSERT_GE(AddConnectionFromTo(ZelWireRecord(w2), 2, 1, w2), 0);
  EXPECT_EQ(Table(w1)->SrcOf[1], 2);
  EXPECT_EQ(Table(w1)->WireThatFeeds[1], w2);
  ExpectAgreement(In(b, 0));
  EXPECT_NE(Saved(w1).find("CONNECTIONS:  2 0->0 2->2\n"), std::string::npos);
  EXPECT_NE(Saved(w2).find("CONNECTIONS:  1 2->1\n"), std::string::npos);

  // Reconnect pin 1 to the first wire again.
  ASSERT_GE(AddConnectionFromTo(r1, 1, 1, w1), 0);
  ExpectAgreement(In(b, 0));
  EXPECT_EQ(ZelWireIsVoid(w2), 1);

  // Removing the void second wire keeps the table; removing the source icon
  // takes the first wire and its joins.
  remove_unit(w2);
  EXPECT_EQ(Table(w1)->share_count, 0);
  ExpectAgreement(In(b, 0));
  ZelRemoveIconWithWires(a);
  EXPECT_EQ(NumWires(), 0);
  ExpectAgreement(In(b, 0));

  // Removing the destination icon: no reader of c is left.
  unitptr w3 = wire_unit(c, b, Out(c, 0), In(b, 0), 0, 2, guRootIcon);
  ASSERT_TRUE(isWireUnit(w3));
  EXPECT_NE(Out(c, 0)->pins[1]->first_reader, nullptr);
  ZelRemoveIconWithWires(b);
  EXPECT_EQ(NumWires(), 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Out(c, 0)->pins[k]->first_reader, nullptr);
}

TEST_F(Wires, RefusedJoinKeepsTheOldConnection) {
  unitptr a = Pins(0, 100, 0, 1, 1, 3);
  unitptr t = Pins(0, 300, 0, 0, 1, 1, 0, 1);  // one text output
  unitptr b = Pins(300, 100, 1, 0, 3, 1);
  unitptr w1 = wire_unit(a, b, Out(a, 0), In(b, 0), 0, 2, guRootIcon);
  unitptr w2 = wire_unit(t, b, Out(t, 0), In(b, 0), 0, 0, guRootIcon);
  ASSERT_TRUE(isWireUnit(w1) && isWireUnit(w2));
  EXPECT_LT(AddConnectionFromTo(ZelWireRecord(w2), 0, 1, w2), 0);
  EXPECT_EQ(Table(w1)->SrcOf[1], 1);
  EXPECT_EQ(Table(w1)->WireThatFeeds[1], w1);
  ExpectAgreement(In(b, 0));
  // Out-of-range pins are refused without touching the table.
  EXPECT_LT(AddConnectionFromTo(ZelWireRecord(w1), 0, 3, w1), 0);
  EXPECT_LT(AddConnectionFromTo(ZelWireRecord(w1), -1, 0, w1), 0);
  ExpectAgreement(In(b, 0));
}

TEST_F(Wires, WholeFieldConnectionsJoinEveryPin) {
  unitptr s = Pins(0, 100, 0, 1, 1, 3, 3);   // out 0: 3 scalars, out 1: vector of 3
  unitptr d = Pins(300, 100, 1, 0, 3, 1, 3);  // in 0: 3 scalars, in 1: vector of 3
  unitptr o = Pins(0, 300, 0, 1, 1, 3);
  for (int k = 0; k < 3; ++k) *static_cast<float*>(Out(s, 0)->pins[k]->val) = 10.0f + k;
  float* vec = static_cast<float*>(Out(s, 1)->pins[0]->val);
  for (int k = 0; k < 3; ++k) vec[k] = 20.0f + k;

  // Vector into three scalars: all three pins show its elements.
  unitptr w1 = wire_unit(s, d, Out(s, 1), In(d, 0), 0, 1, guRootIcon);
  ASSERT_TRUE(isWireUnit(w1));
  EXPECT_EQ(Table(w1)->SrcOf[0], 0);
  ExpectAgreement(In(d, 0));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(*static_cast<float*>(In(d, 0)->pins[k]->val), 20.0f + k);

  // One pin into the field held whole: the whole connection goes first.
  unitptr w2 = wire_unit(o, d, Out(o, 0), In(d, 0), 0, 0, guRootIcon);
  ASSERT_GE(AddConnectionFromTo(ZelWireRecord(w2), 0, 2, w2), 0);
  EXPECT_EQ(Table(w1)->SrcOf[0], -1);
  ExpectAgreement(In(d, 0));
  // The whole field again clears the pin connection.
  ASSERT_GE(AddConnectionFromTo(ZelWireRecord(w1), 0, 0, w1), 0);
  EXPECT_EQ(Table(w1)->SrcOf[2], -1);
  ExpectAgreement(In(d, 0));
  remove_unit(w1);
  ExpectAgreement(In(d, 0));

  // Three scalars into a vector: the vector gathers them; removal undoes it.
  unitptr w3 = wire_unit(s, d, Out(s, 0), In(d, 1), 0, 1, guRootIcon);
  ASSERT_TRUE(isWireUnit(w3));
  EXPECT_EQ(Table(w3)->SrcOf[0], 0);
  vok_pin* dv = In(d, 1)->pins[0];
  ASSERT_NE(dv->writer, nullptr);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(static_cast<float*>(dv->val)[k], 10.0f + k);
  remove_unit(w3);
  EXPECT_EQ(dv->writer, nullptr);
  remove_unit(w2);
}

TEST_F(Wires, PackedFields) {
  unitptr s = Pins(0, 100, 0, 0, 1, 1, 4);
  unitptr d = Pins(300, 100, 0, 0, 1, 1, 4);
  unitptr e = Pins(300, 300, 0, 0, 1, 1, 2);
  EXPECT_EQ(wire_unit(s, e, Out(s, 0), In(e, 0), 0, 1, guRootIcon), nullptr);
  EXPECT_TRUE(Said("Packed Fields have incompatible dimension!"));
  EXPECT_EQ(NumWires(), 0);
  unitptr w = wire_unit(s, d, Out(s, 0), In(d, 0), 0, 1, guRootIcon);
  ASSERT_TRUE(isWireUnit(w));
  EXPECT_EQ(Table(w)->pin_count, -4);
  EXPECT_EQ(In(d, 0)->pins[0]->writer, Out(s, 0)->pins[0]);
  // Saved without pins; read back it records entry 0 and joins on W_REDRAW.
  std::string text = Saved(w);
  EXPECT_NE(text.find("CONNECTIONS:  0\n"), std::string::npos);
  remove_unit(w);
  EXPECT_EQ(In(d, 0)->pins[0]->writer, nullptr);
  Load(text);
  unitptr l = LastWire();
  ASSERT_TRUE(isWireUnit(l));
  EXPECT_EQ(ZelWireIsVoid(l), 0);
  EXPECT_EQ(In(d, 0)->pins[0]->writer, nullptr);
  ctrl_unit(W_REDRAW, l);
  EXPECT_EQ(In(d, 0)->pins[0]->writer, Out(s, 0)->pins[0]);
}

TEST_F(Wires, DefaultShapes) {
  unitptr a = Pins(200, 100, 0, 1, 1, 1);
  unitptr b = Pins(100, 300, 1, 0, 1, 1);
  unitptr w = wire_unit(a, b, Out(a, 0), In(b, 0), 0, 0, guRootIcon);
  float x1, y1, x2, y2;
  ASSERT_EQ(ZelWireEnds(w, &x1, &y1, &x2, &y2), 1);
  WireShape* sh = ZelWireRecord(w)->shape;
  EXPECT_FLOAT_EQ(sh->x, (x1 + x2) / 2);
  EXPECT_FLOAT_EQ(sh->y, (y1 + y2) / 2);
  EXPECT_FLOAT_EQ(sh->offset, -((x1 - x2) / 2 + 15));
  EXPECT_FLOAT_EQ(sh->x - sh->offset, x1 + 15);
  EXPECT_FLOAT_EQ(sh->x + sh->offset, x2 - 15);
  EXPECT_EQ(ZelWireIsVoid(w), 1);
}

TEST_F(Wires, WireEntryRoundTrip) {
  unitptr a = Pins(0, 100, 0, 2, 1, 3);
  unitptr b = Pins(300, 100, 2, 0, 3, 1);
  unitptr w = wire_unit(a, b, Out(a, 1), In(b, 1), 0, 2, guRootIcon);
  WireShape* sh = ZelWireRecord(w)->shape;
  sh->x = 150;
  sh->y = 72.5f;
  sh->offset = 0;
  EXPECT_EQ(Saved(w), "\nWIRE          0 1 -> 1 1 %150,72.5+0\nCONNECTIONS:  3 0->0 1->1 2->2\n");
  sh->offset = -12.5f;
  std::string text = Saved(w);
  EXPECT_NE(text.find("%150,72.5-12.5\n"), std::string::npos);
  remove_unit(w);
  ExpectAgreement(In(b, 1));
  EXPECT_EQ(Load("# a comment\n" + text), 0);
  unitptr l = LastWire();
  ASSERT_TRUE(isWireUnit(l));
  WireRecord* r = ZelWireRecord(l);
  EXPECT_EQ(r->source, a);
  EXPECT_EQ(r->destination, b);
  EXPECT_EQ(r->source_field, 1);
  EXPECT_EQ(r->dest_field, 1);
  EXPECT_FLOAT_EQ(r->shape->offset, -12.5f);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Table(l)->SrcOf[k], k);
  ExpectAgreement(In(b, 1));
  EXPECT_EQ(Saved(l), text);
  remove_unit(l);

  // Old format: destination pin first.
  Load("0 0 1 1 0 0 0\n 150 72 0 0 0 0\n 2 1 0 0 2\n");
  l = LastWire();
  ASSERT_TRUE(isWireUnit(l));
  EXPECT_EQ(Table(l)->SrcOf[1], 0);
  EXPECT_EQ(Table(l)->SrcOf[0], 2);
  ExpectAgreement(In(b, 0));
  EXPECT_EQ(DescribeWire(l), 0);
  EXPECT_EQ(DescribeWire(nullptr), -1);
  EXPECT_EQ(DescribeWire(a), -1);
}

// Inside a writer's scope the places come from an index of the queue; it is
// made again when the queue changes, so entries match those written outside.
TEST_F(Wires, WireEntriesInsideAWritersScopeFollowTheQueue) {
  unitptr a = Pins(0, 100, 0, 1, 1, 1);
  unitptr b = Pins(300, 100, 1, 0, 1, 1);
  unitptr c = Pins(600, 100, 1, 0, 1, 1);
  unitptr w = wire_unit(a, b, Out(a, 0), In(b, 0), 0, 2, guRootIcon);
  const std::string outside = Saved(w);
  ZelQueuePlaces places;
  EXPECT_EQ(Saved(w), outside);
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"b to the front", [&] { queue_unit(b, 0); }},
      {"a after c", [&] { vok_queue_after(a, c); }},
      {"c removed", [&] { RemoveUnit(c); }},
      {"a to the front again", [&] { queue_unit(a, 0); }},
  };
  for (const Step& s : steps) {
    s.change();
    const std::string inside = Saved(w);
    EXPECT_EQ(ZelQueuePlaceOf(a), queue_unit(a, -1)) << s.what;
    EXPECT_EQ(ZelQueuePlaceOf(b), queue_unit(b, -1)) << s.what;
    char want[64];
    std::snprintf(want, sizeof want, "WIRE          %d 0 -> %d 0 ", queue_unit(a, -1), queue_unit(b, -1));
    EXPECT_NE(inside.find(want), std::string::npos) << s.what << ": " << inside;
  }
}

TEST_F(Wires, BadWireEntriesAreSkipped) {
  unitptr a = Pins(0, 100, 0, 1, 1, 3);
  unitptr b = Pins(300, 100, 1, 0, 3, 1);
  (void)a;
  struct Case {
    const char* entry;
    const char* said;
  } cases[] = {
      {"\nWIRE          0 0 -> 1 4 %150,72+0\nCONNECTIONS:  1 0->0\n", "due to interface change in"},
      {"\nWIRE          0 3 -> 1 0 %150,72+0\nCONNECTIONS:  1 0->0\n", "due to interface change in"},
      {"\nWIRE          7 0 -> 1 0 %150,72+0\nCONNECTIONS:  1 0->0\n", "names no icon"},
      {"\nWIRE          0 0 -> -5 0 %150,72+0\nCONNECTIONS:  1 0->0\n", "names no icon"},
      {"\nWIRE          0 0 -> 1 0 %150,72+0\nCONNECTIONS:  1 0->3\n", "[wire left out]"},
      {"\nWIRE          0 0 -> 1 0 %150,72+0\nCONNECTIONS:  2 0->0 9->1\n", "[wire left out]"},
      {"\nWIRE          0 0 -> 1 0 %150,72+0\nCONNECTIONS:  1 -1->0\n", "[wire left out]"},
  };
  for (const Case& c : cases) {
    g_msgs.clear();
    // The good entry after the bad one is read normally.
    std::string good = "\nWIRE          0 0 -> 1 0 %150,72+0\nCONNECTIONS:  1 1->2\n";
    EXPECT_EQ(Load(std::string(c.entry) + good, 2), 0);
    EXPECT_TRUE(Said(c.said)) << c.entry;
    EXPECT_EQ(NumWires(), 1) << c.entry;
    unitptr l = LastWire();
    ASSERT_TRUE(isWireUnit(l));
    EXPECT_EQ(Table(l)->SrcOf[2], 1);
    ExpectAgreement(In(b, 0));
    remove_unit(l);
  }
  // A shape that cannot be read keeps the default.
  g_msgs.clear();
  Load("\nWIRE          0 0 -> 1 0 %abc\nCONNECTIONS:  0\n");
  EXPECT_TRUE(Said("error when reading wire!"));
  EXPECT_EQ(NumWires(), 1);
}

TEST_F(Wires, ModeTwoPairsFreePinsInOrder) {
  unitptr a = Pins(0, 100, 0, 1, 1, 3);
  unitptr b = Pins(300, 100, 1, 0, 5, 1);
  unitptr c = Pins(0, 300, 0, 1, 1, 2);
  unitptr d = Pins(0, 500, 0, 1, 1, 4);
  unitptr wc = wire_unit(c, b, Out(c, 0), In(b, 0), 0, 0, guRootIcon);
  ASSERT_GE(AddConnectionFromTo(ZelWireRecord(wc), 0, 1, wc), 0);
  ASSERT_GE(AddConnectionFromTo(ZelWireRecord(wc), 1, 3, wc), 0);
  // Four source pins against three free destination pins: nothing.
  unitptr wd = wire_unit(d, b, Out(d, 0), In(b, 0), 0, 2, guRootIcon);
  EXPECT_EQ(ZelWireIsVoid(wd), 1);
  // Three against three: 0->0, 1->2, 2->4.
  unitptr wa = wire_unit(a, b, Out(a, 0), In(b, 0), 0, 2, guRootIcon);
  WireConnectionTable* t = Table(wa);
  EXPECT_EQ(t->SrcOf[0], 0);
  EXPECT_EQ(t->SrcOf[2], 1);
  EXPECT_EQ(t->SrcOf[4], 2);
  EXPECT_EQ(t->WireThatFeeds[4], wa);
  ExpectAgreement(In(b, 0));
  EXPECT_EQ(Table(wa)->share_count, 2);
}

// Straightening after an end moved, ends (x1, y1) and (x2, y2).
TEST_F(Wires, StraighteningRules) {
  struct Case {
    const char* what;
    float x1, y1, x2, y2;
    WireShape in, out;
  } cases[] = {
      {"small offset, no icons: straight", 100, 100, 300, 200, {200, 150, 5}, {200, 150, 0}},
      {"40 apart: offset at most 5, x in the middle", 100, 100, 140, 200, {130, 150, 30}, {120, 150, 5}},
      {"20 apart: verticals 15 outside", 100, 100, 120, 200, {110, 150, 0}, {110, 150, -5}},
      {"10 above both ends: to the higher end", 100, 100, 400, 120, {250, 130, 50}, {250, 120, 50}},
      {"20 above, offset 10: to the nearer end", 100, 100, 400, 120, {250, 140, 10}, {250, 120, 10}},
  };
  for (const Case& c : cases) {
    WireShape s = c.in;
    straightenWireShape(&s, 0, c.x1, c.y1, c.x2, c.y2);
    EXPECT_FLOAT_EQ(s.x, c.out.x) << c.what;
    EXPECT_FLOAT_EQ(s.y, c.out.y) << c.what;
    EXPECT_FLOAT_EQ(s.offset, c.out.offset) << c.what;
  }
  // An icon that the lower run would cross keeps the run where it was.
  unitptr icon = Pins(220, 45, 0, 0, 1, 1);
  WireShape s = {250, 130, 50};
  straightenWireShape(&s, 0, 100, 100, 400, 120);
  EXPECT_FLOAT_EQ(s.y, 130);
  RemoveUnit(icon);
}

TEST_F(Wires, LocatingAndMovingSegments) {
  const float x1 = 100, y1 = 100, x2 = 400, y2 = 300;
  WireShape s = {250, 200, 100};  // verticals at 150 and 350
  // Middle run, 30 left of its middle: a drag sets its height.
  EXPECT_EQ(adjustWireShape(&s, 220, 203, 0, 5, x1, y1, x2, y2), 1);
  EXPECT_FLOAT_EQ(s.y, 200);
  EXPECT_EQ(adjustWireShape(&s, 220, 205, 1, 50, x1, y1, x2, y2), 1);
  EXPECT_FLOAT_EQ(s.y, 205);
  // First vertical: it moves to the pointer, the second stays.
  s = {250, 200, 100};
  EXPECT_EQ(adjustWireShape(&s, 160, 150, 1, 50, x1, y1, x2, y2), 1);
  EXPECT_FLOAT_EQ(s.x - s.offset, 160);
  EXPECT_FLOAT_EQ(s.x + s.offset, 350);
  // Second vertical.
  s = {250, 200, 100};
  EXPECT_EQ(adjustWireShape(&s, 340, 250, 1, 50, x1, y1, x2, y2), 1);
  EXPECT_FLOAT_EQ(s.x - s.offset, 150);
  EXPECT_FLOAT_EQ(s.x + s.offset, 340);
  // An end run is found by the probe but moves nothing.
  s = {250, 200, 100};
  EXPECT_EQ(adjustWireShape(&s, 120, 102, 0, 5, x1, y1, x2, y2), 1);
  EXPECT_EQ(adjustWireShape(&s, 120, 102, 1, 5, x1, y1, x2, y2), 0);
  EXPECT_FLOAT_EQ(s.x, 250);
  EXPECT_FLOAT_EQ(s.offset, 100);
  // Far from the wire.
  EXPECT_EQ(adjustWireShape(&s, 250, 20, 0, 5, x1, y1, x2, y2), 0);
}

TEST_F(Wires, MovesAndVoidWires) {
  unitptr a = Pins(0, 100, 0, 1, 1, 1);
  unitptr b = Pins(300, 100, 1, 0, 1, 1);
  unitptr c = Pins(300, 300, 1, 0, 1, 1);
  unitptr w = wire_unit(a, b, Out(a, 0), In(b, 0), 0, 2, guRootIcon);
  unitptr v = wire_unit(a, c, Out(a, 0), In(c, 0), 0, 0, guRootIcon);
  WireShape before = *ZelWireRecord(w)->shape;
  ZelSelectIcon(a);
  move_wire(w, 10, -5);  // one end selected: nothing
  EXPECT_FLOAT_EQ(ZelWireRecord(w)->shape->x, before.x);
  ZelSelectIcon(b);
  move_wire(w, 10, -5);
  EXPECT_FLOAT_EQ(ZelWireRecord(w)->shape->x, before.x + 10);
  EXPECT_FLOAT_EQ(ZelWireRecord(w)->shape->y, before.y - 5);
  // Void wires go when an action ends; the kept one stays even when void.
  guSelectedWire = v;
  UndrawVoidWires(nullptr, guRootIcon);
  EXPECT_EQ(NumWires(), 1);
  EXPECT_EQ(guSelectedWire, nullptr);
  unitptr v2 = wire_unit(a, c, Out(a, 0), In(c, 0), 0, 0, guRootIcon);
  UndrawVoidWires(v2, guRootIcon);
  EXPECT_EQ(NumWires(), 2);
  guSelectedWire = v2;
  RmSelectedWireIfVoid();
  EXPECT_EQ(guSelectedWire, nullptr);
  EXPECT_EQ(NumWires(), 1);
  guSelectedWire = w;
  RmSelectedWireIfVoid();
  EXPECT_EQ(guSelectedWire, w);
  remove_unit(w);
  EXPECT_EQ(guSelectedWire, nullptr);
}

TEST_F(Wires, WiresStayAfterTheIconsInTheQueue) {
  unitptr a = Pins(0, 100, 0, 1, 1, 1);
  unitptr b = Pins(300, 100, 1, 0, 1, 1);
  unitptr w = wire_unit(a, b, Out(a, 0), In(b, 0), 0, 2, guRootIcon);
  RepositionLastIcon(guRootIcon);
  EXPECT_EQ(guRootIcon->last, w);
  unitptr c = Pins(100, 100, 1, 0, 1, 1);
  RepositionLastIcon(guRootIcon);
  // Icons by x, the wire after them; the wrapped units at the same places.
  EXPECT_EQ(SubunitAtPos(0, guRootIcon), a);
  EXPECT_EQ(SubunitAtPos(1, guRootIcon), c);
  EXPECT_EQ(SubunitAtPos(2, guRootIcon), b);
  EXPECT_EQ(SubunitAtPos(3, guRootIcon), w);
  unitptr root = ZelWrappedUnit(guRootIcon);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(SubunitAtPos(k, root), ZelWrappedUnit(SubunitAtPos(k, guRootIcon)));
  // The wire's entry names the icons by these places.
  EXPECT_EQ(Saved(w).rfind("\nWIRE          0 0 -> 2 0 %", 0), 0u);
}

TEST_F(Wires, DraggedSelectionsTakeTheirWiresAlong) {
  IconWindow* cw = &gasIconWdw[ZEL_WDW_CIRCUIT];
  unitptr a = Pins(0, 100, 0, 1, 1, 1);
  unitptr b = Pins(300, 100, 1, 0, 1, 1);
  unitptr c = Pins(300, 300, 1, 0, 1, 1);
  unitptr ab = wire_unit(a, b, Out(a, 0), In(b, 0), 0, 2, guRootIcon);
  unitptr ac = wire_unit(a, c, Out(a, 0), In(c, 0), 0, 2, guRootIcon);
  ZelWireRecord(ac)->shape->offset = 5;
  ZelSelectIcon(a);
  ZelSelectIcon(b);
  WireShape s_ab = *ZelWireRecord(ab)->shape;
  EXPECT_EQ(ZelRepositionIcons(10, 95, cw, a), 1);
  float x, y;
  ZelIconPos(b, &x, &y);
  EXPECT_EQ(x, 310);
  EXPECT_EQ(y, 95);
  EXPECT_FLOAT_EQ(ZelWireRecord(ab)->shape->x, s_ab.x + 10);
  EXPECT_FLOAT_EQ(ZelWireRecord(ab)->shape->y, s_ab.y - 5);
  // The wire with one moved end is straightened; the other keeps its shape.
  ZelStraightenMovedWires();
  float x1, y1, x2, y2;
  ASSERT_EQ(ZelWireEnds(ac, &x1, &y1, &x2, &y2), 1);
  EXPECT_FLOAT_EQ(ZelWireRecord(ac)->shape->offset, 0);
  EXPECT_FLOAT_EQ(ZelWireRecord(ac)->shape->y, (y1 + y2) / 2);
  EXPECT_FLOAT_EQ(ZelWireRecord(ab)->shape->x, s_ab.x + 10);
  // Icons are kept inside the window.
  EXPECT_EQ(ZelRepositionIcons(-200, 95, cw, b), 1);
  ZelIconPos(a, &x, &y);
  EXPECT_EQ(x, 0);
  // A move without an offset moves nothing else.
  ZelIconPos(b, &x, &y);
  EXPECT_EQ(ZelRepositionIcons(static_cast<int>(x), static_cast<int>(y), cw, b), 0);
}

TEST_F(Wires, RoutingAroundIcons) {
  unitptr a = Pins(0, 100, 0, 1, 1, 1);
  unitptr b = Pins(400, 100, 1, 0, 1, 1);
  // A window too small for candidates: only the straightening acts.
  IconWindow* cw = &gasIconWdw[ZEL_WDW_CIRCUIT];
  int saved = cw->w;
  cw->w = 6;
  WireShape t = {200, 300, 10};
  improve_wire_shape(a, 85, 140, b, 405, 140, &t);
  cw->w = saved;
  EXPECT_FLOAT_EQ(t.offset, 0);
  EXPECT_FLOAT_EQ(t.y, 140);

  // Nothing between the ends: the default shape stays, straight.
  unitptr w = wire_unit(a, b, Out(a, 0), In(b, 0), 0, 1, guRootIcon);
  float x1, y1, x2, y2;
  ASSERT_EQ(ZelWireEnds(w, &x1, &y1, &x2, &y2), 1);
  WireShape* s = ZelWireRecord(w)->shape;
  EXPECT_FLOAT_EQ(s->x, (x1 + x2) / 2);
  EXPECT_FLOAT_EQ(s->y, (y1 + y2) / 2);
  EXPECT_FLOAT_EQ(s->offset, 0);
  remove_unit(w);

  // An icon across the straight path: the route crosses no icon.
  unitptr blocker = Pins(200, 100, 0, 0, 1, 1);
  w = wire_unit(a, b, Out(a, 0), In(b, 0), 0, 1, guRootIcon);
  s = ZelWireRecord(w)->shape;
  int cx[3], cy[3], n = 0;
  for (unitptr u : {a, blocker, b}) {
    float ix, iy;
    ZelIconPos(u, &ix, &iy);
    cx[n] = static_cast<int>(ix - 4.5f);
    cy[n++] = static_cast<int>(iy - 4.5f);
  }
  int ia = static_cast<int>(s->x - s->offset), ib = static_cast<int>(s->x + s->offset);
  EXPECT_EQ(num_icons_in_path(static_cast<int>(x1), static_cast<int>(y1), ia, static_cast<int>(s->y), ib,
                              static_cast<int>(x2), static_cast<int>(y2), 0, 2, cx, cy, 3),
            0);
  EXPECT_EQ(num_icons_in_path(static_cast<int>(x1), static_cast<int>(y1), 242, 140, 242, static_cast<int>(x2),
                              static_cast<int>(y2), 0, 2, cx, cy, 3),
            1);
  bool on_grid = (static_cast<int>(s->x) - 3) % 16 == 0 || static_cast<int>(s->y) % 16 == 0;
  EXPECT_TRUE(on_grid) << s->x << " " << s->y;

}

TEST_F(Wires, RoutingCounts) {
  // One obstacle 89 wide at (100, 100); source and destination none.
  const int cx[] = {100}, cy[] = {100};
  struct Case {
    int x1, y1, a, y, b, x2, y2, want;
  } cases[] = {
      {0, 150, 300, 150, 300, 400, 150, 1},  // first end run through it
      {0, 50, 50, 50, 50, 400, 50, 0},       // below it
      {0, 50, 150, 250, 150, 400, 250, 1},   // first vertical through it
      {0, 50, 50, 150, 350, 400, 50, 1},     // middle run through it
      {0, 50, 50, 150, 90, 400, 50, 0},      // middle run ends left of it
  };
  for (const Case& c : cases)
    EXPECT_EQ(num_icons_in_path(c.x1, c.y1, c.a, c.y, c.b, c.x2, c.y2, -1, -1, cx, cy, 1), c.want)
        << c.x1 << "," << c.y1 << " " << c.a << "," << c.y << "," << c.b;
  EXPECT_EQ(num_icons_in_path(0, 150, 300, 150, 300, 400, 150, 0, -1, cx, cy, 1), 0);  // the source's own
  // A vertical at X from ya to yb against the path (0,0) (100 | 50 | 200) (300,100).
  EXPECT_EQ(vertical_intersects_wireshape(0, 0, 100, 50, 200, 300, 100, 150, 0, 100), 1);  // middle run
  EXPECT_EQ(vertical_intersects_wireshape(0, 0, 100, 50, 200, 300, 100, 50, -10, 10), 1);  // first end run
  EXPECT_EQ(vertical_intersects_wireshape(0, 0, 100, 50, 200, 300, 100, 150, 60, 90), 0);
  EXPECT_EQ(vertical_intersects_wireshape(0, 0, 100, 50, 200, 300, 100, 100, 10, 40), 1);  // along the first vertical
}

TEST_F(Wires, WiresOfAContainersOwnFields) {
  // A container with one input and one output of a scalar each, two icons inside.
  unitptr cu = void_unit(1, 1, ZelWrappedUnit(guRootIcon));
  unitptr c = icon_unit(0, 0, nullptr, nullptr, nullptr, cu, guRootIcon);
  ASSERT_NE(c, nullptr);
  vok_script_answer("Create_Unit*", "0=1 1=1 2=1 3=1 4=0 5=0 Ok");
  unitptr p = icon_unit(100, 100, "pins", nullptr, nullptr, nullptr, c);
  vok_script_answer("Create_Unit*", "0=1 1=1 2=1 3=1 4=0 5=0 Ok");
  unitptr q = icon_unit(300, 100, "pins", nullptr, nullptr, nullptr, c);
  ASSERT_TRUE(p && q);
  // The container's input feeds the inner icon's input, pin by pin when
  // dragged from the container's pin, whole fields only the other way.
  EXPECT_EQ(InstallOrRemoveWire(In(p, 0), cu->inp[0], p, c, c), 1);
  EXPECT_EQ(ZelWireIsVoid(guSelectedWire), 1);
  EXPECT_EQ(InstallOrRemoveWire(cu->inp[0], In(p, 0), c, p, c), 1);
  unitptr w = guSelectedWire;
  ASSERT_TRUE(isWireUnit(w));
  EXPECT_EQ(ZelWireRecord(w)->source, c);
  EXPECT_EQ(ZelWireRecord(w)->destination, p);
  EXPECT_EQ(In(p, 0)->pins[0]->writer, cu->inp[0]->pins[0]);
  EXPECT_EQ(Saved(w).rfind("\nWIRE          -1 0 -> 0 0 %", 0), 0u);
  EXPECT_NE(Saved(w).find("CONNECTIONS:  1 0->0\n"), std::string::npos);
  // The inner output into the container's output.
  EXPECT_EQ(InstallOrRemoveWire(Out(q, 0), cu->out[0], q, c, c), 1);
  unitptr w2 = guSelectedWire;
  EXPECT_EQ(ZelWireRecord(w2)->destination, c);
  EXPECT_EQ(cu->out[0]->pins[0]->writer, Out(q, 0)->pins[0]);
  std::string text = Saved(w2);
  EXPECT_EQ(text.rfind("\nWIRE          1 0 -> -1 0 %", 0), 0u);
  remove_unit(w2);
  EXPECT_EQ(cu->out[0]->pins[0]->writer, nullptr);
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  load_wire_unit(f, c);
  std::fclose(f);
  EXPECT_EQ(cu->out[0]->pins[0]->writer, Out(q, 0)->pins[0]);
  // No wire within one icon, none between two inputs of sibling icons.
  EXPECT_EQ(InstallOrRemoveWire(Out(p, 0), In(p, 0), p, p, c), 0);
  EXPECT_EQ(InstallOrRemoveWire(In(p, 0), In(q, 0), p, q, c), 0);
  // Dragging onto the field a wire already joins replaces that wire; from
  // the input side only whole fields are joined, so the new one is void.
  EXPECT_EQ(InstallOrRemoveWire(Out(p, 0), In(q, 0), p, q, c), 1);
  unitptr first = guSelectedWire;
  EXPECT_EQ(ZelWireIsVoid(first), 0);
  EXPECT_EQ(In(q, 0)->pins[0]->writer, Out(p, 0)->pins[0]);
  EXPECT_EQ(InstallOrRemoveWire(In(q, 0), Out(p, 0), q, p, c), 1);
  // The selected wire is a new one (void, where the first carried a join);
  // the first is freed, so its address may come back.
  EXPECT_EQ(ZelWireIsVoid(guSelectedWire), 1);
  EXPECT_EQ(In(q, 0)->pins[0]->writer, nullptr);
  int wires = 0;
  for (unitptr s = c->first; s; s = s->next) wires += isWireUnit(s);
  EXPECT_EQ(wires, 3);  // each second drag replaced the first
  // Removing the container takes everything.
  ZelRemoveIconWithWires(c);
}

TEST_F(Wires, Highlight) {
  unitptr a = Pins(0, 100, 0, 1, 1, 1);
  unitptr b = Pins(300, 100, 1, 0, 1, 1);
  ZelHighlightIcon(1, a);
  EXPECT_EQ(guHighlightedIcon, a);
  ZelHighlightIcon(1, b);
  EXPECT_EQ(guHighlightedIcon, b);
  EXPECT_EQ(ZelIconRecord(a)->flags & ZEL_ICON_HIGHLIGHTED, 0u);
  ZelHighlightIcon(0, b);
  EXPECT_EQ(guHighlightedIcon, nullptr);
  EXPECT_EQ(ZelIconRecord(b)->flags & ZEL_ICON_HIGHLIGHTED, 0u);
}

}  // namespace
