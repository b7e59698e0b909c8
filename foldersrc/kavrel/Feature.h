// Features grouped by the competitive layer model networks: the root class, the
// cross-connection, layer-wise and adaptive families and their concrete classes.
#ifndef KAVREL_FEATURE_H
#define KAVREL_FEATURE_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

// The components of a feature: up to four inside the feature itself, so
// that a network reading random partners touches one object per partner;
// or in a slot a network keeps for all its features side by side.
class FeatureComponents {
 public:
  FeatureComponents() = default;
  FeatureComponents(const FeatureComponents& o) { copy(o); }
  FeatureComponents& operator=(const FeatureComponents& o) {
    if (this != &o) copy(o);
    return *this;
  }
  // Own storage of n values v.
  void assign(std::size_t n, float v) {
    heap_.reset(n > kInline ? new float[n] : nullptr);
    data_ = heap_ ? heap_.get() : inline_;
    n_ = n;
    std::fill(begin(), end(), v);
  }
  // The values move to slot (size() floats the caller keeps alive longer
  // than this), which holds them from then on.
  void placeIn(float* slot) {
    std::copy(begin(), end(), slot);
    heap_.reset();
    data_ = slot;
  }
  std::size_t size() const { return n_; }
  float* data() { return data_; }
  const float* data() const { return data_; }
  float* begin() { return data(); }
  float* end() { return data() + n_; }
  const float* begin() const { return data(); }
  const float* end() const { return data() + n_; }
  float& operator[](std::size_t i) { return data()[i]; }
  const float& operator[](std::size_t i) const { return data()[i]; }

 private:
  static constexpr std::size_t kInline = 4;
  void copy(const FeatureComponents& o) {
    assign(o.n_, 0.0f);
    std::copy(o.begin(), o.end(), begin());
  }
  std::size_t n_ = 0;
  float inline_[kInline] = {0, 0, 0, 0};
  float* data_ = inline_;
  std::unique_ptr<float[]> heap_;
};

class Feature {
 public:
  virtual ~Feature() = default;
  virtual void print() = 0;

  int getFeatDim() const { return dimension_; }
  int testCompIndex(int c) const;
  float getFeatComp(int c) const;
  void setFeatComp(int c, float v);
  std::unique_ptr<float[]> getFeature() const;
  void setFeature(const float* v);

  // The components, dimension values (for the networks' inner loops).
  const float* comps() const { return comp_.data(); }
  // The components move to slot (dimension floats kept alive longer than the
  // feature), where the feature reads and writes them from then on.
  void placeComponents(float* slot) { comp_.placeIn(slot); }

  // Euclidean distance of a[from..to-1] to b[from..to-1].
  static float euclidean(const float* a, const float* b, int from, int to);

 protected:
  explicit Feature(const float* /*params*/) {}
  void setDimension(int dim);
  // Component c of other, read through its index test when the dimensions differ.
  float otherComp(const Feature& other, int c) const;
  // Euclidean distance of components from..to-1 to those of other.
  float distance(const Feature& other, int from, int to) const;
  void printComps(const char* format) const;

  int dimension_ = 0;
  FeatureComponents comp_;
};

// ---- cross-connection family --------------------------------------------------

class CC_Feature : public Feature {
 public:
  virtual float ia(int a, int b, CC_Feature* other, float* params) = 0;

 protected:
  explicit CC_Feature(const float* p) : Feature(p) {}
};

class CC_Extern_Ia_Feature : public virtual CC_Feature {
 public:
  explicit CC_Extern_Ia_Feature(const float* p);
  void print() override;
  float ia(int a, int b, CC_Feature* other, float* params) override;
};

class CC_Index_Feature : public CC_Feature {
 public:
  explicit CC_Index_Feature(const float* p);
  void print() override;
  float ia(int a, int b, CC_Feature* other, float* params) override;
};

// ---- layer-wise family ------------------------------------------------------------

class LW_Feature : public Feature {
 public:
  virtual float ia(int layerClass, LW_Feature* other, float* params) = 0;

 protected:
  explicit LW_Feature(const float* p) : Feature(p) {}
};

class LW_Extern_Ia_Feature : public LW_Feature {
 public:
  explicit LW_Extern_Ia_Feature(const float* p);
  void print() override;
  float ia(int layerClass, LW_Feature* other, float* params) override;
};

class LW_Point_Feature final : public LW_Feature {
 public:
  explicit LW_Point_Feature(const float* p);
  void print() override;
  float ia(int layerClass, LW_Feature* other, float* params) override;
  // The interaction exp(-d / p[0]) - p[1] of points a and b of dim components
  // at distance d; 0 with a message when p[0] is 0.
  static float interaction(const float* a, const float* b, int dim, const float* p);
};

// ---- adaptive layer-wise family -------------------------------------------------

class ALW_Feature : public Feature {
 public:
  int getDimOfProx() const { return dimOfProx_; }
  virtual void proximity(int layerClass, ALW_Feature* other, float* out, float* params) = 0;

 protected:
  explicit ALW_Feature(const float* p) : Feature(p) {}
  int dimOfProx_ = 0;
};

class ALW_Extern_Ia_Feature : public ALW_Feature {
 public:
  explicit ALW_Extern_Ia_Feature(const float* p);
  void print() override;
  void proximity(int layerClass, ALW_Feature* other, float* out, float* params) override;
};

class ALW_Point_Feature : public ALW_Feature {
 public:
  explicit ALW_Point_Feature(const float* p);
  void print() override;
  void proximity(int layerClass, ALW_Feature* other, float* out, float* params) override;
};

class ALW_Color_Feature : public ALW_Feature {
 public:
  explicit ALW_Color_Feature(const float* p);
  void print() override;
  void proximity(int layerClass, ALW_Feature* other, float* out, float* params) override;

 private:
  int posDim_ = 0;    // P
  int colorDim_ = 0;  // Q
};

class ALW_Gabor_Feature : public ALW_Feature {
 public:
  explicit ALW_Gabor_Feature(const float* p);
  void print() override;
  void proximity(int layerClass, ALW_Feature* other, float* out, float* params) override;

 private:
  int width_ = 0;
  int height_ = 0;
};

class ALW_Orient_Edge_Feature : public ALW_Feature {
 public:
  explicit ALW_Orient_Edge_Feature(const float* p);
  void print() override;
  void proximity(int layerClass, ALW_Feature* other, float* out, float* params) override;
};

class ALW_Directed_Edge_Feature : public ALW_Feature {
 public:
  explicit ALW_Directed_Edge_Feature(const float* p);
  void print() override;
  void proximity(int layerClass, ALW_Feature* other, float* out, float* params) override;
};

// Feature of each family for a network's type code (unknown codes give the extern class).
std::unique_ptr<CC_Feature> makeCCFeature(int type, const float* params);
std::unique_ptr<LW_Feature> makeLWFeature(int type, const float* params);
std::unique_ptr<ALW_Feature> makeALWFeature(int type, const float* params);

#endif
