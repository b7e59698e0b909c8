// The matrix text file: any text is read into a matrix of its stated shape or
// leaves the matrix as it was; a matrix read saves and loads back equal in
// shape.
#include "CMatrix.h"
#include "mlbase_fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mlFuzzQuiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string& path = mlFuzzPath("mlbase_matrix_text");
  mlFuzzWrite(path, data, size);
  CMatrix<double> m(1, 2);
  m(0, 0) = 7;
  m(0, 1) = 8;
  load(m, path.c_str());
  if (m.rows() == 1 && m.columns() == 2 && m(0, 0) == 7 && m(0, 1) == 8) return 0;
  const std::string& back = mlFuzzPath("mlbase_matrix_text_back");
  save(m, back.c_str());
  CMatrix<double> again(1, 1);
  load(again, back.c_str());
  if (again.rows() != m.rows() || again.columns() != m.columns()) std::abort();
  CMatrix<float> floats;
  load(floats, path.c_str());
  return 0;
}
