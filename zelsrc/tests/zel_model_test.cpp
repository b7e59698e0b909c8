// The circuit model alone: icons, wires and the executor with nothing of the
// canvas, the shell or the folders linked, no X server and no display. What
// the model asks of the layers above goes through gZelModelHooks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/executor.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/wires.h"

namespace {

std::vector<std::string> g_log;
std::vector<unitptr> g_drawn;
int g_exit_after = -1;  // the exit flag is raised after this many runs

float& Val(vok_field* f, int k) { return *static_cast<float*>(f->pins[k]->val); }

// A source unit puts 7 and 8 out; a sink records what its input reads.
int exec_source(unitptr u) {
  g_log.push_back("source");
  Val(u->out[0], 0) = 7;
  Val(u->out[0], 1) = 8;
  return 0;
}
int exec_sink(unitptr u) {
  g_log.push_back("sink " + std::to_string(static_cast<int>(Val(u->inp[0], 0))) + " " +
                  std::to_string(static_cast<int>(Val(u->inp[0], 1))));
  return 0;
}
int exec_failing(unitptr u) {
  g_log.push_back("failing");
  (void)u;
  vok_throw("Test", "failed on purpose");
  return VOK_EXEC_EXCEPTION;
}

void record_draw(unitptr icon) { g_drawn.push_back(icon); }
int exit_requested() { return g_exit_after >= 0 && static_cast<int>(g_log.size()) >= g_exit_after; }

class Model : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    unsetenv("DISPLAY");
    vok_set_batchmode(1);
    vok_init();
  }
  void SetUp() override {
    saved_ = gZelModelHooks;
    gZelModelHooks.draw_icon = record_draw;
    gZelModelHooks.exit_requested = exit_requested;
    g_log.clear();
    g_drawn.clear();
    g_exit_after = -1;
    circuit_ = ZelMakeContainer(ROOT);
    root_ = icon_unit(0, 0, nullptr, nullptr, nullptr, circuit_, ROOT);
    ASSERT_TRUE(isIconUnit(root_));
  }
  void TearDown() override {
    RemoveUnit(root_);
    RemoveUnit(circuit_);
    gZelModelHooks = saved_;
  }

  // An icon at (x, y) wrapping a unit of two scalar input pins and two output pins.
  unitptr Icon(int x, int y, vok_exec_fn exec) {
    unitptr u = primitive_unit(1, 1, 2, 2, circuit_);
    u->exec = exec;
    unitptr icon = icon_unit(x, y, nullptr, nullptr, nullptr, u, root_);
    EXPECT_TRUE(isIconUnit(icon));
    return icon;
  }

  ZelModelHooks saved_{};
  unitptr circuit_ = nullptr;
  unitptr root_ = nullptr;
};

TEST_F(Model, IconsCarryTheirRecordPositionAndMethods) {
  unitptr a = Icon(40, 120, exec_source);
  IconRecord* r = ZelIconRecord(a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ZelWrappedUnit(a), r->wrapped);
  EXPECT_EQ(a->host, root_);
  float x, y;
  ZelIconPos(a, &x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 120);
  EXPECT_EQ(a->ctrl, ctrl_icon_unit);
  EXPECT_EQ(a->remove, remove_icon_unit);
  // Without the circuit reader and writer the runtime's data methods stay.
  EXPECT_FALSE(ZelReadsCircuitText(a));
  EXPECT_FALSE(ZelWritesCircuitText(a));
  // An icon's exec method draws it, through the hook.
  exec_unit(a);
  ASSERT_EQ(g_drawn.size(), 1u);
  EXPECT_EQ(g_drawn[0], a);
  EXPECT_EQ(NumSubiconsOf(root_), 1);
}

TEST_F(Model, WiresJoinPinsAndTheExecutorRunsTheQueueInOrder) {
  unitptr a = Icon(0, 100, exec_source);
  unitptr b = Icon(300, 100, exec_sink);
  // The ends may come in either order: the output is the source.
  unitptr w = wire_unit(b, a, ZelWrappedUnit(b)->inp[0], ZelWrappedUnit(a)->out[0], 0, 2, root_);
  ASSERT_TRUE(isWireUnit(w));
  WireRecord* r = ZelWireRecord(w);
  EXPECT_EQ(r->source, a);
  EXPECT_EQ(r->destination, b);
  EXPECT_TRUE(ZelWireConnectedToIcon(w, a));
  EXPECT_TRUE(ZelWireConnectedToIcon(w, b));
  ASSERT_EQ(ZelWireTableSize(r->psWireDef), 2);
  EXPECT_EQ(r->psWireDef->SrcOf[0], 0);
  EXPECT_EQ(r->psWireDef->SrcOf[1], 1);
  EXPECT_EQ(WireBetween(ZelWrappedUnit(a)->out[0], ZelWrappedUnit(b)->inp[0], root_), w);

  EXPECT_GE(zel_exec_unit(circuit_), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"source", "sink 7 8"}));

  // Removing the wire undoes the joins: the sink keeps its own values.
  EXPECT_EQ(remove_wire_unit(w), 0);
  Val(ZelWrappedUnit(b)->inp[0], 0) = 1;
  Val(ZelWrappedUnit(b)->inp[0], 1) = 2;
  g_log.clear();
  zel_exec_unit(circuit_);
  EXPECT_EQ(g_log, (std::vector<std::string>{"source", "sink 1 2"}));
}

TEST_F(Model, TheExitFlagStopsTheQueueWalk) {
  Icon(0, 0, exec_source);
  Icon(100, 0, exec_source);
  Icon(200, 0, exec_source);
  g_exit_after = 2;
  zel_exec_unit(circuit_);
  EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(Model, AnExceptionEndsTheQueueUnlessAHandlerFollows) {
  Icon(0, 0, exec_failing);
  Icon(100, 0, exec_source);
  EXPECT_EQ(zel_exec_unit(circuit_), VOK_EXEC_EXCEPTION);
  EXPECT_EQ(g_log, (std::vector<std::string>{"failing"}));
  vok_clear_exception();

  unitptr h = Icon(200, 0, exec_source);
  ZelWrappedUnit(h)->flags |= VOK_F_EXCEPTION_HANDLER;
  g_log.clear();
  // The handler runs after the failing unit; the unit between is passed over.
  EXPECT_GE(zel_exec_unit(circuit_), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"failing", "source"}));
}

}  // namespace
