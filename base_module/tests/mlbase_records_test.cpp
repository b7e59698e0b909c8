// Records and files of vectors and matrices: MAT export files (also against
// SciPy), text dumps, the sparse vector's records, and the matrix's object
// record, archive record and text file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CDenseVector.h"
#include "CMatrix.h"
#include "CSparseVector.h"
#include "mlbase_test_archive.h"
#include "mlbase_test_util.h"

using mltest::appendRaw;
using mltest::fileBytes;
using mltest::M;
using mltest::stdoutOf;
using mltest::storage;
using mltest::tempFile;

// ---- dense vectors -------------------------------------------------------------

TEST(MlDenseRecords, MatExportLayout) {
  // The header is five 32-bit words: a zero, 3 rows, 1 column, another zero and the length of the
  // name with its null byte. The name and the values follow without padding.
  const std::string path = tempFile("layout");
  CDenseVector<float> v(std::vector<float>{1, 2.5f, -3});
  ASSERT_TRUE(v.exportToMatFile(path.c_str(), "v", false));
  std::string expected;
  for (int32_t w : {0, 3, 1, 0, 2}) appendRaw(expected, w);
  // The length 2 takes the terminating null byte of the literal along, as the name length in the
  // header counts it.
  expected.append("v", 2);
  // Values are stored as doubles whatever the element type of the vector is.
  for (double d : {1.0, 2.5, -3.0}) appendRaw(expected, d);
  EXPECT_EQ(fileBytes(path), expected);
  std::remove(path.c_str());
}

TEST(MlDenseRecords, MatVariablesByName) {
  const std::string path = tempFile("names");
  const CDenseVector<double> x(std::vector<double>{1, 2}), y(std::vector<double>{3.5, -4, 5});
  ASSERT_TRUE(x.exportToMatFile(path.c_str(), "A", false));
  // The last argument chooses between starting the file afresh (false) and appending a variable to
  // it (true).
  ASSERT_TRUE(y.exportToMatFile(path.c_str(), "B", true));
  CDenseVector<double> r(1);
  int result = 1;
  // The import walks through the variables in file order and prints the name of each one it meets,
  // ending with the one it wants.
  EXPECT_EQ(stdoutOf([&] { result = r.importFromMatFile(path.c_str(), "B"); }), "Read variable A\nRead variable B\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(r.toSTL(), y.toSTL());
  EXPECT_EQ(stdoutOf([&] { result = r.importFromMatFile(path.c_str(), "C"); }), "Read variable A\nRead variable B\n");
  // -3 means that the file was read to its end without finding the name, which is why both names
  // were printed.
  EXPECT_EQ(result, -3);
  EXPECT_EQ(stdoutOf([&] { result = r.importFromMatFile((path + ".missing").c_str(), "A"); }), "");
  // -1 means that the file could not be opened, and then nothing is printed.
  EXPECT_EQ(result, -1);
  // Neither failed import has touched the values read before.
  EXPECT_EQ(r.toSTL(), y.toSTL());

  // Element types convert on the way in and out.
  CDenseVector<int> i(1);
  stdoutOf([&] { EXPECT_EQ(i.importFromMatFile(path.c_str(), "B"), 0); });
  // 3.5 is cut to 3 on the way into an int vector.
  EXPECT_EQ(i.toSTL(), (std::vector<int>{3, -4, 5}));
  ASSERT_TRUE(i.exportToMatFile(path.c_str(), "I", true));
  CDenseVector<float> f(1);
  stdoutOf([&] { EXPECT_EQ(f.importFromMatFile(path.c_str(), "I"), 0); });
  EXPECT_EQ(f.toSTL(), (std::vector<float>{3, -4, 5}));
  std::remove(path.c_str());
}

TEST(MlDenseRecords, MatShapesEmptyVariablesAndDamage) {
  const std::string path = tempFile("shapes");
  // M takes its values row by row.
  ASSERT_TRUE(M<double>(1, 4, {1, 2, 3, 4}).exportToMatFile(path.c_str(), "row", false));
  ASSERT_TRUE(M<double>(2, 2, {1, 2, 3, 4}).exportToMatFile(path.c_str(), "square", true));
  ASSERT_TRUE(CMatrix<double>(0, 3).exportToMatFile(path.c_str(), "none", true));
  CDenseVector<double> v(std::vector<double>{9});
  stdoutOf([&] {
    EXPECT_EQ(v.importFromMatFile(path.c_str(), "row"), 0);
    EXPECT_EQ(v.toSTL(), (std::vector<double>{1, 2, 3, 4}));
    // A vector accepts a variable with a single row or a single column. A 2 x 2 variable is
    // refused with -2, and the vector keeps the four values of the import before.
    EXPECT_EQ(v.importFromMatFile(path.c_str(), "square"), -2);
    EXPECT_EQ(v.dimension(), 4);
    // 0 rows: an empty vector, no values read.
    EXPECT_EQ(v.importFromMatFile(path.c_str(), "none"), 0);
    EXPECT_EQ(v.dimension(), 0);
  });

  // Values that end early are reported and leave the vector unchanged.
  const std::string cut = tempFile("cut");
  {
    const std::string bytes = fileBytes(path);
    // 20 bytes of header, 4 of the name \"row\" with its null byte, and 16 bytes of values: two of
    // the four doubles.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), 20 + 4 + 16);
  }
  CDenseVector<double> w(std::vector<double>{5});
  stdoutOf([&] { EXPECT_EQ(w.importFromMatFile(cut.c_str(), "row"), -4); });
  EXPECT_EQ(w.toSTL(), (std::vector<double>{5}));
  // A file ending inside a header has no further variable.
  {
    const std::string bytes = fileBytes(path);
    // The first variable is complete here with 20 + 4 + 32 bytes, and 10 bytes of the next header
    // follow. The result is \"not found\" (-3) and not \"damaged\" (-4).
    std::ofstream(cut, std::ios::binary).write(bytes.data(), 20 + 4 + 32 + 10);
  }
  stdoutOf([&] { EXPECT_EQ(w.importFromMatFile(cut.c_str(), "square"), -3); });
  // A name length that no variable can have is malformed.
  {
    std::string bad;
    // The last word is the name length, 5000, and no name follows at all.
    for (int32_t x : {0, 1, 1, 0, 5000}) appendRaw(bad, x);
    std::ofstream(cut, std::ios::binary) << bad;
  }
  stdoutOf([&] { EXPECT_EQ(w.importFromMatFile(cut.c_str(), "x"), -4); });
  std::remove(path.c_str());
  std::remove(cut.c_str());
}

// Headers found by fuzzing: values the file cannot hold are refused before
// anything is allocated (1 GB, 2^62 values), and a skipped variable of 2^63
// bytes does not overflow the seek.
TEST(MlDenseRecords, MatHeadersBeyondTheFileAreRefused) {
  // The first case claims 0x08000000 doubles, which is 1 GB, the second nearly 2^62 values. In the
  // third the variable is not the wanted one, so the reader tries to step over it and then reports
  // that the name is not there.
  const struct {
    std::vector<int32_t> header;
    const char* name;
    const char* wanted;
    int result;
  } cases[] = {
      {{0, 1, 0x08000000, 0, 2}, "a", "a", -4},
      {{0, 0x7fffffff, 0x7fffffff, 0, 2}, "a", "a", -4},
      {{0, 0x7fffffff, 0x7fffffff, 1, 3}, "zz", "a", -3},
  };
  const std::string path = tempFile("beyond");
  for (const auto& c : cases) {
    std::string bytes;
    for (int32_t x : c.header) appendRaw(bytes, x);
    // The explicit null byte is needed because the header's length counts it, while the conversion
    // to std::string drops it.
    bytes += std::string(c.name) + '\0';
    std::ofstream(path, std::ios::binary) << bytes;
    // Vector and matrix have to give the same code for the same file. A wrong code or a changed
    // object ends the process with _exit(1), and a negative return value is then what the checks
    // below look for.
    const long mb = mltest::peakMegabytesOf([&] {
      CDenseVector<double> v(std::vector<double>{5});
      CMatrix<double> m(1, 1);
      int r1 = 0, r2 = 0;
      stdoutOf([&] {
        r1 = v.importFromMatFile(path.c_str(), c.wanted);
        r2 = m.importFromMatFile(path.c_str(), c.wanted);
      });
      if (r1 != c.result || r2 != c.result || v.dimension() != 1 || m.rows() != 1) _exit(1);
    });
    EXPECT_GE(mb, 0) << c.name;
    // The limit lies well under the 1 GB that the smallest claim would take, with room for what
    // the process uses anyway.
    EXPECT_LT(mb, 400) << c.name;
  }
  std::remove(path.c_str());
}

TEST(MlDenseRecords, MatReadsTheWideHeaderForm) {
  const std::string path = tempFile("wide");
  std::string bytes;
  // The same five header fields as 64-bit words. The reader has to recognise this width by itself,
  // since the call does not say which form the file has.
  for (int64_t w : {0, 2, 1, 0, 3}) appendRaw(bytes, w);
  bytes.append("ab", 3);
  for (double d : {0.5, -1.0}) appendRaw(bytes, d);
  for (int64_t w : {0, 1, 1, 0, 2}) appendRaw(bytes, w);
  bytes.append("c", 2);
  appendRaw(bytes, 42.0);
  { std::ofstream(path, std::ios::binary) << bytes; }
  CDenseVector<double> v;
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(v.importFromMatFile(path.c_str(), "c"), 0); }),
            "Read variable ab\nRead variable c\n");
  EXPECT_EQ(v.toSTL(), (std::vector<double>{42}));
  // Asking for the earlier variable after the later one works because each import searches the
  // file from its beginning.
  stdoutOf([&] { EXPECT_EQ(v.importFromMatFile(path.c_str(), "ab"), 0); });
  EXPECT_EQ(v.toSTL(), (std::vector<double>{0.5, -1}));
  std::remove(path.c_str());
}

TEST(MlDenseRecords, MatExportReportsFailures) {
  const CDenseVector<double> v(std::vector<double>{1});
  EXPECT_FALSE(v.exportToMatFile("/nonexistent-dir/x.mat", "v", false));
  // On Linux /dev/full can be opened but refuses written data for lack of space, so this reaches
  // the failure of a write and not of the opening. It is skipped where the device is missing.
  if (access("/dev/full", W_OK) == 0) EXPECT_FALSE(v.exportToMatFile("/dev/full", "v", true));
  EXPECT_FALSE(M<double>(1, 1, {1}).exportToMatFile("/nonexistent-dir/x.mat", "m", false));
}

TEST(MlDenseRecords, Dump) {
  std::ostringstream s;
  CDenseVector<float>(std::vector<float>{1, 2.5f}).dump(s);
  // One space follows every element and one more stands before the closing bracket. An empty
  // vector therefore prints two spaces between the brackets.
  EXPECT_EQ(s.str(), "Vector dim: 2: \n[ 1 2.5  ]\n\n");
  std::ostringstream e;
  CDenseVector<int>(0).dump(e);
  EXPECT_EQ(e.str(), "Vector dim: 0: \n[  ]\n\n");
  std::ostringstream i;
  CDenseVector<int>(std::vector<int>{-3}).dump(i);
  EXPECT_EQ(i.str(), "Vector dim: 1: \n[ -3  ]\n\n");
  std::ostringstream d;
  CDenseVector<double>(std::vector<double>{1.0 / 3}).dump(d);
  // The stream's default precision of six digits applies.
  EXPECT_EQ(d.str(), "Vector dim: 1: \n[ 0.333333  ]\n\n");
}

// ---- counts beyond the file -------------------------------------------------------

// Object records whose counts the file cannot hold (found by fuzzing: 9 GB of
// sparse pairs from 22 bytes) are refused before anything is allocated.
template <class O>
std::string recordWithCount(O o, size_t offsetFromEnd, int32_t count) {
  const std::string path = tempFile("count_record");
  {
    std::fstream f(path, std::ios::out | std::ios::binary | std::ios::trunc);
    // The object is a by-value copy because serialize also does the reading and is not a const
    // method.
    EXPECT_TRUE(o.serialize(f, ML_WRITE));
  }
  std::string bytes = fileBytes(path);
  // Overwrites the count in place. The position is given from the end, where the size of the
  // values is known, so the caller need not know what comes before the count.
  std::memcpy(&bytes[bytes.size() - offsetFromEnd], &count, 4);
  return bytes;
}

// Reads a record from a new file into a default-made object and returns what serialize reports.
template <class O>
bool readBack(const std::string& bytes) {
  const std::string path = tempFile("count_record_back");
  std::ofstream(path, std::ios::binary) << bytes;
  std::fstream f(path, std::ios::in | std::ios::binary);
  O o;
  return o.serialize(f, ML_READ);
}

TEST(MlRecords, CountsBeyondTheFileAreRefused) {
  const float pv[] = {1, 2};
  const int pp[] = {1, 3};
  // The count stands right before the three doubles, so it starts 3 * 8 + 4 bytes from the end.
  const std::string dense = recordWithCount(CDenseVector<double>(std::vector<double>{1, 2, 3}), 3 * 8 + 4, 0x7fffffff);
  // The word before the matrix values is the number of columns. The rows stay at 2.
  const std::string matrix = recordWithCount(M<float>(2, 3, {1, 2, 3, 4, 5, 6}), 6 * 4 + 4, 0x7fffffff);
  std::string square = matrix;
  // Copies the false column count over the row count, which is the word before it, so that this
  // record claims 0x7fffffff in both directions and the product of the two is near 2^62.
  std::memcpy(&square[square.size() - 6 * 4 - 8], &square[square.size() - 6 * 4 - 4], 4);
  // A pair is a 4-byte index and a 4-byte value, so 0x40000000 pairs would take 8 GB.
  const std::string sparse = recordWithCount(CSparseVector<float>(9, 2, pv, pp), 2 * 8 + 4, 0x40000000);
  const long mb = mltest::peakMegabytesOf([&] {
    if (readBack<CDenseVector<double>>(dense) || readBack<CMatrix<float>>(matrix) ||
        readBack<CMatrix<float>>(square) || readBack<CSparseVector<float>>(sparse))
      _exit(1);
  });
  EXPECT_GE(mb, 0);
  EXPECT_LT(mb, 400);
  // The records as written read back.
  EXPECT_TRUE(readBack<CDenseVector<double>>(
      recordWithCount(CDenseVector<double>(std::vector<double>{1, 2, 3}), 3 * 8 + 4, 3)));
  // The same helper writes the true count back in. That this is accepted shows that the count
  // caused the refusal above and not the patching.
  EXPECT_TRUE(readBack<CSparseVector<float>>(recordWithCount(CSparseVector<float>(9, 2, pv, pp), 2 * 8 + 4, 2)));
}

// ---- sparse vectors ------------------------------------------------------------

template <class W, class R>
void sparseRecordRoundTrip(const std::string& path) {
  const W vals[] = {W(2.5), W(-1), W(4)};
  // The positions are given out of order on purpose, so the round trip does not depend on sorted
  // input.
  const int pos[] = {7, 0, 3};
  const CSparseVector<W> w(9, 3, vals, pos);
  {
    std::fstream f(path, std::ios::out | std::ios::binary | std::ios::trunc);
    // The class name is a line in front of the record and not part of it: the test writes it here
    // and takes it off with getline before serialize reads the rest.
    f << w.className() << "\n";
    ASSERT_TRUE(const_cast<CSparseVector<W>&>(w).serialize(f, ML_WRITE));
  }
  std::fstream f(path, std::ios::in | std::ios::binary);
  std::string name;
  std::getline(f, name);
  EXPECT_EQ(name, "CSparseVector");
  // Starts with another dimension and count than the record, so both have to be replaced.
  CSparseVector<R> r(2, 1);
  ASSERT_TRUE(r.serialize(f, ML_READ));
  EXPECT_EQ(r.dimension(), 9);
  EXPECT_EQ(r.getNumNonZero(), 3);
  // Positions without an entry are compared too. The expected value is what fromReal makes of the
  // written one, which covers the pairs of different element types.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r.getElement(i), mlarith::fromReal<R>(w.getElement(i))) << i;
}

TEST(MlSparseRecords, ObjectRecordRoundTrips) {
  const std::string path = tempFile("sparse");
  sparseRecordRoundTrip<float, float>(path);
  sparseRecordRoundTrip<double, double>(path);
  sparseRecordRoundTrip<int, int>(path);
  sparseRecordRoundTrip<double, float>(path);
  sparseRecordRoundTrip<float, int>(path);
  std::remove(path.c_str());
}

TEST(MlSparseRecords, MalformedRecordsGiveAnEmptyVector) {
  const std::string path = tempFile("sparse_bad");
  struct Case {
    const char* what;
    // The words are a type code, the dimension, the number of pairs, and then an index and a value
    // for each pair. The first case has index 5 in dimension 3, and the short one claims two pairs
    // but holds one.
    std::vector<int32_t> words;
  } cases[] = {
      {"index outside", {1, 3, 1, 5, 0}},
      {"negative size", {1, 3, -1}},
      {"unknown type", {9, 3, 1, 0, 0}},
      {"short", {1, 3, 2, 0, 0}},
      {"no header", {1}},
  };
  for (const auto& c : cases) {
    {
      std::ofstream out(path, std::ios::binary);
      for (int32_t w : c.words) out.write(reinterpret_cast<const char*>(&w), sizeof w);
    }
    std::fstream f(path, std::ios::in | std::ios::binary);
    // Starts with dimension 4 and one entry, so the checks below show that a failed read clears
    // the vector instead of keeping its old state. Dense vectors and matrices, by contrast, keep
    // theirs when a MAT import fails.
    CSparseVector<float> r(4, 1);
    EXPECT_FALSE(r.serialize(f, ML_READ)) << c.what;
    EXPECT_EQ(r.dimension(), 0) << c.what;
    EXPECT_EQ(r.getNumNonZero(), 0) << c.what;
  }
  std::remove(path.c_str());
}

TEST(MlSparseRecords, ArchiveRecord) {
  const float vals[] = {2, 3};
  const int pos[] = {4, 1};
  CSparseVector<float> v(6, 2, vals, pos);
  TestArchive a;
  EXPECT_TRUE(v.serialize2(a));
  // The dimension and the number of entries come first, each with a separator, then index and
  // value alternate, and one separator closes the pairs.
  EXPECT_EQ(a.ops(), (std::vector<std::string>{"storeInt", "separator", "storeInt", "separator", "storeInt",
                                               "storeFloat", "storeInt", "storeFloat", "separator"}));
  a.rewind();
  CSparseVector<float> r;
  EXPECT_TRUE(r.serialize2(a));
  EXPECT_TRUE(r == v);
  EXPECT_EQ(r.getNumNonZero(), 2);

  TestArchive e;
  CSparseVector<double> empty(3, 0);
  empty.serialize2(e);
  // Without entries the closing separator is left out as well.
  EXPECT_EQ(e.ops(), (std::vector<std::string>{"storeInt", "separator", "storeInt", "separator"}));
  e.rewind();
  CSparseVector<double> back(1, 1);
  EXPECT_TRUE(back.serialize2(e));
  EXPECT_EQ(back.dimension(), 3);

  TestArchive bad;
  // Dimension 2, one entry, index 2: just past the last valid index, which is 1.
  bad.entries = {{"storeInt", int32_t(2)}, {"storeInt", int32_t(1)}, {"storeInt", int32_t(2)},
                 {"storeFloat", 1.0f}};
  bad.rewind();
  CSparseVector<float> refused(5, 0);
  EXPECT_FALSE(refused.serialize2(bad));
  EXPECT_EQ(refused.dimension(), 0);
}

// ---- matrices ------------------------------------------------------------------

TEST(MlMatrixRecords, ObjectRecordLayoutAndConversion) {
  const std::string path = tempFile("matrix");
  {
    std::fstream f(path, std::ios::out | std::ios::binary | std::ios::trunc);
    // M takes rows, while the matrix stores columns: the rows (1, 3) and (2, 4.5) are kept as 1,
    // 2, 3, 4.5, and the record holds them in that order.
    CMatrix<float> m = M<float>(2, 2, {1, 3, 2, 4.5f});
    EXPECT_TRUE(m.serialize(f, ML_WRITE));
    CMatrix<float> empty(0, 3);
    EXPECT_TRUE(empty.serialize(f, ML_WRITE));
    CMatrix<double> d = M<double>(1, 2, {-2.7, 0.1});
    EXPECT_TRUE(d.serialize(f, ML_WRITE));
    // Written twice because the record is read back twice, once as float and once as int.
    EXPECT_TRUE(d.serialize(f, ML_WRITE));
  }
  std::string expected;
  for (int32_t w : {1, 2, 2}) appendRaw(expected, w);
  for (float x : {1.0f, 2.0f, 3.0f, 4.5f}) appendRaw(expected, x);
  // An empty matrix still records its shape, 0 rows and 3 columns, and no values follow.
  for (int32_t w : {1, 0, 3}) appendRaw(expected, w);
  // The comparison covers the two float records. The double records behind them are checked by
  // reading.
  EXPECT_EQ(fileBytes(path).substr(0, expected.size()), expected);

  // The four records are read in the order of writing from one stream, so each read has to stop
  // exactly at the end of its record or the next one fails.
  std::fstream f(path, std::ios::in | std::ios::binary);
  CMatrix<double> a;
  EXPECT_TRUE(a.serialize(f, ML_READ));
  EXPECT_EQ(storage(a), (std::vector<double>{1, 2, 3, 4.5}));
  // Starts as 5 x 5, so the empty record has to replace both dimensions.
  CMatrix<int> b(5, 5);
  EXPECT_TRUE(b.serialize(f, ML_READ));
  EXPECT_EQ(b.rows(), 0);
  EXPECT_EQ(b.columns(), 3);
  CMatrix<float> c;
  EXPECT_TRUE(c.serialize(f, ML_READ));
  EXPECT_EQ(storage(c), (std::vector<float>{-2.7f, 0.1f}));
  CMatrix<int> i;
  EXPECT_TRUE(i.serialize(f, ML_READ));
  // The double values -2.7 and 0.1 are cut towards zero.
  EXPECT_EQ(storage(i), (std::vector<int>{-2, 0}));
  std::remove(path.c_str());
}

TEST(MlMatrixRecords, ArchiveRecordListsRows) {
  TestArchive a;
  CMatrix<double> m = M<double>(2, 2, {1, 2, 3, 4});
  EXPECT_TRUE(m.serialize2(a));
  // After the two dimensions, each row is written out with its own closing separator.
  EXPECT_EQ(a.ops(), (std::vector<std::string>{"storeInt", "separator", "storeInt", "separator", "storeDouble",
                                               "storeDouble", "separator", "storeDouble", "storeDouble",
                                               "separator"}));
  EXPECT_EQ(std::get<double>(a.entries[4].value), 1.0);
  EXPECT_EQ(std::get<double>(a.entries[5].value), 2.0);
  // The archive lists row by row, unlike the object record, which follows the storage by columns.
  // Entry 6 is the separator between the rows, so the second row begins at 7.
  EXPECT_EQ(std::get<double>(a.entries[7].value), 3.0);
  a.rewind();
  CMatrix<double> r;
  EXPECT_TRUE(r.serialize2(a));
  EXPECT_EQ(storage(r), storage(m));

  TestArchive e;
  CMatrix<int> empty(0, 4);
  empty.serialize2(e);
  // With no rows there are no row separators either.
  EXPECT_EQ(e.ops(), (std::vector<std::string>{"storeInt", "separator", "storeInt", "separator"}));
  e.rewind();
  CMatrix<int> back(2, 2);
  back.serialize2(e);
  EXPECT_EQ(back.rows(), 0);
  EXPECT_EQ(back.columns(), 4);
  // Loading the empty shape also gives up the storage of the former 2 x 2 matrix.
  EXPECT_EQ(back._data(), nullptr);
}

TEST(MlMatrixRecords, MatVariablesByName) {
  const std::string path = tempFile("mat");
  const CMatrix<float> a = M<float>(1, 1, {9});
  const CMatrix<float> b = M<float>(2, 3, {1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(a.exportToMatFile(path.c_str(), "A", false));
  ASSERT_TRUE(b.exportToMatFile(path.c_str(), "B", true));
  CMatrix<double> r;
  int result = 1;
  EXPECT_EQ(stdoutOf([&] { result = r.importFromMatFile(path.c_str(), "B"); }), "Read variable A\nRead variable B\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(r.rows(), 2);
  EXPECT_EQ(r.columns(), 3);
  // The file holds the values by columns as well, so the rows (1, 2, 3) and (4, 5, 6) appear as 1,
  // 4, 2, 5, 3, 6.
  EXPECT_EQ(storage(r), (std::vector<double>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(stdoutOf([&] { result = r.importFromMatFile(path.c_str(), "C"); }), "Read variable A\nRead variable B\n");
  EXPECT_EQ(result, -3);
  EXPECT_EQ(stdoutOf([&] { result = r.importFromMatFile((path + ".no").c_str(), "A"); }), "");
  EXPECT_EQ(result, -1);
  // A matrix reads a vector's variable as one column.
  ASSERT_TRUE(CDenseVector<int>(std::vector<int>{4, 5}).exportToMatFile(path.c_str(), "v", true));
  stdoutOf([&] { EXPECT_EQ(r.importFromMatFile(path.c_str(), "v"), 0); });
  EXPECT_EQ(r.rows(), 2);
  EXPECT_EQ(r.columns(), 1);
  // An empty matrix exports the header and name only.
  const std::string e = tempFile("mat_empty");
  ASSERT_TRUE(CMatrix<float>(0, 3).exportToMatFile(e.c_str(), "E", false));
  // 20 bytes of header and 2 for the name with its null byte.
  EXPECT_EQ(fileBytes(e).size(), 20u + 2u);
  std::remove(path.c_str());
  std::remove(e.c_str());
}

TEST(MlMatrixRecords, TextFile) {
  const std::string path = tempFile("text");
  save(M<float>(2, 2, {1, 3, 2, 4.5f}), path.c_str());
  // The text holds rows, columns and then the values column by column, with a space after each
  // number, the last one included.
  EXPECT_EQ(fileBytes(path), "2 2 1 2 3 4.5 ");
  CMatrix<float> r;
  load(r, path.c_str());
  EXPECT_EQ(r.rows(), 2);
  EXPECT_EQ(storage(r), (std::vector<float>{1, 2, 3, 4.5f}));

  save(M<double>(1, 2, {1.2345678, 1234567}), path.c_str());
  // Values are written with six significant digits, so this form is not exact for every value:
  // 1.2345678 comes back as 1.23457.
  EXPECT_EQ(fileBytes(path), "1 2 1.23457 1.23457e+06 ");
  CMatrix<double> d;
  load(d, path.c_str());
  EXPECT_EQ(storage(d), (std::vector<double>{1.23457, 1.23457e+06}));

  // Any white space separates the numbers.
  { std::ofstream(path) << "2\n1\n  0.5\n\t-1\n"; }
  load(d, path.c_str());
  EXPECT_EQ(d.rows(), 2);
  EXPECT_EQ(storage(d), (std::vector<double>{0.5, -1}));
  // Too few numbers or no file: the matrix stays as it was.
  { std::ofstream(path) << "2 2 1 2 3"; }
  // The shape promises four values and three are there, so the loader has to hold back the new
  // shape until the values have been read.
  load(d, path.c_str());
  EXPECT_EQ(storage(d), (std::vector<double>{0.5, -1}));
  load(d, (path + ".missing").c_str());
  EXPECT_EQ(d.rows(), 2);
  // Shapes the file does not hold (found by fuzzing: 2^62 values, 1 GB from
  // 17 bytes) allocate nothing and leave the matrix.
  for (const char* text : {"2147483647 2147483647\n1 2 3\n", "16384 8192\n1 2 3\n"}) {
    { std::ofstream(path) << text; }
    // 16384 * 8192 doubles would be 1 GB. load returns no status, so the process checks the matrix
    // itself: it still has to be the 2 x 1 matrix from before.
    const long mb = mltest::peakMegabytesOf([&] {
      load(d, path.c_str());
      if (d.rows() != 2 || storage(d) != std::vector<double>{0.5, -1}) _exit(1);
    });
    EXPECT_GE(mb, 0) << text;
    EXPECT_LT(mb, 400) << text;
  }
  std::remove(path.c_str());
}

TEST(MlMatrixRecords, Dump) {
  std::ostringstream s;
  M<float>(2, 2, {1, 3, 2, 4.5f}).dump(s);
  // The dump prints rows, although the storage runs by columns.
  EXPECT_EQ(s.str(), "2x2 matrix:\n[ 1 3  ]\n[ 2 4.5  ]\n\n");
  std::ostringstream p;
  M<double>(1, 1, {3.14159265}).dump(p);
  EXPECT_EQ(p.str(), "1x1 matrix:\n[ 3.1416  ]\n\n");
  // The matrix dump sets the stream to five digits and leaves it so, which affects whatever the
  // caller prints next. The vector dump uses the precision it finds.
  EXPECT_EQ(p.precision(), 5);
  std::ostringstream i;
  M<int>(1, 2, {7, -1}).dump(i);
  EXPECT_EQ(i.str(), "1x2 matrix:\n[ 7 -1  ]\n\n");
}

// ---- SciPy ---------------------------------------------------------------------

namespace {

// Debian's interpreter carries python3-scipy; a PATH python may not.
std::string python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// The source directory comes in as a macro from the build, so the script is found whatever
// directory the tests run in.
const std::string kScript = std::string(ML_TEST_SOURCE_DIR) + "/mlbase_mat_scipy.py";

// Runs the interpreter on the two imports and goes by its exit status. An interpreter without
// SciPy therefore skips the tests instead of failing them.
bool haveScipy() {
  const std::string out = tempFile("probe");
  const bool ok = mltest::runProgram({python(), "-c", "import scipy.io, numpy"}, out) == 0;
  std::remove(out.c_str());
  return ok;
}

}  // namespace

TEST(MlMatScipy, SciPyReadsTheExport) {
  if (!haveScipy()) GTEST_SKIP() << "SciPy (python3-scipy) is not installed; MAT interchange not checked";
  const std::string path = tempFile("to_scipy") + ".mat";
  // 3e300 is far outside the range of float, so it also shows that the values pass through as
  // doubles.
  ASSERT_TRUE(CDenseVector<double>(std::vector<double>{0.1, -2, 3e300}).exportToMatFile(path.c_str(), "vec", false));
  ASSERT_TRUE(M<float>(2, 3, {1, 2, 3, 4, 5, 6.5f}).exportToMatFile(path.c_str(), "mat", true));
  ASSERT_TRUE(CDenseVector<int>(std::vector<int>{-7}).exportToMatFile(path.c_str(), "one", true));
  const std::string out = tempFile("scipy_out");
  ASSERT_EQ(mltest::runProgram({python(), kScript, "read", path}, out), 0);
  // Each line has the name, the two dimensions and the values by columns. Here the lines are in
  // order of the names and not in the order of writing.
  EXPECT_EQ(fileBytes(out),
            "mat 2 3 1.0 4.0 2.0 5.0 3.0 6.5\n"
            "one 1 1 -7.0\n"
            "vec 3 1 0.1 -2.0 3e+300\n");
  std::remove(path.c_str());
  std::remove(out.c_str());
}

TEST(MlMatScipy, SciPyWritesWhatTheLibraryImports) {
  if (!haveScipy()) GTEST_SKIP() << "SciPy (python3-scipy) is not installed; MAT interchange not checked";
  const std::string path = tempFile("from_scipy") + ".mat";
  const std::string out = tempFile("scipy_log");
  // The script's exit status is asserted, as the imports below need the file it writes.
  ASSERT_EQ(mltest::runProgram({python(), kScript, "write", path}, out), 0);
  CDenseVector<double> col, row;
  CMatrix<double> mat;
  stdoutOf([&] {
    EXPECT_EQ(col.importFromMatFile(path.c_str(), "col"), 0);
    EXPECT_EQ(row.importFromMatFile(path.c_str(), "row"), 0);
    EXPECT_EQ(mat.importFromMatFile(path.c_str(), "mat"), 0);
    CDenseVector<double> v;
    // The same 2 x 3 variable that the matrix accepts is refused by a vector.
    EXPECT_EQ(v.importFromMatFile(path.c_str(), "mat"), -2);
  });
  EXPECT_EQ(col.toSTL(), (std::vector<double>{1.5, -2, 3e10}));
  EXPECT_EQ(row.toSTL(), (std::vector<double>{7, 8}));
  ASSERT_EQ(mat.rows(), 2);
  ASSERT_EQ(mat.columns(), 3);
  // Stored by columns, so the rows are (1, 2, 3) and (4, 5, 6.25).
  EXPECT_EQ(storage(mat), (std::vector<double>{1, 4, 2, 5, 3, 6.25}));
  std::remove(path.c_str());
  std::remove(out.c_str());
}

// ---- every form, every element type -------------------------------------------

template <class T>
class MlRecordsTyped : public ::testing::Test {};
using ElementTypes = ::testing::Types<int, float, double>;
// The round trips below run for int, float and double, with the reader always of the writer's
// type. Conversions between types are left to the tests above.
TYPED_TEST_SUITE(MlRecordsTyped, ElementTypes);

TYPED_TEST(MlRecordsTyped, VectorRoundTrips) {
  using T = TypeParam;
  const std::string path = tempFile("vector_rt");
  // Small whole numbers, which each element type holds exactly, so the copies can be compared for
  // equality. The zero is there for the sparse form.
  const CDenseVector<T> v(std::vector<T>{T(3), T(-1), T(0), T(8)});
  {
    std::fstream f(path, std::ios::out | std::ios::binary | std::ios::trunc);
    // The cast is needed because one non-const serialize does both the writing and the reading.
    ASSERT_TRUE(const_cast<CDenseVector<T>&>(v).serialize(f, ML_WRITE));
  }
  std::fstream f(path, std::ios::in | std::ios::binary);
  CDenseVector<T> object;
  ASSERT_TRUE(object.serialize(f, ML_READ));
  EXPECT_TRUE(object == v);
  // Closed first, because the export below writes to the same path.
  f.close();

  TestArchive a;
  const_cast<CDenseVector<T>&>(v).serialize2(a);
  a.rewind();
  CDenseVector<T> archived;
  archived.serialize2(a);
  EXPECT_TRUE(archived == v);

  ASSERT_TRUE(v.exportToMatFile(path.c_str(), "v", false));
  CDenseVector<T> mat;
  stdoutOf([&] { EXPECT_EQ(mat.importFromMatFile(path.c_str(), "v"), 0); });
  EXPECT_TRUE(mat == v);

  CSparseVector<T> s(v);
  {
    std::fstream g(path, std::ios::out | std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(s.serialize(g, ML_WRITE));
  }
  std::fstream g(path, std::ios::in | std::ios::binary);
  CSparseVector<T> sparse;
  ASSERT_TRUE(sparse.serialize(g, ML_READ));
  // Compares a sparse vector with the dense one it was made from, so a wrong index would show as
  // well as a wrong value.
  EXPECT_TRUE(sparse == v);
  std::remove(path.c_str());
}

TYPED_TEST(MlRecordsTyped, MatrixRoundTrips) {
  using T = TypeParam;
  const std::string path = tempFile("matrix_rt");
  // The shape is not square, so swapped dimensions cannot go unnoticed.
  const CMatrix<T> m = M<T>(2, 3, {T(1), T(-2), T(3), T(4), T(0), T(6)});
  {
    std::fstream f(path, std::ios::out | std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(const_cast<CMatrix<T>&>(m).serialize(f, ML_WRITE));
  }
  std::fstream f(path, std::ios::in | std::ios::binary);
  CMatrix<T> object;
  ASSERT_TRUE(object.serialize(f, ML_READ));
  EXPECT_EQ(object.rows(), 2);
  EXPECT_EQ(storage(object), storage(m));
  f.close();

  TestArchive a;
  const_cast<CMatrix<T>&>(m).serialize2(a);
  a.rewind();
  CMatrix<T> archived;
  archived.serialize2(a);
  EXPECT_EQ(archived.columns(), 3);
  EXPECT_EQ(storage(archived), storage(m));

  ASSERT_TRUE(m.exportToMatFile(path.c_str(), "m", false));
  CMatrix<T> mat;
  stdoutOf([&] { EXPECT_EQ(mat.importFromMatFile(path.c_str(), "m"), 0); });
  EXPECT_EQ(mat.rows(), 2);
  EXPECT_EQ(storage(mat), storage(m));

  // save and load are compiled here for the real types. The values are short enough to survive the
  // six digits of the text form.
  if constexpr (!std::is_same_v<T, int>) {
    save(m, path.c_str());
    CMatrix<T> text;
    load(text, path.c_str());
    EXPECT_EQ(text.rows(), 2);
    EXPECT_EQ(storage(text), storage(m));
  }
  std::remove(path.c_str());
}

TEST(MlArchiveRecords, CountsBeyondTheArchiveCostNoMemory) {
  // Each record claims 2^31 - 1 elements (or rows) and holds one: loading ends
  // where the archive does, before anything of the claimed size is made, and
  // leaves the object as it was.
  {
    TestArchive a;
    a.entries = {{"storeInt", int32_t{0x7fffffff}}, {"storeDouble", 1.0}};
    a.rewind();
    CDenseVector<double> v(2, 5.0);
    // Running out of entries surfaces as an exception and not as a false return, so callers that
    // read a cut archive have to be ready for it.
    EXPECT_THROW(v.serialize2(a), std::runtime_error);
    EXPECT_EQ(v.dimension(), 2);
  }
  {
    TestArchive a;
    // The dimension, the number of pairs, then one pair: index 1 with the value 2.
    a.entries = {{"storeInt", int32_t{0x7fffffff}}, {"storeInt", int32_t{0x7fffffff}}, {"storeInt", int32_t{1}},
                 {"storeFloat", 2.0f}};
    a.rewind();
    CSparseVector<float> v;
    EXPECT_THROW(v.serialize2(a), std::runtime_error);
    EXPECT_EQ(v.dimension(), 0);
  }
  {
    TestArchive a;
    // Rows, columns and a single value. The 1 x 1 matrix made below has to keep its shape.
    a.entries = {{"storeInt", int32_t{0x7fffffff}}, {"storeInt", int32_t{0x7fffffff}}, {"storeDouble", 1.0}};
    a.rewind();
    CMatrix<double> m(1, 1);
    EXPECT_THROW(m.serialize2(a), std::runtime_error);
    EXPECT_EQ(m.rows(), 1);
  }
}

TEST(MlArchiveRecords, EmptyMatrixOfManyRowsLoadsAtOnce) {
  // 2^31 - 1 rows of no columns: nothing to read, and no pass over the rows.
  TestArchive a;
  a.entries = {{"storeInt", int32_t{0x7fffffff}}, {"storeInt", int32_t{0}}};
  a.rewind();
  CMatrix<float> m(2, 2);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(m.serialize2(a));
  // A time limit rather than a count of steps: it is generous for a load that does no work per
  // row, so a slow machine does not fail it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // The shape is kept as stored, although the matrix holds no elements.
  EXPECT_EQ(m.rows(), 0x7fffffff);
  EXPECT_EQ(m.columns(), 0);
}
