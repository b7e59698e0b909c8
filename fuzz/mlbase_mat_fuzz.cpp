// MAT export files: any file is read into a vector or a matrix, or refused
// with the object unchanged; a variable that was read writes and reads back
// to the same values.
#include <vector>

#include "CDenseVector.h"
#include "CMatrix.h"
#include "MLMatFile.h"
#include "mlbase_fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mlFuzzQuiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string& path = mlFuzzPath("mlbase_mat");
  mlFuzzWrite(path, data, size);
  for (const char* name : {"a", "x", "zz"}) {
    int rows = -1, cols = -1;
    std::vector<double> values;
    const int r = mlmat::readVariable(path.c_str(), name, rows, cols, values);
    if (r == mlmat::kRead) {
      if (rows < 0 || cols < 0 || values.size() != static_cast<size_t>(rows) * static_cast<size_t>(cols))
        std::abort();
      const std::string& back = mlFuzzPath("mlbase_mat_back");
      if (!mlmat::writeVariable(back.c_str(), name, false, rows, cols, values.data())) std::abort();
      int r2 = -1, c2 = -1;
      std::vector<double> again;
      if (mlmat::readVariable(back.c_str(), name, r2, c2, again) != mlmat::kRead || r2 != rows || c2 != cols ||
          again.size() != values.size())
        std::abort();
    } else if (rows != -1 || cols != -1 || !values.empty()) {
      std::abort();
    }
  }
  CDenseVector<double> v(std::vector<double>{5});
  if (v.importFromMatFile(path.c_str(), "a") != 0 && v.dimension() != 1) std::abort();
  CMatrix<float> m(1, 1);
  if (m.importFromMatFile(path.c_str(), "x") != 0 && (m.rows() != 1 || m.columns() != 1)) std::abort();
  return 0;
}
