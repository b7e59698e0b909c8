// Object factory: objects by class name from the library's plug-ins, reuse of
// an open plug-in, refused names, missing plug-ins and unknown types.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>

#include "CDenseVector.h"
#include "CEuclideanMetric.h"
#include "CMetric.h"
#include "CObjectFactory.h"
#include "CSparseVector.h"

namespace {

// The factory reports failures on standard output, so tests compare what was printed. Results of
// the call itself leave the lambda through captured variables.
template <class F>
std::string stdoutOf(F f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}

int counter(const char* symbol) {
  // RTLD_NOLOAD yields a handle only if the plug-in is already loaded, so asking for a counter
  // can't load it and distort the count. The handle adds a reference, which dlclose gives back
  // below.
  void* h = dlopen("MlCountingFactory.so", RTLD_LAZY | RTLD_NOLOAD);
  if (!h) return -1;
  auto f = reinterpret_cast<int (*)()>(dlsym(h, symbol));
  const int v = f ? f() : -1;
  dlclose(h);
  return v;
}

}  // namespace

TEST(MlObjectFactory, MakesVectorsAndMetricsByName) {
  CObjectFactory* f = CObjectFactory::instance();
  // There is one shared factory: repeated calls return the same pointer, which pinstance also
  // holds.
  ASSERT_EQ(f, CObjectFactory::instance());
  ASSERT_EQ(f, CObjectFactory::pinstance);

  // The factory returns an untyped pointer, so the cast must name CObject with the element type
  // that was requested. The caller owns the object, and the dynamic_cast below confirms its real
  // class.
  std::unique_ptr<CObject<float>> v(static_cast<CObject<float>*>(f->produceObject("CDenseVector", ML_FLOAT)));
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->isA("CDenseVector"));
  EXPECT_EQ(v->dataType(), ML_FLOAT);
  EXPECT_NE(dynamic_cast<CDenseVector<float>*>(v.get()), nullptr);

  std::unique_ptr<CObject<double>> s(
      static_cast<CObject<double>*>(f->produceObject(std::string("CSparseVector"), ML_DOUBLE)));
  ASSERT_TRUE(s);
  EXPECT_NE(dynamic_cast<CSparseVector<double>*>(s.get()), nullptr);

  std::unique_ptr<CObject<double>> m(static_cast<CObject<double>*>(f->produceObject("CEuclideanMetric", ML_DOUBLE)));
  ASSERT_TRUE(m);
  auto* metric = dynamic_cast<CMetric<double>*>(m.get());
  ASSERT_NE(metric, nullptr);
  EXPECT_EQ(metric->className(), "CEuclideanMetric");
  EXPECT_EQ(metric->distance(CDenseVector<double>(std::vector<double>{0, 0}),
                             CDenseVector<double>(std::vector<double>{3, 4})),
            5.0);
  for (const char* name : {"CMetric", "CEuclideanMetric2", "CManhattenMetric", "CMaximumMetric", "CScalarMetric",
                           "CCoCosineMetric", "CAngleMetric", "CHyperbolicMetric"}) {
    std::unique_ptr<CObject<float>> o(static_cast<CObject<float>*>(f->produceObject(name, ML_FLOAT)));
    ASSERT_TRUE(o) << name;
    EXPECT_EQ(o->className(), name);
    EXPECT_TRUE(f->canProduce(name));
  }
}

TEST(MlObjectFactory, OpensAPluginOnceAndKeepsItLoaded) {
  CObjectFactory* f = CObjectFactory::instance();
  std::unique_ptr<CObject<float>> a(static_cast<CObject<float>*>(f->produceObject("MlCounting", ML_FLOAT)));
  std::unique_ptr<CObject<float>> b(static_cast<CObject<float>*>(f->produceObject("MlCounting", ML_FLOAT)));
  ASSERT_TRUE(a && b);
  // The load counter is raised when the library is loaded, the creation counter on each
  // create_float call. Two requests therefore give 1 and 2.
  EXPECT_EQ(counter("ml_counting_loads"), 1);
  EXPECT_EQ(counter("ml_counting_creates"), 2);
  // Another class in between: the first plug-in stays loaded and its objects valid.
  std::unique_ptr<CObject<float>> other(static_cast<CObject<float>*>(f->produceObject("CDenseVector", ML_FLOAT)));
  std::unique_ptr<CObject<float>> c(static_cast<CObject<float>*>(f->produceObject("MlCounting", ML_FLOAT)));
  EXPECT_EQ(counter("ml_counting_loads"), 1);
  // Totals run from the start of the process, so creating this class in another test would change
  // the expected numbers.
  EXPECT_EQ(counter("ml_counting_creates"), 3);
  EXPECT_EQ(dynamic_cast<CDenseVector<float>&>(*a).toSTL(), (std::vector<float>{7, 7}));
  // The plug-in has no create_double.
  EXPECT_EQ(f->produceObject("MlCounting", ML_DOUBLE), nullptr);
  // This question carries no data type, so the answer is still true although the request for
  // double just returned null.
  EXPECT_TRUE(f->canProduce(std::string("MlCounting")));
}

TEST(MlObjectFactory, MissingPluginsUnknownTypesAndBadNames) {
  CObjectFactory* f = CObjectFactory::instance();
  // Starting from a non-null value shows that the null seen later came from the call.
  void* r = reinterpret_cast<void*>(1);
  // The file name is the class name followed by "Factory.so". Only producing reports the failed
  // open; canProduce below stays silent.
  EXPECT_EQ(stdoutOf([&] { r = f->produceObject("NoSuchClass", ML_FLOAT); }),
            "dlopen error: Cannot open shared object NoSuchClassFactory.so\n");
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(stdoutOf([&] { EXPECT_FALSE(f->canProduce("NoSuchClass")); }), "");
  // The class opened before is served again afterwards.
  std::unique_ptr<CObject<float>> v(static_cast<CObject<float>*>(f->produceObject("CDenseVector", ML_FLOAT)));
  EXPECT_TRUE(v);

  EXPECT_EQ(stdoutOf([&] { r = f->produceObject(std::string("CDenseVector"), ML_INT); }),
            "CObjectFactory: Unknown data type!\n");
  EXPECT_EQ(r, nullptr);
  // A value outside the named types also gives null but prints nothing, unlike ML_INT above.
  EXPECT_EQ(stdoutOf([&] { r = f->produceObject("CDenseVector", DATATYPE(7)); }), "");
  EXPECT_EQ(r, nullptr);

  // dlopen treats a name containing a slash as a path. Such names, and those with dots, blanks or
  // line breaks or no characters, must be refused before dlopen is tried, hence the check that its
  // error text is absent.
  for (const char* bad : {"../lib/CDenseVector", "/tmp/x", "CDense.Vector", "", "CDense Vector", "a/b", "x\n"}) {
    const std::string out = stdoutOf([&] { r = f->produceObject(bad, ML_FLOAT); });
    EXPECT_EQ(r, nullptr) << bad;
    EXPECT_NE(out.find("CObjectFactory: refusing class name"), std::string::npos) << bad;
    EXPECT_EQ(out.find("dlopen"), std::string::npos) << bad;
    EXPECT_FALSE(f->canProduce(bad)) << bad;
  }
  // The cast selects the overload for C strings; a null name gives a null result.
  EXPECT_EQ(f->produceObject(static_cast<const char*>(nullptr), ML_FLOAT), nullptr);
  EXPECT_TRUE(CObjectFactory::isClassName("CDenseVector_2"));
  EXPECT_FALSE(CObjectFactory::isClassName("CDense-Vector"));
}
