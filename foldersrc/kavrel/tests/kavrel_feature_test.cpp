// Feature classes: sizes, interactions, proximities, index tests and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Feature.h"
#include "clm_util.h"

namespace {

// Returns a temporary, so a pointer from params(...).data() holds only until the end of the
// statement that contains the call. Tests that need the parameters for longer keep the vector in a
// variable.
std::vector<float> params(float p0, float p1 = 0.0f) {
  std::vector<float> p(10, 0.0f);
  p[0] = p0;
  p[1] = p1;
  return p;
}

template <class F>
std::unique_ptr<F> made(std::unique_ptr<F> f, std::initializer_list<float> comps) {
  // setFeature receives a bare pointer without a length, so the list must have at least as many
  // entries as the feature has components. The template keeps the type that the factory returned,
  // which lets adaptive features still offer proximity().
  std::vector<float> v(comps);
  f->setFeature(v.data());
  return f;
}

TEST(KavrelFeature, DimensionsFollowTypeCodeAndParameters) {
  struct Case {
    const char* name;
    int family;  // 0 cross-connection, 1 layer-wise, 2 adaptive
    int type;
    float p0, p1;
    int dim, prox;
  };
  // Unknown codes take their sizes straight from the parameters, as the extern types do. The
  // colour type with 2 and 3 has 2 + 3 = 5 components but 1 + 3 = 4 proximities, one distance for
  // the position and one for each colour component. Edge types have fixed sizes and accept
  // parameters of 0.
  const Case cases[] = {
      {"CC extern", 0, 0, 3, 0, 3, -1},   {"CC index", 0, 1, 1, 0, 1, -1},
      {"CC unknown code", 0, 7, 2, 0, 2, -1}, {"LW extern", 1, 0, 4, 0, 4, -1},
      {"LW point", 1, 1, 2, 0, 2, -1},    {"ALW extern", 2, 0, 3, 2, 3, 2},
      {"ALW point", 2, 1, 2, 0, 2, 1},    {"ALW colour", 2, 2, 2, 3, 5, 4},
      {"ALW Gabor", 2, 3, 3, 2, 14, 2},   {"ALW oriented edge", 2, 4, 0, 0, 4, 4},
      {"ALW directed edge", 2, 5, 0, 0, 4, 3}, {"ALW unknown code", 2, 9, 2, 1, 2, 1},
      {"truncation toward zero", 1, 1, 2.9f, 0, 2, -1},
  };
  for (const Case& c : cases) {
    auto p = params(c.p0, c.p1);
    std::unique_ptr<Feature> f;
    // -1 stands for a family without proximities, which is what the table expects in the
    // cross-connection and layer-wise rows.
    int prox = -1;
    if (c.family == 0) f = makeCCFeature(c.type, p.data());
    if (c.family == 1) f = makeLWFeature(c.type, p.data());
    if (c.family == 2) {
      auto a = makeALWFeature(c.type, p.data());
      // The proximity count is read through the adaptive type before the move, which leaves a
      // empty.
      prox = a->getDimOfProx();
      f = std::move(a);
    }
    EXPECT_EQ(f->getFeatDim(), c.dim) << c.name;
    EXPECT_EQ(prox, c.prox) << c.name;
    // A new feature starts with zeros in its components.
    for (int i = 0; i < c.dim; ++i) EXPECT_EQ(f->getFeatComp(i), 0.0f) << c.name;
  }
}

TEST(KavrelFeature, ImpossibleSizesAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_THROW(makeLWFeature(1, params(0).data()), CLMError);
  // Truncation comes before the size check, so 0.5 turns into 0 and is refused like the line
  // above.
  EXPECT_THROW(makeLWFeature(1, params(0.5f).data()), CLMError);
  EXPECT_THROW(makeCCFeature(0, params(-3).data()), CLMError);
  EXPECT_THROW(makeCCFeature(1, params(nan).data()), CLMError);
  EXPECT_THROW(makeALWFeature(0, params(2, 0).data()), CLMError);      // no proximity component
  EXPECT_THROW(makeALWFeature(2, params(-1, 3).data()), CLMError);     // negative position count
  EXPECT_THROW(makeALWFeature(2, params(0, 0).data()), CLMError);      // no component at all
  // The product of -2 and -2 is positive, so a test of the product alone would let this patch
  // through; the sign of each factor matters.
  EXPECT_THROW(makeALWFeature(3, params(-2, -2).data()), CLMError);    // negative patch
  EXPECT_THROW(makeALWFeature(3, params(1e9f, 1e9f).data()), CLMError);  // patch too large
  EXPECT_THROW(makeLWFeature(1, params(3e9f).data()), CLMError);
}

TEST(KavrelFeature, ComponentIndexTestCorrectsWithMessages) {
  auto f = made(makeLWFeature(1, params(3).data()), {1, 2, 3});
  testing::internal::CaptureStdout();
  EXPECT_EQ(f->testCompIndex(-1), 0);
  std::string neg = testing::internal::GetCapturedStdout();
  EXPECT_EQ(neg, "/n Negative component index, return index 0 !!! /n");
  testing::internal::CaptureStdout();
  // The read goes on with the corrected index: 7 becomes 2, whose value is 3, and the message is
  // printed on the way.
  EXPECT_EQ(f->getFeatComp(7), 3.0f);
  std::string big = testing::internal::GetCapturedStdout();
  EXPECT_EQ(big, "/n Feature component index too large, return maximal index 2 !!! /n");
  EXPECT_EQ(f->testCompIndex(1), 1);

  // Writing follows the same correction as reading, so index -5 changes component 0.
  f->setFeatComp(-5, 9.0f);
  EXPECT_EQ(f->getFeatComp(0), 9.0f);
  auto copy = f->getFeature();
  EXPECT_EQ(copy[0], 9.0f);
  EXPECT_EQ(copy[2], 3.0f);
}

TEST(KavrelFeature, NonFiniteComponentsAreRefused) {
  auto f = made(makeLWFeature(1, params(2).data()), {1, 2});
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> bad = {5, std::numeric_limits<float>::quiet_NaN()};
  testing::internal::CaptureStdout();
  f->setFeature(bad.data());
  f->setFeatComp(1, inf);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("not a finite number"), std::string::npos);
  // The 5 in front of the bad entry is valid but must not be stored either: the array is taken as
  // a whole or not at all.
  EXPECT_EQ(f->getFeatComp(0), 1.0f);
  EXPECT_EQ(f->getFeatComp(1), 2.0f);
}

TEST(KavrelFeature, IndexBands) {
  // a, b are interaction indices counted from 0 for layer 1; i, j the two indices.
  struct Case {
    int a, b, i, j;
    float expected;
  };
  // The result is 1 if i lies in band a and j in band b, and -1 otherwise. Band 0 holds 1 and 2,
  // band 1 holds 3 to 5, band 2 holds 6 to 9 and band 3 holds 10 to 14, so band k has k + 2
  // members. The cases sit at the edges: 5 is still in band 1, 6 is not, and 0 and -1 belong to no
  // band.
  const Case cases[] = {
      {0, 1, 2, 4, 1},   {0, 1, 0, 4, -1},  {1, 1, 3, 3, 1},  {0, 0, 1, 2, 1},
      {0, 0, 3, 1, -1},  {1, 0, 5, 1, 1},   {1, 0, 6, 1, -1}, {2, 2, 6, 9, 1},
      {2, 0, 10, 1, -1}, {3, 3, 10, 14, 1}, {0, 0, -1, 1, -1},
  };
  auto p = params(1);
  for (const Case& c : cases) {
    auto f = made(makeCCFeature(1, p.data()), {static_cast<float>(c.i)});
    auto g = made(makeCCFeature(1, p.data()), {static_cast<float>(c.j)});
    EXPECT_EQ(f->ia(c.a, c.b, g.get(), p.data()), c.expected)
        << "bands " << c.a << "," << c.b << " indices " << c.i << "," << c.j;
  }
  // Fractional and huge index components are truncated, never undefined.
  auto f = made(makeCCFeature(1, p.data()), {2.7f});
  auto g = made(makeCCFeature(1, p.data()), {1e20f});
  // The first index becomes 2 and lies in band 0, so the -1 is due to the huge one, which is
  // outside the band on either side of the call.
  EXPECT_EQ(f->ia(0, 0, g.get(), p.data()), -1.0f);
  EXPECT_EQ(g->ia(0, 0, f.get(), p.data()), -1.0f);
}

TEST(KavrelFeature, PointInteractionAndProximity) {
  auto lp = params(2);
  auto a = made(makeLWFeature(1, lp.data()), {0, 0});
  auto b = made(makeLWFeature(1, lp.data()), {3, 4});
  auto bSwapped = made(makeLWFeature(1, lp.data()), {4, 3});
  auto aSwapped = made(makeLWFeature(1, lp.data()), {0, 0});
  struct Case {
    float scale, offset, expected;
  };
  // The distance between (0, 0) and (3, 4) is 5, and the interaction is exp(-distance / scale) -
  // offset. Scale 5 gives exp(-1), about 0.368, or -0.132 with offset 0.5; scale 2.5 gives
  // exp(-2). A negative scale is accepted and turns decay into growth.
  const Case cases[] = {
      {5, 0, static_cast<float>(std::exp(-1.0))},
      {5, 0.5f, static_cast<float>(std::exp(-1.0) - 0.5)},
      {2.5f, 0, static_cast<float>(std::exp(-2.0))},
      {-5, 0, static_cast<float>(std::exp(1.0))},
  };
  for (const Case& c : cases) {
    // The slots change their meaning between calls: slot 0 was the dimension when the features
    // were made, but ia() reads it as the scale and slot 1 as the offset.
    auto p = params(c.scale, c.offset);
    EXPECT_FLOAT_EQ(a->ia(0, b.get(), p.data()), c.expected) << c.scale << " " << c.offset;
    EXPECT_FLOAT_EQ(b->ia(3, a.get(), p.data()), c.expected) << "symmetric, class unused";
    EXPECT_FLOAT_EQ(aSwapped->ia(0, bSwapped.get(), p.data()), c.expected) << "components swapped";
  }
  // A point with itself has distance 0, so the result is 1 - 0.25.
  EXPECT_FLOAT_EQ(a->ia(0, a.get(), params(5, 0.25f).data()), 0.75f);

  auto zero = params(0, 0.3f);
  testing::internal::CaptureStdout();
  // A scale of 0 returns a plain 0 and not -0.3: the offset is not applied when the division is
  // refused.
  EXPECT_EQ(a->ia(0, b.get(), zero.data()), 0.0f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: division by zero");

  auto ap = params(2);
  auto pa = made(makeALWFeature(1, ap.data()), {0, 0});
  auto pb = made(makeALWFeature(1, ap.data()), {3, 4});
  auto pbs = made(makeALWFeature(1, ap.data()), {4, 3});
  // Starts at -1, which no distance can be, so an entry left unwritten would show. Unlike ia(),
  // proximity reports the bare distance without scale or offset.
  float out[1] = {-1};
  pa->proximity(0, pb.get(), out, ap.data());
  EXPECT_FLOAT_EQ(out[0], 5.0f);
  pbs->proximity(0, pa.get(), out, ap.data());
  EXPECT_FLOAT_EQ(out[0], 5.0f);
}

TEST(KavrelFeature, ColourAndGaborProximities) {
  auto cp = params(2, 3);
  // The first two components are the position, a 3-4-5 triangle again, and the other three are
  // colours compared one by one.
  auto c1 = made(makeALWFeature(2, cp.data()), {0, 0, 0.2f, 0.5f, 1.0f});
  auto c2 = made(makeALWFeature(2, cp.data()), {3, 4, 0.7f, 0.5f, 0.25f});
  float out[4] = {9, 9, 9, 9};
  c1->proximity(0, c2.get(), out, cp.data());
  EXPECT_FLOAT_EQ(out[0], 5.0f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);  // 0.2 - 0.7 reported as 0.5
  EXPECT_FLOAT_EQ(out[2], 0.0f);
  EXPECT_FLOAT_EQ(out[3], 0.75f);

  auto gp = params(3, 2);  // 2 position + 12 texture components
  std::vector<float> g1(14, 0.0f), g2(14, 0.0f);
  g2[0] = 6;
  g2[1] = 8;
  // The two differences sit in the first and last texture components, so the whole range must be
  // summed: sqrt(1 + 4). Dropping either end would give 2 or 1 instead.
  g2[2] = 1;
  g2[13] = 2;
  auto a = makeALWFeature(3, gp.data());
  auto b = makeALWFeature(3, gp.data());
  a->setFeature(g1.data());
  b->setFeature(g2.data());
  float gout[2];
  a->proximity(0, b.get(), gout, gp.data());
  EXPECT_FLOAT_EQ(gout[0], 10.0f);
  EXPECT_FLOAT_EQ(gout[1], std::sqrt(5.0f));
}

// Proximity of two oriented edges and what it printed.
std::string orientedEdges(const std::vector<float>& a, const std::vector<float>& b, float* out) {
  auto p = params(0);
  auto f = makeALWFeature(4, p.data());
  auto g = makeALWFeature(4, p.data());
  f->setFeature(a.data());
  g->setFeature(b.data());
  // Capturing starts after the features are set, so the returned text comes from proximity alone.
  // The caller's array needs room for four values.
  testing::internal::CaptureStdout();
  f->proximity(0, g.get(), out, p.data());
  return testing::internal::GetCapturedStdout();
}

TEST(KavrelFeature, OrientedEdgeGeometry) {
  // About 0.0045 rad, the angle whose cosine is 0.99999. It is expected where the triangle
  // collapses, and it is far enough from 0 for the 2e-4 tolerance to tell it from the exact 0 of
  // parallel edges.
  const float small = std::acos(0.99999f);
  struct Case {
    const char* name;
    std::vector<float> a, b;
    std::vector<float> expected;
  };
  const float pi = 3.14159265f;
  // An edge is given by its two end points, and the first result is the distance of the midpoints.
  // In the right-angled case these are (1, 0) and (3, 2), at distance sqrt(8), and the lines of
  // the edges meet at (3, 0). The triangle of these three points has angles of 45, 45 and 90
  // degrees, which are the other three results.
  const std::vector<Case> cases = {
      {"parallel, same midpoint", {0, 0, 2, 0}, {-1, 0, 3, 0}, {0, 0, 0, 0}},
      {"collinear, one behind the other", {0, 0, 1, 0}, {2, 0, 3, 0}, {2, 0, 0, 0}},
      {"parallel side by side", {0, 0, 1, 0}, {0, 1, 1, 1}, {1, pi / 2, pi / 2, 0}},
      {"right-angled triangle", {0, 0, 2, 0}, {3, 1, 3, 3}, {std::sqrt(8.0f), pi / 4, pi / 4, pi / 2}},
      {"crossing at both midpoints", {-1, 0, 1, 0}, {0, -1, 0, 1}, {0, small, small, small}},
  };
  for (const Case& c : cases) {
    float out[4];
    orientedEdges(c.a, c.b, out);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.expected[static_cast<std::size_t>(i)], 2e-4f) << c.name << " " << i;
  }
}

TEST(KavrelFeature, DegenerateEdgeTrianglesStayFinite) {
  struct Case {
    const char* name;
    std::vector<float> a, b;
    std::vector<float> expected;
  };
  const float small = std::acos(0.99999f);
  const std::vector<Case> cases = {
      // The line of the second edge crosses the first at its midpoint.
      {"T junction", {0, 0, 2, 0}, {1, 1, 1, 3}, {2, small, small, small}},
      // A point-like edge beside a proper one.
      {"edge of zero length", {1, 1, 1, 1}, {3, 1, 5, 1}, {3, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    float out[4];
    // The exact comparison also demands that the message comes only once per pair, with no other
    // output.
    EXPECT_EQ(orientedEdges(c.a, c.b, out), "Error: division by zero") << c.name;
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(std::isfinite(out[i])) << c.name << " " << i;
      EXPECT_NEAR(out[i], c.expected[static_cast<std::size_t>(i)], 1e-5f) << c.name << " " << i;
    }
  }
}

TEST(KavrelFeature, DirectedEdges) {
  struct Case {
    std::vector<float> a, b;
    float d, dot, towards;
  };
  // An edge is a position followed by a direction. The third result is half the difference of the
  // two directions along the line from a to b. In the last case that line is (0, 1), so the parts
  // are 1 and 0.8, giving (1 - 0.8) / 2 = 0.1, while the dot product is 0.8. At equal positions
  // there is no such line and the result is 0.
  const std::vector<Case> cases = {
      {{0, 0, 1, 0}, {2, 0, -1, 0}, 2, -1, 1},   // facing each other
      {{0, 0, 1, 0}, {2, 0, 1, 0}, 2, 1, 0},     // one behind the other
      {{0, 0, -1, 0}, {2, 0, 1, 0}, 2, -1, -1},  // back to back
      {{1, 1, 0, 1}, {1, 1, 1, 0}, 0, 0, 0},     // same position
      {{0, 0, 0, 1}, {0, 3, 0.6f, 0.8f}, 3, 0.8f, 0.1f},
  };
  auto p = params(0);
  for (const Case& c : cases) {
    auto f = makeALWFeature(5, p.data());
    auto g = makeALWFeature(5, p.data());
    f->setFeature(c.a.data());
    g->setFeature(c.b.data());
    float out[3];
    f->proximity(0, g.get(), out, p.data());
    EXPECT_FLOAT_EQ(out[0], c.d);
    EXPECT_FLOAT_EQ(out[1], c.dot);
    EXPECT_NEAR(out[2], c.towards, 1e-6f);
  }
}

TEST(KavrelFeature, ExternClassesWarnAndStayNeutral) {
  auto p = params(2, 2);
  auto cc = makeCCFeature(0, p.data());
  auto lw = makeLWFeature(0, p.data());
  auto alw = makeALWFeature(0, p.data());
  auto alw2 = makeALWFeature(0, p.data());
  // The values 7 and 8 are markers: the extern proximity prints its message and must leave the
  // caller's array as it was. The extern interactions return 0.
  float out[2] = {7, 8};
  testing::internal::CaptureStdout();
  EXPECT_EQ(cc->ia(0, 0, cc.get(), p.data()), 0.0f);
  EXPECT_EQ(lw->ia(0, lw.get(), p.data()), 0.0f);
  alw->proximity(0, alw2.get(), out, p.data());
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("interaction function of this type of features must be specified external"), std::string::npos);
  EXPECT_NE(text.find("proximity functions of this type of features must be specified external"), std::string::npos);
  EXPECT_EQ(out[0], 7.0f);
  EXPECT_EQ(out[1], 8.0f);
}

TEST(KavrelFeature, PrintedDescriptions) {
  auto p = params(2);
  auto point = made(makeLWFeature(1, p.data()), {1.5f, -2});
  testing::internal::CaptureStdout();
  point->print();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "2-dimensional LW-Point: (1.500000  -2.000000  )\ninteraction is based on euclidean distance \n");
  // Slot 0 of p is 2, so this index feature has two components and the list needs a second entry.
  // Only the first is printed, truncated from 4.9 to 4.
  auto index = made(makeCCFeature(1, p.data()), {4.9f, 0});
  testing::internal::CaptureStdout();
  index->print();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cross Connection Index Feature: Index : 4 \n");
  // One position and one colour component, so each pair of brackets in the output holds a single
  // number.
  auto colour = made(makeALWFeature(2, params(1, 1).data()), {3, 0.5f});
  testing::internal::CaptureStdout();
  colour->print();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Color feature: Position: (3.000000 ), Color: (0.500000 ) \n"
            "proximity is expressed by euclidean distances in position and color dimensions \n");
}

}  // namespace
