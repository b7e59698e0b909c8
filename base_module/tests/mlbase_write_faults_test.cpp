// Dataset and MAT files on a full disk and under a kill half-way through a
// large write: the old file stays byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "CDataset.h"
#include "CDatasetItem.h"
#include "CDenseVector.h"
#include "CMatrix.h"
#include "write_faults.h"

namespace fs = std::filesystem;

namespace {

// Checks that a write that fails or is killed leaves the previous file as it was. Each test saves
// a small file, keeps its bytes, and has the zelfaults helpers run a write of about 8 MB, first
// under a file size limit and then with a kill. After each it compares the bytes, and at the end a
// normal write shows that the path still works. scratch() deletes the named file, so that a result
// of an earlier run cannot pass for a new one.
std::string scratch(const char* name) {
  const fs::path dir = fs::path(::testing::TempDir()) / "mlbase_write_faults";
  fs::create_directories(dir);
  fs::remove(dir / name);
  return (dir / name).string();
}

// Random values, so that the compressed file is as large as the values.
CDataset<float> dataset(int items, int din) {
  // The fixed seed gives the same values on each run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  CDataset<float> d(0, 1000);
  std::vector<float> in(static_cast<size_t>(din));
  for (int i = 0; i < items; ++i) {
    for (float& v : in) v = u(rng);
    d.appendItem(CDatasetItem<float>(CDenseVector<float>(in), CDenseVector<float>(std::vector<float>{1}), i));
  }
  return d;
}

CMatrix<double> matrix(int rows, int cols) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  CMatrix<double> m(rows, cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) m(r, c) = u(rng);
  return m;
}

TEST(MlWriteFaults, DatasetFileSurvivesAFullDiskAndAKill) {
  const std::string path = scratch("data.ds");
  ASSERT_TRUE(dataset(3, 4).write(path.c_str()));
  const std::string old = zelfaults::bytesOf(path);
  const CDataset<float> big = dataset(2000, 1000);  // 8 MB of values
  auto write = [&] { return big.write(path.c_str()); };
  // 1 << 20 is 1 MiB, far below the size of the data, so the write meets the limit part-way.
  EXPECT_EQ(zelfaults::writeWithFileLimit(1 << 20, write), 1);
  EXPECT_EQ(zelfaults::bytesOf(path), old);
  EXPECT_EQ(zelfaults::tempsBeside(path), 0);
  EXPECT_TRUE(zelfaults::killDuringWrite(path, 1 << 18, write));
  // Temporaries are not counted here, since a killed process cannot remove its own.
  EXPECT_EQ(zelfaults::bytesOf(path), old);
  // The next write succeeds and clears the killed one's temporary.
  ASSERT_TRUE(dataset(2, 2).write(path.c_str()));
  EXPECT_EQ(zelfaults::tempsBeside(path), 0);
  CDataset<float> back(0, 1);
  EXPECT_TRUE(back.read(path.c_str()));
  // Two items, not the three of the first file, prove that the new content is in place.
  EXPECT_EQ(back.items(), 2);
}

TEST(MlWriteFaults, MatFileSurvivesAFullDiskAndAKillAlsoWhenAppending) {
  const std::string path = scratch("data.mat");
  ASSERT_TRUE(matrix(2, 3).exportToMatFile(path.c_str(), "small", false));
  const std::string old = zelfaults::bytesOf(path);
  const CMatrix<double> big = matrix(1000, 1000);  // 8 MB
  // Replacing and appending must both keep the old file. The same old bytes serve both rounds
  // because neither write may take effect.
  for (bool append : {false, true}) {
    auto write = [&] { return big.exportToMatFile(path.c_str(), "big", append); };
    EXPECT_EQ(zelfaults::writeWithFileLimit(1 << 20, write), 1) << append;
    EXPECT_EQ(zelfaults::bytesOf(path), old) << append;
    EXPECT_EQ(zelfaults::tempsBeside(path), 0) << append;
    EXPECT_TRUE(zelfaults::killDuringWrite(path, 1 << 18, write)) << append;
    EXPECT_EQ(zelfaults::bytesOf(path), old) << append;
  }
  // Appending keeps the variables before.
  ASSERT_TRUE(matrix(1, 1).exportToMatFile(path.c_str(), "one", true));
  EXPECT_EQ(zelfaults::tempsBeside(path), 0);
  // The old bytes must remain an unchanged prefix, with the new variable behind them.
  EXPECT_EQ(zelfaults::bytesOf(path).substr(0, old.size()), old);
  CMatrix<double> back;
  testing::internal::CaptureStdout();
  EXPECT_EQ(back.importFromMatFile(path.c_str(), "small"), 0);
  EXPECT_EQ(back.importFromMatFile(path.c_str(), "one"), 0);
  testing::internal::GetCapturedStdout();
}

}  // namespace
