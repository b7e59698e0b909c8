#include "MLMatFile.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "replace_file.h"

namespace mlmat {

namespace {

// M digit of the type word: byte order of the values.
constexpr int32_t kHostOrder = std::endian::native == std::endian::little ? 0 : 1000;

struct Header {
  int64_t type = 0, rows = 0, cols = 0, imag = 0, nameLength = 0;
  int wordSize = 4;
};

// Bytes per value for the P digit of the type word (0 double ... 5 uint8).
int valueSize(int64_t type) {
  static const int sizes[] = {8, 4, 4, 2, 2, 1};
  const int p = static_cast<int>((type / 10) % 10);
  return p >= 0 && p < 6 ? sizes[p] : 0;
}

// Whether the header words can describe a variable (the name not yet looked at).
bool sensible(const Header& h) {
  if (h.type < 0 || h.type > 4052 || valueSize(h.type) == 0) return false;
  if (h.rows < 0 || h.cols < 0 || h.rows > INT32_MAX || h.cols > INT32_MAX) return false;
  if (h.imag != 0 && h.imag != 1) return false;
  return h.nameLength >= 1 && h.nameLength <= 256;
}

size_t nameEnd(const Header& h) { return static_cast<size_t>(5 * h.wordSize + h.nameLength); }

// A complete header whose name ends in its NUL.
bool complete(const Header& h, const unsigned char* bytes, size_t available) {
  return sensible(h) && nameEnd(h) <= available && bytes[nameEnd(h) - 1] == 0;
}

template <class W>
Header headerFrom(const unsigned char* bytes) {
  W w[5];
  std::memcpy(w, bytes, sizeof w);
  Header h;
  h.type = w[0];
  h.rows = w[1];
  h.cols = w[2];
  h.imag = w[3];
  h.nameLength = w[4];
  h.wordSize = sizeof(W);
  return h;
}

}  // namespace

bool writeVariable(const char* fileName, const char* name, bool append, int rows, int cols,
                   const double* columnMajor) {
  // An appended variable goes to a copy of the file: the old file stays until
  // the new one is complete on disk.
  zelfile::ReplacingFile file(fileName, append);
  if (!file.ok()) return false;
  std::ofstream out(file.path(), std::ios::binary | std::ios::app);
  if (!out.is_open()) return false;
  const int32_t header[5] = {kHostOrder, rows, cols, 0, static_cast<int32_t>(std::strlen(name) + 1)};
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(name, header[4]);
  const int64_t n = static_cast<int64_t>(rows) * cols;
  if (n > 0) out.write(reinterpret_cast<const char*>(columnMajor), static_cast<std::streamsize>(n * sizeof(double)));
  out.close();
  return file.commit(!out.fail());
}

int readVariable(const char* fileName, const char* name, int& rows, int& cols, std::vector<double>& values) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in.is_open()) return kNotOpened;
  in.seekg(0, std::ios::end);
  const int64_t fileSize = static_cast<int64_t>(in.tellg());
  in.seekg(0);
  if (fileSize < 0) return kNotFound;
  for (;;) {
    // Enough for the wider header and the longest name.
    unsigned char bytes[40 + 256];
    const std::streampos start = in.tellg();
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    const size_t got = static_cast<size_t>(in.gcount());
    in.clear();
    if (got < 20) return kNotFound;
    Header h = headerFrom<int64_t>(bytes);
    if (got < 40 || !complete(h, bytes, got)) {
      h = headerFrom<int32_t>(bytes);
      if (!sensible(h)) return kMalformed;
      if (nameEnd(h) > got) return kNotFound;  // the file ends inside the header
      if (bytes[nameEnd(h) - 1] != 0) return kMalformed;
    }
    const char* stored = reinterpret_cast<const char*>(bytes + 5 * h.wordSize);
    std::cout << "Read variable " << stored << std::endl;
    const int64_t dataStart = static_cast<int64_t>(start) + 5 * h.wordSize + h.nameLength;
    // rows and cols are below 2^31, so count is below 2^62; the values are
    // measured against what the file still holds before anything is multiplied
    // further or allocated.
    const int64_t count = h.rows * h.cols;
    const int64_t left = fileSize - dataStart;
    const int64_t perValue = static_cast<int64_t>(valueSize(h.type)) * (h.imag ? 2 : 1);
    const bool fits = left >= 0 && count <= left / perValue;
    if (std::strcmp(stored, name) != 0) {
      if (!fits) return kNotFound;  // the file ends inside the skipped variable
      in.seekg(static_cast<std::streamoff>(dataStart + count * perValue));
      if (!in) return kNotFound;
      continue;
    }
    // Only real double matrices of this host's byte order are read.
    if (valueSize(h.type) != 8 || h.type / 1000 != kHostOrder / 1000 || h.type % 10 != 0) return kMalformed;
    if (!fits) return kMalformed;
    in.seekg(static_cast<std::streamoff>(dataStart));
    std::vector<double> v(static_cast<size_t>(count));
    if (count > 0) in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(count * sizeof(double)));
    if (!in) return kMalformed;
    rows = static_cast<int>(h.rows);
    cols = static_cast<int>(h.cols);
    values.swap(v);
    return kRead;
  }
}

}  // namespace mlmat
