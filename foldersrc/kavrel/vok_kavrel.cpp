// vok_kavrel: the six competitive layer model units. Each unit owns one network
// in its object slot and builds a tree of named method sub-units (the groups
// "get" and "set" among them) that share the network pointer; the methods read
// their input pins, call the network and write their output pins. Three kinds of
// methods are operators: they hand the interaction of a pair of features to the
// units that follow them and take the result back on the next call.
#include "vok_kavrel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "A_LW_FS_CLM.h"
#include "A_LW_SRS_CLM.h"
#include "CC_FS_CLM.h"
#include "CC_SRS_CLM.h"
#include "LW_FS_CLM.h"
#include "LW_SRS_CLM.h"

namespace {

using unit = def_unittype;

// ---- the six types ---------------------------------------------------------------

template <class Net>
struct Kind;
template <>
struct Kind<CC_FS_CLM> {
  static constexpr const char* name = "CCFSCLM";
};
template <>
struct Kind<CC_SRS_CLM> {
  static constexpr const char* name = "CCSRSCLM";
};
template <>
struct Kind<LW_FS_CLM> {
  static constexpr const char* name = "LWFSCLM";
};
template <>
struct Kind<LW_SRS_CLM> {
  static constexpr const char* name = "LWSRSCLM";
};
template <>
struct Kind<A_LW_FS_CLM> {
  static constexpr const char* name = "ALWFSCLM";
};
template <>
struct Kind<A_LW_SRS_CLM> {
  static constexpr const char* name = "ALWSRSCLM";
};

template <class Net>
constexpr bool kCross = std::is_base_of_v<CC_CLM, Net>;
template <class Net>
constexpr bool kLayerWise = std::is_base_of_v<LW_CLM, Net>;  // the adaptive ones included
template <class Net>
constexpr bool kAdaptive = std::is_same_v<Net, A_LW_FS_CLM> || std::is_same_v<Net, A_LW_SRS_CLM>;
template <class Net>
constexpr bool kSparse = std::is_same_v<Net, CC_SRS_CLM> || std::is_base_of_v<LW_SRS_CLM, Net>;

template <class Net>
Net& netOf(unit* u) {
  return *static_cast<Net*>(static_cast<CLM*>(u->object));
}

// ---- pins ------------------------------------------------------------------------

vok_pin* inPin(unit* u, int k) { return u->inp[k]->pins[0]; }
vok_pin* outPin(unit* u, int k) { return u->out[k]->pins[0]; }

float scalarIn(unit* u, int k) { return *static_cast<const float*>(inPin(u, k)->val); }
// A scalar used as an index, count, flag or class: truncated toward zero.
int intIn(unit* u, int k) { return clm::truncToInt(scalarIn(u, k)); }

void setOut(unit* u, int k, float v) { *static_cast<float*>(outPin(u, k)->val) = v; }

// The first n values of a vector output: never more than the pin holds.
template <class T>
void copyOut(unit* u, int k, const T* a, int n) {
  vok_pin* p = outPin(u, k);
  auto* o = static_cast<float*>(p->val);
  const int m = std::min(n, static_cast<int>(p->dim));
  for (int i = 0; i < m; ++i) o[i] = static_cast<float>(a[i]);
}

// The values of vector input k as the network reads them, n of them: the pin's
// storage, or a copy padded with zeros when the pin holds fewer.
class VecIn {
 public:
  VecIn(unit* u, int k, int n) {
    vok_pin* p = inPin(u, k);
    data_ = static_cast<const float*>(p->val);
    if (n > p->dim || !data_) {
      pad_.assign(static_cast<std::size_t>(std::max(n, 1)), 0.0f);
      if (data_) std::copy_n(data_, p->dim, pad_.begin());
      data_ = pad_.data();
    }
  }
  const float* get() const { return data_; }
  operator const float*() const { return data_; }

 private:
  const float* data_;
  std::vector<float> pad_;
};

void featureOut(unit* u, int k, CLM& net, int r) {
  auto f = net.getFeature(r);
  copyOut(u, k, f.get(), net.getDimOfFeat());
}

void paramsOut(unit* u, int k, std::unique_ptr<float[]> p) { copyOut(u, k, p.get(), 10); }

// ---- method functions ------------------------------------------------------------

// Runs a method body; a C++ exception becomes a runtime exception of the unit.
template <void (*Body)(unit*)>
int method(unit* u) {
  return zel_plugin_guard_exec("kavrel", u->name, [u] {
    Body(u);
    return 0;
  });
}

// Methods directly under the unit.

template <class Net>
void mDynamics(unit* u) {
  netOf<Net>(u).dynamics(intIn(u, 0));
}

template <class Net>
void mInitActs(unit* u) {
  netOf<Net>(u).initActs();
}

template <class Net>
void mComputeIA(unit* u) {
  Net& n = netOf<Net>(u);
  if constexpr (std::is_same_v<Net, CC_FS_CLM>) n.computeIA();
  else if constexpr (std::is_same_v<Net, A_LW_FS_CLM>) n.computeBF(intIn(u, 0));
  else n.computeIA(intIn(u, 0));
}

template <class Net>
void mInitLayerWeights(unit* u) {
  netOf<Net>(u).initLayerWeights();
}

template <class Net>
void mAdaptLayerWeights(unit* u) {
  netOf<Net>(u).adaptLayerWeights(intIn(u, 0), intIn(u, 1));
}

template <class Net>
void mCompare(unit* u) {
  Net& n = netOf<Net>(u);
  const int m = n.getMaxNumOfFeat();
  setOut(u, 0, n.quality1(VecIn(u, 0, m), VecIn(u, 1, m)));
}

template <class Net>
void mCompare2(unit* u) {
  Net& n = netOf<Net>(u);
  const int m = n.getMaxNumOfFeat();
  setOut(u, 0, n.quality2(VecIn(u, 0, m), VecIn(u, 1, m), VecIn(u, 2, m), VecIn(u, 3, m)));
}

template <class Net>
void mTrain(unit* u) {
  netOf<Net>(u).train(intIn(u, 0), intIn(u, 1), intIn(u, 2));
}

// The group get.

template <class Net>
void gActs(unit* u) {
  Net& n = netOf<Net>(u);
  copyOut(u, 0, n.getLayerActs(intIn(u, 0)).get(), n.getMaxNumOfFeat());
}

template <class Net>
void gAssign(unit* u) {
  Net& n = netOf<Net>(u);
  copyOut(u, 0, n.getAssignment().get(), n.getMaxNumOfFeat());
}

template <class Net>
void gWinnerActs(unit* u) {
  Net& n = netOf<Net>(u);
  copyOut(u, 0, n.getWinnerActs().get(), n.getMaxNumOfFeat());
}

// A count of draws given as a float: a fractional count rounds up.
long drawCount(float v) {
  const double n = std::ceil(static_cast<double>(v));
  if (!(n > 0.0)) return 0;
  return n < static_cast<double>(INT_MAX) ? static_cast<long>(n) : INT_MAX;
}

template <class Net>
void gFeature(unit* u) {
  Net& n = netOf<Net>(u);
  const int r = intIn(u, 0);
  const int m = n.getMaxNumOfFeat();
  featureOut(u, 0, n, r);
  std::vector<float> ia(static_cast<std::size_t>(m), 0.0f);
  if constexpr (std::is_same_v<Net, CC_FS_CLM>) {
    for (int i = 0; i < m; ++i) ia[static_cast<std::size_t>(i)] = n.getIA(r, i, intIn(u, 1), intIn(u, 2));
  } else if constexpr (std::is_same_v<Net, CC_SRS_CLM>) {
    for (long k = drawCount(scalarIn(u, 1)); k > 0; --k) {
      const int r2 = n.getRandFeat();
      ia[static_cast<std::size_t>(r2)] = n.getIA(r, r2, intIn(u, 2), intIn(u, 3));
    }
  } else if constexpr (std::is_same_v<Net, LW_SRS_CLM>) {
    auto v = n.getIAVector(r, intIn(u, 1), intIn(u, 2));
    std::copy_n(v.get(), m, ia.begin());
  } else if constexpr (std::is_same_v<Net, A_LW_SRS_CLM>) {
    for (int k = intIn(u, 2); k > 0; --k) {
      const int r2 = n.getRandFeat();
      ia[static_cast<std::size_t>(r2)] = n.getIA(r, r2, intIn(u, 1));
    }
  } else {
    for (int i = 0; i < m; ++i) ia[static_cast<std::size_t>(i)] = n.getIA(r, i, intIn(u, 1));
  }
  copyOut(u, 1, ia.data(), m);
}

template <class Net>
void gClasses(unit* u) {
  Net& n = netOf<Net>(u);
  copyOut(u, 0, n.getFeatureClasses().get(), n.getMaxNumOfFeat());
}

template <class Net>
void gLayerWeights(unit* u) {
  Net& n = netOf<Net>(u);
  copyOut(u, 0, n.getLayerWeights().get(), n.getNumOfLayerClasses());
}

template <class Net>
void gNumOfLayer(unit* u) {
  Net& n = netOf<Net>(u);
  copyOut(u, 0, n.getNumbersOfLayers().get(), n.getNumOfLayerClasses());
}

template <class Net>
void gNumOfLayerClasses(unit* u) {
  setOut(u, 0, static_cast<float>(netOf<Net>(u).getNumOfLayerClasses()));
}

template <class Net>
void gNumOfFeat(unit* u) {
  setOut(u, 0, static_cast<float>(netOf<Net>(u).getNumOfFeat()));
}

template <class Net>
void gDimOfProto(unit* u) {
  setOut(u, 0, static_cast<float>(netOf<Net>(u).getDimOfProto()));
}

template <class Net>
void gIACoef(unit* u) {
  Net& n = netOf<Net>(u);
  const int c = intIn(u, 0), k = intIn(u, 1);
  setOut(u, 0, n.getC(c, k));
  setOut(u, 1, n.getCPlus(c, k));
  setOut(u, 2, n.getCMinus(c, k));
}

template <class Net>
void gLambda(unit* u) {
  Net& n = netOf<Net>(u);
  const int c = n.getNumOfLayerClasses();
  copyOut(u, 0, n.getLambdas().get(), c);
  copyOut(u, 1, n.getLambdaMaxs().get(), c);
  copyOut(u, 2, n.getLambdaMins().get(), c);
}

template <class Net>
void gNumOfProto(unit* u) {
  setOut(u, 0, static_cast<float>(netOf<Net>(u).getNumOfProto(intIn(u, 0))));
}

template <class Net>
void gProtoComp(unit* u) {
  setOut(u, 0, netOf<Net>(u).getProtoComp(intIn(u, 0), intIn(u, 1), intIn(u, 2)));
}

template <class Net>
void gScale(unit* u) {
  setOut(u, 0, netOf<Net>(u).getScale(intIn(u, 0), intIn(u, 1)));
}

// The group set.

template <class Net>
void sAttention(unit* u) {
  Net& n = netOf<Net>(u);
  n.setAttentionMap(VecIn(u, 0, n.getMaxNumOfFeat()));
}

template <class Net>
void sBinary(unit* u) {
  netOf<Net>(u).setBinary(intIn(u, 0));
}

template <class Net>
void sBG(unit* u) {
  netOf<Net>(u).setBackground(intIn(u, 0), scalarIn(u, 1));
}

template <class Net>
void sFeatComp(unit* u) {
  Net& n = netOf<Net>(u);
  n.setFeatComps(intIn(u, 0), VecIn(u, 1, n.getMaxNumOfFeat()));
}

template <class Net>
void sFeature(unit* u) {
  Net& n = netOf<Net>(u);
  n.setFeature(intIn(u, 0), VecIn(u, 1, n.getDimOfFeat()));
}

template <class Net>
void sJ(unit* u) {
  netOf<Net>(u).setJ(scalarIn(u, 0));
}

template <class Net>
void sSig(unit* u) {
  Net& n = netOf<Net>(u);
  n.setSigMap(VecIn(u, 0, n.getMaxNumOfFeat()));
}

template <class Net>
void sT(unit* u) {
  netOf<Net>(u).setT(scalarIn(u, 0));
}

template <class Net>
void sIAParams(unit* u) {
  Net& n = netOf<Net>(u);
  if constexpr (kCross<Net>) n.setIAParams(VecIn(u, 0, 10));
  else n.setIAParams(intIn(u, 0), VecIn(u, 1, 10));
}

template <class Net>
void sDynParams(unit* u) {
  Net& n = netOf<Net>(u);
  n.setReceiveMessage(intIn(u, 0));
  n.setSendMessage(intIn(u, 1));
}

template <class Net>
void sLayerWeights(unit* u) {
  Net& n = netOf<Net>(u);
  n.setLayerWeights(VecIn(u, 0, n.getNumOfLayerClasses()));
}

template <class Net>
void sNumOfLayer(unit* u) {
  Net& n = netOf<Net>(u);
  n.setNumOfLayers(VecIn(u, 0, n.getNumOfLayerClasses()));
}

template <class Net>
void sNumOfFeat(unit* u) {
  netOf<Net>(u).setNumOfFeat(intIn(u, 0));
}

template <class Net>
void sIACoef(unit* u) {
  Net& n = netOf<Net>(u);
  const int c = intIn(u, 0), k = intIn(u, 1);
  n.setC(c, k, scalarIn(u, 2));
  n.setCPlus(c, k, scalarIn(u, 3));
  n.setCMinus(c, k, scalarIn(u, 4));
}

template <class Net>
void sLabel(unit* u) {
  Net& n = netOf<Net>(u);
  const int m = n.getMaxNumOfFeat();
  VecIn v(u, 0, m);
  std::unique_ptr<int[]> t(new int[static_cast<std::size_t>(m)]);
  for (int i = 0; i < m; ++i) t[static_cast<std::size_t>(i)] = clm::truncToInt(v.get()[i]);
  n.setTargetLabels(t.get());
}

template <class Net>
void sLambda(unit* u) {
  netOf<Net>(u).setLambda(intIn(u, 0), scalarIn(u, 1));
}

template <class Net>
void sNumOfProto(unit* u) {
  netOf<Net>(u).setNumOfProto(intIn(u, 0), intIn(u, 1));
}

template <class Net>
void sProtoComp(unit* u) {
  netOf<Net>(u).setProtoComp(intIn(u, 0), intIn(u, 1), intIn(u, 2), scalarIn(u, 3));
}

template <class Net>
void sScale(unit* u) {
  netOf<Net>(u).setScale(intIn(u, 0), intIn(u, 1), scalarIn(u, 2));
}

// ---- operators -------------------------------------------------------------------

// The iteration state of one operator sub-unit, kept in its variable-pointer
// list: two units of one type never share an iteration.
struct OpState {
  int started;      // a null call began the iteration, which has not ended
  int r, r2;        // the feature pair handed out
  int a, b;         // layers alpha and beta
  int c;            // layer class index
  int n, d, lc;     // features, feature dimension, interaction layers
  int step, steps;  // neuron updates or learning steps
  int message, messages;
  int phase;
};

// Loads the unit's state and stores it back when it goes.
class StateOf {
 public:
  explicit StateOf(unit* u) {
    vp_reset(u);
    slot_ = vp_get(u);
    if (slot_) std::memcpy(&s_, slot_, sizeof s_);
  }
  ~StateOf() {
    if (slot_) std::memcpy(slot_, &s_, sizeof s_);
  }
  StateOf(const StateOf&) = delete;
  StateOf& operator=(const StateOf&) = delete;
  OpState* operator->() { return &s_; }

 private:
  void* slot_ = nullptr;
  OpState s_{};
};

// Runs an operator step; a C++ exception is reported and ends the iteration.
template <unit* (*Body)(void*, unit*)>
unit* operatorStep(void* value, unit* u) {
  return zel_plugin_guard<unit*>(u->name, nullptr, [value, u] { return Body(value, u); });
}

// computeIAOp of CCFSCLM: every ordered pair of features for every ordered pair of
// interaction layers, r fastest, then r', alpha, beta.
unit* ccComputeIAOp(void* value, unit* u) {
  CC_FS_CLM& net = netOf<CC_FS_CLM>(u);
  StateOf s(u);
  if (!value) {
    s->n = net.getMaxNumOfFeat();
    s->d = net.getDimOfFeat();
    s->lc = net.getNumOfLayers() - 1;
    paramsOut(u, 4, net.getIAParams());
    s->r = s->r2 = s->a = s->b = 0;
    featureOut(u, 0, net, 0);
    featureOut(u, 1, net, 0);
    setOut(u, 2, 0.0f);
    setOut(u, 3, 0.0f);
    s->started = 1;
    return u;
  }
  if (!s->started) return nullptr;
  net.setIA(s->r, s->r2, s->a, s->b, scalarIn(u, 0));
  bool r2Changed = false, aChanged = false, bChanged = false;
  if (++s->r == s->n) {
    s->r = 0;
    r2Changed = true;
    if (++s->r2 == s->n) {
      s->r2 = 0;
      aChanged = true;
      if (++s->a == s->lc) {
        s->a = 0;
        bChanged = true;
        if (++s->b == s->lc) {
          s->started = 0;
          return nullptr;
        }
      }
    }
  }
  if (aChanged) setOut(u, 2, static_cast<float>(s->a));
  if (bChanged) setOut(u, 3, static_cast<float>(s->b));
  if (r2Changed) featureOut(u, 1, net, s->r2);
  featureOut(u, 0, net, s->r);
  return u;
}

// computeIAOp of LWFSCLM and ALWFSCLM: every ordered pair of features of one class.
template <class Net>
unit* lwComputeIAOp(void* value, unit* u) {
  Net& net = netOf<Net>(u);
  StateOf s(u);
  if (!value) {
    s->n = net.getMaxNumOfFeat();
    s->d = net.getDimOfFeat();
    paramsOut(u, 3, net.getIAParams(intIn(u, 0)));
    s->r = s->r2 = 0;
    featureOut(u, 0, net, 0);
    featureOut(u, 1, net, 0);
    setOut(u, 2, scalarIn(u, 0));
    s->started = 1;
    return u;
  }
  if (!s->started) return nullptr;
  const int c = intIn(u, 0);
  if constexpr (kAdaptive<Net>) {
    net.setProxVec(VecIn(u, 1, net.getDimOfProto()));
    net.setBF(c, s->r, s->r2, net.getWinnerBF(c));
  } else {
    net.setIA(s->r, s->r2, c, scalarIn(u, 1));
  }
  if (++s->r == s->n) {
    s->r = 0;
    if (++s->r2 == s->n) {
      s->started = 0;
      return nullptr;
    }
    featureOut(u, 1, net, s->r2);
  }
  featureOut(u, 0, net, s->r);
  return u;
}

// The class index of layer a and its parameters, for the layer-wise outputs.
template <class Net>
void classOut(unit* u, Net& net, OpState* s) {
  s->c = net.getLayerClass(s->a) - 1;
  setOut(u, 2, static_cast<float>(s->c));
  paramsOut(u, 3, net.getIAParams(s->c));
}

// dynamicsOp of the three sparse units: each neuron step updates one neuron and
// sends messages from it to fresh random partners, their weights computed by the
// operands.
template <class Net>
unit* dynamicsOp(void* value, unit* u) {
  Net& net = netOf<Net>(u);
  StateOf s(u);
  if (!value) {
    s->started = 0;
    s->step = 0;
    s->message = 0;
    s->steps = intIn(u, 0);
    s->messages = net.getSendMessage();
    s->d = net.getDimOfFeat();
    if (s->steps < 1) {
      vok_warning("%S: dynamicsOp needs at least one neuron update (in_0 is %g); nothing is done!", u->name,
                  static_cast<double>(scalarIn(u, 0)));
      return nullptr;
    }
    s->r = net.getRandAttentFeat();
    s->a = net.getRandLayer();
    if constexpr (kCross<Net>) {
      paramsOut(u, 4, net.getIAParams());
      s->r2 = net.getRandAttentFeat();
      s->b = net.getRandLayer();
      featureOut(u, 0, net, s->r);
      featureOut(u, 1, net, s->r2);
      setOut(u, 2, static_cast<float>(s->a));
      setOut(u, 3, static_cast<float>(s->b));
    } else {
      s->c = net.getLayerClass(s->a) - 1;
      s->r2 = net.getRandAttentFeat();
      featureOut(u, 0, net, s->r);
      featureOut(u, 1, net, s->r2);
      setOut(u, 2, static_cast<float>(s->c));
      paramsOut(u, 3, net.getIAParams(s->c));
    }
    s->started = 1;
  } else if (!s->started) {
    return nullptr;
  }
  if (s->message == 0) {
    net.update(s->r, s->a);
  } else if constexpr (kCross<Net>) {
    net.sendMessage(s->r, s->r2, s->a, s->b, scalarIn(u, 1));
  } else if constexpr (kAdaptive<Net>) {
    net.setProxVec(VecIn(u, 1, net.getDimOfProto()));
    const float w = net.getC(s->c, net.getWinnerBF(s->c));
    net.sendMessage(s->r, s->r2, s->a, w);
  } else {
    net.sendMessage(s->r, s->r2, s->a, scalarIn(u, 1));
  }
  s->message += 1;
  s->r2 = net.getRandAttentFeat();
  featureOut(u, 1, net, s->r2);
  if constexpr (kCross<Net>) {
    s->b = net.getRandLayer();
    setOut(u, 3, static_cast<float>(s->b));
  }
  if (s->message == s->messages + 1) {
    s->message = 0;
    if (++s->step == s->steps) {
      s->started = 0;
      return nullptr;
    }
    s->r = net.getRandAttentFeat();
    s->a = net.getRandLayer();
    if constexpr (kAdaptive<Net>) {
      while (s->a == 0) s->a = net.getRandLayer();
    }
    featureOut(u, 0, net, s->r);
    if constexpr (kCross<Net>) setOut(u, 2, static_cast<float>(s->a));
    else classOut(u, net, s.operator->());
  }
  return u;
}

// trainOp of the adaptive units: the learning phases of train, with every
// proximity vector computed by the operands.
template <class Net>
unit* trainOp(void* value, unit* u) {
  Net& net = netOf<Net>(u);
  StateOf s(u);
  const int alpha = intIn(u, 0), protos = intIn(u, 1), steps = intIn(u, 2);
  if (!value) {
    s->phase = 0;
    s->step = 0;
    s->steps = std::max(steps, 1);
    s->d = net.getDimOfFeat();
    paramsOut(u, 3, net.getIAParams(alpha));
    s->r = net.getRandFeat();
    s->r2 = net.getRandFeat();
    featureOut(u, 0, net, s->r);
    featureOut(u, 1, net, s->r2);
    setOut(u, 2, scalarIn(u, 0));
    s->started = 1;
  } else if (!s->started) {
    return nullptr;
  }
  if (s->step == 0) {
    switch (s->phase) {
      case 0:
        net.initMean(alpha);
        break;
      case 1:
        net.normMean(alpha, steps);
        net.initDeviat(alpha);
        break;
      case 2:
        net.normDeviat(alpha, steps);
        net.deviatToScale(alpha);
        net.setNumOfProto(alpha, protos);
        break;
      case 13:
        net.normProtoAct(alpha, 1.0f);
        break;
      default:
        if (s->phase >= 14) {
          net.normIACoefs(alpha);
          s->started = 0;
          return nullptr;
        }
        net.normProtoAct(alpha, 1.0f);
        net.resetProto(alpha, 0.5f / static_cast<float>(std::max(net.getNumOfProto(alpha), 1)),
                       1.0f - static_cast<float>(s->phase - 3) / 10.0f);
        break;
    }
  } else {
    VecIn prox(u, 3, net.getDimOfProto());
    if (s->phase == 0) net.adaptMeanExt(alpha, prox);
    else if (s->phase == 1) net.adaptDeviatExt(alpha, prox);
    else if (s->phase == 13) net.adaptIACoefsExt(alpha, s->r, s->r2, prox);
    else net.adaptProtoExt(alpha, prox);
  }
  s->r = net.getRandFeat();
  s->r2 = net.getRandFeat();
  featureOut(u, 0, net, s->r);
  featureOut(u, 1, net, s->r2);
  if (s->step == s->steps) {
    s->step = 0;
    s->phase += 1;
  } else {
    s->step += 1;
  }
  return u;
}

// ---- control, data and removal -------------------------------------------------------

int ctrlClm(int, unit*) { return 0; }
int loadClm(FILE*, unit*) { return 0; }
int saveClm(FILE*, unit*) { return 0; }

int removeNetwork(unit* u, const char* type) {
  if (u->object) {
    zel_plugin_guard(type, 0, [u] {
      delete static_cast<CLM*>(u->object);
      return 0;
    });
    u->object = nullptr;
  }
  return vok_remove0(u);
}

template <class Net>
int removeClm(unit* u) {
  return removeNetwork(u, Kind<Net>::name);
}

// ---- construction --------------------------------------------------------------------

constexpr int S = 0;  // a scalar pin; a positive size is a float vector of that many elements

std::string desc(int size) {
  if (size == S) return "s1";
  std::string d(1, 'f');
  d += std::to_string(size);
  return d;
}

// Makes the method sub-units under a unit; remembers a failure.
class Methods {
 public:
  Methods(unit* clm, CLM* net) : net_(net) { hosts_.push_back(clm); }

  unit* add(const char* name, vok_exec_fn fn, std::initializer_list<int> in, std::initializer_list<int> out) {
    unit* m = make(in, out);
    if (!m) return nullptr;
    finish(m, name, fn);
    return m;
  }

  unit* addOp(const char* name, vok_iterator_fn fn, std::initializer_list<int> in, std::initializer_list<int> out) {
    unit* m = make(in, out);
    if (!m) return nullptr;
    m->nopnd = 1;
    OpState zero{};
    v_put(m, static_cast<int>(sizeof zero), &zero);
    finish(m, name, VOK_ITERATOR(fn));
    return m;
  }

  // The group of that name takes the following methods until end().
  void group(const char* name) {
    unit* g = primitive_unit(0, 0, hosts_.back());
    if (!g) {
      ok_ = false;
      hosts_.push_back(hosts_.back());
      return;
    }
    vok_indicate_export_of_methods(g);
    vok_name_unit(name, g);
    g->object = net_;
    if (!return_unit(g)) ok_ = false;
    hosts_.push_back(g);
  }
  void end() { hosts_.pop_back(); }

  bool ok() const { return ok_; }

 private:
  unit* make(std::initializer_list<int> in, std::initializer_list<int> out) {
    if (!ok_) return nullptr;
    std::vector<std::string> ins, outs;
    for (int s : in) ins.push_back(desc(s));
    for (int s : out) outs.push_back(desc(s));
    std::vector<char*> pi, po;
    for (std::string& s : ins) pi.push_back(s.data());
    for (std::string& s : outs) po.push_back(s.data());
    unit* m = primitive_unit3(static_cast<int>(pi.size()), pi.data(), static_cast<int>(po.size()), po.data(),
                              hosts_.back());
    if (!m) ok_ = false;
    return m;
  }
  void finish(unit* m, const char* name, vok_exec_fn fn) {
    vok_name_unit(name, m);
    m->exec = fn;
    m->object = net_;
  }

  CLM* net_;
  std::vector<unit*> hosts_;
  bool ok_ = true;
};

template <class Net>
void addGet(Methods& b, Net& net) {
  const int n = net.getMaxNumOfFeat(), d = net.getDimOfFeat();
  b.group("get");
  b.add("Acts", method<gActs<Net>>, {S}, {n});
  b.add("Assign", method<gAssign<Net>>, {}, {n});
  if constexpr (kLayerWise<Net>) b.add("Classes", method<gClasses<Net>>, {}, {n});
  if constexpr (kAdaptive<Net>) b.add("DimOfProto", method<gDimOfProto<Net>>, {}, {S});
  if constexpr (std::is_same_v<Net, CC_FS_CLM>) b.add("Feature", method<gFeature<Net>>, {S, S, S}, {d, n});
  else if constexpr (std::is_same_v<Net, CC_SRS_CLM>) b.add("Feature", method<gFeature<Net>>, {S, S, S, S}, {d, n});
  else if constexpr (kSparse<Net>) b.add("Feature", method<gFeature<Net>>, {S, S, S}, {d, n});
  else b.add("Feature", method<gFeature<Net>>, {S, S}, {d, n});
  if constexpr (kLayerWise<Net>) {
    const int l = net.getNumOfLayerClasses();
    if constexpr (kAdaptive<Net>) {
      b.add("IACoef", method<gIACoef<Net>>, {S, S}, {S, S, S});
      b.add("Lambda", method<gLambda<Net>>, {}, {l, l, l});
    }
    b.add("LayerWeights", method<gLayerWeights<Net>>, {}, {l});
    b.add("NumOfFeat", method<gNumOfFeat<Net>>, {}, {S});
    b.add("NumOfLayer", method<gNumOfLayer<Net>>, {}, {l});
    b.add("NumOfLayerClasses", method<gNumOfLayerClasses<Net>>, {}, {S});
    if constexpr (kAdaptive<Net>) {
      b.add("NumOfProto", method<gNumOfProto<Net>>, {S}, {S});
      b.add("ProtoComp", method<gProtoComp<Net>>, {S, S, S}, {S});
      b.add("Scale", method<gScale<Net>>, {S, S}, {S});
    }
  }
  b.add("WinnerActs", method<gWinnerActs<Net>>, {}, {n});
  b.end();
}

template <class Net>
void addSet(Methods& b, Net& net) {
  const int n = net.getMaxNumOfFeat(), d = net.getDimOfFeat();
  b.group("set");
  b.add("Attention", method<sAttention<Net>>, {n}, {});
  b.add("Binary", method<sBinary<Net>>, {S}, {});
  if constexpr (std::is_same_v<Net, A_LW_SRS_CLM>) b.add("DynParams", method<sDynParams<Net>>, {S, S}, {});
  b.add("BG", method<sBG<Net>>, {S, S}, {});
  if constexpr (kSparse<Net> && !kAdaptive<Net>) b.add("DynParams", method<sDynParams<Net>>, {S, S}, {});
  b.add("FeatComp", method<sFeatComp<Net>>, {S, n}, {});
  b.add("Feature", method<sFeature<Net>>, {S, d}, {});
  if constexpr (kAdaptive<Net>) b.add("IACoef", method<sIACoef<Net>>, {S, S, S, S, S}, {});
  if constexpr (kCross<Net>) b.add("IAParams", method<sIAParams<Net>>, {10}, {});
  else b.add("IAParams", method<sIAParams<Net>>, {S, 10}, {});
  b.add("J", method<sJ<Net>>, {S}, {});
  if constexpr (kLayerWise<Net>) {
    const int l = net.getNumOfLayerClasses();
    if constexpr (kAdaptive<Net>) {
      b.add("Label", method<sLabel<Net>>, {n}, {});
      b.add("Lambda", method<sLambda<Net>>, {S, S}, {});
    }
    b.add("LayerWeights", method<sLayerWeights<Net>>, {l}, {});
    b.add("NumOfLayer", method<sNumOfLayer<Net>>, {l}, {});
    b.add("NumOfFeat", method<sNumOfFeat<Net>>, {S}, {});
    if constexpr (kAdaptive<Net>) {
      b.add("NumOfProto", method<sNumOfProto<Net>>, {S, S}, {});
      b.add("ProtoComp", method<sProtoComp<Net>>, {S, S, S, S}, {});
      b.add("Scale", method<sScale<Net>>, {S, S, S}, {});
    }
  }
  b.add("Sig", method<sSig<Net>>, {n}, {});
  b.add("T", method<sT<Net>>, {S}, {});
  b.end();
}

// The method tree of a unit, in queue order.
template <class Net>
bool addMethods(unit* u, Net& net) {
  Methods b(u, &net);
  const int d = net.getDimOfFeat();
  if constexpr (kLayerWise<Net>) {
    const int n = net.getMaxNumOfFeat();
    b.add("adaptLayerWeights", method<mAdaptLayerWeights<Net>>, {S, S}, {});
    b.add("compare", method<mCompare<Net>>, {n, n}, {S});
    b.add("compare2", method<mCompare2<Net>>, {n, n, n, n}, {S});
  }
  if constexpr (std::is_same_v<Net, CC_FS_CLM>) {
    b.add("computeIA", method<mComputeIA<Net>>, {}, {});
    b.addOp("computeIAOp", operatorStep<ccComputeIAOp>, {S}, {d, d, S, S, 10});
  } else if constexpr (std::is_same_v<Net, LW_FS_CLM>) {
    b.add("computeIA", method<mComputeIA<Net>>, {S}, {});
    b.addOp("computeIAOp", operatorStep<lwComputeIAOp<Net>>, {S, S}, {d, d, S, 10});
  } else if constexpr (std::is_same_v<Net, A_LW_FS_CLM>) {
    b.add("computeIA", method<mComputeIA<Net>>, {S}, {});
    b.addOp("computeIAOp", operatorStep<lwComputeIAOp<Net>>, {S, net.getDimOfProto()}, {d, d, S, 10});
  } else if constexpr (std::is_same_v<Net, LW_SRS_CLM>) {
    b.addOp("dynamicsOp", operatorStep<dynamicsOp<Net>>, {S, S}, {d, d, S, 10});
  }
  addGet(b, net);
  b.add("initActs", method<mInitActs<Net>>, {}, {});
  if constexpr (kLayerWise<Net>) b.add("initLayerWeights", method<mInitLayerWeights<Net>>, {}, {});
  b.add("dynamics", method<mDynamics<Net>>, {S}, {});
  if constexpr (std::is_same_v<Net, CC_SRS_CLM>)
    b.addOp("dynamicsOp", operatorStep<dynamicsOp<Net>>, {S, S}, {d, d, S, S, 10});
  else if constexpr (std::is_same_v<Net, A_LW_SRS_CLM>)
    b.addOp("dynamicsOp", operatorStep<dynamicsOp<Net>>, {S, net.getDimOfProto()}, {d, d, S, 10});
  addSet(b, net);
  if constexpr (kAdaptive<Net>) {
    const int p = net.getDimOfProto();
    b.add("train", method<mTrain<Net>>, {S, S, S}, {});
    b.addOp("trainOp", operatorStep<trainOp<Net>>, {S, S, S, p}, {d, d, S, 10});
  }
  return b.ok();
}

// A start value for the networks' generators that tests may fix.
void applyTestSeed(CLM& net) {
  const char* seed = std::getenv("ZEL_KAVREL_SEED");
  if (seed && *seed) net.initRandom(std::strtol(seed, nullptr, 10));
}

template <class Net>
unit* build(int maxNumOfFeat, int featureType, int numOfLayers, float* params, unit* host) {
  const char* type = Kind<Net>::name;
  if (is_not_unit(host)) {
    vok_warning("%S: illegal host unit!", type);
    return nullptr;
  }
  unit* u = primitive_unit(VOK_HOST, host);
  if (!u) {
    vok_warning("%S: failed to create unit!", type);
    return nullptr;
  }
  std::unique_ptr<Net> net;
  try {
    net = std::make_unique<Net>(maxNumOfFeat, featureType, numOfLayers, params);
  } catch (const std::exception& e) {
    vok_warning("%S: failed to create the network: %s", type, e.what());
  } catch (...) {
    vok_warning("%S: failed to create the network", type);
  }
  if (!net) {
    remove_unit(u);
    return nullptr;
  }
  applyTestSeed(*net);
  Net& n = *net;
  u->object = static_cast<CLM*>(net.release());
  u->remove = removeClm<Net>;
  bool ok = no_op(24, u) && return_unit(u);
  vok_indicate_export_of_methods(u);
  ok = ok && zel_plugin_guard(type, false, [&] { return addMethods(u, n); });
  if (!ok) {
    vok_warning("%S: failed to create unit!", type);
    remove_unit(u);
    return nullptr;
  }
  u->ctrl = ctrlClm;
  u->load = loadClm;
  u->save = saveClm;
  label(u, type);
  return u;
}

template <class Net>
int isUnit(unit* u) {
  return u && !is_not_unit(u) && u->remove == removeClm<Net> ? 1 : 0;
}

}  // namespace

extern "C" {

def_unittype* vok_CCFSCLM(int n, int type, int layers, float* params, def_unittype* host) {
  return build<CC_FS_CLM>(n, type, layers, params, host);
}
def_unittype* vok_CCSRSCLM(int n, int type, int layers, float* params, def_unittype* host) {
  return build<CC_SRS_CLM>(n, type, layers, params, host);
}
def_unittype* vok_LWFSCLM(int n, int type, int classes, float* params, def_unittype* host) {
  return build<LW_FS_CLM>(n, type, classes, params, host);
}
def_unittype* vok_LWSRSCLM(int n, int type, int classes, float* params, def_unittype* host) {
  return build<LW_SRS_CLM>(n, type, classes, params, host);
}
def_unittype* vok_ALWFSCLM(int n, int type, int classes, float* params, def_unittype* host) {
  return build<A_LW_FS_CLM>(n, type, classes, params, host);
}
def_unittype* vok_ALWSRSCLM(int n, int type, int classes, float* params, def_unittype* host) {
  return build<A_LW_SRS_CLM>(n, type, classes, params, host);
}

int vok_is_CCFSCLM_unit(def_unittype* u) { return isUnit<CC_FS_CLM>(u); }
int vok_is_CCSRSCLM_unit(def_unittype* u) { return isUnit<CC_SRS_CLM>(u); }
int vok_is_LWFSCLM_unit(def_unittype* u) { return isUnit<LW_FS_CLM>(u); }
int vok_is_LWSRSCLM_unit(def_unittype* u) { return isUnit<LW_SRS_CLM>(u); }
int vok_is_ALWFSCLM_unit(def_unittype* u) { return isUnit<A_LW_FS_CLM>(u); }
int vok_is_ALWSRSCLM_unit(def_unittype* u) { return isUnit<A_LW_SRS_CLM>(u); }

}  // extern "C"
