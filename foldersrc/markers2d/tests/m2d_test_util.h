// Helpers of the markers2d tests: wrapper calls with argument dimensions and
// values, the runtime's messages, and text records in memory.
#pragma once

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>

#include "markers2d.h"
#include "vok.h"

namespace m2dtest {

// The arguments of one wrapper call, in declaration order.
struct Args {
  int store[9] = {};  // entry 0 is entry -1 of the dimensions
  int* dims = store + 1;
  void* argv[8] = {};
  int ints[8] = {};
  float floats[8] = {};
  int n = 0;
  Args& i(int v) {
    ints[n] = v;
    argv[n] = &ints[n];
    dims[n++] = 0;
    return *this;
  }
  Args& f(float v) {
    floats[n] = v;
    argv[n] = &floats[n];
    dims[n++] = 0;
    return *this;
  }
  Args& a(const float* v, int count) {
    argv[n] = const_cast<float*>(v);
    dims[n++] = v ? count : 0;
    return *this;
  }
  Args& s(const char* t) {
    argv[n] = const_cast<char*>(t);
    dims[n++] = t ? static_cast<int>(strlen(t)) + 1 : 0;
    return *this;
  }
};

inline std::string& messages() {
  static std::string m;
  return m;
}
inline void capture(const char* txt) { messages() += txt ? txt : ""; }

// The runtime in batch mode: windows record what is drawn.
inline void startRuntime() {
  static bool started = false;
  if (started) return;
  started = true;
  vok_set_batchmode(1);
  vok_init();
  set_vok_errorhandler(capture, nullptr);
}

// What write puts into a stream.
inline std::string written(const std::function<void(FILE*)>& write) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  write(f);
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

// Reads a text through read.
inline int readFrom(const std::string& text, const std::function<int(FILE*)>& read) {
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (!f) return -2;
  int r = read(f);
  fclose(f);
  return r;
}

}  // namespace m2dtest
