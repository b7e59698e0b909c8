// MAT export files shared by vectors and matrices: a sequence of named real
// matrices of doubles, each appended after the previous one, in the MATLAB
// Level 4 layout (five 32-bit header words type, rows, columns, imaginary
// flag, name length with NUL; the name and its NUL; the values column by
// column), so that MATLAB, Octave and SciPy read them. The reader also takes
// variables whose five header words are 64 bits wide, the form older files
// of this library have.
#ifndef ML_MLMATFILE_H
#define ML_MLMATFILE_H

#include <vector>

namespace mlmat {

// Result codes of readVariable.
constexpr int kRead = 0;
constexpr int kNotOpened = -1;
constexpr int kNotFound = -3;
// A variable that is malformed, of a kind other than a real double matrix,
// or whose values end early.
constexpr int kMalformed = -4;

// Writes one variable; false when the file does not open or a write or the
// close fails.
bool writeVariable(const char* fileName, const char* name, bool append, int rows, int cols,
                   const double* columnMajor);

// Looks up the variable called name, writing "Read variable <name>" on
// standard output for every variable header it reads. On kRead, rows, cols
// and the values (column by column) are filled; otherwise they are untouched.
int readVariable(const char* fileName, const char* name, int& rows, int& cols, std::vector<double>& values);

}  // namespace mlmat

#endif
