// The archive readers (serialize2) of datasets, items, vectors and matrices,
// fed by a byte archive: fixed-width little-endian numbers, strings of a
// length byte and their bytes, objects without a header. Like the tests'
// archive it throws when the bytes run out. The first byte picks the reader.
// With ZEL_ARCHIVE_CORPUS=<dir> set, the initializer writes one record of each
// reader there through the objects' own writers.
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CArchiv.h"
#include "CDataset.h"
#include "CDatasetItem.h"
#include "CDenseVector.h"
#include "CMatrix.h"
#include "CSparseVector.h"
#include "mlbase_fuzz_common.h"

namespace {

// Lets one serialize2 call run in either direction: a default-constructed archive collects output
// in bytes, while one built on a buffer reads from it at pos_. Nested objects go back through
// serialize2 on the same archive, so they continue at the current position. The fuzz entry builds
// an empty object of the picked type and loads it until the record is complete or the bytes run
// out. Nothing is compared afterwards; a run fails only through a crash, a sanitizer report or an
// exception that load does not catch.
class ByteArchive : public CArchiv {
 public:
  ByteArchive() = default;
  // The buffer is borrowed, not copied, so it must outlive the archive.
  ByteArchive(const uint8_t* data, size_t size) : loading_(true), data_(data), size_(size) {}
  std::string bytes;

  bool isLoading() override { return loading_; }
  void separator() override {}
  void storeFloat(float& v) override { put(v); }
  void storeDouble(double& v) override { put(v); }
  void storeInt(int32_t& v) override { put(v); }
  // A count: the loaders read it as an unsigned int.
  void storeUnsignedLong(uint64_t& v) override { put(static_cast<uint32_t>(v)); }
  void storeBool(bool& v) override { put(static_cast<uint8_t>(v)); }
  void storeString(std::string& v) override {
    put(static_cast<uint8_t>(v.size()));
    bytes.append(v, 0, 255);
  }
  void storeObject(CObject<float>& o) override { o.serialize2(*this); }
  void storeObject(CObject<double>& o) override { o.serialize2(*this); }

  void loadFloat(float& v) override { take(v); }
  void loadDouble(double& v) override { take(v); }
  void loadUnsignedInt(uint32_t& v) override { take(v); }
  void loadInt(int32_t& v) override { take(v); }
  void loadBool(bool& v) override {
    uint8_t b = 0;
    take(b);
    // Only the lowest bit counts, so 2 loads as false and 3 as true. Copying such a byte straight
    // into a bool would give it an invalid value.
    v = b & 1;
  }
  void loadString(std::string& v) override {
    uint8_t n = 0;
    take(n);
    // The length comes from the input, so it is checked before the string is built: a length of
    // 200 with 10 bytes left throws and leaves v as it was.
    need(n);
    v.assign(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
  }
  void loadObject(CObject<float>& o) override { o.serialize2(*this); }
  void loadObject(CObject<double>& o) override { o.serialize2(*this); }

 private:
  template <class V>
  void put(V v) {
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  template <class V>
  void take(V& v) {
    // The check comes before the copy, so a failed read changes neither v nor pos_. memcpy is used
    // because pos_ may not be aligned for V.
    need(sizeof v);
    std::memcpy(&v, data_ + pos_, sizeof v);
    pos_ += sizeof v;
  }
  void need(size_t n) {
    // pos_ stays at or below size_, so the subtraction cannot wrap, whereas pos_ + n could. With
    // size_ 10 and pos_ 8, a request for 4 bytes finds 2 and throws.
    if (size_ - pos_ < n) throw std::runtime_error("archive exhausted");
  }
  bool loading_ = false;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0, pos_ = 0;
};

template <class O>
void load(O& o, const uint8_t* data, size_t size) {
  ByteArchive a(data, size);
  // Running out of bytes is a normal end for an input, and the partly filled object is then simply
  // destroyed by the caller. Exceptions not derived from std::runtime_error still escape and end
  // the run.
  try {
    o.serialize2(a);
  } catch (const std::runtime_error&) {
  }
}

template <class O>
void seed(const std::string& dir, const char* name, char pick, O& o) {
  ByteArchive a;
  o.serialize2(a);
  // pick is written as a raw byte ahead of the record, where the fuzz entry looks for its
  // selector. The directory must already exist, since ofstream does not create it and a failed
  // open goes unreported.
  std::ofstream(dir + "/" + name, std::ios::binary) << pick << a.bytes;
}

void writeCorpus(const std::string& dir) {
  const float fv[] = {1.5f, -2.0f, 3.25f};
  const int pos[] = {0, 2, 5};
  CDenseVector<float> dense(3, fv);
  CSparseVector<float> sparse(7, 3, fv, pos);
  CMatrix<float> m(2, 3);
  // Cells get the distinct values 0 to 5, for example 5 at row 1, column 2, so a mixed-up element
  // order would show in the bytes.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = static_cast<float>(r * 3 + c);
  CDatasetItem<float> item(sparse, dense, 4);
  CDataset<float> ds(0, 1);
  ds.appendItem(item);
  ds.appendItem(CDatasetItem<float>(dense, dense, 5));
  CDataset<double> dd(0, 1);
  const double dv[] = {0.5, 7.0};
  dd.appendItem(CDatasetItem<double>(CDenseVector<double>(2, dv), CDenseVector<double>(2, dv), 1));
  seed(dir, "dataset_float", 0, ds);
  seed(dir, "dataset_double", 1, dd);
  seed(dir, "item", 2, item);
  seed(dir, "dense", 3, dense);
  seed(dir, "sparse", 4, sparse);
  seed(dir, "matrix", 5, m);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("ZEL_ARCHIVE_CORPUS")) writeCorpus(dir);
  mlFuzzQuiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  const uint8_t* d = data + 1;
  const size_t n = size - 1;
  // Byte 8 gives 2, the item reader; a remainder of 5 falls to the default, the matrix.
  switch (data[0] % 6) {
    case 0: {
      CDataset<float> o(0, 1);
      load(o, d, n);
      break;
    }
    case 1: {
      CDataset<double> o(0, 1);
      load(o, d, n);
      break;
    }
    case 2: {
      CDatasetItem<float> o;
      load(o, d, n);
      break;
    }
    case 3: {
      CDenseVector<double> o;
      load(o, d, n);
      break;
    }
    case 4: {
      CSparseVector<float> o;
      load(o, d, n);
      break;
    }
    default: {
      CMatrix<float> o;
      load(o, d, n);
      break;
    }
  }
  return 0;
}
