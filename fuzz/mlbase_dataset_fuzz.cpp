// The dataset file reader (plain and gzip-compressed content) and the object
// records of datasets, items, vectors and matrices. The first byte picks the
// reader; every input is read or refused, and what was read writes and reads
// back to the same shape.
#include <fstream>
#include <sstream>

#include "CDataset.h"
#include "CDatasetItem.h"
#include "CDenseVector.h"
#include "CMatrix.h"
#include "CSparseVector.h"
#include "mlbase_fuzz_common.h"

namespace {

// Puts the input in a scratch file, because the record readers want a file stream, and hands it to
// the reader picked by the first byte. Records that readRecord accepts mostly go on to roundTrip,
// which writes them to a second scratch file and reads that into a new object. Only one number
// from the shape function is compared, so differing values alone would pass.
template <class O>
bool readRecord(O& o, const std::string& path) {
  std::fstream in(path, std::ios::in | std::ios::binary);
  return o.serialize(in, ML_READ);
}

template <class O>
void roundTrip(O& o, int (*shape)(const O&)) {
  const std::string& path = mlFuzzPath("mlbase_record_back");
  {
    std::fstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    // A refused write ends the check without counting as a failure.
    if (!o.serialize(out, ML_WRITE)) return;
  }
  O back;
  if (!readRecord(back, path) || shape(back) != shape(o)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mlFuzzQuiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  const std::string& path = mlFuzzPath("mlbase_dataset");
  mlFuzzWrite(path, data + 1, size - 1);
  switch (data[0] % 7) {
    case 0: {
      std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
      CDataset<float> d(0, 1);
      if (d.read(in)) {
        std::stringstream out;
        if (!d.write(out)) std::abort();
        CDataset<float> back(0, 1);
        if (!back.read(out) || back.items() != d.items()) std::abort();
      }
      break;
    }
    case 1: {
      CDataset<double> d(0, 1);
      // The result is ignored: this path is only exercised, with no write back.
      d.read(path.c_str());
      break;
    }
    case 2: {
      CDataset<float> d(0, 1);
      // The explicit template argument is needed because O cannot be deduced from a lambda, which
      // converts to the function pointer only once O is known.
      if (readRecord(d, path)) roundTrip<CDataset<float>>(d, [](const CDataset<float>& x) { return x.items(); });
      break;
    }
    case 3: {
      CDatasetItem<float> it;
      readRecord(it, path);
      break;
    }
    case 4: {
      CDenseVector<double> v;
      if (readRecord(v, path))
        roundTrip<CDenseVector<double>>(v, [](const CDenseVector<double>& x) { return x.dimension(); });
      break;
    }
    case 5: {
      CSparseVector<float> v;
      if (readRecord(v, path))
        roundTrip<CSparseVector<float>>(v, [](const CSparseVector<float>& x) { return x.dimension(); });
      break;
    }
    default: {
      CMatrix<float> m;
      // Rows and columns are packed into one int: 2 x 3 gives 2 * 65537 + 3 = 131077. The 64-bit
      // product avoids overflow, and the remainder fits an int.
      if (readRecord(m, path))
        roundTrip<CMatrix<float>>(m, [](const CMatrix<float>& x) { return static_cast<int>((int64_t{x.rows()} * 65537 + x.columns()) % 2147483647); });
      break;
    }
  }
  return 0;
}
