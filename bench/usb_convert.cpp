// One grab's conversion of a 640 x 480 planar YUV 4:2:0 frame into red,
// green and blue (layout 0 of the webcam grabber) against OpenCV's
// COLOR_YUV2RGB_I420 on the same frame. Both write into an image they keep
// from call to call, as repeated grabs do. The repetitions of the two sides
// run interleaved (random interleaving), and the medians are reported.
// OpenCV runs single-threaded unless ZEL_BENCH_CV_THREADS says otherwise.
//
// The two sides use other coefficients (OpenCV scales luminance by 1.164),
// so their results differ by design; the counters "mean_diff" and
// "max_diff" show by how much.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CImageUSBGrab.h"

namespace {

constexpr int kW = 640, kH = 480;

const std::vector<unsigned char>& frame() {
  static std::vector<unsigned char> f = [] {
    std::vector<unsigned char> v(static_cast<size_t>(kW) * kH * 3 / 2);
    std::mt19937 gen(7);
    // Smooth luminance with noise, chroma around the centre: camera-like.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) v[static_cast<size_t>(y) * kW + x] = static_cast<unsigned char>(16 + (x + y) % 200 + (gen() & 15));
    for (size_t i = static_cast<size_t>(kW) * kH; i < v.size(); ++i) v[i] = static_cast<unsigned char>(96 + (gen() & 63));
    return v;
  }();
  return f;
}

void setCvThreads() {
  const char* env = std::getenv("ZEL_BENCH_CV_THREADS");
  cv::setNumThreads(env ? std::atoi(env) : 1);
}

template <typename T>
void BM_zv_Layout0(benchmark::State& state) {
  const unsigned char* f = frame().data();
  CImage<T> img(kW, kH, 3);
  for (auto _ : state) {
    usbConvertFrame<T>(f, kW, kH, 0, img);
    benchmark::DoNotOptimize(img.getChannelPtr(0));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_cv_I420(benchmark::State& state) {
  setCvThreads();
  cv::Mat yuv(kH * 3 / 2, kW, CV_8UC1, const_cast<unsigned char*>(frame().data()));
  cv::Mat rgb(kH, kW, CV_8UC3);
  for (auto _ : state) {
    cv::cvtColor(yuv, rgb, cv::COLOR_YUV2RGB_I420);
    benchmark::DoNotOptimize(rgb.data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
  // How far the two sides' results lie apart.
  CImage<unsigned char> img(kW, kH, 3);
  usbConvertFrame<unsigned char>(frame().data(), kW, kH, 0, img);
  double sum = 0, worst = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) {
        // The grabber's rows are bottom-up.
        double d = std::abs(double(img.getPixel(x, kH - 1 - y, c)) - double(rgb.at<cv::Vec3b>(y, x)[c]));
        sum += d;
        worst = std::max(worst, d);
      }
  state.counters["mean_diff"] = sum / (3.0 * kW * kH);
  state.counters["max_diff"] = worst;
}

BENCHMARK_TEMPLATE(BM_zv_Layout0, unsigned char)->Repetitions(15)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_cv_I420)->Repetitions(15)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_zv_Layout0, float)->Repetitions(15)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Interleave the repetitions of the two sides unless told otherwise.
  std::vector<char*> args(argv, argv + argc);
  bool given = false;
  for (int i = 1; i < argc; ++i) given |= std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  if (!given) args.push_back(interleave);
  args.push_back(aggregates);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
