// SRS_Messages: the message counters and support of the sparse random support
// networks, added to a network base class.
#ifndef KAVREL_SRS_MESSAGES_H
#define KAVREL_SRS_MESSAGES_H

#include <algorithm>
#include <memory>
#include <vector>

#include "CLM.h"

template <class Base>
class SRS_Messages : public Base {
 public:
  using Base::Base;

  int getReceiveMessage() const { return receive_; }
  int getSendMessage() const { return send_; }
  void setReceiveMessage(int n) { receive_ = static_cast<int>(CLM::testAct(static_cast<float>(n))); }
  void setSendMessage(int n) { send_ = n > 0 ? n : 1; }

  int getCounter(int r, int a) { return msg_[checkedIndex(r, a)].count; }
  void setCounter(int r, int a, int v) { msg_[checkedIndex(r, a)].count = v; }
  float getSupport(int r, int a) { return msg_[checkedIndex(r, a)].support; }
  void setSupport(int r, int a, float v) {
    std::size_t i = checkedIndex(r, a);
    if (clm::finiteOrRefuse(v)) msg_[i].support = v;
  }

  std::unique_ptr<int[]> getCounterLayer(int a) { return layerOf(a, &Messages::count); }
  std::unique_ptr<float[]> getSupportLayer(int a) { return layerOf(a, &Messages::support); }
  void setSupportLayer(int a, const float* v) {
    a = this->testLayerIndex(a);
    if (!clm::finiteOrRefuse(v, static_cast<std::size_t>(this->maxNumOfFeat_))) return;
    for (int i = 0; i < this->maxNumOfFeat_; ++i) msg_[index(i, a)].support = v[i];
  }

  // Random activations; every counter and support value 0.
  void initActs() {
    CLM::initActs();
    std::fill(msg_.begin(), msg_.end(), Messages{});
  }

 protected:
  // Counter and support of (r, a) side by side, as a message reaches them.
  struct Messages {
    int count = 0;
    float support = 0.0f;
  };
  // Rows of L counters and supports per slot, all 0; one message each way.
  void allocMessages() {
    receive_ = 1;
    send_ = 1;
    resizeMessages();
  }
  void resizeMessages() {
    const std::size_t n = static_cast<std::size_t>(this->maxNumOfFeat_) * static_cast<std::size_t>(this->numOfLayers_);
    msg_.assign(n, Messages{});
  }
  std::size_t index(int r, int a) const {
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(this->numOfLayers_) + static_cast<std::size_t>(a);
  }
  std::size_t checkedIndex(int r, int a) const { return index(this->testFeatIndex(r), this->testLayerIndex(a)); }
  // A message count k for an update: k0 + 1, or m + 1 with a background above it.
  float messageCount(int k0) const {
    float k = static_cast<float>(k0 + 1);
    if (this->useBG_ && this->bgStrength_ > static_cast<float>(k0 + 1)) k = this->bgStrength_ + 1.0f;
    return k;
  }
  // S(r) - x(r, a), less x(r, 0) without background for a != 0.
  float columnRest(int r, int a) {
    const float* x = this->actRow(r);
    float s = this->columnSum(r) - x[a];
    if (!this->useBG_ && a != 0) s -= x[0];
    return s;
  }
  // One update of x(r, a) once enough messages have arrived: rule(a, h, s, k,
  // support, x) may set x. Counter and support are cleared either way.
  template <class Rule>
  void updateWith(int r, int a, Rule rule) {
    Messages& m = msg_[index(r, a)];
    const int k0 = m.count;
    const float k = messageCount(k0);
    if (k0 < receive_) return;
    const float s = columnRest(r, a);
    rule(a, this->sig_[static_cast<std::size_t>(r)], s, k, m.support, this->act(r, a));
    m = Messages{};
  }
  // A drawn message partner: feature r2 and, where the network draws one, layer b.
  struct Partner {
    int r2;
    int b;
  };
  // n message steps: a neuron (r, a) drawn by attention and layer is updated,
  // then the step's partners are drawn (draw(r, a), in the order the messages
  // go) and reached, deliver(r, a, partner) sending one message each. Partners
  // and the next step's neuron are random and rarely in cache: they are drawn
  // before the messages go (the draws keep their order) and fetched ahead.
  template <class Update, class Draw, class Deliver>
  void messageSteps(int n, Update update, Draw draw, Deliver deliver) {
    if (n < 1 || !canDraw()) return;
    partners_.resize(static_cast<std::size_t>(send_));
    int r = this->drawAttentFeat();
    int a = this->getRandLayer();
    for (int step = 0; step < n; ++step) {
      update(r, a);
      for (Partner& p : partners_) {
        p = draw(r, a);
        prefetchRow(p.r2);
        this->prefetchFeature(p.r2);
      }
      int nextR = 0, nextA = 0;
      if (step + 1 < n) {
        nextR = this->drawAttentFeat();
        nextA = this->getRandLayer();
        prefetchRow(nextR);
        __builtin_prefetch(this->actRow(nextR), 1);
        __builtin_prefetch(&this->sig_[static_cast<std::size_t>(nextR)]);
      }
      for (const Partner& p : partners_) deliver(r, a, p);
      r = nextR;
      a = nextA;
    }
  }
  // Both ends of feature r's message row, which may straddle two cache lines.
  void prefetchRow(int r) {
    const Messages* row = &msg_[index(r, 0)];
    __builtin_prefetch(row, 1);
    __builtin_prefetch(row + this->numOfLayers_ - 1, 1);
  }
  // Sparse dynamics need a feature in use with attention above 0.
  bool canDraw() {
    if (!this->featuresInUse()) return false;
    if (this->attentionInUse()) return true;
    std::puts("\n No feature in use has attention above 0, the dynamics are not run !!! ");
    return false;
  }

  int receive_ = 1;
  int send_ = 1;
  std::vector<Messages> msg_;  // msg_[r * L + a]
  std::vector<Partner> partners_;

 private:
  template <class T>
  std::unique_ptr<T[]> layerOf(int a, T Messages::*field) {
    a = this->testLayerIndex(a);
    std::unique_ptr<T[]> out(new T[static_cast<std::size_t>(this->maxNumOfFeat_)]);
    for (int i = 0; i < this->maxNumOfFeat_; ++i) out[static_cast<std::size_t>(i)] = msg_[index(i, a)].*field;
    return out;
  }
};

#endif
