// Helpers of the model tests: captured standard output, tables of index-test
// cases, and two well separated clusters of 2-D points with their target labels,
// drawn from a fixed start value.
#ifndef KAVREL_TEST_SUPPORT_H
#define KAVREL_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CLM.h"
#include "Rand48.h"

// What f writes to standard output.
inline std::string captured(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// An index test: the corrected index and the message it prints.
struct IndexCase {
  const char* name;
  std::function<int()> call;
  int expected;
  std::string message;
};

inline void expectIndexCases(const std::vector<IndexCase>& cases) {
  for (const IndexCase& c : cases) {
    int got = -99;
    std::string out = captured([&] { got = c.call(); });
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(out, c.message) << c.name;
  }
}

struct Clusters {
  std::vector<float> xy;      // x0, y0, x1, y1, ...
  std::vector<float> labels;  // 1 or 2, alternating
  const float* point(int i) const { return &xy[2 * static_cast<std::size_t>(i)]; }
  float dist(int i, int j) const {
    float dx = xy[2 * i] - xy[2 * j], dy = xy[2 * i + 1] - xy[2 * j + 1];
    return std::sqrt(dx * dx + dy * dy);
  }
};

// n points, alternately in a disc of the given radius around (0, 0) (label 1) and
// around (separation, 0) (label 2).
inline Clusters twoClusters(int n, long start, float separation = 10.0f, float radius = 1.0f) {
  Rand48 rnd(start);
  Clusters c;
  for (int i = 0; i < n; ++i) {
    float x, y;
    do {
      x = static_cast<float>(2.0 * rnd.next() - 1.0);
      y = static_cast<float>(2.0 * rnd.next() - 1.0);
    } while (x * x + y * y > 1.0f);
    int label = 1 + i % 2;
    c.xy.push_back(radius * x + (label == 2 ? separation : 0.0f));
    c.xy.push_back(radius * y);
    c.labels.push_back(static_cast<float>(label));
  }
  return c;
}

// Interaction used with the point features: exp(-d / scale) - offset. Pairs of one
// cluster attract, pairs of the two clusters repel more strongly, so that both
// clusters in one layer is no stable state.
constexpr float kScale = 4.0f;
constexpr float kOffset = 0.5f;
inline float pointIA(float d) { return static_cast<float>(std::exp(static_cast<double>(-(d / kScale))) - kOffset); }
inline std::vector<float> pointParams() {
  std::vector<float> p(10, 0.0f);
  p[0] = kScale;
  p[1] = kOffset;
  return p;
}

// Quality of the network's current grouping against the target labels.
inline float groupingQuality(CLM& net, const Clusters& data) {
  auto assign = net.getAssignment();
  std::vector<float> got(static_cast<std::size_t>(net.getMaxNumOfFeat()));
  for (std::size_t i = 0; i < got.size(); ++i) got[i] = static_cast<float>(assign[i]);
  return net.quality1(data.labels.data(), got.data());
}

inline void setPoints(CLM& net, const Clusters& data) {
  for (int i = 0; i < net.getMaxNumOfFeat(); ++i) net.setFeature(i, data.point(i));
}

#endif
