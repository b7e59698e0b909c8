// zelvision filters against OpenCV 4 on 1024 x 1024 images, 8-bit and float.
// Each pair runs the same image; OpenCV gets the interleaved copy where it
// expects interleaved colour. Our filters run at their best kernel level and,
// as "plain", on the per-pixel loops. OpenCV runs single-threaded unless the
// environment sets ZEL_BENCH_CV_THREADS.
#include <benchmark/benchmark.h>

#include "honest_main.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CConvolution.h"
#include "CConvolutionFilter.h"
#include "CHsiRgbFilter.h"
#include "CMedianFilter.h"
#include "filter_kernels.h"

namespace {

constexpr int kSide = 1024;

// Builds the test image for a channel count on first use and keeps it until the program ends, so
// both sides of a pair read the same pixels and no filling falls into a timed loop. There is one
// cache per pixel type. The count indexes it directly, so it must lie in 0 to 3.
template <typename T>
const CImage<T>& image(int channels) {
  static CImage<T>* images[4] = {};
  if (!images[channels]) {
    // Seeding anew for each image makes its content independent of the order in which the
    // benchmarks run, which the main shuffles.
    std::mt19937 gen(42);
    images[channels] = new CImage<T>(kSide, kSide, channels);
    for (int c = 0; c < channels; ++c) {
      T* p = images[channels]->getChannelPtr(c);
      for (long k = 0; k < static_cast<long>(kSide) * kSide; ++k) {
        // Floats lie in [0, 1), the range cvtColor expects of float colour; bytes take the low
        // eight bits of the draw, 0 to 255.
        if constexpr (std::is_same_v<T, float>)
          p[k] = std::uniform_real_distribution<float>(0, 1)(gen);
        else
          p[k] = static_cast<T>(gen() & 255);
      }
    }
  }
  return *images[channels];
}

template <typename T>
int cvType(int channels) {
  return std::is_same_v<T, float> ? CV_32FC(channels) : CV_8UC(channels);
}

template <typename T>
cv::Mat matOf(int channels) {
  const CImage<T>& img = image<T>(channels);
  // A freshly allocated Mat of this shape has no padding between rows, so the whole image can be
  // written through its data pointer in one go.
  cv::Mat m(kSide, kSide, cvType<T>(channels));
  img.getImageData(reinterpret_cast<T*>(m.data), false);
  return m;
}

// Acts only on the first call. A value that is not a number becomes 0 through atoi, which makes
// OpenCV run sequentially.
void setCvThreads() {
  static bool done = false;
  if (done) return;
  const char* env = std::getenv("ZEL_BENCH_CV_THREADS");
  cv::setNumThreads(env ? std::atoi(env) : 1);
  done = true;
}

// level 0: plain loops, 1: best kernels
void setLevel(benchmark::State& state) {
  // The level is global to the library, not a property of a filter, so whoever sets it must put
  // the best level back before the next benchmark.
  zv::setKernelLevel(state.range(0) == 0 ? zv::KERNELS_PLAIN : zv::bestKernelLevel());
}

// The kernels' result must be the plain loops' bit for bit: run_once(out)
// filters once at the level in force; at level 1 it runs again on the plain
// loops and the two images are compared.
template <typename T, typename Run>
void checkAgainstPlain(benchmark::State& state, const CImage<T>& result, Run run_once) {
  // At level 0 the result already comes from the plain loops, so there is nothing to compare it
  // with.
  if (state.range(0) == 0) return;
  zv::setKernelLevel(zv::KERNELS_PLAIN);
  // Starts at 1 x 1, so run_once has to bring it to the size of the result, either through the
  // filter or by its own resize.
  CImage<T> plain(1, 1, 1);
  run_once(plain);
  zv::setKernelLevel(zv::bestKernelLevel());
  // The shapes are compared first because the memcmp below reads as many pixels from plain as
  // result has. Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as
  // different.
  bool same = plain.width() == result.width() && plain.height() == result.height() &&
              plain.channels() == result.channels();
  for (int c = 0; same && c < result.channels(); ++c)
    same = std::memcmp(plain.getChannelPtr(c), result.getChannelPtr(c), sizeof(T) * result.pixelsPerChannel()) == 0;
  if (!same) state.SkipWithError("the kernels' result differs from the plain loops'");
}

// The OpenCV side of a pair whose operation is not ours: a comparable cost,
// named in the label.
void comparable(benchmark::State& state, const char* what) { state.SetLabel(std::string("comparable: ") + what); }

// Shared body for the filters that take their images through setInput and setOutput. The filter is
// left pointing at the local out, so the caller must not run it again after this returns without
// setting a new output.
template <typename T, typename F>
void runTransformation(benchmark::State& state, F& filter) {
  setLevel(state);
  const CImage<T>& in = image<T>(1);
  CImage<T> out(1, 1, 1);
  filter.setInput(&in);
  filter.setOutput(&out);
  for (auto _ : state) {
    filter.exec();
    benchmark::DoNotOptimize(out.getChannelPtr(0));
  }
  // Needed for the level 0 runs, where checkAgainstPlain returns at once and would leave the plain
  // loops in force for later benchmarks.
  zv::setKernelLevel(zv::bestKernelLevel());
  checkAgainstPlain<T>(state, out, [&](CImage<T>& plain) {
    // The output is switched to the comparison image for one run and then back, since that image
    // dies with checkAgainstPlain.
    filter.setOutput(&plain);
    filter.exec();
    filter.setOutput(&out);
  });
}

// ---- Gaussian
template <typename T>
void BM_zv_Gauss(benchmark::State& state) {
  CGaussFilter<T> f;
  f.setBandwidth(static_cast<float>(state.range(1)));
  runTransformation<T>(state, f);
}
template <typename T>
void BM_cv_Gauss(benchmark::State& state) {
  setCvThreads();
  const cv::Mat in = matOf<T>(1);
  cv::Mat out;
  const int sigma = static_cast<int>(state.range(1));
  // Follows the mask sides setBandwidth chooses: bandwidth 1 gives 3 and bandwidth 2 gives 7, so
  // both sides visit equally large neighbourhoods.
  const int size = sigma == 1 ? 3 : 7;
  for (auto _ : state) {
    cv::GaussianBlur(in, out, cv::Size(size, size), sigma, sigma, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(out.data);
  }
}

// Gaussian 5 x 5 from the mask generator (setBandwidth gives sides 3, 7, 9, 13 ...).
template <typename T>
void BM_zv_Gauss5(benchmark::State& state) {
  setLevel(state);
  // Room for the 5 x 5 mask, lent to the filter through pfMask. It is declared before the filter
  // so that it outlives it.
  std::vector<float> mask(25);
  CConvolutionFilter<T> f(5, 0, 0, 1.5f, 0);
  f.pfMask = mask.data();
  const CImage<T>& in = image<T>(1);
  CImage<T> out(kSide, kSide, 1);
  for (auto _ : state) {
    f.exec(&in, &out);
    benchmark::DoNotOptimize(out.getChannelPtr(0));
  }
  zv::setKernelLevel(zv::bestKernelLevel());
  checkAgainstPlain<T>(state, out, [&](CImage<T>& plain) {
    // This filter receives its images in exec, so the comparison image is given its full size
    // here, as out was above.
    plain.resize(kSide, kSide, 1);
    f.exec(&in, &plain);
  });
}
template <typename T>
void BM_cv_Gauss5(benchmark::State& state) {
  setCvThreads();
  const cv::Mat in = matOf<T>(1);
  cv::Mat out;
  for (auto _ : state) {
    cv::GaussianBlur(in, out, cv::Size(5, 5), 1.0, 1.0, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(out.data);
  }
}

// Gaussian 5 x 5 as a caller-given integer mask (the library's rounding of
// exp(-d^2 / 2) times 10, factor 1 / sum) against GaussianBlur 5 x 5, sigma 1.
const std::vector<float>& gauss5() {
  // Computed once. By squared distance from the centre the entries are 10 at 0, 6 at 1, 4 at 2, 1
  // at 4, 1 at 5 and 0 at 8, so the corners drop out. The sum is 10 + 24 + 16 + 4 + 8 = 62.
  static std::vector<float> m = [] {
    std::vector<float> v(25);
    for (int a = 0; a < 5; ++a)
      for (int b = 0; b < 5; ++b) v[a * 5 + b] = static_cast<float>(std::rint(std::exp(-((a - 2) * (a - 2) + (b - 2) * (b - 2)) / 2.0) * 10));
    return v;
  }();
  return m;
}
template <typename T>
void BM_zv_Gauss5Mask(benchmark::State& state) {
  CGenericConvolution<T> f;
  float sum = 0;
  for (float v : gauss5()) sum += v;
  // The factor is 1 / 62, which keeps a constant image at its brightness.
  f.setParameters(gauss5().data(), 1 / sum, 5, 5);
  runTransformation<T>(state, f);
}
template <typename T>
void BM_cv_Gauss5Mask(benchmark::State& state) {
  comparable(state, "GaussianBlur 5x5 sigma 1, not the rounded integer mask");
  BM_cv_Gauss5<T>(state);
}

// ---- Sobel 3 x 3 along x
template <typename T>
void BM_zv_Sobel(benchmark::State& state) {
  CSobelFilter<T> f(3, CSobelFilter<T>::DIR_X);
  runTransformation<T>(state, f);
}
template <typename T>
void BM_cv_Sobel(benchmark::State& state) {
  setCvThreads();
  const cv::Mat in = matOf<T>(1);
  cv::Mat out;
  for (auto _ : state) {
    // Depth -1 keeps the input's type, so on 8-bit images negative slopes are clamped to 0. A step
    // from 0 to 255 gives 4 * 255 * 0.0626, about 64.
    cv::Sobel(in, out, -1, 1, 0, 3, 0.0626, 0, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(out.data);
  }
}

// ---- caller-given 7 x 7 mask
const std::vector<float>& mask7() {
  // The fixed seed gives both sides the same 49 weights, and the static vector keeps the pointers
  // handed out to them valid.
  static std::vector<float> m = [] {
    std::mt19937 gen(7);
    std::vector<float> v(49);
    for (float& x : v) x = std::uniform_real_distribution<float>(-1, 1)(gen);
    return v;
  }();
  return m;
}
template <typename T>
void BM_zv_Mask7(benchmark::State& state) {
  CGenericConvolution<T> f;
  f.setParameters(mask7().data(), 0.05f, 7, 7);
  runTransformation<T>(state, f);
}
template <typename T>
void BM_cv_Mask7(benchmark::State& state) {
  setCvThreads();
  const cv::Mat in = matOf<T>(1);
  // The Mat wraps the vector's memory without copying it. The const_cast is there only because the
  // constructor takes a non-const pointer; the kernel is just read.
  const cv::Mat kernel(7, 7, CV_32F, const_cast<float*>(mask7().data()));
  cv::Mat out;
  for (auto _ : state) {
    // The factor 0.05 matches the one given to our filter. The scaled kernel is formed in every
    // iteration, a cost of 49 products beside a million pixels.
    cv::filter2D(in, out, -1, kernel * 0.05, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(out.data);
  }
}

// ---- median
template <typename T>
void BM_zv_Median(benchmark::State& state) {
  CMedianFilter<T> f;
  f.setSize(static_cast<int>(state.range(1)));
  runTransformation<T>(state, f);
}
template <typename T>
void BM_cv_Median(benchmark::State& state) {
  setCvThreads();
  const cv::Mat in = matOf<T>(1);
  cv::Mat out;
  for (auto _ : state) {
    // The aperture must be odd and greater than 1. medianBlur replicates the border by itself, so
    // no border mode is passed.
    cv::medianBlur(in, out, static_cast<int>(state.range(1)));
    benchmark::DoNotOptimize(out.data);
  }
}

// ---- RGB to HSI (OpenCV: RGB to HSV)
template <typename T>
void BM_zv_RgbToHsi(benchmark::State& state) {
  setLevel(state);
  const CImage<T>& in = image<T>(3);
  CImage<T> out(kSide, kSide, 3);
  CHsiRgbFilter<T> f(0);
  for (auto _ : state) {
    f.exec(&in, &out);
    benchmark::DoNotOptimize(out.getChannelPtr(0));
  }
  zv::setKernelLevel(zv::bestKernelLevel());
  checkAgainstPlain<T>(state, out, [&](CImage<T>& plain) {
    plain.resize(kSide, kSide, 3);
    f.exec(&in, &plain);
  });
}
template <typename T>
void BM_cv_RgbToHsv(benchmark::State& state) {
  comparable(state, "RGB to HSV, not the HSI transform");
  setCvThreads();
  const cv::Mat in = matOf<T>(3);
  cv::Mat out;
  for (auto _ : state) {
    cv::cvtColor(in, out, cv::COLOR_RGB2HSV);
    benchmark::DoNotOptimize(out.data);
  }
}

}  // namespace

// The argument lists come in through __VA_ARGS__ because the preprocessor splits {1, 2} at its
// comma. The first argument is the kernel level, which the OpenCV side never reads, so it is
// registered with 0 only: {1, 2} yields four runs of ours and two of OpenCV's.
#define ZV_BENCH_PAIR(name, T, ...)                                                                  \
  BENCHMARK_TEMPLATE(BM_zv_##name, T)->ArgsProduct({{0, 1}, __VA_ARGS__})->Unit(benchmark::kMillisecond); \
  BENCHMARK_TEMPLATE(BM_cv_##name, T)->ArgsProduct({{0}, __VA_ARGS__})->Unit(benchmark::kMillisecond);

// Only Gauss and Median read the second argument. For the other pairs it merely shows the mask
// side in the benchmark's name.
ZV_BENCH_PAIR(Gauss, unsigned char, {1, 2})
ZV_BENCH_PAIR(Gauss, float, {1, 2})
ZV_BENCH_PAIR(Gauss5, unsigned char, {5})
ZV_BENCH_PAIR(Gauss5, float, {5})
ZV_BENCH_PAIR(Gauss5Mask, unsigned char, {5})
ZV_BENCH_PAIR(Gauss5Mask, float, {5})
ZV_BENCH_PAIR(Sobel, unsigned char, {3})
ZV_BENCH_PAIR(Sobel, float, {3})
ZV_BENCH_PAIR(Mask7, unsigned char, {7})
ZV_BENCH_PAIR(Mask7, float, {7})
ZV_BENCH_PAIR(Median, unsigned char, {3, 7})
BENCHMARK_TEMPLATE(BM_zv_Median, float)->ArgsProduct({{0, 1}, {3, 7}})->Unit(benchmark::kMillisecond);
// OpenCV's median of float images takes apertures 3 and 5 only.
BENCHMARK_TEMPLATE(BM_cv_Median, float)->ArgsProduct({{0}, {3}})->Unit(benchmark::kMillisecond);
// Registered by hand because the two functions end in different names, which the macro cannot
// paste from one. The 3 is not read by either.
BENCHMARK_TEMPLATE(BM_zv_RgbToHsi, unsigned char)->ArgsProduct({{0, 1}, {3}})->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_cv_RgbToHsv, unsigned char)->ArgsProduct({{0}, {3}})->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_zv_RgbToHsi, float)->ArgsProduct({{0, 1}, {3}})->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_cv_RgbToHsv, float)->ArgsProduct({{0}, {3}})->Unit(benchmark::kMillisecond);

ZEL_BENCHMARK_MAIN()
