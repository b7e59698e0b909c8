// Object root: verbosity, element-type codes, class names, and the object and
// archive records of the dense vector.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "CDenseVector.h"
#include "CObject.h"
#include "mlbase_test_archive.h"

namespace {

// The running test's name is part of the path, so tests sharing the temporary directory do not
// overwrite each other's files. It must be called from inside a test, since outside one there is
// no current test to ask.
std::string tempFile(const std::string& tag) {
  return ::testing::TempDir() + "mlbase_object_" + tag + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The stream buffer is read directly, so bytes that look like white space are kept; formatted
// reading would skip them.
std::vector<unsigned char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Copies the value's bytes in the machine's own order, so the expected records match what a plain
// binary write produces on the same machine.
template <class V>
void appendRaw(std::vector<unsigned char>& out, V v) {
  unsigned char b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  out.insert(out.end(), b, b + sizeof v);
}

}  // namespace

TEST(MlObject, VerbosityDefaultsToThreeAndKeepsLowByte) {
  CObject<float> o;
  EXPECT_EQ(o.verbose(), 3);
  o.setVerbose(VERBOSE_LEVEL(7));
  EXPECT_EQ(o.verbose(), 7);
  // Only the low byte is kept: 0x105 becomes 5.
  o.setVerbose(VERBOSE_LEVEL(0x105));
  EXPECT_EQ(o.verbose(), 5);
  CDenseVector<int> v(2);
  EXPECT_EQ(v.verbose(), 3);
}

TEST(MlObject, DataTypeCodes) {
  EXPECT_EQ(CDenseVector<int>(1).dataType(), 0);
  EXPECT_EQ(CDenseVector<float>(1).dataType(), 1);
  EXPECT_EQ(CDenseVector<double>(1).dataType(), 2);
  EXPECT_EQ(CObject<double>().dataType(), 2);
}

TEST(MlObject, ClassNameAndExactNameTest) {
  CDenseVector<double> v(3);
  // Going through the root type shows that the name comes from the actual object and not from the
  // type of the reference.
  const CObject<double>& root = v;
  EXPECT_EQ(root.className(), "CDenseVector");
  EXPECT_EQ(CObject<int>().className(), "CObject");
  // The match is exact: case, a trailing space, or one letter more or less all make it fail. The
  // parent names fail too, and a null name is answered with false.
  struct Case {
    const char* name;
    bool expected;
  } cases[] = {{"CDenseVector", true}, {"CVector", false},       {"CObject", false},
               {"", false},            {"cdensevector", false},  {"CDenseVector ", false},
               {"CDenseVecto", false}, {"CDenseVectorX", false}, {nullptr, false}};
  for (const auto& c : cases)
    EXPECT_EQ(root.isA(c.name), c.expected) << (c.name ? c.name : "(null)");
  EXPECT_TRUE(CObject<float>().isA("CObject"));
}

TEST(MlObject, RootRecordsTouchNothing) {
  const std::string path = tempFile("root");
  { std::ofstream(path) << "abcdef"; }
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // A file stream has one shared position for reading and writing. Starting at 2 instead of 0
  // makes a rewind as visible as a step forward.
  f.seekg(2);
  CObject<float> o;
  EXPECT_TRUE(o.serialize(f, ML_READ));
  EXPECT_EQ(f.tellg(), 2);
  EXPECT_TRUE(o.serialize(f, ML_WRITE));
  EXPECT_EQ(f.tellp(), 2);
  TestArchive a;
  EXPECT_TRUE(o.serialize2(a));
  EXPECT_TRUE(a.entries.empty());
  std::remove(path.c_str());
}

TEST(MlObject, DenseRecordLayout) {
  const std::string path = tempFile("layout");
  const float values[] = {1.0f, 2.0f};
  CDenseVector<float> v(2, values);
  {
    // The inner block closes the stream, so the data has reached the file before it is read back.
    std::fstream f(path, std::ios::out | std::ios::binary | std::ios::trunc);
    EXPECT_TRUE(v.serialize(f, ML_WRITE));
  }
  std::vector<unsigned char> expected;
  // The record starts with two 32-bit integers, the element-type code (1 for float) and the
  // dimension, followed by the raw elements. Two floats therefore take 8 + 8 = 16 bytes.
  appendRaw<int32_t>(expected, 1);
  appendRaw<int32_t>(expected, 2);
  appendRaw<float>(expected, 1.0f);
  appendRaw<float>(expected, 2.0f);
  EXPECT_EQ(fileBytes(path), expected);

  CDenseVector<int> empty(0);
  {
    std::fstream f(path, std::ios::out | std::ios::binary | std::ios::trunc);
    // Any non-zero mode writes.
    EXPECT_TRUE(empty.serialize(f, IO_MODE(7)));
  }
  expected.clear();
  // An int vector has type code 0, so an empty one is written as two zero integers and nothing
  // more.
  appendRaw<int32_t>(expected, 0);
  appendRaw<int32_t>(expected, 0);
  EXPECT_EQ(fileBytes(path), expected);
  std::remove(path.c_str());
}

// Writes a vector of W and reads it as a vector of R. The type code in the record tells the reader
// what was stored, so it can convert each element.
template <class W, class R>
void roundTripRecord(const std::string& path, const std::vector<W>& written,
                     const std::vector<R>& expected) {
  CDenseVector<W> w(written);
  {
    std::fstream f(path, std::ios::out | std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(w.serialize(f, ML_WRITE));
    // Two records in a row: the reader must stop at the end of the first.
    ASSERT_TRUE(w.serialize(f, ML_WRITE));
  }
  std::fstream f(path, std::ios::in | std::ios::binary);
  // The reader starts with five 9s, so an old size or leftover values would show in the
  // comparison.
  CDenseVector<R> r(5, R(9));
  ASSERT_TRUE(r.serialize(f, ML_READ));
  EXPECT_EQ(r.toSTL(), expected);
  CDenseVector<R> r2;
  ASSERT_TRUE(r2.serialize(f, ML_READ));
  EXPECT_EQ(r2.toSTL(), expected);
}

TEST(MlObject, DenseRecordRoundTripsAndConverts) {
  const std::string path = tempFile("rt");
  roundTripRecord<int, int>(path, {3, -4, 2147483647}, {3, -4, 2147483647});
  roundTripRecord<float, float>(path, {1.5f, -2.25f}, {1.5f, -2.25f});
  roundTripRecord<double, double>(path, {0.1, 1e300, -3.0}, {0.1, 1e300, -3.0});
  roundTripRecord<float, double>(path, {1.0f, 2.0f}, {1.0, 2.0});
  // Conversion to int cuts toward zero, so -2.7 becomes -2 and not -3.
  roundTripRecord<float, int>(path, {-2.7f, 2.7f}, {-2, 2});
  roundTripRecord<double, float>(path, {0.1}, {0.1f});
  roundTripRecord<int, double>(path, {7}, {7.0});
  roundTripRecord<double, int>(path, {}, {});
  std::remove(path.c_str());
}

TEST(MlObject, DenseRecordWithUnknownTypeReadsZeros) {
  const std::string path = tempFile("unknown");
  {
    std::ofstream f(path, std::ios::binary);
    // The header announces type code 9 and three elements, but no element data follows. The reader
    // still returns true, takes the dimension and fills it with zeros.
    int32_t hdr[2] = {9, 3};
    f.write(reinterpret_cast<const char*>(hdr), sizeof hdr);
  }
  std::fstream f(path, std::ios::in | std::ios::binary);
  CDenseVector<double> r(1, 5.0);
  EXPECT_TRUE(r.serialize(f, ML_READ));
  EXPECT_EQ(r.toSTL(), (std::vector<double>{0, 0, 0}));
  std::remove(path.c_str());
}

TEST(MlObject, DenseRecordNegativeDimensionReadsEmpty) {
  const std::string path = tempFile("neg");
  {
    std::ofstream f(path, std::ios::binary);
    // A dimension of -5 is read as an empty vector, again with true as the result, so the two old
    // elements must be gone.
    int32_t hdr[2] = {2, -5};
    f.write(reinterpret_cast<const char*>(hdr), sizeof hdr);
  }
  std::fstream f(path, std::ios::in | std::ios::binary);
  CDenseVector<double> r(2, 5.0);
  EXPECT_TRUE(r.serialize(f, ML_READ));
  EXPECT_EQ(r.dimension(), 0);
  std::remove(path.c_str());
}

TEST(MlObject, DenseArchiveForm) {
  TestArchive a;
  CDenseVector<float> v(std::vector<float>{1.0f, 2.0f});
  EXPECT_TRUE(v.serialize2(a));
  // The archive form holds the element count, a separator, the elements and a closing separator.
  // Unlike the binary record it stores no type code.
  EXPECT_EQ(a.ops(), (std::vector<std::string>{"storeInt", "separator", "storeFloat", "storeFloat",
                                               "separator"}));
  TestArchive e;
  CDenseVector<double> empty(0);
  EXPECT_TRUE(empty.serialize2(e));
  // Without elements the closing separator is left out too, so a reader must not expect a second
  // one when the count is 0.
  EXPECT_EQ(e.ops(), (std::vector<std::string>{"storeInt", "separator"}));
  TestArchive i;
  CDenseVector<int> iv(std::vector<int>{4});
  iv.serialize2(i);
  // The first storeInt is the count and the second is the element, so for int vectors only the
  // position tells them apart.
  EXPECT_EQ(i.ops(), (std::vector<std::string>{"storeInt", "separator", "storeInt", "separator"}));
}

template <class T>
void archiveRoundTrip(const std::vector<T>& values) {
  TestArchive a;
  CDenseVector<T> v(values);
  ASSERT_TRUE(v.serialize2(a));
  // serialize2 serves both directions; after rewind the same call reads back what it stored.
  a.rewind();
  // Starting with three 1s, the target must grow for five values and shrink for two, one or none.
  CDenseVector<T> r(3, T(1));
  ASSERT_TRUE(r.serialize2(a));
  EXPECT_EQ(r.toSTL(), values);
  EXPECT_TRUE(r == v);
}

TEST(MlObject, DenseArchiveRoundTrips) {
  archiveRoundTrip<int>({1, -2, 3, 4, 5});
  archiveRoundTrip<float>({0.5f, -1e-3f});
  archiveRoundTrip<double>({3.25});
  archiveRoundTrip<double>({});
}
