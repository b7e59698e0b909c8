// Dataset items and datasets: construction, ownership, comparisons, the item
// array, best match, plain arrays and matrices, the dataset file and the
// object and archive records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CDataset.h"
#include "CDatasetItem.h"
#include "CDenseVector.h"
#include "CEuclideanMetric.h"
#include "CException.h"
#include "CSparseVector.h"
#include "mlbase_test_archive.h"
#include "mlbase_test_util.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Items and datasets are built from short lists, changed, searched and passed through the three
// storage forms: the dataset file, the object record and the archive record. The forms differ in
// what survives: the archive keeps item ids, the file renumbers them from 0 and the object record
// yields -1, which is why expectSameItems() compares vectors and leaves ids to separate checks.
// Broken input is produced by editing the bytes of a good file or by filling an archive by hand,
// and the target's old content is checked afterwards. Best-match results are compared with a plain
// walk over the items after many kinds of change.
template <class T>
CDenseVector<T> V(std::vector<T> v) {
  return CDenseVector<T>(v);
}

template <class T>
std::vector<T> elems(const CVector<T>& v) {
  return mltest::elementsOf(v);
}

// Items with inputs rows[i], output (i) and id ids[i].
template <class T>
CDataset<T> makeDataset(const std::vector<std::vector<T>>& rows, std::vector<int> ids = {}) {
  // Without a list of ids the position serves as the id; a list that is given needs one entry for
  // each row.
  CDataset<T> d(0, 1000);
  for (size_t i = 0; i < rows.size(); ++i)
    d.appendItem(CDatasetItem<T>(V<T>(rows[i]), V<T>({static_cast<T>(i)}), ids.empty() ? int(i) : ids[i]));
  return d;
}

template <class T>
std::vector<int> idsOf(const CDataset<T>& d) {
  std::vector<int> r;
  for (int i = 0; i < d.items(); ++i) r.push_back(d.getItem(i).id());
  return r;
}

template <class T>
void expectSameItems(const CDataset<T>& a, const CDataset<T>& b) {
  // ASSERT ends this helper on a size mismatch, so the loop cannot read past the shorter dataset.
  ASSERT_EQ(a.items(), b.items());
  for (int i = 0; i < a.items(); ++i) {
    EXPECT_TRUE(a.getItem(i).getInputVector() == b.getItem(i).getInputVector()) << "item " << i;
    EXPECT_TRUE(a.getItem(i).getOutputVector() == b.getItem(i).getOutputVector()) << "item " << i;
  }
}

// Writing to a stream gives the raw content without gzip, so tests can compare or edit single
// bytes at known offsets.
std::string uncompressed(const CDataset<float>& d) {
  std::ostringstream s;
  EXPECT_TRUE(d.write(s));
  return s.str();
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

template <class T>
bool writeRecord(CObject<T>& o, const std::string& path) {
  // The stream is closed when the function returns, so the record is completely on disk before a
  // test reads the file.
  std::fstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
  return o.serialize(out, ML_WRITE);
}

template <class T>
bool readRecord(CObject<T>& o, const std::string& path) {
  std::fstream in(path, std::ios::in | std::ios::binary);
  return o.serialize(in, ML_READ);
}

}  // namespace

template <class T>
class MlDatasetItemTyped : public ::testing::Test {};
using ItemTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MlDatasetItemTyped, ItemTypes);

TYPED_TEST(MlDatasetItemTyped, ConstructionOwnershipAndAccess) {
  using T = TypeParam;
  CDatasetItem<T> def;
  EXPECT_EQ(def.inputDimension(), 1);
  EXPECT_EQ(def.outputDimension(), 1);
  EXPECT_EQ(def.id(), -1);
  EXPECT_TRUE(def.getInputVector().isA("CDenseVector"));
  EXPECT_EQ(def.className(), "CDatasetItem");

  CSparseVector<T> sp(V<T>({0, 2, 0}));
  // The item clones the vectors it is given by reference: the sparse class is kept, but the
  // address differs from that of sp.
  CDatasetItem<T> item(sp, V<T>({1, 2}), 4);
  EXPECT_TRUE(item.getInputVector().isA("CSparseVector"));
  EXPECT_NE(item.inputVectorPtr(), static_cast<const CVector<T>*>(&sp));
  EXPECT_EQ(item.getInputComponent(1), T(2));
  EXPECT_EQ(item.outputComponent(1), T(2));
  EXPECT_EQ(item.id(), 4);

  CDatasetItem<T> copy(item);
  EXPECT_EQ(copy.id(), 4);
  EXPECT_TRUE(copy.getInputVector().isA("CSparseVector"));
  EXPECT_NE(copy.inputVectorPtr(), item.inputVectorPtr());
  EXPECT_TRUE(copy.getInputVector() == item.getInputVector());

  // Self-assignment keeps the very objects.
  CVector<T>* in = item.inputVectorPtr();
  item = item;
  EXPECT_EQ(item.inputVectorPtr(), in);

  // Setting the own vector leaves an equal, new one.
  item.setInputVector(item.getInputVector());
  // in serves only as an address for comparison here; it must not be dereferenced any more once
  // the vector has been replaced.
  EXPECT_NE(item.inputVectorPtr(), in);
  EXPECT_THAT(elems(item.getInputVector()), ElementsAre(0, 2, 0));

  // Given pointers, the item takes over these very vectors instead of cloning them, so the test
  // must not delete them.
  CDatasetItem<T> owned(new CDenseVector<T>(2), new CDenseVector<T>(3));
  EXPECT_EQ(owned.inputDimension(), 2);
  EXPECT_EQ(owned.outputDimension(), 3);
}

TEST(MlDatasetItem, ComparisonsLookAtIdsOnly) {
  struct Case {
    int a, b;
    bool eq, ne, gt, lt;
  } cases[] = {{3, 3, true, false, true, true}, {3, 5, false, true, false, true}, {5, 3, false, true, true, false}};
  // For equal ids both > and < are true, as the first case shows, so neither is a strict ordering.
  // idLess() is strict, which is what a sort needs.
  for (const Case& c : cases) {
    CDatasetItem<float> a(V<float>({1}), V<float>({1}), c.a), b(V<float>({9}), V<float>({9}), c.b);
    EXPECT_EQ(a == b, c.eq) << c.a << " " << c.b;
    EXPECT_EQ(a != b, c.ne) << c.a << " " << c.b;
    EXPECT_EQ(a > b, c.gt) << c.a << " " << c.b;
    EXPECT_EQ(a < b, c.lt) << c.a << " " << c.b;
    EXPECT_EQ(CDatasetItem<float>::idLess(a, b), c.a < c.b);
  }
}

TEST(MlDatasetItem, ConversionsKeepTheIdOnlyForTheOwnType) {
  CDatasetItem<float> f(V<float>({1.5f, 2}), V<float>({3}), 7);
  // The conversion returns a new item that belongs to the caller, hence the unique_ptr.
  std::unique_ptr<CDatasetItem<float>> ff(f.convertToFloat());
  EXPECT_EQ(ff->id(), 7);
  EXPECT_NE(ff->inputVectorPtr(), f.inputVectorPtr());
  EXPECT_TRUE(ff->getInputVector() == f.getInputVector());
  std::unique_ptr<CDatasetItem<double>> fd(f.convertToDouble());
  EXPECT_EQ(fd->id(), -1);
  EXPECT_THAT(elems(fd->getInputVector()), ElementsAre(1.5, 2.0));

  CDatasetItem<double> d(V<double>({1}), V<double>({2}), 7);
  EXPECT_EQ(std::unique_ptr<CDatasetItem<float>>(d.convertToFloat())->id(), -1);
  EXPECT_EQ(std::unique_ptr<CDatasetItem<double>>(d.convertToDouble())->id(), 7);
}

TYPED_TEST(MlDatasetItemTyped, ObjectRecordRoundTripsDenseAndSparse) {
  using T = TypeParam;
  CDatasetItem<T> item(CSparseVector<T>(V<T>({0, 4, 0, 5})), V<T>({1, 2, 3}), 12);
  const std::string path = mltest::tempFile("item");
  ASSERT_TRUE(writeRecord(item, path));
  const std::string bytes = mltest::fileBytes(path);
  int32_t id;
  std::memcpy(&id, bytes.data(), 4);
  EXPECT_EQ(id, 12);
  // The record starts with the id as four raw bytes, followed by the input's class name and a
  // newline: 13 letters and one line end make 14 characters.
  EXPECT_EQ(bytes.substr(4, 14), "CSparseVector\n");

  CDatasetItem<T> back;
  ASSERT_TRUE(readRecord(back, path));
  EXPECT_EQ(back.id(), 12);
  // back began with dense default vectors, so the sparse input must have been created from the
  // class name in the record.
  EXPECT_TRUE(back.getInputVector().isA("CSparseVector"));
  EXPECT_TRUE(back.getOutputVector().isA("CDenseVector"));
  EXPECT_THAT(elems(back.getInputVector()), ElementsAre(0, 4, 0, 5));
  EXPECT_THAT(elems(back.getOutputVector()), ElementsAre(1, 2, 3));
}

TEST(MlDatasetItem, RecordsNamingNoVectorClassAreRefusedCleanly) {
  // A class without a plug-in, a refused name and a class that is no vector.
  for (const std::string name : {"CNoSuchVector", "../evil", "CEuclideanMetric"}) {
    std::string bytes;
    // The record has a readable id 3 before the unusable name. The item must still show id 9
    // afterwards, so nothing may be taken over until the vectors have been loaded.
    mltest::appendRaw(bytes, int32_t{3});
    bytes += name + "\n";
    const std::string path = mltest::tempFile("bad");
    writeBytes(path, bytes);
    CDatasetItem<float> item(V<float>({1, 2}), V<float>({3}), 9);
    bool ok = true;
    mltest::stdoutOf([&] { ok = readRecord(item, path); });
    EXPECT_FALSE(ok) << name;
    EXPECT_EQ(item.id(), 9) << name;
    EXPECT_THAT(elems(item.getInputVector()), ElementsAre(1, 2)) << name;

    TestArchive a;
    // Each entry pairs the name of a store operation with its value. Loading takes them in order,
    // so this archive ends right after the class name.
    a.entries = {{"storeInt", int32_t{3}}, {"storeString", name}};
    a.rewind();
    ::testing::internal::CaptureStderr();
    mltest::stdoutOf([&] { ok = item.serialize2(a); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok) << name;
    EXPECT_THAT(err, ::testing::HasSubstr("Unable to produce CVector object")) << name;
    EXPECT_EQ(item.inputDimension(), 2) << name;
  }
}

TEST(MlDatasetItem, ArchiveRecordRoundTrips) {
  CDatasetItem<double> item(CSparseVector<double>(V<double>({0, 7})), V<double>({1, 2}), 5);
  TestArchive a;
  ASSERT_TRUE(item.serialize2(a));
  // The item stores its id, then a class name and a nested object for each vector. The sparse {0,
  // 7} takes three integers and a single double for its one non-zero element; the dense {1, 2}
  // takes its dimension and both values.
  EXPECT_THAT(a.ops(), ElementsAre("storeInt", "separator", "storeString", "separator", "storeObject",
                                   "storeInt", "separator", "storeInt", "separator", "storeInt",
                                   "storeDouble", "separator", "separator", "storeString", "separator",
                                   "storeObject", "storeInt", "separator", "storeDouble", "storeDouble",
                                   "separator", "separator"));
  a.rewind();
  CDatasetItem<double> back;
  ASSERT_TRUE(back.serialize2(a));
  EXPECT_EQ(back.id(), 5);
  EXPECT_TRUE(back.getInputVector().isA("CSparseVector"));
  EXPECT_THAT(elems(back.getInputVector()), ElementsAre(0, 7));
  EXPECT_THAT(elems(back.getOutputVector()), ElementsAre(1, 2));
}

TEST(MlDataset, NewDatasetAndItemArrayEdges) {
  CDataset<float> d(0, 1000);
  EXPECT_EQ(d.items(), 0);
  EXPECT_EQ(d.getInfo(), "none");
  EXPECT_EQ(d.type(), "CDataset 0.1");
  EXPECT_EQ(d.metaData(), nullptr);
  EXPECT_EQ(d.inputDimension(), 0);
  EXPECT_EQ(d.outputDimension(), 0);
  EXPECT_EQ(d.className(), "CDataset");

  CDatasetItem<float> it(V<float>({1, 2}), V<float>({3}), 1);
  // insertItem() puts an item before an existing one, so it fails on an empty dataset and, further
  // down, at index items(). Only appending can add behind the last item.
  EXPECT_FALSE(d.insertItem(0, it));
  EXPECT_FALSE(d.removeItem(0));
  // On an empty dataset this does nothing.
  d.removeLastItem();
  EXPECT_EQ(d.items(), 0);

  d.appendItem(it);
  EXPECT_EQ(d.inputDimension(), 2);
  EXPECT_EQ(d.outputDimension(), 1);
  EXPECT_FALSE(d.insertItem(d.items(), it));
  it.setId(0);
  EXPECT_TRUE(d.insertItem(0, it));
  EXPECT_EQ(idsOf(d), (std::vector<int>{0, 1}));
  EXPECT_FALSE(d.setItem(2, it));
  EXPECT_FALSE(d.setItem(-1, it));
  it.setId(8);
  EXPECT_TRUE(d.setItem(1, it));
  EXPECT_EQ(idsOf(d), (std::vector<int>{0, 8}));
  EXPECT_FALSE(d.removeItem(-1));
  EXPECT_FALSE(d.removeItem(2));
  // Appending an item of the dataset itself copies it first.
  d.appendItem(d.getItem(0));
  // The new last item has id 0 like the first, which it was copied from while being part of the
  // same array.
  EXPECT_EQ(idsOf(d), (std::vector<int>{0, 8, 0}));
  EXPECT_TRUE(d.removeItem(0));
  EXPECT_EQ(idsOf(d), (std::vector<int>{8, 0}));
  d.removeLastItem();
  EXPECT_EQ(idsOf(d), (std::vector<int>{8}));
  EXPECT_EQ(d.getLast().id(), 8);

  // A grow size of 0 must not keep the array from growing when items are appended.
  CDataset<float> grow0(0, 0);
  for (int i = 0; i < 50; ++i) grow0.appendItem(it);
  EXPECT_EQ(grow0.items(), 50);
  d.clear();
  EXPECT_EQ(d.items(), 0);
}

TEST(MlDataset, CopyTakesEverythingAssignmentOnlyTheItems) {
  int tag = 0;
  CDataset<double> b = makeDataset<double>({{1, 2}, {3, 4}});
  b.setInfo("source");
  b.setGrowSize(7);
  // The dataset keeps just the address; a local variable could not be deleted by it.
  b.setMetaData(&tag);

  CDataset<double> a(0, 20);
  a.setInfo("target");
  a = b;
  expectSameItems(a, b);
  EXPECT_EQ(a.getInfo(), "target");
  EXPECT_EQ(a.growSize(), 20);
  EXPECT_EQ(a.metaData(), nullptr);
  // The items are deep copies: each dataset has vectors of its own.
  EXPECT_NE(a.getItem(0).inputVectorPtr(), b.getItem(0).inputVectorPtr());
  // Assigning a dataset to itself must not clear the items before they are copied.
  a = a;
  EXPECT_EQ(a.items(), 2);

  CDataset<double> c(b);
  expectSameItems(c, b);
  EXPECT_EQ(idsOf(c), idsOf(b));
  EXPECT_EQ(c.getInfo(), "source");
  EXPECT_EQ(c.growSize(), 7);
  EXPECT_EQ(c.metaData(), &tag);
}

TEST(MlDataset, BestMatchSearches) {
  // Inputs on a line; the query at 2.5 is as far from 2 as from 3.
  CDataset<float> d = makeDataset<float>({{0}, {2}, {3}, {10}, {2.4f}, {9}, {2.6f}});
  CEuclideanMetric<float> m;
  const CDenseVector<float> q = V<float>({2.5f});
  // Items 4 (2.4) and 6 (2.6) are equally far from 2.5, so the lower index is returned.
  EXPECT_EQ(d.getBestMatchIDInput(V<float>({2.5f}), m), 4);
  EXPECT_EQ(d.bestMatchIDInput(V<float>({2.6f}), m), 6);
  EXPECT_EQ(d.bestMatchIDInput(V<float>({2.5f}), m, 0, 3), 1);  // tie 2 / 3: the lower index
  EXPECT_EQ(d.bestMatchIDInput(q, m, 3, 2), 3);                   // empty range: first
  // Excluded index inside the range and as the range's first.
  struct Case {
    int first, last, excluded, expected;
  } cases[] = {{0, 6, 4, 6}, {4, 6, 4, 6}, {2, 5, 2, 4}, {3, 3, 3, 4}, {5, 5, 2, 5}};
  // If the excluded index is the first of the range, the search starts at the next one. For 3..3
  // without 3 this yields 4, an index behind the range, so a caller has to expect that when
  // nothing else is left.
  for (const Case& c : cases)
    EXPECT_EQ(d.bestMatchIDInput(q, m, c.first, c.last, c.excluded), c.expected)
        << c.first << ".." << c.last << " without " << c.excluded;
  const std::vector<int> list{3, 5, 1, 2};
  // Here the candidates come from a list of indices. Items 1 and 2 are both 0.5 away, and 1 comes
  // earlier in the list.
  EXPECT_EQ(d.bestMatchIDInput(q, m, list.begin(), list.end()), 1);
  int index = -1;
  float dist = -1;
  d.getBestMatchInput(V<float>({9.2f}), m, index, dist);
  EXPECT_EQ(index, 5);
  EXPECT_NEAR(dist, 0.2f, 1e-5);
  // Outputs are 0 .. 6.
  EXPECT_EQ(d.bestMatchIDOutput(V<float>({4.4f}), m), 4);
  d.bestMatchOutput(V<float>({5.9f}), m, index, dist);
  EXPECT_EQ(index, 6);
  // A NaN first distance is never replaced.
  CDataset<float> nan = makeDataset<float>({{NAN}, {1}});
  // Every comparison with NaN is false, so the exact match at index 1 cannot displace index 0.
  EXPECT_EQ(nan.getBestMatchIDInput(V<float>({1}), m), 0);
  CDataset<float> one = makeDataset<float>({{5}});
  one.getBestMatchInput(V<float>({1}), m, index, dist);
  EXPECT_EQ(index, 0);
  EXPECT_FLOAT_EQ(dist, 4);
}

// The best match of items first .. last by a walk over the items' own vectors
// with the metric.
template <class T>
int bestByWalk(const CDataset<T>& d, const CVector<T>& x, const CMetric<T>& m, int first, int last) {
  int best = first;
  T bestDistance = m.distance(d.getItem(first).getInputVector(), x);
  for (int i = first + 1; i <= last; ++i) {
    const T di = m.distance(d.getItem(i).getInputVector(), x);
    // The strict comparison keeps the lower index on a tie and never replaces a NaN first
    // distance, the same rules as the dataset's own search.
    if (di < bestDistance) {
      bestDistance = di;
      best = i;
    }
  }
  return best;
}

// Gives write access to an item's elements without any call that tells the dataset of the change.
// The cast is unchecked, so the item must hold a dense vector.
CDenseVector<float>& denseInput(CDataset<float>& d, int i) {
  return static_cast<CDenseVector<float>&>(d[i].getInputVector());
}

// The search reads the rows the dataset keeps of its items' inputs; whatever
// happens to the items, it finds what a walk over the items' vectors finds.
// Each query is one item's input (so each item's place is checked), plus a
// few between items; 1,100 items fill three blocks of rows.
TEST(MlDataset, BestMatchFollowsEveryChangeOfTheItems) {
  constexpr int kItems = 1100, kDim = 4;
  // The fixed seed makes every run use the same rows and queries.
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  auto randomVector = [&] {
    std::vector<float> v(kDim);
    for (float& x : v) x = u(gen);
    return V<float>(v);
  };
  std::vector<std::vector<float>> rows(kItems, std::vector<float>(kDim));
  for (auto& r : rows)
    for (float& x : r) x = u(gen);
  const CEuclideanMetric<float> m;
  // Declared outside the cases because the item has to outlive the dataset it is moved out of; its
  // elements are checked after the loop.
  std::unique_ptr<CDatasetItem<float>> keptOut;
  // Each change is applied to a newly filled dataset, so the cases do not build on one another.
  // They do share the generator: adding or moving a case alters the random values the later ones
  // get.
  struct Case {
    const char* what;
    std::function<void(CDataset<float>&)> change;
  } cases[] = {
      {"nothing", [](CDataset<float>&) {}},
      {"elements written through an item", [&](CDataset<float>& d) {
         for (int i = 0; i < d.items(); i += 47) denseInput(d, i) = randomVector();
         denseInput(d, 5)[1] = 9;
       }},
      {"vector resized after insertion, then written",
       [&](CDataset<float>& d) {
         // A resize may give the vector other storage, even if the dimension ends up the same as
         // before. The write that follows must still be seen by the search.
         denseInput(d, 700).resize(kDim);
         denseInput(d, 700)[0] = 7;
         denseInput(d, 3).resize(kDim + 1);
         denseInput(d, 3).resize(kDim);
         denseInput(d, 3)[2] = -7;
       }},
      {"vector replaced by one of another length and back",
       [&](CDataset<float>& d) {
         // Five elements do not fit a row of four, so the vector has to leave its place before it
         // gets a fitting length again.
         denseInput(d, 10) = V<float>({1, 2, 3, 4, 5});
         denseInput(d, 10) = randomVector();
       }},
      {"input vector set", [&](CDataset<float>& d) { d[499].setInputVector(randomVector()); }},
      {"items swapped", [](CDataset<float>& d) { std::swap(d[0], d[1050]); }},
      {"item assigned", [](CDataset<float>& d) { d[7] = d.getItem(634); }},
      {"item moved out and replaced",
       [&](CDataset<float>& d) {
         // The moved item takes its elements with it, and slot 8 is refilled at once, so the
         // search must use the new vector and not the old row.
         keptOut = std::make_unique<CDatasetItem<float>>(std::move(d[8]));
         d[8] = CDatasetItem<float>(randomVector(), V<float>({0}), 8);
       }},
      {"items removed",
       [](CDataset<float>& d) {
         // Indices refer to the array as the previous call left it: after the first removal, 500
         // and then 499 take out the neighbours that were originally 501 and 500.
         d.removeItem(0);
         d.removeItem(500);
         d.removeItem(499);
         d.removeLastItem();
         d.removeItem(d.items() - 5);
       }},
      {"items extracted and split off",
       [](CDataset<float>& d) {
         // 101 items leave from the middle and then about a tenth of the rest from the end. The
         // returned datasets are dropped at once, so the remaining rows may not depend on them.
         d.extract(450, 550, true);
         d.split(10);
       }},
      {"items removed, then appended",
       [&](CDataset<float>& d) {
         // The gap and the shortened end come first, so that the appended items have to land in
         // the right rows and not in those of removed ones.
         d.removeItem(400);
         d.removeLastItem();
         for (int k = 0; k < 500; ++k) d.appendItem(CDatasetItem<float>(randomVector(), V<float>({0}), k));
       }},
      {"appended items of the dataset, past a growth step",
       [](CDataset<float>& d) {
         // The argument refers to an item inside the array that is growing: 1,100 + 150 items pass
         // 1,200, three times the grow size of 400. The item must be copied before the old array
         // is given up.
         for (int k = 0; k < 150; ++k) d.appendItem(d.getItem(k));
         d.merge(d);
       }},
      {"inserted, set", [&](CDataset<float>& d) {
         d.insertItem(2, CDatasetItem<float>(randomVector(), V<float>({0})));
         d.setItem(800, CDatasetItem<float>(randomVector(), V<float>({0})));
       }},
      {"sorted, shuffled", [](CDataset<float>& d) {
         // The order changes by input value here, not by id, so the rows must follow their items.
         d.sortdata([](CDatasetItem<float> a, CDatasetItem<float> b) { return a.getInputComponent(0) < b.getInputComponent(0); });
         std::srand(5);
         d.randomShuffle();
       }},
      {"copied, the original changed", [&](CDataset<float>& d) {
         CDataset<float> original(d);
         d = original;
         // d was assigned from original, so this write and the removal below must not show up in
         // d.
         denseInput(original, 4)[0] = 50;
         original.removeItem(1);
       }},
      {"moved into a new dataset", [](CDataset<float>& d) {
         CDataset<float> moved(std::move(d));
         // A dataset that has been moved from must still accept clear() and new items.
         d.clear();
         d.merge(moved);
       }},
      {"cleared and refilled", [&](CDataset<float>& d) {
         d.clear();
         for (int k = 0; k < 300; ++k) d.appendItem(CDatasetItem<float>(randomVector(), V<float>({0})));
       }},
      {"subset and folds", [](CDataset<float>& d) {
         std::srand(9);
         CDataset<float> sub = d.subset(350);
         // 350 drawn items make two folds of 175; the second one is assigned from a temporary that
         // is gone right after this line.
         d = sub.createFolds(2)[1];
       }},
      {"a sparse item appended", [&](CDataset<float>& d) {
         const float value = 0.5f;
         const int at = 1;
         // A vector of four elements with the single value 0.5 at index 1. It does not store its
         // elements as a dense row, and the dense item appended next checks that the rows still
         // match the items after it.
         const CSparseVector<float> sparse(kDim, 1, &value, &at);
         d.appendItem(CDatasetItem<float>(sparse, V<float>({0})));
         d.appendItem(CDatasetItem<float>(randomVector(), V<float>({0})));
       }},
      {"written to a stream and read back", [](CDataset<float>& d) {
         std::stringstream s;
         // A failed ASSERT leaves only this lambda, not the whole test.
         ASSERT_TRUE(d.write(s));
         CDataset<float> back;
         ASSERT_TRUE(back.read(s));
         d = back;
         denseInput(d, 2)[3] = 4;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDataset<float> d(0, 400);
    // With a grow size of 400, filling in 1,100 items already enlarges the array several times
    // before the change begins.
    for (int i = 0; i < kItems; ++i) d.appendItem(CDatasetItem<float>(V<float>(rows[i]), V<float>({0}), i));
    c.change(d);
    std::vector<CDenseVector<float>> queries;
    // The queries are taken after the change and copied into vectors of their own, so they show
    // what the items really hold at that moment.
    for (int i = 0; i < d.items(); ++i) queries.emplace_back(elems(d.getItem(i).getInputVector()));
    for (int k = 0; k < 20; ++k) queries.push_back(randomVector());
    // Counting the mismatches gives one message for the case instead of possibly thousands.
    int wrong = 0;
    for (const CDenseVector<float>& q : queries) {
      if (d.getBestMatchIDInput(q, m) != bestByWalk(d, q, m, 0, d.items() - 1)) ++wrong;
      // The address difference is the index of q. The first 40 queries also search a range without
      // the first and last item, which starts and ends inside a block of rows.
      if (&q - queries.data() < 40 &&
          d.bestMatchIDInput(q, m, 1, d.items() - 2) != bestByWalk(d, q, m, 1, d.items() - 2))
        ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
  // An item taken out of its dataset keeps its elements after the dataset is gone.
  ASSERT_TRUE(keptOut);
  EXPECT_EQ(elems(keptOut->getInputVector()), rows[8]);
  // A query of another length is refused as before.
  CDataset<float> d(0, 1000);
  d.appendItem(CDatasetItem<float>(V<float>(rows[0]), V<float>({0})));
  EXPECT_THROW(d.getBestMatchIDInput(V<float>({1, 2}), m), CException);
}

TEST(MlDataset, PlainArraysAndMatrices) {
  const std::vector<float> buf{1, 2, 3, 10, 4, 5, 6, 20, 7, 8, 9, 30};
  CDataset<float> d;
  // This item must disappear: loading from the array replaces the content, so 3 items are expected
  // and not 4.
  d.appendItem(CDatasetItem<float>(2, 2));
  // The buffer holds 3 rows of 3 inputs followed by 1 output. Ids are counted from 1 here, unlike
  // the file reader, which starts at 0.
  d.getDataFromVector(buf.data(), 3, 3, 1);
  ASSERT_EQ(d.items(), 3);
  EXPECT_EQ(idsOf(d), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(d.inputDimension(), 3);
  // The caller provides the room: items * (inputs + outputs) = 3 * 4 = 12 values.
  std::vector<float> out(12, -1);
  d.setDataToVector(out.data());
  EXPECT_EQ(out, buf);
  d.getDataFromVector(buf.data(), 0, 3, 1);
  EXPECT_EQ(d.items(), 0);

  CDataset<double> e = makeDataset<double>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 1, 0}});
  // The matrix is dense, so the zeros this sparse vector leaves out must appear in its row.
  e[2].setInputVector(CSparseVector<double>(V<double>({0, 8, 0})));
  const CMatrix<double> in = e.getInputMatrix();
  EXPECT_EQ(in.rows(), 4);
  EXPECT_EQ(in.columns(), 3);
  EXPECT_THAT(mltest::rowsOf(in), ElementsAre(1, 2, 3, 4, 5, 6, 0, 8, 0, 0, 1, 0));
  EXPECT_THAT(mltest::rowsOf(e.getOutputMatrix()), ElementsAre(0, 1, 2, 3));
  EXPECT_EQ(CDataset<double>().getInputMatrix().rows(), 0);
}

TEST(MlDataset, RandomPickStaysInRange) {
  CDataset<float> d = makeDataset<float>({{0}, {1}, {2}});
  std::vector<int> seen(3, 0);
  std::srand(5);
  // Ids equal positions, and at() would throw for one outside 0 .. 2. Each item is expected about
  // 100 times, so 50 is a loose lower limit.
  for (int i = 0; i < 300; ++i) ++seen.at(d.getRandomItem().id());
  for (int s : seen) EXPECT_GT(s, 50);
  d.randomItem().setId(42);
  EXPECT_THAT(idsOf(d), ::testing::Contains(42));
}

// ---- dataset file ----

TEST(MlDatasetFile, EmptyDatasetLayout) {
  CDataset<float> d(0, 1000);
  std::string expected;
  // The type text is stored with its length in front, NUL included: 12 characters and 1 make 13.
  mltest::appendRaw(expected, int32_t{13});
  expected += std::string("CDataset 0.1") + '\0';
  // In order: item count, grow size, input dimension, output dimension and the length of the info
  // text with its NUL.
  for (int32_t v : {0, 1000, 0, 0, 5}) mltest::appendRaw(expected, v);
  expected += std::string("none") + '\0';
  // 4 + 13 + 5 * 4 + 5 = 42 bytes.
  EXPECT_EQ(expected.size(), 42u);
  EXPECT_EQ(uncompressed(d), expected);
}

TEST(MlDatasetFile, WritesGzipThatReadsBackEqual) {
  CDataset<float> d = makeDataset<float>({{1.5f, -2}, {3, 4}, {5, 6.25f}}, {7, 8, 9});
  d.setInfo("three items");
  d.setGrowSize(33);
  const std::string path = mltest::tempFile("ds.gz");
  ASSERT_TRUE(d.write(path.c_str()));
  // The external gunzip checks the file independently of the library code that wrote it.
  EXPECT_EQ(mltest::runProgram({"gunzip", "-t", path}, "/dev/null"), 0);
  const std::string plain = mltest::tempFile("ds.raw");
  ASSERT_EQ(mltest::runProgram({"gunzip", "-c", path}, plain), 0);
  std::string expected;
  mltest::appendRaw(expected, int32_t{13});
  expected += std::string("CDataset 0.1") + '\0';
  for (int32_t v : {3, 33, 2, 1, 12}) mltest::appendRaw(expected, v);
  expected += std::string("three items") + '\0';
  // Each item is its inputs followed by its output, as single-precision values without any header
  // or id.
  for (float v : {1.5f, -2.f, 0.f, 3.f, 4.f, 1.f, 5.f, 6.25f, 2.f}) mltest::appendRaw(expected, v);
  EXPECT_EQ(mltest::fileBytes(plain), expected);

  // The old item and the grow size of 1 must both be replaced by what the file holds.
  CDataset<float> back(0, 1);
  back.appendItem(CDatasetItem<float>(1, 1));
  ASSERT_TRUE(back.read(path.c_str()));
  expectSameItems(back, d);
  // The ids 7, 8 and 9 are not in the file; the reader numbers the items from 0.
  EXPECT_EQ(idsOf(back), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(back.getInfo(), "three items");
  EXPECT_EQ(back.growSize(), 33);
}

TEST(MlDatasetFile, DoubleValuesAreRoundedToSingle) {
  CDataset<double> d = makeDataset<double>({{0.1, 1.0 / 3}});
  const std::string path = mltest::tempFile("ds.gz");
  ASSERT_TRUE(d.write(path.c_str()));
  CDataset<double> back;
  ASSERT_TRUE(back.read(path.c_str()));
  // The file holds floats, so 0.1 returns as the nearest float widened to double, which is not
  // equal to the double 0.1.
  EXPECT_EQ(back.getItem(0).getInputComponent(0), static_cast<double>(0.1f));
  EXPECT_EQ(back.getItem(0).getInputComponent(1), static_cast<double>(1.0f / 3));
}

TEST(MlDatasetFile, SparseDatasetsRoundTripInFileAndObjectRecord) {
  CDataset<float> d(0, 1000);
  d.appendItem(CDatasetItem<float>(CSparseVector<float>(V<float>({0, 3, 0, 0, 5})),
                                   CSparseVector<float>(V<float>({1, 0})), 0));
  // The input has no non-zero element at all, so its sparse form is empty while its dimension of 5
  // must survive.
  d.appendItem(CDatasetItem<float>(CSparseVector<float>(V<float>({0, 0, 0, 0, 0})),
                                   CSparseVector<float>(V<float>({0, 2})), 1));
  const std::string path = mltest::tempFile("ds.gz");
  ASSERT_TRUE(d.write(path.c_str()));
  CDataset<float> fromFile;
  ASSERT_TRUE(fromFile.read(path.c_str()));
  expectSameItems(fromFile, d);

  const std::string rec = mltest::tempFile("rec");
  ASSERT_TRUE(writeRecord(d, rec));
  CDataset<float> fromRecord(0, 1000);
  ASSERT_TRUE(readRecord(fromRecord, rec));
  expectSameItems(fromRecord, d);
}

TEST(MlDatasetFile, WrongTypeIsRefusedAndLeavesTheDataset) {
  CDataset<float> good = makeDataset<float>({{1, 2}});
  const std::string content = uncompressed(good);
  // The type field changed in one character, without NUL, or cut short.
  std::string changed = content;
  // The type text starts at byte 4, after its length, so 4 + 11 is its last character and 4 + 12
  // its NUL.
  changed[4 + 11] = '2';
  std::string noNul = content;
  noNul[4 + 12] = 'x';
  std::string longer = content;
  longer.insert(4 + 12, "x");
  // The text now has 13 characters, so the length becomes 14 with the NUL. Writing one byte is
  // enough, since the lowest byte comes first.
  longer[0] = 14;
  for (const std::string& bytes : {changed, noNul, longer}) {
    std::istringstream in(bytes);
    CDataset<float> d = makeDataset<float>({{9}});
    d.setInfo("kept");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(d.read(in));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Wrong file type!\n");
    // The old item and info text are still there, so the type is checked before anything is
    // replaced.
    EXPECT_EQ(d.items(), 1);
    EXPECT_EQ(d.getInfo(), "kept");
  }
}

// Headers found by fuzzing: a row of 1.1e9 and of 3e8 floats, from 55 and 42
// bytes. The reader refuses them without allocating the rows.
TEST(MlDatasetFile, RowsTheFileCannotHoldAllocateNothing) {
  std::string big;
  mltest::appendRaw(big, int32_t{13});
  big += std::string("CDataset 0.1") + '\0';
  // One item with 0x10000000 outputs would need 2^28 * 4 bytes, which is 1 GiB, yet nothing
  // follows the info text.
  for (int32_t v : {1, 1000, 0, 0x10000000, 5}) mltest::appendRaw(big, v);
  big += std::string("none") + '\0';
  std::string huge;
  mltest::appendRaw(huge, int32_t{13});
  huge += std::string("CDataset 0.1") + '\0';
  // The input dimension 0x40000000 times four bytes is 2^32, just beyond what 32 bits can hold, so
  // a size computed in 32 bits would look small.
  for (int32_t v : {1, 1000, 0x40000000, 0x0d940137, 0}) mltest::appendRaw(huge, v);
  for (float v : {1.f, 2.f}) mltest::appendRaw(huge, v);
  for (const std::string& bytes : {big, huge}) {
    const long mb = mltest::peakMegabytesOf([&] {
      std::istringstream in(bytes);
      CDataset<float> d = makeDataset<float>({{9}});
      ::testing::internal::CaptureStderr();
      const bool read = d.read(in);
      const std::string err = ::testing::internal::GetCapturedStderr();
      // The checks end the process with a failure code instead of using EXPECT, and the outcome
      // reaches the test through the value of peakMegabytesOf.
      if (read || d.items() != 1 || err != "Corrupt or truncated dataset file!\n") _exit(1);
    });
    EXPECT_GE(mb, 0);
    // Far below the 1 GiB that the smaller of the two rows would take.
    EXPECT_LT(mb, 400);
  }
}

TEST(MlDatasetFile, TruncatedOrCorruptFilesGiveAClearError) {
  CDataset<float> d = makeDataset<float>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  const std::string path = mltest::tempFile("ds.gz");
  ASSERT_TRUE(d.write(path.c_str()));
  const std::string gz = mltest::fileBytes(path);
  const std::string content = uncompressed(d);

  std::string badCrc = gz;
  // A gzip file ends with four bytes of CRC and four bytes of length, so the sixth byte from the
  // end lies in the CRC.
  badCrc[gz.size() - 6] ^= 0x55;  // check value in the trailer
  std::string badData = gz;
  badData[gz.size() / 2] ^= 0xff;
  std::string negative = content;
  const int32_t minus = -4;
  // The item count follows the 4 bytes of length and the 13 bytes of type text, at offset 17.
  std::memcpy(&negative[17], &minus, 4);  // item count
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {{"cut in the values", gz.substr(0, gz.size() - 20)},
               {"cut in the trailer", gz.substr(0, gz.size() - 3)},
               {"wrong check value", badCrc},
               {"flipped data byte", badData},
               {"plain content cut short", content.substr(0, content.size() - 5)},
               {"negative item count", negative}};
  // Some of these faults appear only at the end of the data, after all values have been read. The
  // reader therefore has to build the new items aside and replace the old ones last, or the 42
  // would be lost.
  for (const Case& c : cases) {
    const std::string bad = mltest::tempFile("bad.gz");
    writeBytes(bad, c.bytes);
    CDataset<float> target = makeDataset<float>({{42}});
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(target.read(bad.c_str())) << c.what;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(err.empty()) << c.what;
    // ASSERT, because the next line reads item 0 and needs it to exist.
    ASSERT_EQ(target.items(), 1) << c.what;
    EXPECT_EQ(target.getItem(0).getInputComponent(0), 42.f) << c.what;
  }
  CDataset<float> target;
  EXPECT_FALSE(target.read(mltest::tempFile("missing.gz").c_str()));
}

TEST(MlDatasetFile, WriteFailuresAreReported) {
  CDataset<float> d = makeDataset<float>({{1, 2}});
  std::vector<std::vector<float>> many(20000, std::vector<float>{1, 2, 3, 4});
  CDataset<float> big = makeDataset<float>(many);
  // /dev/full refuses every write for lack of space. The 20,000 items make 400,000 bytes before
  // compression, so more than a few buffered bytes have to go out.
  EXPECT_FALSE(big.write("/dev/full"));  // the disk is full
  EXPECT_FALSE(d.write((::testing::TempDir() + "no_such_dir/x/ds.gz").c_str()));
  std::ostringstream closed;
  // The stream is already broken, so write() must report its state instead of assuming success.
  closed.setstate(std::ios::badbit);
  EXPECT_FALSE(d.write(closed));
}

TEST(MlDatasetRecord, ObjectRecordLayoutAndAppendingRead) {
  CDataset<float> d = makeDataset<float>({{1}, {2}, {3}});
  d.setInfo("abc");
  const std::string rec = mltest::tempFile("rec");
  ASSERT_TRUE(writeRecord(d, rec));
  const std::string bytes = mltest::fileBytes(rec);
  std::string expected;
  // The item count, then the length of the info text. Here the text is stored without a NUL, so
  // "abc" counts 3, unlike in the dataset file.
  for (int32_t v : {3, 3}) mltest::appendRaw(expected, v);
  expected += "abc";
  // Inputs and outputs alternate. Every vector has one element and is preceded by two integers,
  // both 1 here.
  for (float v : {1.f, 0.f, 2.f, 1.f, 3.f, 2.f}) {
    for (int32_t h : {1, 1}) mltest::appendRaw(expected, h);
    mltest::appendRaw(expected, v);
  }
  EXPECT_EQ(bytes, expected);

  CDataset<float> fresh(0, 1000);
  ASSERT_TRUE(readRecord(fresh, rec));
  expectSameItems(fresh, d);
  // The record has no ids, so the items get the default -1.
  EXPECT_EQ(idsOf(fresh), (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(fresh.getInfo(), "abc");

  CDataset<float> two = makeDataset<float>({{7}, {8}});
  ASSERT_TRUE(readRecord(two, rec));
  // Reading an object record appends to the existing items, 2 + 3 = 5, whereas the dataset file
  // and the archive replace them.
  EXPECT_EQ(two.items(), 5);

  // A record cut short changes nothing.
  writeBytes(rec, bytes.substr(0, bytes.size() - 2));
  CDataset<float> cut = makeDataset<float>({{7}});
  // Two bytes are missing from the last value, so the first items of the record are readable; even
  // so none of them may be added.
  EXPECT_FALSE(readRecord(cut, rec));
  EXPECT_EQ(cut.items(), 1);
}

TEST(MlDatasetRecord, ArchiveRecordRoundTrips) {
  CDataset<float> empty;
  TestArchive e;
  ASSERT_TRUE(empty.serialize2(e));
  // An empty dataset is just its count and two separators.
  EXPECT_THAT(e.ops(), ElementsAre("storeUnsignedLong", "separator", "separator"));

  CDataset<float> d = makeDataset<float>({{1, 2}, {3, 4}}, {5, 6});
  d[1].setInputVector(CSparseVector<float>(V<float>({0, 4})));
  TestArchive a;
  ASSERT_TRUE(d.serialize2(a));
  a.rewind();
  // The old item must be gone after loading, as the archive record replaces the content.
  CDataset<float> back = makeDataset<float>({{9}});
  ASSERT_TRUE(back.serialize2(a));
  expectSameItems(back, d);
  // Unlike the other two forms, the archive keeps the ids.
  EXPECT_EQ(idsOf(back), (std::vector<int>{5, 6}));
  EXPECT_TRUE(back.getItem(1).getInputVector().isA("CSparseVector"));
}

TEST(MlDatasetRecord, ArchiveCountsBeyondTheArchiveCostNoMemory) {
  // A count of 2^32 - 1 items and one short item: the reader stops where the
  // archive ends instead of making the items of the count first.
  TestArchive a;
  // The one item is itself incomplete: its vector claims 0x7fffffff elements and a single float
  // follows. Loading runs out of entries there and throws.
  a.entries = {{"storeUnsignedLong", uint64_t{0xffffffffu}}, {"storeObject", std::string("CDatasetItem")},
               {"storeInt", int32_t{7}}, {"storeString", std::string("CDenseVector")},
               {"storeObject", std::string("CDenseVector")}, {"storeInt", int32_t{0x7fffffff}},
               {"storeFloat", 1.0f}};
  a.rewind();
  CDataset<float> d;
  EXPECT_THROW(d.serialize2(a), std::runtime_error);
  // The item being loaded when the archive ended stays in the dataset, so one item remains after
  // the exception.
  EXPECT_EQ(d.items(), 1);

  // An item whose vector throws while loading owns nothing afterwards (the
  // leak checker sees a vector lost on the way).
  TestArchive i;
  // The sparse vector has its first integer and nothing more, so the exception is raised after the
  // vector object was created but before the item has taken it over.
  i.entries = {{"storeInt", int32_t{3}}, {"storeString", std::string("CSparseVector")},
               {"storeObject", std::string("CSparseVector")}, {"storeInt", int32_t{4}}};
  i.rewind();
  CDatasetItem<float> item(V<float>({1, 2}), V<float>({3}), 9);
  EXPECT_THROW(item.serialize2(i), std::runtime_error);
  // The previous input is still in place, because it is replaced only after its successor has been
  // loaded completely.
  EXPECT_THAT(elems(item.getInputVector()), ElementsAre(1, 2));
}
