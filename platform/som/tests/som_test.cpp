// The map classes: topologies, node data, flow items.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "CException.h"
#include "CScalarMetric.h"
#include "CSOM.h"

namespace {

// Pairs of first and last node, both inclusive. The tests put parentheses round Rings{...} so that
// its commas do not split the macro arguments.
typedef std::vector<std::pair<int32_t, int32_t>> Rings;

}  // namespace

TEST(SomTopology, CartesianAndHyperbolicNodesAndRings) {
  CSOM<float> som;
  EXPECT_EQ(som.className(), "CSOM");
  EXPECT_TRUE(som.isA("CSOM"));
  EXPECT_EQ(som.dataMetric()->className(), "CEuclideanMetric");
  EXPECT_FALSE(som.topology);

  som.setCartesianTopology({3, 4});
  ASSERT_TRUE(som.topology);
  // Compared with the plain number, so a changed enum value fails here.
  EXPECT_EQ(som.topology->type, 1);
  EXPECT_EQ(som.nodeCount, 12);
  EXPECT_EQ(som.topology->rings, (Rings{{0, 11}}));
  EXPECT_EQ(som.topology->domains(), 1);
  EXPECT_EQ(som.topology->nodeList.size(), 12u);
  EXPECT_TRUE(som.topology->active.empty());
  std::vector<int32_t> sizes;
  som.topology->getSize(sizes);
  EXPECT_EQ(sizes, (std::vector<int32_t>{3, 4}));

  som.setHyperbolicTopology(3, 2, 9);
  EXPECT_EQ(som.topology->type, 2);
  EXPECT_EQ(som.nodeCount, 1 + 3 + 6);
  EXPECT_EQ(som.topology->rings, (Rings{{0, 0}, {1, 3}, {4, 9}}));
  // The centre, entry 0, does not count as a domain once there are rings around it.
  EXPECT_EQ(som.topology->domains(), 2);
  som.topology->getSize(sizes);
  EXPECT_EQ(sizes, (std::vector<int32_t>{3, 2}));
  // The cast is valid because setHyperbolicTopology has just built this class; the base has no
  // parameter().
  EXPECT_EQ(static_cast<CHyperbolicTopology&>(*som.topology).parameter(), 9);

  // Refused sizes keep the topology held.
  EXPECT_THROW(som.setCartesianTopology({2, -1}), CException);
  // 2^13 x 2^12 is 2^25 nodes, twice the limit.
  EXPECT_THROW(som.setCartesianTopology({1 << 13, 1 << 12}), CException);
  // The ring width doubles from 7, so the total passes 2^24 at ring 22, well before ring 40.
  EXPECT_THROW(som.setHyperbolicTopology(7, 40, 0), CException);
  EXPECT_EQ(som.topology->type, 2);
  EXPECT_EQ(som.nodeCount, 10);

  som.setCartesianTopology({});
  EXPECT_EQ(som.nodeCount, 0);
  // An inclusive range whose last node precedes its first holds no nodes.
  EXPECT_EQ(som.topology->rings, (Rings{{0, -1}}));
}

TEST(SomMap, LabelsUnitsMetricAndTraining) {
  CSOM<float> som;
  EXPECT_EQ(som.getLabel(0), "");
  som.setLabel(2, "two");
  EXPECT_EQ(som.getLabel(2), "two");
  EXPECT_EQ(som.getLabel(1), "");
  EXPECT_EQ(som.getLabel(-1), "");
  EXPECT_THROW(som.setLabel(-1, "x"), CException);

  som.setUnit(1, CDenseVector<float>(std::vector<float>{1.5f, -2}));
  // Setting unit 1 on an empty map also adds item 0, which keeps an empty vector until it is set
  // below.
  ASSERT_EQ(som.units.items(), 2);
  EXPECT_EQ(&som.units, &som.referenceVectors());
  EXPECT_EQ(som.units[0].inputDimension(), 0);
  EXPECT_EQ(som.units[1].inputVector().getElement(1), -2.0f);
  som.setUnit(0, CDenseVector<float>(std::vector<float>{0, 0}));
  // The squared distance from (1, -1) is 0.25 + 1 = 1.25 to unit 1 and 2 to unit 0.
  EXPECT_EQ(som.nearestNode(CDenseVector<float>(std::vector<float>{1, -1})), 1);
  EXPECT_THROW(som.setUnit(-2, CDenseVector<float>(2)), CException);

  // The map takes ownership of the new metric, so the test must not delete it.
  som.setDataMetric(new CScalarMetric<float>());
  EXPECT_TRUE(som.dataMetric()->isA("CScalarMetric"));

  CDataset<float> data;
  EXPECT_THROW(som.train(data), CException);
}

TEST(SomMap, FlowItems) {
  CSOM<double> som;
  int nodes[] = {4, 7, 9};
  som.setFlowSize(2);
  EXPECT_THROW(som.setFlowItem(0, nodes, "2000-01-01", 0), CException);  // no topology
  som.setHyperbolicTopology(2, 2, 0);
  som.setFlowItem(1, nodes, "2000-01-02", 86400);
  ASSERT_EQ(som.flow.size(), 2u);
  // Two rings give two domains, so the third number, 9, is not copied.
  EXPECT_EQ(som.flow[1].nodes, (std::vector<int>{4, 7}));
  EXPECT_EQ(som.flow[1].date, "2000-01-02");
  EXPECT_EQ(som.flow[1].seconds, 86400u);
  EXPECT_TRUE(som.flow[0].nodes.empty());
  // With two items, 2 and -1 are the nearest indexes outside the flow.
  EXPECT_THROW(som.setFlowItem(2, nodes, "", 0), CException);
  EXPECT_THROW(som.setFlowItem(-1, nodes, "", 0), CException);
  som.setFlowSize(-3);
  EXPECT_TRUE(som.flow.empty());
}
