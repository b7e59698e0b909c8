// The text reader of a sparse recurrent network (SparseRNN::load). The file
// holds no shape, so the first bytes shape the net: nodes, inputs, the load
// mode and which weights exist; the rest is the text. What was read saves and
// loads back to the same states and weights. With ZEL_RNN_CORPUS=<dir> set,
// the initializer writes nets saved by SparseRNN::save there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "SparseRNN.h"

namespace {

float ident(double x) { return static_cast<float>(x); }

void writeCorpus(const std::string& dir) {
  const struct {
    const char* name;
    uint8_t nodes, inputs, mode, pattern;
  } nets[] = {{"all", 4, 2, 0, 0x5b}, {"states", 3, 0, 1, 0x00}, {"weights", 5, 1, 2, 0xff}};
  for (const auto& c : nets) {
    SparseRNN net(1 + c.nodes % 12, c.inputs % 4, 1, 0.1f, ident, ident);
    const int n = 1 + c.nodes % 12;
    std::vector<float> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) s[i] = 0.25f * static_cast<float>(i) - 1.0f;
    net.initSetStates(n, s.data());
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j)
        if ((c.pattern >> ((i * n + j) % 8)) & 1) net.setWeight(i, j, 1e-3f * static_cast<float>(i * n + j) - 0.5f);
    }
    std::ostringstream text;
    net.save(text, c.mode);
    std::ofstream(dir + "/" + c.name, std::ios::binary)
        << static_cast<char>(c.nodes) << static_cast<char>(c.inputs) << static_cast<char>(c.mode)
        << static_cast<char>(c.pattern) << text.str();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("ZEL_RNN_CORPUS")) writeCorpus(dir);
  std::cout.rdbuf(nullptr);
  std::cerr.rdbuf(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 1 << 16) return 0;
  const int nodes = 1 + data[0] % 12;
  const int inputs = data[1] % 4;
  const int mode = data[2] % 4;  // 3 loads nothing but the skipped lines
  const uint8_t pattern = data[3];
  const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);

  SparseRNN net(nodes, inputs, 1, 0.1f, ident, ident);
  for (int i = 0; i < nodes; ++i)
    for (int j = 0; j < nodes; ++j)
      if ((pattern >> ((i * nodes + j) % 8)) & 1) net.setWeight(i, j, 0.0f);

  std::istringstream in(text);
  net.load(in, mode);

  std::ostringstream out;
  net.save(out, 0);
  SparseRNN back(nodes, inputs, 1, 0.1f, ident, ident);
  for (int i = 0; i < nodes; ++i)
    for (int j = 0; j < nodes; ++j)
      if ((pattern >> ((i * nodes + j) % 8)) & 1) back.setWeight(i, j, 1.0f);
  std::istringstream again(out.str());
  back.load(again, 0);
  const std::vector<float> a = net.showNetStates(), b = back.showNetStates();
  for (int i = 0; i < nodes; ++i) {
    if (!(a[i] == b[i]) && !(a[i] != a[i] && b[i] != b[i])) std::abort();
    for (int j = 0; j < nodes; ++j) {
      const float x = net.getWeight(i, j), y = back.getWeight(i, j);
      if (!(x == y) && !(x != x && y != y)) std::abort();
    }
  }
  return 0;
}
