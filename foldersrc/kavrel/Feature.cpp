/*
 * Stores the components of a feature and works out how two features relate. Cross-connection and
 * layer-wise features return one interaction value, while adaptive ones write dimOfProx_
 * proximities into an array that the caller provides. These classes share the component storage
 * and the distance helpers, which also cope with a partner of another dimension. A constructor
 * sets the dimension and thereby sizes the components, so this comes before any access to them.
 * The make functions at the end choose the class by type code.
 */
#include "Feature.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "clm_util.h"

// ---- Feature ----------------------------------------------------------------------

void Feature::setDimension(int dim) {
  // dimension_ and the length of comp_ must stay equal: index tests and distances go by the first,
  // copies and printing by the second.
  dimension_ = dim;
  comp_.assign(static_cast<std::size_t>(dim), 0.0f);
}

int Feature::testCompIndex(int c) const {
  return clm::clampIndex(c, dimension_, "/n Negative component index, return index 0 !!! /n", false,
                         "/n Feature component index too large, return maximal index %i !!! /n");
}

float Feature::getFeatComp(int c) const { return comp_[static_cast<std::size_t>(testCompIndex(c))]; }

void Feature::setFeatComp(int c, float v) {
  int i = testCompIndex(c);
  if (!clm::finiteOrRefuse(v)) return;
  comp_[static_cast<std::size_t>(i)] = v;
}

std::unique_ptr<float[]> Feature::getFeature() const {
  std::unique_ptr<float[]> out(new float[comp_.size()]);
  std::copy(comp_.begin(), comp_.end(), out.get());
  return out;
}

void Feature::setFeature(const float* v) {
  // v must hold as many values as the feature has components. One value that is not finite refuses
  // the whole vector, so a feature is not left half changed.
  if (!clm::finiteOrRefuse(v, comp_.size())) return;
  std::copy(v, v + comp_.size(), comp_.begin());
}

float Feature::otherComp(const Feature& other, int c) const {
  // With equal dimensions c is used untested, so callers must pass an index valid for this
  // feature. Otherwise getFeatComp corrects it: component 2 asked of a two-dimensional feature
  // yields its component 1.
  if (other.dimension_ == dimension_) return other.comp_[static_cast<std::size_t>(c)];
  return other.getFeatComp(c);
}

// The range is half open, and an empty one gives 0.
float Feature::euclidean(const float* a, const float* b, int from, int to) {
  float sum = 0.0f;
  for (int i = from; i < to; ++i) {
    float e = a[i] - b[i];
    sum += e * e;
  }
  return std::sqrt(sum);
}

float Feature::distance(const Feature& other, int from, int to) const {
  if (other.dimension_ == dimension_) return euclidean(comp_.data(), other.comp_.data(), from, to);
  // Reached when the dimensions differ. Components that the other feature lacks are compared with
  // its last one, so the result can change when the two features swap roles.
  float sum = 0.0f;
  for (int i = from; i < to; ++i) {
    float e = comp_[static_cast<std::size_t>(i)] - otherComp(other, i);
    sum += e * e;
  }
  return std::sqrt(sum);
}

// The format must contain exactly one floating-point conversion, as it is applied to one component
// at a time.
void Feature::printComps(const char* format) const {
  for (float v : comp_) std::printf(format, v);
}

// ---- cross-connection features ------------------------------------------------------

CC_Extern_Ia_Feature::CC_Extern_Ia_Feature(const float* p) : CC_Feature(p) {
  setDimension(clm::sizeParam(p[0], 1, "feature dimension"));
}

void CC_Extern_Ia_Feature::print() {
  std::printf("%i-dimensional Feature Vector: (", dimension_);
  printComps("%f  ");
  std::puts(")");
  std::puts("interaction must be specified by the user!!! ");
}

float CC_Extern_Ia_Feature::ia(int, int, CC_Feature*, float*) {
  std::printf(
      "/n Warning the interaction function of this type of features must be specified external by "
      "the user! This method has no effect!!!/n");
  // The value 0 stands in as a neutral interaction; neither the partner nor the parameters are
  // read.
  return 0.0f;
}

CC_Index_Feature::CC_Index_Feature(const float* p) : CC_Feature(p) {
  setDimension(clm::sizeParam(p[0], 1, "feature dimension"));
}

void CC_Index_Feature::print() {
  std::printf("Cross Connection Index Feature: Index : %i \n", clm::truncToInt(comp_[0]));
}

namespace {
// Band k is the open interval ((k+1)(k+2)/2 - 1, (k+2)(k+3)/2).
bool inBand(int index, int k) {
  double lo = (k + 1.0) * (k + 2.0) / 2.0 - 1.0;
  double hi = (k + 2.0) * (k + 3.0) / 2.0;
  return index > lo && index < hi;
}
}  // namespace

// Supports a pair only if this feature's index lies in band a and the other's in band b. Indices 2
// and 4 give 1 for a = 0, b = 1 and -1 for a = 1, b = 0. The result is not symmetric in the
// layers.
float CC_Index_Feature::ia(int a, int b, CC_Feature* other, float*) {
  int i = clm::truncToInt(comp_[0]);
  int j = clm::truncToInt(otherComp(*other, 0));
  return (inBand(i, a) && inBand(j, b)) ? 1.0f : -1.0f;
}

// ---- layer-wise features --------------------------------------------------------------

LW_Extern_Ia_Feature::LW_Extern_Ia_Feature(const float* p) : LW_Feature(p) {
  setDimension(clm::sizeParam(p[0], 1, "feature dimension"));
}

void LW_Extern_Ia_Feature::print() {
  std::printf("%i-dimensional Feature Vector: (", dimension_);
  printComps("%f  ");
  std::puts(")");
  std::puts("interaction must be specified by the user!!! ");
}

float LW_Extern_Ia_Feature::ia(int, LW_Feature*, float*) {
  std::puts(
      "\n Warning the interaction function of this type of features must be specified external by "
      "the user! This method has no effect!!!");
  return 0.0f;
}

LW_Point_Feature::LW_Point_Feature(const float* p) : LW_Feature(p) {
  setDimension(clm::sizeParam(p[0], 1, "feature dimension"));
}

void LW_Point_Feature::print() {
  std::printf("%i-dimensional LW-Point: (", dimension_);
  printComps("%f  ");
  std::puts(")");
  std::puts("interaction is based on euclidean distance ");
}

namespace {
float divisionByZero() {
  std::printf("Error: division by zero");
  return 0.0f;
}
// exp(-d / p[0]) - p[1], p[0] not 0.
float pointDecay(float d, const float* p) {
  float q = -(d / p[0]);
  return static_cast<float>(std::exp(static_cast<double>(q)) - static_cast<double>(p[1]));
}
}  // namespace

// Works on bare component rows of length dim, without feature objects. For features of equal
// dimension it must give the same value as ia below, so a change to one formula belongs in both.
float LW_Point_Feature::interaction(const float* a, const float* b, int dim, const float* p) {
  if (p[0] == 0.0f) return divisionByZero();
  return pointDecay(euclidean(a, b, 0, dim), p);
}

float LW_Point_Feature::ia(int, LW_Feature* other, float* p) {
  // Tested before the distance is computed, because pointDecay divides by p[0]. The pair then
  // counts as having no interaction.
  if (p[0] == 0.0f) return divisionByZero();
  return pointDecay(distance(*other, 0, dimension_), p);
}

// ---- adaptive layer-wise features -------------------------------------------------------

ALW_Extern_Ia_Feature::ALW_Extern_Ia_Feature(const float* p) : ALW_Feature(p) {
  setDimension(clm::sizeParam(p[0], 1, "feature dimension"));
  dimOfProx_ = clm::sizeParam(p[1], 1, "proximity dimension");
}

void ALW_Extern_Ia_Feature::print() {
  std::printf("%i-dimensional Feature Vector: (", dimension_);
  printComps("%f  ");
  std::printf(")/n");
  std::printf("proximity must be specified by the user!!! /n");
}

// Leaves out untouched, so the caller keeps whatever values it held before.
void ALW_Extern_Ia_Feature::proximity(int, ALW_Feature*, float*, float*) {
  std::printf(
      "/n Warning the proximity functions of this type of features must be specified external by "
      "the user! This method has no effect!!!/n");
}

ALW_Point_Feature::ALW_Point_Feature(const float* p) : ALW_Feature(p) {
  setDimension(clm::sizeParam(p[0], 1, "feature dimension"));
  dimOfProx_ = 1;
}

void ALW_Point_Feature::print() {
  std::printf("%i-dimensional ALW Point: (", dimension_);
  printComps("%f  ");
  std::puts(")");
  std::puts("proximity is expressed by euclidean distance ");
}

void ALW_Point_Feature::proximity(int, ALW_Feature* other, float* out, float*) {
  out[0] = distance(*other, 0, dimension_);
}

ALW_Color_Feature::ALW_Color_Feature(const float* p) : ALW_Feature(p) {
  posDim_ = clm::sizeParam(p[0], 0, "number of position components");
  colorDim_ = clm::sizeParam(p[1], 0, "number of colour components");
  // Both counts are widened before they are added, so the sum cannot overflow int ahead of the
  // size test.
  std::size_t dim = clm::tableSize({static_cast<std::size_t>(posDim_) + static_cast<std::size_t>(colorDim_)},
                                   "colour feature");
  // Either part may be empty, but not both.
  if (dim < 1) throw CLMError("colour feature needs at least one component");
  setDimension(static_cast<int>(dim));
  // One entry for the distance in position and one for each colour component.
  dimOfProx_ = colorDim_ + 1;
}

void ALW_Color_Feature::print() {
  std::printf("Color feature: Position: (");
  for (int i = 0; i < posDim_; ++i) std::printf("%f ", comp_[static_cast<std::size_t>(i)]);
  std::printf("), Color: (");
  for (int j = 0; j < colorDim_; ++j) std::printf("%f ", comp_[static_cast<std::size_t>(posDim_ + j)]);
  std::puts(") ");
  std::puts("proximity is expressed by euclidean distances in position and color dimensions ");
}

// With two position and three colour components, out[0] is the distance over components 0 and 1,
// and out[1] to out[3] are the absolute differences of components 2 to 4. The array needs
// colorDim_ + 1 entries.
void ALW_Color_Feature::proximity(int, ALW_Feature* other, float* out, float*) {
  for (int i = 0; i <= colorDim_; ++i) out[i] = 0.0f;
  out[0] = distance(*other, 0, posDim_);
  for (int j = 0; j < colorDim_; ++j)
    out[1 + j] = std::fabs(comp_[static_cast<std::size_t>(posDim_ + j)] - otherComp(*other, posDim_ + j));
}

ALW_Gabor_Feature::ALW_Gabor_Feature(const float* p) : ALW_Feature(p) {
  width_ = clm::sizeParam(p[0], 0, "texture patch width");
  height_ = clm::sizeParam(p[1], 0, "texture patch height");
  // Two texture values per patch pixel, followed below by two position components: a 3 x 2 patch
  // gives 12 + 2 = 14. The product is tested on its own before the position is added.
  std::size_t texture = clm::tableSize({2, static_cast<std::size_t>(width_), static_cast<std::size_t>(height_)},
                                       "Gabor feature");
  setDimension(static_cast<int>(clm::tableSize({texture + 2}, "Gabor feature")));
  dimOfProx_ = 2;
}

void ALW_Gabor_Feature::print() {
  std::printf("(%ix%i) Gabor Feature: Position: (%f,%f), Texture(", width_, height_, comp_[0], comp_[1]);
  for (std::size_t i = 2; i < comp_.size(); ++i) std::printf("%f  ", comp_[i]);
  std::puts(")");
  std::puts("proximity is expressed by euclidean distances in position and texture space ");
}

void ALW_Gabor_Feature::proximity(int, ALW_Feature* other, float* out, float*) {
  out[0] = distance(*other, 0, 2);
  // Covers the texture part, which starts right after the two position components; an empty patch
  // gives 0.
  out[1] = distance(*other, 2, dimension_);
}

ALW_Orient_Edge_Feature::ALW_Orient_Edge_Feature(const float* p) : ALW_Feature(p) {
  // The size is fixed: x and y of the start point, then x and y of the end point.
  setDimension(4);
  dimOfProx_ = 4;
}

void ALW_Orient_Edge_Feature::print() {
  std::printf("Oriented edge feature: Startpoint: (%f,%f), Endpoint:(%f,%f) \n", comp_[0], comp_[1], comp_[2],
              comp_[3]);
  std::puts("proximity is expressed by euclidean distances in position three angles between the edge orientations ");
}

namespace {
// Rounding can push a cosine slightly beyond 1 or -1, where acos would return NaN.
float clampCos(float c) { return std::min(1.0f, std::max(-1.0f, c)); }
}  // namespace

// The distance of the two midpoints and the angles of the triangle made by the
// midpoints mA, mB and the crossing S of the two edge lines. A triangle that
// degenerates because S lies on a midpoint is treated like coinciding midpoints:
// its undefined cosines become 0.99999, with an error message.
void ALW_Orient_Edge_Feature::proximity(int, ALW_Feature* other, float* out, float*) {
  const float a0 = comp_[0], a1 = comp_[1], a2 = comp_[2], a3 = comp_[3];
  const float b0 = otherComp(*other, 0), b1 = otherComp(*other, 1);
  const float b2 = otherComp(*other, 2), b3 = otherComp(*other, 3);

  const float mAx = 0.5f * (a0 + a2), mAy = 0.5f * (a1 + a3);
  const float mBx = 0.5f * (b0 + b2), mBy = 0.5f * (b1 + b3);
  const float dx = mAx - mBx, dy = mAy - mBy;
  const float d = std::sqrt(dx * dx + dy * dy);
  out[0] = d;

  // Cross product of the two edge directions. It is 0 for parallel edges and also when an edge has
  // no length; the lines then have no single crossing point, and the division by cross below would
  // fail.
  const float cross = (a1 - a3) * (b0 - b2) - (b1 - b3) * (a0 - a2);
  if (cross == 0.0f) {
    out[3] = 0.0f;
    if (d == 0.0f) {
      out[1] = out[2] = 0.0f;
      return;
    }
    const float lenA = std::sqrt((a0 - a2) * (a0 - a2) + (a1 - a3) * (a1 - a3));
    // An edge without length has no direction to measure an angle against.
    if (lenA == 0.0f) {
      std::printf("Error: division by zero");
      out[1] = out[2] = 0.0f;
      return;
    }
    float alpha = std::acos(clampCos(((a0 - a2) * dx + (a1 - a3) * dy) / (d * lenA)));
    // A line has no direction, so an angle and its supplement mean the same and the larger is
    // folded back: 3.0 becomes 0.1415. Two level edges lying exactly above each other end at about
    // 1.5707.
    if (alpha > 1.57075f) alpha = 3.1415f - alpha;
    out[1] = out[2] = alpha;
    return;
  }

  // Solves for the point on edge line B that also lies on line A. With A from (0, 0) to (2, 0) and
  // B from (3, 1) to (3, 3), cross is -4 and t is 0.5, so S = (3, 0). The midpoints are (1, 0) and
  // (3, 2), which gives angles of 45 degrees at both midpoints and 90 degrees at S.
  const float t = ((b1 - a1) * (a0 - a2) - (a1 - a3) * (b0 - a0)) / cross;
  const float sx = b0 + (b0 - b2) * t, sy = b1 + (b1 - b3) * t;
  const float dA = std::sqrt((mAx - sx) * (mAx - sx) + (mAy - sy) * (mAy - sy));
  const float dB = std::sqrt((mBx - sx) * (mBx - sx) + (mBy - sy) * (mBy - sy));
  const bool degenerate = (dA == 0.0f || dB == 0.0f);
  if (degenerate) std::printf("Error: division by zero");

  float cS = degenerate ? 0.99999f : ((sx - mAx) * (sx - mBx) + (sy - mAy) * (sy - mBy)) / (dA * dB);
  float cA = 0.99999f, cB = 0.99999f;
  // Coinciding midpoints leave both cosines at 0.99999, an angle of about 0.0045, since dividing
  // by d is impossible.
  if (d != 0.0f) {
    if (dA != 0.0f) cA = (dx * (mAx - sx) + dy * (mAy - sy)) / (dA * d);
    if (dB != 0.0f) cB = ((-dx) * (mBx - sx) + (-dy) * (mBy - sy)) / (d * dB);
    if (cA >= 1.0f) cA = 0.99999f;
    if (cB >= 1.0f) cB = 0.99999f;
  }
  // Cosines at or beyond the limits are pulled just inside them, so the acos calls below get valid
  // arguments. An angle from such a corrected value is about 0.0045 or 3.137 rather than exactly 0
  // or pi.
  if (cS >= 1.0f) cS = 0.99999f;
  if (cA <= -1.0f) cA = -0.99999f;
  if (cB <= -1.0f) cB = -0.99999f;
  if (cS <= -1.0f) cS = -0.99999f;
  out[1] = std::acos(cA);
  out[2] = std::acos(cB);
  out[3] = std::acos(cS);
}

ALW_Directed_Edge_Feature::ALW_Directed_Edge_Feature(const float* p) : ALW_Feature(p) {
  setDimension(4);
  dimOfProx_ = 3;
}

void ALW_Directed_Edge_Feature::print() {
  std::printf("Directed edge feature: Position: (%f,%f), Orientation:(%f,%f) /n", comp_[0], comp_[1], comp_[2],
              comp_[3]);
  std::printf("proximity is expressed by euclidean distances in position angles between the edge orientations /n");
}

// For a at (0, 0) pointing along (1, 0) and b at (2, 0) pointing along (-1, 0), out becomes (2,
// -1, 1). The last value averages how far each orientation points towards the midpoint, so it is 1
// for unit orientations that face each other and -1 when they face away.
void ALW_Directed_Edge_Feature::proximity(int, ALW_Feature* other, float* out, float*) {
  const float a0 = comp_[0], a1 = comp_[1], a2 = comp_[2], a3 = comp_[3];
  const float b0 = otherComp(*other, 0), b1 = otherComp(*other, 1);
  const float b2 = otherComp(*other, 2), b3 = otherComp(*other, 3);
  out[0] = std::sqrt((a0 - b0) * (a0 - b0) + (a1 - b1) * (a1 - b1));
  // The dot product equals the cosine of the angle between the edges only when both orientations
  // have length 1; they are not normalised here.
  out[1] = a2 * b2 + a3 * b3;
  // Set before the early returns, so that coinciding positions leave a defined value.
  out[2] = 0.0f;
  if (out[0] == 0.0f) return;
  const float mx = 0.5f * (a0 + b0), my = 0.5f * (a1 + b1);
  const float lp = std::sqrt((mx - a0) * (mx - a0) + (my - a1) * (my - a1));
  const float lq = std::sqrt((mx - b0) * (mx - b0) + (my - b1) * (my - b1));
  if (lp == 0.0f || lq == 0.0f) {
    // Positions too close for their midpoint to differ from either of them.
    std::printf("Error: division by zero");
    return;
  }
  const float ux = (mx - a0) / lp, uy = (my - a1) / lp;
  const float vx = (mx - b0) / lq, vy = (my - b1) / lq;
  out[2] = 0.5f * (a2 * ux + a3 * uy) + 0.5f * (b2 * vx + b3 * vy);
}

// ---- construction by type code --------------------------------------------------------

std::unique_ptr<CC_Feature> makeCCFeature(int type, const float* params) {
  if (type == 1) return std::make_unique<CC_Index_Feature>(params);
  return std::make_unique<CC_Extern_Ia_Feature>(params);
}

std::unique_ptr<LW_Feature> makeLWFeature(int type, const float* params) {
  if (type == 1) return std::make_unique<LW_Point_Feature>(params);
  return std::make_unique<LW_Extern_Ia_Feature>(params);
}

// The codes are separate for each family: 1 is a point here and in makeLWFeature but an index
// feature in makeCCFeature. The layout of params also depends on the code, so the two must be
// chosen together.
std::unique_ptr<ALW_Feature> makeALWFeature(int type, const float* params) {
  switch (type) {
    case 1: return std::make_unique<ALW_Point_Feature>(params);
    case 2: return std::make_unique<ALW_Color_Feature>(params);
    case 3: return std::make_unique<ALW_Gabor_Feature>(params);
    case 4: return std::make_unique<ALW_Orient_Edge_Feature>(params);
    case 5: return std::make_unique<ALW_Directed_Edge_Feature>(params);
    default: return std::make_unique<ALW_Extern_Ia_Feature>(params);
  }
}
