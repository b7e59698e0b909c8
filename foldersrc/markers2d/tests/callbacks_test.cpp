// Callback lists: names run in order, missing units warn, and '>' feeds the
// event into the free inputs of a unit.
#include <string>
#include <vector>

#include "m2d_test_util.h"
#include "markers2d_internal.h"

namespace {

using m2dtest::messages;

// Names of the units that ran, in order; recordRun() appends to it in place of real work, and
// SetUp() empties it.
std::vector<std::string> g_runs;
int recordRun(def_unittype* u) {
  g_runs.push_back(u->name);
  return 0;
}

// Each test gets a new circuit and an event whose index, position and marker coordinates differ,
// so a value found in an input shows which part of the event was fed there. The second button is
// left 0 between two pressed ones to reveal a wrong order.
class CallbackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { m2dtest::startRuntime(); }
  void SetUp() override {
    messages().clear();
    g_runs.clear();
    circuit_ = void_unit(0, 0, ROOT);
    circuit_->exec = vok_exec_void_unit;
    obj_.index = 4;
    obj_.mx = 1.5f;
    obj_.my = -2;
    obj_.but1 = 1;
    obj_.but3 = 1;
    // Two markers, so pos_ supplies 2 * 2 floats.
    obj_.num = 2;
    obj_.pos = pos_;
  }
  void TearDown() override { remove_unit(circuit_); }
  // A unit of the circuit with input fields of these descriptors.
  def_unittype* unit(const char* name, std::vector<const char*> inputs = {}) {
    std::vector<char*> in;
    for (const char* d : inputs) in.push_back(const_cast<char*>(d));
    def_unittype* u = primitive_unit3(static_cast<int>(in.size()), in.data(), 0, nullptr, circuit_);
    EXPECT_NE(u, nullptr);
    u->exec = recordRun;
    // The name must be set, because processCallbacks() finds its units by it.
    EXPECT_EQ(vok_name_unit(name, u), 1);
    return u;
  }
  static float pin(def_unittype* u, int field, int k) { return *f_of_p(u->inp[field]->pins[k]); }
  static vok_pin* arrayPin(def_unittype* u, int field) { return u->inp[field]->pins[0]; }
  // Gives an array input a length before the feed. The zeros make sure that values seen later come
  // from the event.
  static void presetArray(vok_pin* p, int n) {
    auto* buf = static_cast<float*>(calloc(static_cast<size_t>(n), sizeof(float)));
    vok_reassign_dynarray_p(p, n, buf);
  }

  def_unittype* circuit_ = nullptr;
  float pos_[4] = {1, 2, 3, 4};
  MarkerBase obj_{};
};

TEST_F(CallbackTest, NamesRunInListOrder) {
  unit("a");
  unit("b");
  unit("c");
  // missing lists the names expected in warnings; an empty string there means that an empty name
  // was looked up.
  struct Case {
    const char* list;
    std::vector<std::string> runs;
    std::vector<std::string> missing;
  } cases[] = {
      {"a, b;c", {"a", "b", "c"}, {}},
      {"c b a", {"c", "b", "a"}, {}},
      {"a  b;  c", {"a", "b", "c"}, {}},  // white space after a separator is passed over
      {"a;", {"a"}, {}},
      {"", {}, {}},
      {nullptr, {}, {}},
      {",a", {"a"}, {""}},  // a leading separator
      {"a,,b", {"a", "b"}, {""}},
      {"a , b", {"a", "b"}, {""}},  // a blank, then a comma
      {"x;a", {"a"}, {"x"}},
      {">y", {}, {"y"}},  // named without the '>'
  };
  // A single separator ends a name and the white space after it is skipped, so in "a , b" the
  // blank ends "a" and the comma then ends an empty name. A separator at the very end adds none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list ? c.list : "(null)");
    g_runs.clear();
    messages().clear();
    m2d::processCallbacks(c.list, &obj_);
    EXPECT_EQ(g_runs, c.runs);
    std::string warnings;
    for (const std::string& m : c.missing)
      warnings += "From prog_unit \"[unknown]\":\n   unable to find callback unit \"" + m + "\"!\n";
    EXPECT_EQ(messages(), warnings);
  }
  // The object's program unit is named in the warning.
  def_unittype* owner = unit("owner");
  obj_.prog = owner;
  messages().clear();
  m2d::processCallbacks("gone", &obj_);
  EXPECT_EQ(messages(), "From prog_unit \"owner\":\n   unable to find callback unit \"gone\"!\n");
}

TEST_F(CallbackTest, FeedingFillsTheFreeInputs) {
  // One field for each part of the event: index, mouse position, three buttons and the marker
  // positions.
  def_unittype* u = unit("probe", {"s1", "s2", "s3", "<F>"});
  m2d::processCallbacks("probe", &obj_);  // a plain name feeds nothing
  EXPECT_EQ(pin(u, 0, 0), 0.0f);
  EXPECT_EQ(vok_dim_of_dynarray_p(arrayPin(u, 3)), 0);
  m2d::processCallbacks(">probe", &obj_);
  // Both calls ran the unit; only the second one fed it.
  EXPECT_EQ(g_runs, (std::vector<std::string>{"probe", "probe"}));
  EXPECT_EQ(pin(u, 0, 0), 4.0f);
  EXPECT_EQ(pin(u, 1, 0), 1.5f);
  EXPECT_EQ(pin(u, 1, 1), -2.0f);
  EXPECT_EQ(pin(u, 2, 0), 1.0f);
  EXPECT_EQ(pin(u, 2, 1), 0.0f);
  EXPECT_EQ(pin(u, 2, 2), 1.0f);
  // An assertion that stops the test, as the loop below indexes four elements.
  ASSERT_EQ(vok_dim_of_dynarray_p(arrayPin(u, 3)), 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(f_of_p(arrayPin(u, 3))[k], pos_[k]);
  EXPECT_TRUE(messages().empty()) << messages();
}

TEST_F(CallbackTest, WiredFieldKeepsItsValues) {
  def_unittype* u = unit("probe", {"s1", "s2", "s3", "<F>"});
  def_unittype* src = primitive_unit(0, 1, 2, circuit_);
  ASSERT_NE(src, nullptr);
  *f_of_p(src->out[0]->pins[0]) = 7;
  *f_of_p(src->out[0]->pins[1]) = 8;
  // Joins the source's only output to the two-pin field, which would otherwise receive 1.5 and -2.
  ASSERT_GE(joinfields(src, u, out_[0], in_[1]), 0);
  m2d::processCallbacks(">probe", &obj_);
  EXPECT_EQ(pin(u, 1, 0), 7.0f);  // the wire's values
  EXPECT_EQ(pin(u, 1, 1), 8.0f);
  EXPECT_EQ(pin(u, 0, 0), 4.0f);  // the other three are fed
  EXPECT_EQ(pin(u, 2, 2), 1.0f);
  EXPECT_EQ(vok_dim_of_dynarray_p(arrayPin(u, 3)), 4);
  EXPECT_EQ(g_runs.size(), 1u);
}

TEST_F(CallbackTest, PositionArrayInPlaceOrReplaced) {
  def_unittype* u = unit("probe", {"<F>"});
  vok_pin* p = arrayPin(u, 0);
  presetArray(p, 4);
  // Kept to compare addresses: equal ones show that the array was filled without being replaced.
  float* before = f_of_p(p);
  m2d::processCallbacks(">probe", &obj_);
  EXPECT_EQ(f_of_p(p), before);  // the right length: filled where it is
  EXPECT_EQ(before[3], 4.0f);
  presetArray(p, 3);
  m2d::processCallbacks(">probe", &obj_);
  ASSERT_EQ(vok_dim_of_dynarray_p(p), 4);  // another length: a new array of 2 x num
  EXPECT_EQ(f_of_p(p)[2], 3.0f);
  // No markers: the array must become empty and not keep the four old values.
  obj_.num = 0;
  m2d::processCallbacks(">probe", &obj_);
  EXPECT_EQ(vok_dim_of_dynarray_p(p), 0);
}

TEST_F(CallbackTest, FlaggedFieldsArePassedOver) {
  def_unittype* u = unit("probe", {"s1", "s1", "s2"});
  // The flag makes the first one-pin field count as taken, so the index must go to the second.
  u->inp[0]->flag = 2;
  def_unittype* none = unit("plain");
  // Each name carries its own '>'. A unit without inputs has nothing to feed but must still run.
  m2d::processCallbacks(">probe >plain", &obj_);
  EXPECT_EQ(pin(u, 0, 0), 0.0f);
  EXPECT_EQ(pin(u, 1, 0), 4.0f);  // the first free one-pin field
  EXPECT_EQ(pin(u, 2, 0), 1.5f);
  EXPECT_EQ(g_runs, (std::vector<std::string>{"probe", "plain"}));
  (void)none;
}

}  // namespace
