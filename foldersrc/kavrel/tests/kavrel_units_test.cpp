// The six CLM units: their method trees with the pins of every method, type
// tests, control, data and removal, construction failures, and every method
// against the same operation called on a twin network.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "A_LW_FS_CLM.h"
#include "A_LW_SRS_CLM.h"
#include "CC_FS_CLM.h"
#include "CC_SRS_CLM.h"
#include "LW_FS_CLM.h"
#include "LW_SRS_CLM.h"
#include "test_support.h"
#include "unit_support.h"

using namespace kavreltest;

namespace {

using Maker = def_unittype* (*)(int, int, int, float*, def_unittype*);
using Test = int (*)(def_unittype*);

// One row per CLM type, so that a test can loop over all of them. The name serves as the expected
// label of the unit and as the prefix of its error messages, and the test function must accept
// units of this maker alone.
struct Type {
  const char* name;
  Maker make;
  Test is;
};
// The order is a contract. MethodTreesWithTheirPins pairs row t with expected[t] and takes rows
// from 4 on as the adaptive types, so a row added or moved here has to be matched there.
const Type kTypes[] = {
    {"CCFSCLM", vok_CCFSCLM, vok_is_CCFSCLM_unit},       {"CCSRSCLM", vok_CCSRSCLM, vok_is_CCSRSCLM_unit},
    {"LWFSCLM", vok_LWFSCLM, vok_is_LWFSCLM_unit},       {"LWSRSCLM", vok_LWSRSCLM, vok_is_LWSRSCLM_unit},
    {"ALWFSCLM", vok_ALWFSCLM, vok_is_ALWFSCLM_unit},    {"ALWSRSCLM", vok_ALWSRSCLM, vok_is_ALWSRSCLM_unit},
};

// Pins written as in the method tables: s a scalar, a letter for a vector of
// that size (sizes looked up in `names`), else the number.
std::string pinText(const vok_field* f, const std::map<int, std::string>& names) {
  // A connector with no pin or several pins yields text such as "?2", which matches no table
  // entry. The test then fails with a readable string, and pins[0] is not touched when it may not
  // exist.
  if (f->npins != 1) return "?" + std::to_string(f->npins);
  const vok_pin* p = f->pins[0];
  if (p->type == 's') return "s";
  if (p->type != 'f') return std::string("?") + p->type;
  auto it = names.find(p->dim);
  return it != names.end() ? it->second : std::to_string(p->dim);
}

// The method tree of a unit: "name(inputs;outputs)", '*' marking operators,
// groups as "name{...}".
std::string tree(def_unittype* host, const std::map<int, std::string>& names, void* net) {
  // The text is built in queue order by following next from the host's first child, so it pins
  // down the order of the methods as well as their names and pins. Groups are handled by recursion
  // with the same names and network.
  std::string s;
  for (def_unittype* m = host->first; m; m = m->next) {
    if (vok_is_no_op(m) || vok_is_return_unit(m)) continue;
    // Methods and groups at every depth must carry the unit's own network as their object, since
    // that pointer is what a method has to work on.
    EXPECT_EQ(m->object, net) << m->name;
    if (!s.empty()) s += " ";
    s += m->name;
    // A group has to start with a return unit, like the return unit that follows the no-op in the
    // outer unit. Its own pins are not written out, so the loop goes straight on to the next
    // sibling.
    if (m->flags & VOK_F_EXPORTS_METHODS) {
      EXPECT_TRUE(m->first && vok_is_return_unit(m->first)) << m->name;
      s += "{" + tree(m, names, net) + "}";
      continue;
    }
    // An operator is recognised by its operand count of exactly 1, not by its name.
    if (m->nopnd == 1) s += "*";
    s += "(";
    for (int k = 0; k < m->ninp; ++k) s += (k ? "," : "") + pinText(m->inp[k], names);
    s += ";";
    for (int k = 0; k < m->nout; ++k) s += (k ? "," : "") + pinText(m->out[k], names);
    s += ")";
  }
  return s;
}

// The expected texts use the notation of tree(), with single spaces between methods. They are
// compared as whole strings, so a changed order, space or pin size makes the test fail.
const char kGetCC[] = "Acts(s;N) Assign(;N) Feature(s,s,s;D,N) WinnerActs(;N)";
const char kSetCC[] =
    "Attention(N;) Binary(s;) BG(s,s;) FeatComp(s,N;) Feature(s,D;) IAParams(10;) J(s;) Sig(N;) T(s;)";
const char kGetLW[] =
    "Acts(s;N) Assign(;N) Classes(;N) Feature(s,s;D,N) LayerWeights(;L) NumOfFeat(;s) NumOfLayer(;L) "
    "NumOfLayerClasses(;s) WinnerActs(;N)";
const char kGetALW[] =
    "Acts(s;N) Assign(;N) Classes(;N) DimOfProto(;s) Feature(s,s;D,N) IACoef(s,s;s,s,s) Lambda(;L,L,L) "
    "LayerWeights(;L) NumOfFeat(;s) NumOfLayer(;L) NumOfLayerClasses(;s) NumOfProto(s;s) ProtoComp(s,s,s;s) "
    "Scale(s,s;s) WinnerActs(;N)";
// Only the end of the set group is shared. The heads differ between types, for instance in whether
// DynParams stands before or after BG, and are therefore written out in the test.
const char kSetLWTail[] =
    "FeatComp(s,N;) Feature(s,D;) IAParams(s,10;) J(s;) LayerWeights(L;) NumOfLayer(L;) NumOfFeat(s;) Sig(N;) "
    "T(s;)";
const char kSetALWTail[] =
    "FeatComp(s,N;) Feature(s,D;) IACoef(s,s,s,s,s;) IAParams(s,10;) J(s;) Label(N;) Lambda(s,s;) "
    "LayerWeights(L;) NumOfLayer(L;) NumOfFeat(s;) NumOfProto(s,s;) ProtoComp(s,s,s,s;) Scale(s,s,s;) Sig(N;) "
    "T(s;)";
// The four layer-wise and adaptive types begin with these three methods. The cross-connection
// types have none of them.
const char kLWHead[] = "adaptLayerWeights(s,s;) compare(N,N;s) compare2(N,N,N,N;s) ";

// The search resumes behind the inserted text, so a replacement may contain what it replaces.
// Turning "BG(s,s;) " into "BG(s,s;) DynParams(s,s;) " relies on this and would otherwise never
// end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

class Units : public UnitTest {};

// Every method of every unit with its pins, in queue order. The sizes are made
// distinct: N = 7 features, L = 3, feature dimension D and proximity dimension P
// from the parameters (colour features of 2 + 3 components for the adaptive ones).
TEST_F(Units, MethodTreesWithTheirPins) {
  // The types that draw partners take one more scalar in get:Feature, the number of draws. The
  // search text includes the semicolon so that it matches only the complete input list.
  const std::string getLWSRS = replaceAll(kGetLW, "Feature(s,s;", "Feature(s,s,s;");
  const std::string getALWSRS = replaceAll(kGetALW, "Feature(s,s;", "Feature(s,s,s;");
  const std::string cc = "computeIA(;) computeIAOp*(s;D,D,s,s,10) get{" + std::string(kGetCC) +
                         "} initActs(;) dynamics(s;) set{" + kSetCC + "}";
  const std::string ccsrs = "get{" + replaceAll(kGetCC, "Feature(s,s,s;", "Feature(s,s,s,s;") +
                            "} initActs(;) dynamics(s;) dynamicsOp*(s,s;D,D,s,s,10) set{" +
                            replaceAll(kSetCC, "BG(s,s;) ", "BG(s,s;) DynParams(s,s;) ") + "}";
  const std::string lwfs = kLWHead + std::string("computeIA(s;) computeIAOp*(s,s;D,D,s,10) get{") + kGetLW +
                           "} initActs(;) initLayerWeights(;) dynamics(s;) set{Attention(N;) Binary(s;) BG(s,s;) " +
                           kSetLWTail + "}";
  const std::string lwsrs = kLWHead + std::string("dynamicsOp*(s,s;D,D,s,10) get{") + getLWSRS +
                            "} initActs(;) initLayerWeights(;) dynamics(s;) set{Attention(N;) Binary(s;) BG(s,s;) "
                            "DynParams(s,s;) " +
                            kSetLWTail + "}";
  const std::string alwfs = kLWHead + std::string("computeIA(s;) computeIAOp*(s,P;D,D,s,10) get{") + kGetALW +
                            "} initActs(;) initLayerWeights(;) dynamics(s;) set{Attention(N;) Binary(s;) BG(s,s;) " +
                            kSetALWTail + "} train(s,s,s;) trainOp*(s,s,s,P;D,D,s,10)";
  const std::string alwsrs = kLWHead + std::string("get{") + getALWSRS +
                             "} initActs(;) initLayerWeights(;) dynamics(s;) dynamicsOp*(s,P;D,D,s,10) "
                             "set{Attention(N;) Binary(s;) DynParams(s,s;) BG(s,s;) " +
                             kSetALWTail + "} train(s,s,s;) trainOp*(s,s,s,P;D,D,s,10)";
  // Entries stand in the order of kTypes, because both are read with the same index t.
  const std::string expected[] = {cc, ccsrs, lwfs, lwsrs, alwfs, alwsrs};
  for (int t = 0; t < 6; ++t) {
    const Type& type = kTypes[t];
    SCOPED_TRACE(type.name);
    const bool adaptive = t >= 4;
    // With feature type 1 the first parameter alone gives D = 2. The adaptive types use type 2,
    // where D = 2 + 3 = 5 and P = 4. None of these equals 7, 3 or 10, so each size maps back to
    // one letter.
    float params[10] = {2, 3, 0, 0, 0, 0, 0, 0, 0, 0};
    def_unittype* u = type.make(7, adaptive ? 2 : 1, 3, params, box_);
    ASSERT_NE(u, nullptr) << messages();
    std::map<int, std::string> names = {{7, "N"}, {3, "L"}, {10, "10"}};
    names[adaptive ? 5 : 2] = "D";
    if (adaptive) names[4] = "P";
    EXPECT_STREQ(u->label, type.name);
    EXPECT_TRUE(u->flags & VOK_F_EXPORTS_METHODS);
    EXPECT_EQ(u->ninp + u->nout, 0);
    // tree() leaves out the no-op and the return unit, so the head of the queue is checked here on
    // its own. The return unit comes before the methods, which keeps a plain run of the unit from
    // reaching them.
    ASSERT_TRUE(u->first && vok_is_no_op(u->first));
    EXPECT_EQ(u->first->nopnd, 24);
    ASSERT_TRUE(u->first->next && vok_is_return_unit(u->first->next));
    EXPECT_EQ(tree(u, names, u->object), expected[t]);
  }
}

// The network raises fewer than 2 features to 2 and fewer than 1 layer or class
// to 1; the pins follow the network.
TEST_F(Units, PinsFollowTheNetworksCorrections) {
  float params[10] = {2, 1};
  testing::internal::CaptureStdout();
  def_unittype* lw = vok_LWFSCLM(1, 1, 0, params, box_);
  def_unittype* cc = vok_CCFSCLM(-3, 1, -1, params, box_);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(lw, nullptr);
  ASSERT_NE(cc, nullptr);
  // The maker was asked for 1 feature and 0 classes, yet the pins have sizes 2 and 1. Sizes
  // therefore have to be read from the finished network, not from the maker's arguments.
  EXPECT_EQ(inDim(methodOf(lw, "compare"), 0), 2);
  EXPECT_EQ(outDim(methodOf(lw, "get:LayerWeights"), 0), 1);
  EXPECT_EQ(inDim(methodOf(lw, "set:NumOfLayer"), 0), 1);
  EXPECT_EQ(outDim(methodOf(cc, "get:Acts"), 0), 2);
  // After set:NumOfFeat, set:NumOfLayer and set:NumOfProto no method writes past its pins.
  def_unittype* alw = vok_ALWFSCLM(3, 1, 2, params, box_);
  ASSERT_NE(alw, nullptr);
  testing::internal::CaptureStdout();
  // These values ask for more than the units were built with, for example 50 features where the
  // pins hold 2. Pins keep the size they got at construction, so the getters run below must stay
  // within it.
  call(lw, "set:NumOfFeat", {{50}});
  call(lw, "set:NumOfLayer", {{4}});
  call(alw, "set:NumOfProto", {{0}, {25}});
  call(alw, "set:NumOfLayer", {{3, 2}});
  testing::internal::GetCapturedStdout();
  for (def_unittype* u : {lw, alw})
    for (const char* path : {"get:Acts", "get:Assign", "get:Classes", "get:NumOfLayer", "get:LayerWeights",
                             "get:WinnerActs", "get:Lambda", "get:Feature"}) {
      def_unittype* m = methodOf(u, path);
      // The path list covers both units, but LWFSCLM has no get:Lambda. A missing method is passed
      // over here and not counted as a failure.
      if (!m) continue;
      EXPECT_EQ(exec_unit(m), 0) << path;
    }
  EXPECT_EQ(outVal(methodOf(lw, "get:NumOfLayer"), 0)[0], 4.0f);
}

// From the first sample of the default parameters (point features of dimension 1)
// up to a CCSRSCLM of 100 features and 10 layers.
TEST_F(Units, ScenariosOfTheIconDialogs) {
  float params[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  def_unittype* cc = vok_CCFSCLM(100, 0, 10, params, box_);
  ASSERT_NE(cc, nullptr);
  EXPECT_EQ(outDim(methodOf(cc, "get:Acts"), 0), 100);
  // Output 4 of computeIAOp is the vector of ten interaction parameters. Its size is 10 for every
  // unit, not because this one happens to have 10 layers.
  EXPECT_EQ(outDim(methodOf(cc, "computeIAOp"), 4), 10);
  // The proximity dimension of each adaptive feature type.
  struct Case {
    int type;
    std::vector<float> params;
    int p;
  } cases[] = {{0, {2, 6}, 6}, {1, {3}, 1}, {2, {2, 3}, 4}, {3, {2, 2}, 2}, {4, {}, 4}, {5, {}, 3}};
  for (const Case& c : cases) {
    // The array is zeroed first because the types take different numbers of parameters, down to
    // none for types 4 and 5. Type 0 with {2, 6} should give 6, and type 2 with {2, 3} should give
    // 4.
    float p[10] = {};
    std::copy(c.params.begin(), c.params.end(), p);
    def_unittype* u = vok_ALWFSCLM(5, c.type, 1, p, box_);
    ASSERT_NE(u, nullptr) << c.type << messages();
    EXPECT_EQ(inDim(methodOf(u, "computeIAOp"), 1), c.p) << c.type;
    // The size is also asked from the network through the method, which shows that the pin and the
    // network agree on it.
    call(u, "get:DimOfProto");
    EXPECT_EQ(outVal(methodOf(u, "get:DimOfProto"), 0)[0], static_cast<float>(c.p)) << c.type;
  }
}

// All six units live in one host at the same time and each test function is applied to each unit,
// so only the diagonal of the 6 by 6 table may be 1. Null, the host and a method unit inside a CLM
// unit must give 0 too.
TEST_F(Units, TypeTestsCompareTheRemoveMethod) {
  float params[10] = {2, 2};
  std::vector<def_unittype*> units;
  for (const Type& t : kTypes) {
    units.push_back(t.make(4, 1, 2, params, box_));
    ASSERT_NE(units.back(), nullptr) << t.name << messages();
  }
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) EXPECT_EQ(kTypes[i].is(units[j]), i == j ? 1 : 0) << kTypes[i].name << " " << j;
  for (const Type& t : kTypes) {
    EXPECT_EQ(t.is(nullptr), 0);
    EXPECT_EQ(t.is(box_), 0);
    EXPECT_EQ(t.is(methodOf(units[0], "dynamics")), 0);
  }
}

TEST_F(Units, ControlDataAndRemoval) {
  float params[10] = {2, 2};
  for (const Type& t : kTypes) {
    SCOPED_TRACE(t.name);
    def_unittype* u = t.make(4, 1, 2, params, box_);
    ASSERT_NE(u, nullptr);
    for (int code : {INIT, RESET, C_BEGIN_RUN, W_REDRAW, W_CLOSE, W_SAVEPOS, W_LOADPOS, W_MAPALL, W_UNMAPALL, 0})
      EXPECT_EQ(u->ctrl(code, u), 0) << code;
    EXPECT_EQ(ctrl_unit(INIT, u), 0);
    // save must write nothing, which shows as a stream position of still 0 after the flush. The
    // stream is opened for reading as well, so load can then be called on the same empty data and
    // must succeed.
    char buf[64] = "";
    FILE* fp = fmemopen(buf, sizeof buf, "w+");
    EXPECT_EQ(u->save(fp, u), 0);
    std::fflush(fp);
    EXPECT_EQ(std::ftell(fp), 0);
    std::rewind(fp);
    EXPECT_EQ(u->load(fp, u), 0);
    std::fclose(fp);
    // Running the unit runs none of its methods.
    def_unittype* dyn = methodOf(u, "dynamics");
    *inVal(dyn, 0) = 1e9f;
    EXPECT_EQ(exec_unit(u), 0);
  }
  // A unit whose network is gone already only removes itself; the others free
  // theirs (the sanitizer run sees a leak otherwise).
  def_unittype* u = vok_LWSRSCLM(4, 1, 1, params, box_);
  ASSERT_NE(u, nullptr);
  // The object pointer holds a CLM*, so it has to be cast back to that type before the delete. It
  // is then cleared, because remove_unit would otherwise meet a network that has already been
  // freed.
  delete static_cast<CLM*>(u->object);
  u->object = nullptr;
  EXPECT_EQ(remove_unit(u), 0);
  EXPECT_EQ(box_->last == u, false);
}

TEST_F(Units, ConstructionFailures) {
  float params[10] = {2, 2};
  for (const Type& t : kTypes) {
    SCOPED_TRACE(t.name);
    // Messages are cleared before each attempt, so the text found afterwards must come from that
    // attempt.
    messages().clear();
    EXPECT_EQ(t.make(4, 1, 2, params, nullptr), nullptr);
    EXPECT_NE(messages().find(std::string(t.name) + ": illegal host unit!"), std::string::npos) << messages();
    // A feature dimension of 0 makes the network's constructor throw: the unit is
    // not made, nothing is left in the host, and the reason is reported.
    float none[10] = {};
    messages().clear();
    EXPECT_EQ(t.make(4, 1, 2, none, box_), nullptr);
    // The host can be expected to be completely empty only because no construction in this test
    // succeeds. A successful one added here would break this check.
    EXPECT_EQ(box_->first, nullptr);
    EXPECT_NE(messages().find(std::string(t.name) + ": failed to create the network"), std::string::npos)
        << messages();
  }
}

// ---- methods against a twin network ----------------------------------------------------

// A unit and a network built alike, both from one start value of the generator.
template <class Net>
struct Twin {
  // Only the twin is owned by this struct. The network pointer is borrowed from the unit's object
  // and is valid as long as the unit exists, so it must not be deleted through here.
  def_unittype* u = nullptr;
  Net* net = nullptr;
  std::unique_ptr<Net> twin;
};

template <class Net>
Twin<Net> twin(Maker make, def_unittype* host, int n, int type, int layers, std::vector<float> p) {
  // Callers give only the parameters they care about. The rest are filled with zeros up to ten,
  // the length of the parameter array that the makers are given elsewhere.
  p.resize(10, 0.0f);
  Twin<Net> t;
  t.u = make(n, type, layers, p.data(), host);
  EXPECT_NE(t.u, nullptr);
  // On failure the struct comes back with both network pointers null, so callers have to assert on
  // the unit before they use the rest.
  if (!t.u) return t;
  // The detour through CLM* is needed because that is the type stored in the void pointer. A
  // direct cast to Net would be wrong if the base did not sit at the start of the object.
  t.net = static_cast<Net*>(static_cast<CLM*>(t.u->object));
  t.twin = std::make_unique<Net>(n, type, layers, p.data());
  // Seeding comes after both constructions and before initActs, so both networks begin with the
  // same random state and the same activities. Later comparisons hold only while both sides make
  // the same number of draws.
  for (CLM* c : {static_cast<CLM*>(t.net), static_cast<CLM*>(t.twin.get())}) {
    c->initRandom(11);
    c->initActs();
  }
  return t;
}

template <class T>
std::vector<float> vec(const std::unique_ptr<T[]>& a, int n) {
  // Integer arrays are converted to float so that all probes have one type. The pointer does not
  // carry a length, so the caller must pass an n that the array really holds.
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<float>(a[static_cast<size_t>(i)]);
  return v;
}

using Outs = std::vector<std::vector<float>>;

// One method: its inputs, the same operation called on the twin (which gives the
// expected outputs), and a probe of the state both networks share afterwards.
template <class Net>
struct MethodCase {
  const char* path;
  Outs inputs;
  std::function<Outs(Net&)> same;
  // A probe is left out where outputs already tell the result, or where a later case reads the
  // value back, as get:ProtoComp does after set:ProtoComp.
  std::function<std::vector<float>(Net&)> probe;  // null: none
};

template <class Net>
void expectCases(Twin<Net>& t, const std::vector<MethodCase<Net>>& cases) {
  // Cases run in list order on one pair of networks and keep their effects, so a case may depend
  // on earlier ones. A mismatch can therefore carry over into later cases, and the first failure
  // is the one to look at.
  for (const MethodCase<Net>& c : cases) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStdout();
    const Outs want = c.same(*t.twin);
    EXPECT_EQ(call(t.u, c.path, c.inputs), 0);
    testing::internal::GetCapturedStdout();
    def_unittype* m = methodOf(t.u, c.path);
    ASSERT_NE(m, nullptr);
    // The twin's result must list one vector per output, so a case for a method without outputs
    // has to return an empty list.
    ASSERT_EQ(static_cast<int>(want.size()), m->nout);
    for (int k = 0; k < m->nout; ++k) {
      std::vector<float> got = out(m, k);
      // The comparison covers only the expected length. Extra values on a longer pin are ignored,
      // while a shorter pin is filled up with zeros.
      got.resize(want[static_cast<size_t>(k)].size());
      EXPECT_EQ(got, want[static_cast<size_t>(k)]) << "out_" << k;
    }
    if (c.probe) EXPECT_EQ(c.probe(*t.net), c.probe(*t.twin));
  }
}

// Capture is by copy because the lambdas run after the function that built the list has returned
// and its local vectors are gone. Net has to name the network type where the macro is used. Commas
// between braces would split the macro argument, which is why such lists stand in extra
// parentheses.
#define SAME(body) [=](Net& x) -> Outs { body; }
// For operations without a result: the empty list demands that the method has no outputs, and any
// effect is left to the probe.
#define DONE(body) [=](Net& x) -> Outs { body; return {}; }
// The body is a single expression, evaluated once for the unit's network and once for the twin
// after the case has run.
#define PROBE(body) [=](Net& x) -> std::vector<float> { return body; }

// The methods every unit has, as CLM operations.
template <class Net>
std::vector<MethodCase<Net>> commonCases(int n, int d) {
  // Each slot gets its own value, such as 1, 2, 3 for sig and 0, 3, 6 for comp, so a shifted or
  // incomplete copy shows up in the probe.
  std::vector<float> att(static_cast<size_t>(n)), sig(static_cast<size_t>(n)), comp(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    att[static_cast<size_t>(i)] = 0.5f + 0.1f * static_cast<float>(i);
    sig[static_cast<size_t>(i)] = 1.0f + static_cast<float>(i);
    comp[static_cast<size_t>(i)] = 3.0f * static_cast<float>(i);
  }
  std::vector<float> feature(static_cast<size_t>(d));
  for (int k = 0; k < d; ++k) feature[static_cast<size_t>(k)] = 7.0f + static_cast<float>(k);
  // Fractional inputs test the conversion to int: 2.7 addresses feature 2, 200.6 means 200 steps,
  // and -0.5 becomes 0 where rounding down would give -1. Acts, Assign and WinnerActs are read
  // after dynamics, so they see its result. The list needs at least 3 features and 2 layers.
  return {
      {"set:Attention", {att}, DONE(x.setAttentionMap(att.data())), PROBE(vec(x.getAttentionMap(), n))},
      {"set:Sig", {sig}, DONE(x.setSigMap(sig.data())), PROBE(vec(x.getSigMap(), n))},
      {"set:FeatComp", {{0}, comp}, DONE(x.setFeatComps(0, comp.data())), PROBE(vec(x.getFeatComp(0), n))},
      {"set:Feature", {{2.7f}, feature}, DONE(x.setFeature(2, feature.data())), PROBE(vec(x.getFeature(2), d))},
      {"set:Binary", {{1.9f}}, DONE(x.setBinary(1)), PROBE(std::vector<float>{float(x.getBinary())})},
      {"set:Binary", {{-0.5f}}, DONE(x.setBinary(0)), PROBE(std::vector<float>{float(x.getBinary())})},
      {"set:BG", {{1}, {0.25f}}, DONE(x.setBackground(1, 0.25f)),
       PROBE((std::vector<float>{float(x.getUseBG()), x.getBGStrength()}))},
      {"set:J", {{3.5f}}, DONE(x.setJ(3.5f)), PROBE(std::vector<float>{x.getJ()})},
      {"set:T", {{0.75f}}, DONE(x.setT(0.75f)), PROBE(std::vector<float>{x.getT()})},
      {"initActs", {}, DONE(x.initActs()), PROBE(vec(x.getLayerActs(1), n))},
      {"get:Acts", {{1}}, SAME(return Outs{vec(x.getLayerActs(1), n)})},
      {"dynamics", {{200.6f}}, DONE(x.dynamics(200)), PROBE(vec(x.getLayerActs(1), n))},
      {"get:Assign", {}, SAME(return Outs{vec(x.getAssignment(), n)})},
      {"get:WinnerActs", {}, SAME(return Outs{vec(x.getWinnerActs(), n)})},
  };
}

TEST_F(Units, CrossConnectionMethods) {
  const int n = 5, d = 1;
  {
    using Net = CC_FS_CLM;
    auto t = twin<Net>(vok_CCFSCLM, box_, n, 1, 2, {1});
    ASSERT_TRUE(t.u);
    for (int i = 0; i < n; ++i) {
      // Features alternate between 2 and 4, so the computed matrix covers pairs of equal and of
      // unequal features.
      const float idx = 2.0f + 2.0f * static_cast<float>(i % 2);
      t.net->setFeature(i, &idx);
      t.twin->setFeature(i, &idx);
    }
    auto cases = commonCases<Net>(n, d);
    const std::vector<float> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // These go in front because computeIA needs the parameters first, and the dynamics case in the
    // common list should run on the computed interactions. The inputs {3}, {1}, {0} correspond to
    // getIA(3, i, 1, 0), one value per partner i.
    cases.insert(cases.begin(), {
        {"set:IAParams", {ten}, DONE(x.setIAParams(ten.data())), PROBE(vec(x.getIAParams(), 10))},
        {"computeIA", {}, DONE(x.computeIA()), PROBE(vec(x.getIAFeatMatrix(1, 0), n * n))},
        {"get:Feature", {{3}, {1}, {0}}, SAME(std::vector<float> ia; for (int i = 0; i < n; ++i) ia.push_back(x.getIA(3, i, 1, 0));
                                             return (Outs{vec(x.getFeature(3), 1), ia}))},
    });
    expectCases(t, cases);
  }
  {
    using Net = CC_SRS_CLM;
    auto t = twin<Net>(vok_CCSRSCLM, box_, n, 1, 2, {1});
    ASSERT_TRUE(t.u);
    auto cases = commonCases<Net>(n, d);
    // Appended last, so the dynamics case above still runs with the message counts the network
    // started with. The 3.9 becomes 3.
    cases.push_back({"set:DynParams", {{3.9f}, {2}}, DONE(x.setReceiveMessage(3); x.setSendMessage(2)),
                     PROBE((std::vector<float>{float(x.getReceiveMessage()), float(x.getSendMessage())}))});
    expectCases(t, cases);
  }
}

// The methods of the layer-wise and adaptive units that come from LW_CLM and CLM.
template <class Net>
std::vector<MethodCase<Net>> layerWiseCases(int n, int d) {
  // The lists assume 2 classes, so the networks must be built with a third argument of 2.
  constexpr int c = 2;
  auto list = commonCases<Net>(n, d);
  const std::vector<float> ten = {4, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0};
  // These label and confidence vectors have six entries, so the cases can only be used with n = 6.
  const std::vector<float> target = {1, 1, 2, 2, 3, 3}, got = {2, 2, 1, 1, 3, 1};
  const std::vector<float> tc = {0, 1, 0, 1, 0, 1}, gc = {0, 1, 1, 1, 0, 1};
  const std::vector<float> layers = {2, 1}, weights = {2, 4};
  // Setters come before the getters that read them. The feature count is lowered to 4 (from 4.8),
  // read, and put back to 6, because later cases use all six features, including feature 4. The
  // 1.5 given to adaptLayerWeights becomes 1.
  std::vector<MethodCase<Net>> more = {
      {"set:IAParams", {{1}, ten}, DONE(x.setIAParams(1, ten.data())), PROBE(vec(x.getIAParams(1), 10))},
      {"set:NumOfLayer", {layers}, DONE(x.setNumOfLayers(layers.data())), PROBE(vec(x.getNumbersOfLayers(), c))},
      {"get:NumOfLayer", {}, SAME(return Outs{vec(x.getNumbersOfLayers(), c)})},
      {"set:LayerWeights", {weights}, DONE(x.setLayerWeights(weights.data())), PROBE(vec(x.getLayerWeights(), c))},
      {"adaptLayerWeights", {{0}, {1.5f}}, DONE(x.adaptLayerWeights(0, 1)), PROBE(vec(x.getLayerWeights(), c))},
      {"get:LayerWeights", {}, SAME(return Outs{vec(x.getLayerWeights(), c)})},
      {"initLayerWeights", {}, DONE(x.initLayerWeights()), PROBE(vec(x.getLayerWeights(), c))},
      {"set:NumOfFeat", {{4.8f}}, DONE(x.setNumOfFeat(4)), PROBE(std::vector<float>{float(x.getNumOfFeat())})},
      {"get:NumOfFeat", {}, SAME(return Outs{{float(x.getNumOfFeat())}})},
      {"set:NumOfFeat", {{6}}, DONE(x.setNumOfFeat(6))},
      {"get:NumOfLayerClasses", {}, SAME(return Outs{{float(x.getNumOfLayerClasses())}})},
      {"get:Classes", {}, SAME(return Outs{vec(x.getFeatureClasses(), n)})},
      {"compare", {target, got}, SAME(return Outs{{x.quality1(target.data(), got.data())}})},
      {"compare2", {target, tc, got, gc},
       SAME(return Outs{{x.quality2(target.data(), tc.data(), got.data(), gc.data())}})},
  };
  // The common cases come first since they read layer 1 before set:NumOfLayer changes the layer
  // layout.
  list.insert(list.end(), more.begin(), more.end());
  return list;
}

// The adaptive methods.
template <class Net>
std::vector<MethodCase<Net>> adaptiveCases() {
  constexpr int c = 2;
  // Class 1 needs its 3 prototypes before prototype 2 can be addressed. The three values expected
  // from get:IACoef are written as constants and differ from each other, so swapped outputs are
  // noticed. Training comes last and works on class 0, away from the class 1 values checked before
  // it.
  return {
      {"get:DimOfProto", {}, SAME(return Outs{{float(x.getDimOfProto())}})},
      {"set:NumOfProto", {{1}, {3}}, DONE(x.setNumOfProto(1, 3)), PROBE(std::vector<float>{float(x.getNumOfProto(1))})},
      {"get:NumOfProto", {{1}}, SAME(return Outs{{float(x.getNumOfProto(1))}})},
      {"set:IACoef", {{1}, {2}, {0.5f}, {0.7f}, {0.1f}}, DONE(x.setC(1, 2, 0.5f); x.setCPlus(1, 2, 0.7f); x.setCMinus(1, 2, 0.1f))},
      {"get:IACoef", {{1}, {2}}, SAME((void)x; return (Outs{{0.5f}, {0.7f}, {0.1f}}))},
      {"set:ProtoComp", {{1}, {2}, {0}, {0.25f}}, DONE(x.setProtoComp(1, 2, 0, 0.25f))},
      {"get:ProtoComp", {{1}, {2}, {0}}, SAME(return Outs{{x.getProtoComp(1, 2, 0)}})},
      {"set:Scale", {{1}, {0}, {4}}, DONE(x.setScale(1, 0, 4.0f)), PROBE(vec(x.getScales(1), 1))},
      {"get:Scale", {{1}, {0}}, SAME(return Outs{{x.getScale(1, 0)}})},
      {"set:Lambda", {{0}, {0.4f}}, DONE(x.setLambda(0, 0.4f)), PROBE(vec(x.getLambdas(), c))},
      {"get:Lambda", {}, SAME(return (Outs{vec(x.getLambdas(), c), vec(x.getLambdaMaxs(), c), vec(x.getLambdaMins(), c)}))},
      {"train", {{0}, {2}, {30}}, DONE(x.train(0, 2, 30)),
       PROBE((std::vector<float>{x.getC(0, 0), x.getC(0, 1), x.getProtoComp(0, 1, 0)}))},
  };
}

TEST_F(Units, LayerWiseMethods) {
  const int n = 6, d = 2;
  const Clusters data = twoClusters(n, 3);
  {
    using Net = LW_FS_CLM;
    auto t = twin<Net>(vok_LWFSCLM, box_, n, 1, 2, {d, 0.5f});
    ASSERT_TRUE(t.u);
    // Both networks get the same points, since the expected results come from the twin.
    setPoints(*t.net, data);
    setPoints(*t.twin, data);
    auto list = layerWiseCases<Net>(n, d);
    const std::vector<float> p = {4, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0};
    list.insert(list.begin(), {
        {"set:IAParams", {{0}, p}, DONE(x.setIAParams(0, p.data()))},
        {"computeIA", {{0}}, DONE(x.computeIA(0)), PROBE(vec(x.getIAFeatMatrix(0), n * n))},
        {"get:Feature", {{4}, {0}}, SAME(return (Outs{vec(x.getFeature(4), d), vec(x.getIAVector(4, 0), n)}))},
    });
    expectCases(t, list);
  }
  {
    using Net = LW_SRS_CLM;
    auto t = twin<Net>(vok_LWSRSCLM, box_, n, 1, 2, {d, 0.5f});
    ASSERT_TRUE(t.u);
    setPoints(*t.net, data);
    setPoints(*t.twin, data);
    auto list = layerWiseCases<Net>(n, d);
    // Three partners are drawn at random in this case. The result matches only if the unit and the
    // twin have used up equally many random numbers in all the cases before it.
    list.push_back({"get:Feature", {{4}, {0}, {3}}, SAME(return (Outs{vec(x.getFeature(4), d), vec(x.getIAVector(4, 0, 3), n)}))});
    list.push_back({"set:DynParams", {{2}, {0}}, DONE(x.setReceiveMessage(2); x.setSendMessage(0)),
                    PROBE((std::vector<float>{float(x.getReceiveMessage()), float(x.getSendMessage())}))});
    expectCases(t, list);
  }
}

TEST_F(Units, AdaptiveMethods) {
  const int n = 6, d = 2;
  const Clusters data = twoClusters(n, 5);
  {
    using Net = A_LW_FS_CLM;
    auto t = twin<Net>(vok_ALWFSCLM, box_, n, 1, 2, {d});
    ASSERT_TRUE(t.u);
    setPoints(*t.net, data);
    setPoints(*t.twin, data);
    // The adaptive cases lead the list, so the prototypes are set and class 0 is trained before
    // the basis functions are computed and the dynamics runs.
    auto list = adaptiveCases<Net>();
    // The method is called computeIA, but for this adaptive type it has to match computeBF, which
    // fills a matrix of basis function indices and not of interaction values.
    list.push_back({"computeIA", {{0}}, DONE(x.computeBF(0)), PROBE(vec(x.getBFFeatMatrix(0), n * n))});
    list.push_back({"get:Feature", {{1}, {0}}, SAME(std::vector<float> ia; for (int i = 0; i < n; ++i) ia.push_back(x.getIA(1, i, 0));
                                                   return (Outs{vec(x.getFeature(1), d), ia}))});
    auto more = layerWiseCases<Net>(n, d);
    list.insert(list.end(), more.begin(), more.end());
    expectCases(t, list);
  }
  {
    using Net = A_LW_SRS_CLM;
    auto t = twin<Net>(vok_ALWSRSCLM, box_, n, 1, 2, {d});
    ASSERT_TRUE(t.u);
    setPoints(*t.net, data);
    setPoints(*t.twin, data);
    auto list = adaptiveCases<Net>();
    auto more = layerWiseCases<Net>(n, d);
    list.insert(list.end(), more.begin(), more.end());
    expectCases(t, list);
  }
}

// get:Feature of the drawing variants: partners drawn as often as asked, a
// fractional count rounding up, none for 0.
TEST_F(Units, FeatureInteractionsOfDrawnPartners) {
  auto t = twin<CC_SRS_CLM>(vok_CCSRSCLM, box_, 6, 1, 2, {1});
  ASSERT_TRUE(t.u);
  for (int i = 0; i < 6; ++i) {
    const float idx = 2.0f;
    t.net->setFeature(i, &idx);
  }
  def_unittype* m = methodOf(t.u, "get:Feature");
  struct Case {
    float count;
    int draws;
  } cases[] = {{0, 0}, {-2, 0}, {1, 1}, {2.5f, 3}, {3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // The partners are predicted by drawing from seed 17, and the same seed is then set again so
    // that the method draws the same ones. One partner more than needed is drawn for the check at
    // the end of the loop.
    t.net->initRandom(17);
    std::vector<int> partners;
    for (int k = 0; k < c.draws + 1; ++k) partners.push_back(t.net->getRandFeat());
    t.net->initRandom(17);
    // The output is filled with 9 beforehand, so an entry that the method fails to reset to 0 is
    // noticed.
    std::fill_n(outVal(m, 1), 6, 9.0f);
    ASSERT_EQ(call(t.u, "get:Feature", {{1}, {c.count}, {0}, {0}}), 0);
    std::vector<float> want(6, 0.0f);
    // A partner drawn twice still counts as a single 1, because the entry is assigned and not
    // added up. A count of 2.5 marks the first 3 predicted partners.
    for (int k = 0; k < c.draws; ++k) want[static_cast<size_t>(partners[static_cast<size_t>(k)])] = 1.0f;
    EXPECT_EQ(out(m, 1), want);
    // The next draw is the one after the last partner.
    EXPECT_EQ(t.net->getRandFeat(), partners.back());
  }
  // ALWSRSCLM draws in_2 times (as an int).
  auto a = twin<A_LW_SRS_CLM>(vok_ALWSRSCLM, box_, 6, 1, 1, {1});
  ASSERT_TRUE(a.u);
  a.net->initRandom(5);
  std::vector<int> partners;
  for (int k = 0; k < 3; ++k) partners.push_back(a.net->getRandFeat());
  a.net->initRandom(5);
  // Here 2.9 means 2 draws, unlike CCSRSCLM, where 2.5 gave 3. The next draw must therefore be the
  // third predicted partner.
  ASSERT_EQ(call(a.u, "get:Feature", {{0}, {0}, {2.9f}}), 0);
  EXPECT_EQ(a.net->getRandFeat(), partners[2]);
}

// get:Assign copies all M entries, also those of slots beyond the features in use.
TEST_F(Units, AssignmentCoversEverySlot) {
  float params[10] = {2};
  def_unittype* u = vok_LWFSCLM(8, 1, 1, params, box_);
  ASSERT_NE(u, nullptr);
  def_unittype* m = methodOf(u, "get:Assign");
  // Filling with -1 marks entries that were not written. With 3 of 8 features in use, slots 3 to 7
  // would keep the -1 if only the used ones were copied.
  std::fill_n(outVal(m, 0), 8, -1.0f);
  call(u, "set:NumOfFeat", {{3}});
  ASSERT_EQ(call(u, "get:Assign"), 0);
  auto* net = static_cast<LW_FS_CLM*>(static_cast<CLM*>(u->object));
  EXPECT_EQ(out(m, 0), vec(net->getAssignment(), 8));
  for (float v : out(m, 0)) EXPECT_GE(v, 0.0f);
}

// set:Label truncates: 2.9 is label 2, the same as 2.0 and another than 3.0.
TEST_F(Units, LabelsAreTruncated) {
  float params[10] = {1};
  def_unittype* u = vok_ALWFSCLM(4, 1, 1, params, box_);
  ASSERT_NE(u, nullptr);
  auto* net = static_cast<A_LW_FS_CLM*>(static_cast<CLM*>(u->object));
  testing::internal::CaptureStdout();
  net->setNumOfProto(0, 1);
  // One entry is enough, because a point feature has a proximity dimension of 1.
  const float prox[1] = {0.5f};
  struct Case {
    float second;
    bool same;
  } cases[] = {{2.0f, true}, {2.99f, true}, {3.0f, false}};
  for (const Case& c : cases) {
    ASSERT_EQ(call(u, "set:Label", {{2.9f, c.second, 1, 1}}), 0);
    // The sums keep growing from case to case, so each case compares the change and not the total.
    // Features 0 and 1 add 1 to the plus side when their labels agree and to the minus side when
    // they differ: 2.9 and 2.99 both become 2, while 3.0 stays 3.
    const float plus = net->getCPlus(0, 0), minus = net->getCMinus(0, 0);
    net->adaptIACoefsExt(0, 0, 1, prox);
    EXPECT_EQ(net->getCPlus(0, 0) - plus, c.same ? 1.0f : 0.0f) << c.second;
    EXPECT_EQ(net->getCMinus(0, 0) - minus, c.same ? 0.0f : 1.0f) << c.second;
  }
  testing::internal::GetCapturedStdout();
}

}  // namespace
