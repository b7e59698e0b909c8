// The array operator: its record, the elements run in index order with their
// index current, the operand at the own index, several dimensions, and the
// kept-aside element queue removed with the unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vok.h"

namespace {

std::vector<std::string> g_runs;

int exec_element(def_unittype* u) {
  std::string s = u->name;
  if (int* idx = vok_current_array_index(u)) {
    for (int k = 0; k < vok_dim_of_array_unit(u->host); ++k) s += (k ? "," : ":") + std::to_string(idx[k]);
  }
  g_runs.push_back(s);
  return 0;
}

class ArrayOf : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vok_set_batchmode(1);
    vok_init();
  }
  void SetUp() override {
    g_runs.clear();
    circuit_ = void_unit(0, 0, ROOT);
  }
  void TearDown() override { remove_unit(circuit_); }
  // An array over dims with an operand after it; elements under the array.
  def_unittype* Make(std::vector<int> dims, int own) {
    def_unittype* a = array_of(static_cast<int>(dims.size()), dims.data(), nullptr, circuit_);
    if (!a) return nullptr;
    operand_ = primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, circuit_);
    operand_->exec = exec_element;
    vok_name_unit("op", operand_);
    vp_reset(a);
    vok_array_record* r = VP_GET_PTR(a, vok_array_record);
    EXPECT_EQ(r, vok_array_record_of(a));
    for (int i = 0; i < r->count; ++i) {
      if (i == own) continue;
      def_unittype* e = primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, a);
      e->exec = exec_element;
      vok_name_unit(("e" + std::to_string(i)).c_str(), e);
      r->elements[i] = e;
    }
    r->operand = operand_;
    r->own_index = own;
    // The elements' queue is kept in the record, as the editor leaves it.
    r->first = a->first;
    r->last = a->last;
    a->first = a->last = nullptr;
    return a;
  }
  def_unittype* circuit_ = nullptr;
  def_unittype* operand_ = nullptr;
};

TEST_F(ArrayOf, RunsEachElementWithItsIndexAndTheOperandAtTheOwnIndex) {
  def_unittype* a = Make({3}, 1);
  ASSERT_TRUE(a);
  EXPECT_TRUE(vok_is_array_unit(a));
  EXPECT_TRUE(isOperator(a));
  EXPECT_EQ(a->inp[0]->fmtnum, 1);
  EXPECT_EQ(find_operand_for_array_of(0, "t", a), operand_);
  exec_unit(circuit_);
  EXPECT_EQ(g_runs, (std::vector<std::string>{"e0:0", "op", "e2:2"}));
  // Afterwards the own index is current again.
  int* idx = vok_current_array_index(a);
  ASSERT_TRUE(idx);
  EXPECT_EQ(idx[0], 1);
  EXPECT_EQ(*vok_out_cell(a, 0, 0), 2);
}

TEST_F(ArrayOf, IndexComponentsOfSeveralDimensions) {
  def_unittype* a = Make({3, 2}, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(vok_dim_of_array_unit(a), 2);
  EXPECT_EQ(a->inp[0]->fmtnum, 2);
  exec_unit(a);
  EXPECT_EQ(g_runs, (std::vector<std::string>{"op", "e1:1,0", "e2:2,0", "e3:0,1", "e4:1,1", "e5:2,1"}));
  vp_reset(a);
  vok_array_record* r = VP_GET_PTR(a, vok_array_record);
  vok_set_array_index(5, r);
  EXPECT_EQ(vok_current_array_index(r->elements[3])[0], 2);
  vok_set_array_index(6, r);
  EXPECT_EQ(vok_current_array_index(a), nullptr);
  EXPECT_EQ(vok_current_array_index(operand_), nullptr);  // not inside the array
}

TEST_F(ArrayOf, RefusedDimensionsAndTheRemoval) {
  int none[1] = {0};
  int six[6] = {1, 1, 1, 1, 1, 1};
  EXPECT_EQ(array_of(1, none, nullptr, circuit_), nullptr);
  EXPECT_EQ(array_of(6, six, nullptr, circuit_), nullptr);
  EXPECT_EQ(array_of(0, six, nullptr, circuit_), nullptr);
  EXPECT_EQ(array_of(5, six, nullptr, circuit_) != nullptr, true);
  // The kept-aside elements go with the unit (the sanitizer sees leaks).
  def_unittype* a = Make({2}, 0);
  ASSERT_TRUE(a);
  remove_unit(a);
  EXPECT_EQ(find_unit_by_name("e1", circuit_, -1), nullptr);
  EXPECT_EQ(find_operand_for_array_of(1, "t", operand_), nullptr);
}

}  // namespace
