// Object records in files for the tests: writing and reading an object's
// record, the bytes of a file, raw values of expected records.
#ifndef MLBASE_TEST_RECORDS_H
#define MLBASE_TEST_RECORDS_H

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CObject.h"

namespace mltest {

// A file in the test directory named after the running test.
inline std::string tempFile(const std::string& tag) {
  return ::testing::TempDir() + "mlbase_" + tag + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

inline std::vector<unsigned char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Keeps the first n bytes of the file.
inline void truncateFile(const std::string& path, size_t n) {
  std::vector<unsigned char> bytes = fileBytes(path);
  bytes.resize(std::min(n, bytes.size()));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

template <class V>
void appendRaw(std::vector<unsigned char>& out, V v) {
  unsigned char b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  out.insert(out.end(), b, b + sizeof v);
}

// serialize's result for the object's record written to, or read from, path.
template <class O>
bool writeRecord(O& object, const std::string& path) {
  std::fstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
  return object.serialize(out, ML_WRITE);
}

template <class O>
bool readRecord(O& object, const std::string& path) {
  std::fstream in(path, std::ios::in | std::ios::binary);
  return object.serialize(in, ML_READ);
}

// The bytes of the object's record.
template <class O>
std::vector<unsigned char> recordOf(O& object) {
  const std::string path = tempFile("record");
  EXPECT_TRUE(writeRecord(object, path));
  return fileBytes(path);
}

}  // namespace mltest

#endif
