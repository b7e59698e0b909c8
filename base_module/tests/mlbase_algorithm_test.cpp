// Learning algorithm bases: nearest-node queries, rmse, metric ownership and
// the cluster algorithm's record; the optimiser's sign and archive record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "CClusterAlgorithm.h"
#include "CEuclideanMetric.h"
#include "CManhattenMetric.h"
#include "COptimizer.h"
#include "CProjection.h"
#include "mlbase_test_archive.h"
#include "mlbase_test_util.h"

namespace {

// Small concrete subclasses stand in for real learners, so that the code inherited from the
// cluster, optimiser and projection bases can run on its own. The cluster tests add two-element
// reference vectors by hand, then query them, swap metrics or pass the algorithm through a file
// record. CountedMetric and g_deleted work as a pair: the destructor counts, and the ownership
// test resets the counter before reading it. The optimiser goes through an in-memory archive,
// which is rewound between storing and loading.
int g_deleted = 0;

template <class T>
class CountedMetric : public CEuclideanMetric<T> {
 public:
  // All instantiations share the one global counter. A leaked metric leaves the count too low, and
  // one deleted twice would push it too high.
  ~CountedMetric() override { ++g_deleted; }
};

template <class T>
class Quantiser : public CClusterAlgorithm<T> {
 public:
  using CClusterAlgorithm<T>::CClusterAlgorithm;
  void train(const CDataset<T>&) override {}
};

// The overrides return constants because the test looks at the flag, the sign, the position and
// the record, which come from the base.
template <class T>
class Optimizer : public COptimizer<T> {
 public:
  T value(const CDenseVector<T>&) override { return 0; }
  bool step() override { return false; }
  int optimize(int) override { return 0; }
};

class Projection : public CProjection<float> {
 public:
  void train(const CDataset<float>&) override {}
  CDenseVector<float> project(const CVector<float>&) const override { return CDenseVector<float>(); }
  CDenseVector<float> direction(int) const override { return CDenseVector<float>(); }
};

template <class T>
void addNode(CClusterAlgorithm<T>& a, std::vector<T> v) {
  a.referenceVectors().appendItem(CDatasetItem<T>(CDenseVector<T>(v), CDenseVector<T>(1)));
}

}  // namespace

TEST(MlClusterAlgorithm, NearestNodesAndRmse) {
  Quantiser<float> q(new CEuclideanMetric<float>());
  EXPECT_EQ(q.className(), "CObject");
  addNode(q, {0, 0});
  addNode(q, {2, 0});
  // (1, 0) is at distance 1 from both nodes; on a tie the lower index wins.
  EXPECT_EQ(q.nearestNode(CDenseVector<float>(std::vector<float>{1, 0})), 0);
  EXPECT_EQ(q.nearestNode(CDenseVector<float>(std::vector<float>{1.5f, 0})), 1);
  EXPECT_FLOAT_EQ(q.nearestNodeDistance(CDenseVector<float>(std::vector<float>{1.5f, 0})), 0.5f);
  CDataset<float> data;
  data.appendItem(CDatasetItem<float>(CDenseVector<float>(std::vector<float>{0, 0}), CDenseVector<float>(1)));
  data.appendItem(CDatasetItem<float>(CDenseVector<float>(std::vector<float>{3, 0}), CDenseVector<float>(1)));
  // The squared distances to the nearest nodes are 0 for (0, 0) and 1 for (3, 0), so the mean is
  // 0.5.
  EXPECT_FLOAT_EQ(q.rmse(data), std::sqrt(0.5f));
  EXPECT_TRUE(std::isnan(q.rmse(CDataset<float>())));
  EXPECT_EQ(q.getReferenceVectors().items(), 2);
}

TEST(MlClusterAlgorithm, OwnsItsMetric) {
  g_deleted = 0;
  {
    Quantiser<double> q(new CountedMetric<double>());
    q.setMetric(new CountedMetric<double>());
    EXPECT_EQ(g_deleted, 1);
    q.setMetric(new CManhattenMetric<double>());
    EXPECT_EQ(g_deleted, 2);
    // Replacing the Manhatten metric does not touch the counter, so it stays at 2 until q leaves
    // the scope and deletes this last metric.
    q.setMetric(new CountedMetric<double>());
  }
  EXPECT_EQ(g_deleted, 3);
}

TEST(MlClusterAlgorithm, RecordRoundTrips) {
  Quantiser<double> q(new CManhattenMetric<double>());
  addNode(q, {1, 2});
  addNode(q, {3, 4});
  // The object record carries no ids, so this 5 comes back as the default -1.
  q.referenceVectors()[0].setId(5);
  const std::string path = mltest::tempFile("cluster");
  {
    std::fstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(q.serialize(out, ML_WRITE));
  }
  Quantiser<double> back(new CEuclideanMetric<double>());
  {
    std::fstream in(path, std::ios::in | std::ios::binary);
    ASSERT_TRUE(back.serialize(in, ML_READ));
  }
  ASSERT_EQ(back.referenceVectors().items(), 2);
  EXPECT_EQ(back.referenceVectors()[0].id(), -1);
  EXPECT_TRUE(back.referenceVectors()[1].getInputVector() == q.referenceVectors()[1].getInputVector());
  EXPECT_EQ(back.metric()->className(), "CManhattenMetric");

  // A metric class without a plug-in: false, the old metric stays.
  std::string bytes = mltest::fileBytes(path);
  // Both names have 16 characters, so the rest of the record keeps its place and the class name is
  // the one thing that differs.
  bytes.replace(bytes.find("CManhattenMetric"), 16, "CNoSuchMetricXYZ");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  Quantiser<double> bad(new CEuclideanMetric<double>());
  std::fstream in(path, std::ios::in | std::ios::binary);
  // Starts as true so that the false checked below must come from serialize.
  bool ok = true;
  mltest::stdoutOf([&] { ok = bad.serialize(in, ML_READ); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(bad.metric()->className(), "CEuclideanMetric");
}

TEST(MlOptimizer, SignFollowsTheFlagAndArchiveRoundTrips) {
  Optimizer<float> o;
  EXPECT_FALSE(o.isMaximize());
  EXPECT_EQ(o.sign(), 1.f);
  EXPECT_EQ(o.getPosition().dimension(), 0);
  EXPECT_EQ(o.className(), "COptimizer");
  EXPECT_TRUE(o.isA("COptimizer"));
  EXPECT_FALSE(o.isA("CObject"));
  o.setMaximize(true);
  EXPECT_EQ(o.sign(), -1.f);
  o.setPosition(CDenseVector<float>(std::vector<float>{1, 2}));
  // position() gives write access to the stored vector, so the archive has to carry {1, 5}, not
  // the {1, 2} set before.
  o.position()[1] = 5;
  TestArchive a;
  ASSERT_TRUE(o.serialize2(a));
  EXPECT_THAT(a.ops(), ::testing::ElementsAre("storeBool", "separator", "storeFloat", "separator", "storeObject",
                                              "storeInt", "separator", "storeFloat", "storeFloat", "separator",
                                              "separator"));
  a.rewind();
  Optimizer<float> back;
  ASSERT_TRUE(back.serialize2(a));
  EXPECT_TRUE(back.isMaximize());
  EXPECT_EQ(back.sign(), -1.f);
  EXPECT_EQ(back.getPosition().toSTL(), (std::vector<float>{1, 5}));
  o.setMaximize(false);
  EXPECT_EQ(o.sign(), 1.f);

  Projection p;
  EXPECT_EQ(p.directions(), 0);
  EXPECT_EQ(p.className(), "CProjection");
}
